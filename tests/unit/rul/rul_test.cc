// The runtime library: logical names, the archive's settings and the
// priority handed to an archive.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>

#include "ports/rul.h"
#include "support/other_user.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using quill::testing::as_member;
using quill::testing::share_home;

// The tests reach the runtime library through the environment and a settings file in a temporary
// home, then compare what its calls return. RulTest cases set variables or write the file, call
// the library and remove both again, since a leftover would decide the next case. SetUp and
// TearDown clear the same variables, so values from the caller's shell don't count. The
// RulPriority tests need no home: one checks the arithmetic from priority to nice value, the other
// applies a priority in a forked child and reads the outcome through a pipe.
class RulTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *v : {"QUILL_ROOT_TEV", "QUILL_ROOT_RUL", RUL_PROCESSOR_ENV, RUL_PRIORITY_ENV})
      unsetenv(v);
  }
  void TearDown() override { SetUp(); }
  void settings(const std::string &text) {
    // The temporary stream closes at the end of this statement, so the text is written before the
    // mode is set. With a umask of 002 a new file would be 0664, which the library refuses.
    std::ofstream(home_.path() / RUL_SETTINGS_FILE) << text;
    fs::permissions(home_.path() / RUL_SETTINGS_FILE, fs::perms(0644));  // whatever the umask
  }
  quill::testing::TempHome home_;
};

// The build's root: the parent of the directory that holds this program,
// as it holds librul.so's.
std::string build_root() { return fs::canonical("/proc/self/exe").parent_path().parent_path().string(); }

// The settings name the programs that root and the home's owner run: a
// file that a member of the home's group or anyone but its owner could
// have written, a link, a FIFO or a device is never used, and never waited
// for or read without end.
TEST_F(RulTest, ASettingsFileThatAnotherUserCouldHaveWrittenIsNotUsed) {
  const fs::path file = home_.path() / RUL_SETTINGS_FILE;
  // The text sets a root and a priority, so one file shows whether either reader used it: the path
  // would start with /member/tools and the priority would be 5.
  const std::string planted = "root.tev = /member/tools\narchive.priority = 5\n";
  const bool root = share_home(home_.path());
  const struct {
    const char *what;
    std::function<void()> make;
  } cases[] = {
      {"writable by the group", [&] { settings(planted); fs::permissions(file, fs::perms(0664)); }},
      {"a link to a regular file",
       [&] {
         std::ofstream(home_.path() / "real") << planted;
         // The target would be accepted on its own, so only the link can be the reason for the
         // refusal.
         fs::permissions(home_.path() / "real", fs::perms(0644));
         fs::create_symlink(home_.path() / "real", file);
       }},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); }},
      {"over 64 KiB", [&] { settings(planted + "#" + std::string(70000, 'x') + "\n"); }},
      {"a member's",
       [&] {
         // The member creates the file and gives it mode 0644, so the mode passes and only the
         // owner is wrong.
         ASSERT_EQ(as_member([&] {
                     std::ofstream(file) << planted;
                     return chmod(file.c_str(), 0644) == 0 ? 0 : 1;
                   }),
                   0);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "a member's" && !root) continue;  // needs a second user
    c.make();
    // This call has no status to return, so a refused file shows only as the fallback to the
    // build's root.
    EXPECT_EQ(std::string(rul_get_logical("$tev/bin/tevarchive")), build_root() + "/bin/tevarchive");
    // The priority starts at a value the file does not hold. A refusal must leave it at 1.
    int32_t processor = -1, priority = 1;
    EXPECT_EQ(GetTEVPrimeAffinityPriority(&processor, &priority), RUL_E_UNTRUSTED);
    EXPECT_EQ(priority, 1);
    // Removing a link leaves its target, so "real" needs its own call. For the cases that never
    // made it, removing a missing path does nothing.
    fs::remove(file);
    fs::remove(home_.path() / "real");
  }
  // Without this accepted file, the loop above would also pass if the library never read the
  // settings at all.
  settings(planted);  // the owner's own file, writable by the owner only
  EXPECT_EQ(std::string(rul_get_logical("$tev/bin/tevarchive")), "/member/tools/bin/tevarchive");
  int32_t processor = -1, priority = 1;
  EXPECT_EQ(GetTEVPrimeAffinityPriority(&processor, &priority), RUL_OK);
  EXPECT_EQ(priority, 5);
}

// A non-empty variable wins over the file, the file's last assignment wins over earlier ones, and
// the build's root comes last. Backslashes become slashes, and a root's trailing slash is not
// doubled: "/opt/t/" with "$tev/bin/tevarchive" gives "/opt/t/bin/tevarchive". A name counts only
// up to a separator or the end, so "$tev-x/bin" stays as it is.
TEST_F(RulTest, LogicalNamesResolveThroughTheirVariableTheSettingsOrBesideTheLibrary) {
  const struct {
    const char *variable;  // QUILL_ROOT_TEV, or null
    const char *file;      // settings text, or null
    const char *name;
    std::string path;
  } cases[] = {
      {"/opt/t", nullptr, "$tev\\bin\\tevarcmanlck", "/opt/t/bin/tevarcmanlck"},
      {"/opt/t/", nullptr, "$tev/bin/tevarchive", "/opt/t/bin/tevarchive"},
      {"/", nullptr, "$tev/bin/tevarchive", "/bin/tevarchive"},
      {"C:\\tev", nullptr, "$tev\\bin", "C:/tev/bin"},
      {"/opt/t", "root.tev = /ignored\n", "$tev/bin/x", "/opt/t/bin/x"},
      {"", "# root\nroot.tev = /from/file \n", "$tev/bin/x", "/from/file/bin/x"},
      {nullptr, "root.tev=/first\nroot.tev=/last\n", "$tev/bin/x", "/last/bin/x"},
      {nullptr, "root.rul = /other\n", "$tev\\bin\\x", build_root() + "/bin/x"},
      {nullptr, nullptr, "$rul\\bin\\rul_detach", build_root() + "/bin/rul_detach"},
      {"/opt/t", nullptr, "$tev", "/opt/t"},
      {"/opt/t", nullptr, "plain\\path\\x", "plain/path/x"},
      {"/opt/t", nullptr, "$tev-x/bin", "$tev-x/bin"},
      {"/opt/t", nullptr, "$", "$"},
      {"/opt/t", nullptr, "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Null leaves the variable unset, while "" sets it to nothing. The row with "" shows that an
    // empty value still lets the file decide.
    if (c.variable) setenv("QUILL_ROOT_TEV", c.variable, 1);
    if (c.file) settings(c.file);
    EXPECT_EQ(rul_get_logical(c.name), c.path);
    unsetenv("QUILL_ROOT_TEV");
    fs::remove(home_.path() / RUL_SETTINGS_FILE);
  }
  ASSERT_NE(rul_get_logical(nullptr), nullptr);
  EXPECT_STREQ(rul_get_logical(nullptr), "");
}

// Each setting is looked up by itself: variable "7" over a file with 31 and 4 gives processor 7
// and priority 4. One malformed value fails the whole call, so "3" beside "high" leaves the
// processor at -1. 2147483648 is one above INT32_MAX and counts as malformed.
TEST_F(RulTest, TheArchiveSettingsComeFromTheVariablesAboveTheFile) {
  const struct {
    const char *processor_variable, *priority_variable, *file;
    int32_t status, processor, priority;
  } cases[] = {
      {nullptr, nullptr, nullptr, RUL_E_NOT_SET, -1, 1},
      {nullptr, nullptr, "other = 3\n", RUL_E_NOT_SET, -1, 1},
      {"3", nullptr, nullptr, RUL_OK, 3, 1},
      {nullptr, "-2", nullptr, RUL_OK, -1, -2},
      {nullptr, nullptr, "archive.processor = 31\narchive.priority = 4\n", RUL_OK, 31, 4},
      {"7", nullptr, "archive.processor = 31\narchive.priority = 4\n", RUL_OK, 7, 4},
      {" 5 ", nullptr, nullptr, RUL_OK, 5, 1},
      {"3x", nullptr, nullptr, RUL_E_FORMAT, -1, 1},
      {nullptr, "2147483648", nullptr, RUL_E_FORMAT, -1, 1},
      {"3", nullptr, "archive.priority = high\n", RUL_E_FORMAT, -1, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.processor_variable ? c.processor_variable : "-") + " / " +
                 (c.priority_variable ? c.priority_variable : "-") + " / " + (c.file ? c.file : "-"));
    if (c.processor_variable) setenv(RUL_PROCESSOR_ENV, c.processor_variable, 1);
    if (c.priority_variable) setenv(RUL_PRIORITY_ENV, c.priority_variable, 1);
    if (c.file) settings(c.file);
    // The starting values are what a caller keeps when a setting is absent or the call fails,
    // hence the -1 and 1 in the table.
    int32_t processor = -1, priority = 1;
    EXPECT_EQ(GetTEVPrimeAffinityPriority(&processor, &priority), c.status);
    EXPECT_EQ(processor, c.processor);
    EXPECT_EQ(priority, c.priority);
    unsetenv(RUL_PROCESSOR_ENV);
    unsetenv(RUL_PRIORITY_ENV);
    fs::remove(home_.path() / RUL_SETTINGS_FILE);
  }
  int32_t one = 0;
  EXPECT_EQ(GetTEVPrimeAffinityPriority(&one, nullptr), RUL_E_ARGUMENT);
  EXPECT_EQ(GetTEVPrimeAffinityPriority(nullptr, &one), RUL_E_ARGUMENT);
}

TEST_F(RulTest, ASettingsFileThatCannotBeReadIsAFailureNotAnAbsence) {
  // A directory under the file's name exists but holds no settings. A missing file would give
  // RUL_E_NOT_SET instead.
  fs::create_directory(home_.path() / RUL_SETTINGS_FILE);
  int32_t processor = -1, priority = 1;
  EXPECT_EQ(GetTEVPrimeAffinityPriority(&processor, &priority), RUL_E_UNTRUSTED);  // not a regular file
  EXPECT_EQ(processor, -1);
  EXPECT_EQ(priority, 1);
}

// The nice value is (1 - priority) * 5, held within -20 to 19. Priority 3 gives -10, 6 gives -25
// and so -20, and -3 gives 20 and so 19. For INT32_MIN the subtraction itself does not fit in 32
// bits, so the extremes must be clamped without overflow.
TEST(RulPriority, EachStepIsFiveNiceValuesWithinTheSystemsRange) {
  const struct {
    int32_t priority, nice;
  } cases[] = {{1, 0},   {2, -5},  {3, -10}, {5, -20},         {6, -20},       {0, 5},
               {-1, 10}, {-2, 15}, {-3, 19}, {INT32_MAX, -20}, {INT32_MIN, 19}};
  for (const auto &c : cases) EXPECT_EQ(rul_priority_nice(c.priority), c.nice) << c.priority;
}

// rul_apply_priority in a child, which reports the status, the nice value
// asked for and the one it then has.
struct Applied {
  int32_t status, asked, now;
};
// A process without privilege may not be able to lower its nice value again, so the change is made
// in a child that ends afterwards. The variable is also changed only there.
Applied apply_in_child(const char *variable) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    if (variable)
      setenv(RUL_PRIORITY_VARIABLE, variable, 1);
    else
      unsetenv(RUL_PRIORITY_VARIABLE);
    setpriority(PRIO_PROCESS, 0, 0);
    Applied a{};
    a.status = rul_apply_priority(&a.asked);
    a.now = getpriority(PRIO_PROCESS, 0);
    // _exit skips the exit handlers and buffered output copied from the parent. The struct is
    // small enough for a pipe to take in one piece, so the parent's single read gets all of it.
    _exit(write(fds[1], &a, sizeof a) == sizeof a ? 0 : 1);
  }
  // With the parent's write end open, a child that died without answering would leave the read
  // below waiting forever.
  close(fds[1]);
  Applied a{-1, -1, -1};
  if (read(fds[0], &a, sizeof a) != sizeof a) ADD_FAILURE() << "no answer from the child";
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return a;
}

TEST(RulPriority, TheHandedOverPriorityIsAppliedToTheArchive) {
  const Applied absent = apply_in_child(nullptr);
  EXPECT_EQ(absent.status, RUL_OK);
  EXPECT_EQ(absent.now, 0);
  // Priority -1 asks for (1 + 1) * 5 = 10. Raising the nice value needs no privilege, so this runs
  // as an ordinary user.
  const Applied lower = apply_in_child("-1");
  EXPECT_EQ(lower.status, RUL_OK);
  EXPECT_EQ(lower.asked, 10);
  EXPECT_EQ(lower.now, 10);
  const Applied wrong = apply_in_child("fast");
  EXPECT_EQ(wrong.status, RUL_E_FORMAT);
  EXPECT_EQ(wrong.now, 0);
}

}  // namespace
