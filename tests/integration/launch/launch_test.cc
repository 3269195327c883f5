// tev_start and tev_check on the real stores with the real detach
// program, the started programs played by the stand-in (launch_fixture.h).
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/archive_affinity.h"
#include "launch_fixture.h"
#include "platform/mirtal/mirtal_admin.h"
#include "ports/rul.h"

namespace {

using quill::testing::children;
using quill::testing::LaunchTest;
using quill::testing::own_affinity;
using quill::testing::Report;
namespace fs = std::filesystem;

TEST(ArchiveAffinityMask, OneBitForProcessorsZeroToThirtyOneAndNoneOtherwise) {
  const struct {
    int32_t processor;
    uint32_t mask;
  } cases[] = {{-1, 0}, {0, 1}, {3, 8}, {31, 0x80000000u}, {32, 0}, {-5, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
  for (const auto &c : cases)
    EXPECT_EQ(quill::api::archive_affinity_mask(c.processor), c.mask) << c.processor;
}

TEST_F(LaunchTest, TheArchiveRunsThroughTheDetachProgramWithNothingOfTheHost) {
  const int32_t n = add("plant1");
  // A descriptor of the host that a careless start would hand on.
  const int leaked = open("/dev/zero", O_RDONLY);
  ASSERT_GE(leaked, 0);
  // Signals the host ignores and blocks, which a program would inherit.
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &before);
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);
  ASSERT_EQ(tev_start(n), 0);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGHUP, &before, nullptr);
  close(leaked);

  const Report r = only_report();
  EXPECT_EQ(r.at("arg"), (std::vector<std::string>{(tev_root_ / "bin/tevarchive").string(), "-rplant1"}));
  EXPECT_EQ(r.count("fd"), 0u) << "first leaked descriptor: " << value(r, "fd");
  EXPECT_EQ(value(r, "ready"), "3") << "only the pipe on which it tells it serves";
  EXPECT_EQ(r.at("stream"), (std::vector<std::string>(3, "/dev/null")));
  EXPECT_EQ(value(r, "session"), "leader");
  // Of the standard signals (1 to 31, bits 0 to 30): the C library keeps
  // 32 and 33 for itself and installs its own handlers when it needs them.
  constexpr unsigned long long kStandardSignals = 0x7fffffffULL;
  EXPECT_EQ(std::stoull(value(r, "SigBlk"), nullptr, 16) & kStandardSignals, 0u);
  EXPECT_EQ(std::stoull(value(r, "SigIgn"), nullptr, 16) & kStandardSignals, 0u);
  EXPECT_EQ(affinity_of(r), own_affinity());
  EXPECT_EQ(value(r, "priority"), "1");
  EXPECT_EQ(std::getenv("OBX_PROCESS_PRIORITY_ENV"), nullptr);
}

TEST_F(LaunchTest, ANameWithBlanksAndQuotesIsOneArgument) {
  const char *name = "pl \"a\" 'b' c";
  const int32_t n = add(name);
  ASSERT_EQ(tev_start(n), 0);
  const Report r = only_report();
  EXPECT_EQ(r.at("arg").size(), 2u);
  EXPECT_EQ(value(r, "arg"), (tev_root_ / "bin/tevarchive").string());
  EXPECT_EQ(r.at("arg").back(), std::string("-r") + name);
}

TEST_F(LaunchTest, ThePriorityReachesTheArchiveOnlyAndTheHostKeepsItsOwn) {
  const struct {
    const char *host_before;  // the host's own OBX_PROCESS_PRIORITY_ENV, or null
    const char *variable;     // QUILL_ARCHIVE_PRIORITY, or null
    const char *file;         // the settings file's text, or null
    const char *archive_gets;
  } cases[] = {
      {nullptr, nullptr, nullptr, "1"},
      {"77", "3", nullptr, "3"},
      {nullptr, nullptr, "archive.priority = -2\n", "-2"},
      {nullptr, "4", "archive.priority = 2\n", "4"},
      {nullptr, "not a number", nullptr, "1"},
  };
  const int32_t n = add("plant1");
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("variable ") + (c.variable ? c.variable : "-") + ", file " +
                 (c.file ? c.file : "-"));
    if (c.host_before) setenv("OBX_PROCESS_PRIORITY_ENV", c.host_before, 1);
    if (c.variable) setenv(RUL_PRIORITY_ENV, c.variable, 1);
    if (c.file) std::ofstream(home_.path() / RUL_SETTINGS_FILE) << c.file;
    ASSERT_EQ(tev_start(n), 0);
    EXPECT_EQ(value(only_report(), "priority"), c.archive_gets);
    const char *after = std::getenv("OBX_PROCESS_PRIORITY_ENV");
    EXPECT_EQ(after ? std::string(after) : "(unset)", c.host_before ? c.host_before : "(unset)");

    quill::testing::stop_children();
    fs::remove_all(reports_);
    fs::create_directory(reports_);
    fs::remove(home_.path() / RUL_SETTINGS_FILE);
    unsetenv(RUL_PRIORITY_ENV);
    unsetenv("OBX_PROCESS_PRIORITY_ENV");
  }
}

// The mask the archive should run with for a configured processor: only
// that processor when this machine lets us run there, the inherited mask
// when the processor does not exist (the system refuses the mask) or the
// number names none.
TEST_F(LaunchTest, TheArchiveRunsOnTheConfiguredProcessorOrKeepsTheInheritedMask) {
  const int32_t n = add("plant1");
  for (const std::string &processor : quill::testing::processor_cases()) {
    SCOPED_TRACE("processor " + processor);
    const std::optional<unsigned long long> expected = quill::testing::expected_affinity(processor);
    if (!expected) continue;
    if (!processor.empty()) setenv(RUL_PROCESSOR_ENV, processor.c_str(), 1);
    ASSERT_EQ(tev_start(n), 0);
    EXPECT_EQ(affinity_of(only_report()), *expected);
    quill::testing::stop_children();
    fs::remove_all(reports_);
    fs::create_directory(reports_);
    unsetenv(RUL_PROCESSOR_ENV);
  }
}

TEST_F(LaunchTest, NothingStartsForAnUnknownRepositoryOrACallerWithoutRights) {
  ASSERT_EQ(tev_start(999), TEV_E_NOT_FOUND);
  EXPECT_TRUE(children().empty());

  const int32_t n = add("plant1");
  ASSERT_EQ(mirtal_revoke(getuid(), MIRTAL_PERM_CONFIGURE), 0);
  EXPECT_EQ(tev_start(n), TEV_E_PERMISSION);
  EXPECT_EQ(tev_check(n, 1, 0), TEV_E_PERMISSION);
  EXPECT_TRUE(children().empty());
  EXPECT_TRUE(reports().empty());
  int refusals = 0;
  mirtal_list_events(
      0, 1000,
      [](const MirtalEvent *e, void *count) {
        if (e->event == 17) *static_cast<int *>(count) += e->count;
        return 0;
      },
      &refusals);
  EXPECT_EQ(refusals, 2) << "event 17 once for each refused call";
}

TEST_F(LaunchTest, AProgramThatCannotBeRunGivesMinus70AndLeavesNoProcess) {
  const int32_t n = add("plant1");
  const fs::path empty = home_.path() / "empty";
  const fs::path not_executable = home_.path() / "plain";
  fs::create_directories(empty / "bin");
  fs::create_directories(not_executable / "bin");
  std::ofstream(not_executable / "bin/rul_detach") << "not a program\n";
  std::ofstream(not_executable / "bin/tevarchive") << "not a program\n";
  std::ofstream(not_executable / "bin/tevarcmanlck") << "not a program\n";
  const struct {
    const char *variable;
    fs::path root;
  } cases[] = {
      {"QUILL_ROOT_RUL", empty},           // no detach program
      {"QUILL_ROOT_RUL", not_executable},  // a detach program that is no program
      {"QUILL_ROOT_TEV", empty},           // the detach program finds no archive
      {"QUILL_ROOT_TEV", not_executable},
  };
  // The host's SIGCHLD as it is, ignored (the system reaps its children),
  // or handled by a handler that reaps every child itself: the result is
  // the same, as the detach program reports it through a pipe.
  struct sigaction reap {};
  reap.sa_handler = [](int) {
    const int saved = errno;
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = saved;
  };
  reap.sa_flags = SA_RESTART;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  const struct {
    const char *name;
    const struct sigaction *action;
  } hosts[] = {{"default SIGCHLD", nullptr}, {"SIGCHLD ignored", &ignore}, {"SIGCHLD reaped", &reap}};
  for (const auto &host : hosts) {
    SCOPED_TRACE(host.name);
    struct sigaction before {};
    if (host.action != nullptr) sigaction(SIGCHLD, host.action, &before);
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.variable) + "=" + c.root.string());
      setenv(c.variable, c.root.c_str(), 1);
      EXPECT_EQ(tev_start(n), TEV_E_ARCHIVE);
      if (std::string(c.variable) == "QUILL_ROOT_TEV") {
        EXPECT_EQ(tev_check(n, 1, 0), TEV_E_ARCHIVE);
      }
      EXPECT_TRUE(children().empty());
      unsetenv("QUILL_ROOT_RUL");
      setenv("QUILL_ROOT_TEV", tev_root_.c_str(), 1);
    }
    ASSERT_EQ(tev_start(n), 0) << "and a program that runs is started";
    quill::testing::stop_children();
    if (host.action != nullptr) sigaction(SIGCHLD, &before, nullptr);
  }
}

TEST_F(LaunchTest, TheCheckProgramGetsExactlyItsArguments) {
  const struct {
    int32_t repository, fileset, option;
    std::vector<std::string> args;
  } cases[] = {
      {2, 5, 0, {"-r2", "-a5"}},
      {2, 5, 1, {"-r2", "-a5", "-o"}},
      {2, 5, -7, {"-r2", "-a5", "-o"}},
      {0x10002, 0x1FFFF, 0, {"-r2", "-a-1"}},  // the low 16 bits of each, signed
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.back());
    ASSERT_EQ(tev_check(c.repository, c.fileset, c.option), 0);
    const Report r = only_report();
    std::vector<std::string> expected{(tev_root_ / "bin/tevarcmanlck").string()};
    expected.insert(expected.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(r.at("arg"), expected);
    EXPECT_EQ(r.count("fd"), 0u) << value(r, "fd");
    EXPECT_EQ(value(r, "priority"), "(unset)");
    quill::testing::stop_children();
    fs::remove_all(reports_);
    fs::create_directory(reports_);
  }
}

// A check program path is run only whole: one of 254 characters runs, one
// longer is refused instead of being cut to a path that names another
// program.
TEST_F(LaunchTest, ACheckProgramPathOver254CharactersIsRefused) {
  const std::string tail = "/bin/tevarcmanlck";
  for (const size_t length : {254u, 255u}) {
    SCOPED_TRACE(length);
    // A root of the exact length, made of directories short enough to create.
    fs::path root = home_.path() / "long";
    while (root.string().size() + tail.size() < length) {
      const size_t room = length - tail.size() - root.string().size() - 1;
      root /= std::string(std::min<size_t>(room == 0 ? 1 : room, 100), 'd');
    }
    ASSERT_EQ(root.string().size() + tail.size(), length);
    fs::create_directories(root / "bin");
    fs::create_symlink(QUILL_STAND_IN, root / "bin/tevarcmanlck");
    setenv("QUILL_ROOT_TEV", root.c_str(), 1);
    if (length <= 254) {
      ASSERT_EQ(tev_check(2, 5, 0), 0);
      EXPECT_EQ(value(only_report(), "arg"), (root / "bin/tevarcmanlck").string());
    } else {
      EXPECT_EQ(tev_check(2, 5, 0), TEV_E_ARCHIVE);
      EXPECT_TRUE(children().empty());
    }
    quill::testing::stop_children();
    fs::remove_all(home_.path() / "long");
  }
}

}  // namespace
