// tev_start with the real detach program and the real archive, and
// tev_check with the real check program, on the real stores.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "launch_fixture.h"
#include "ports/rul.h"
#include "ports/tevuser.h"
#include "ports/viravizodoze.h"

namespace {

using quill::testing::children;
using quill::testing::own_affinity;
namespace fs = std::filesystem;

// Runs the built archive and check programs against real stores and judges them by their exit
// codes, answers, process attributes and recorded statuses. A test first adds a repository with
// file sets; where it needs data, archive_values runs an archive, feeds it and stops it, so that
// the files on disk are finished before a check or deliberate damage. Waiting is done by polling
// with a ten-second deadline, so a program that hangs fails the test instead of blocking it.
// child_exit takes whichever child ends, so each ended program must be collected before the next
// one is waited for.
class RealProgramsTest : public quill::testing::LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    unsetenv("QUILL_ROOT_TEV");  // "$tev" beside the library: the programs of this build
  }

  // A repository with `filesets` active file sets in directories of the home.
  int32_t add_with_filesets(const char *name, int filesets) {
    const int32_t n = add(name);
    // The file set calls below take the repository's index in the store, not its number, so the
    // number is looked up first.
    int16_t repo_index = 0;
    EXPECT_EQ(SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(n), &repo_index), 0);
    for (int k = 1; k <= filesets; ++k) {
      int16_t number = 0, index = 0;
      EXPECT_EQ(AddVIRAvizOdozeOneFileSet(repo_index, &number, &index), 0);
      // The new entry is read back, changed and written whole, which keeps the fields not set here
      // as the store created them.
      FileSetEntry e{};
      EXPECT_EQ(GetVIRAvizOdozeOneFileSet(index, &e), 0);
      e.fs_record_status = 1;
      // Both paths end in a slash; with two file sets they are data/fs1/ and data/fs2/ under the
      // home.
      std::snprintf(e.fs_path, sizeof e.fs_path, "%s/", dir(k).c_str());
      std::snprintf(e.current_fs_path, sizeof e.current_fs_path, "%s/", dir(k).c_str());
      e.fs_use_global_flag = 1;
      EXPECT_EQ(UpdateVIRAvizOdozeOneFileSet(1, repo_index, index, &e), 0);
    }
    return n;
  }
  fs::path dir(int k) const { return home_.path() / "data" / ("fs" + std::to_string(k)); }

  // The archive's process id once it answers, or 0.
  static int32_t answering_archive(int32_t n) {
    int32_t pid = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The process id comes back through an address passed as an integer. Any nonzero status counts
    // as not answering yet and is tried again every 5 ms.
    while (tev_get_archive_running_status(n, 0, reinterpret_cast<intptr_t>(&pid)) != 0) {
      if (std::chrono::steady_clock::now() > deadline) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pid;
  }

  // Waits, at most ten seconds, for the one started child to end; its
  // exit code, or -1.
  static int child_exit() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    // WNOHANG gives 0 while the child still runs and -1 when there is no child; both keep polling,
    // so a missing child also ends as -1 after the deadline. A child killed by a signal gives -1
    // too, at once.
    while (waitpid(-1, &status, WNOHANG) <= 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Starts the archive, feeds it `count` values, stops it and reaps it.
  void archive_values(int32_t n, int count) {
    ASSERT_EQ(tev_start(n), 0);
    ASSERT_GT(answering_archive(n), 0);
    std::vector<TevValue> values(static_cast<size_t>(count));
    const int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // Times rise by one microsecond per value, so none repeats. Value 7, for example, is now + 7,
    // 3.5 and 8; the third field cycles through 1 to 10.
    for (int i = 0; i < count; ++i)
      values[static_cast<size_t>(i)] = TevValue{now + i, 0.5 * i, 1u + i % 10, 0};
    int32_t accepted = 0;
    // Feeding takes n - 1, while starting and stopping take n itself.
    ASSERT_EQ(tev_feed_values(n - 1, values.data(), count, &accepted), 0);
    ASSERT_EQ(accepted, count);
    ASSERT_EQ(tev_stop(n), 0);
    // Waiting for the end matters twice: the files are no longer being written when the caller
    // goes on, and the next child_exit cannot pick up this archive's exit code.
    ASSERT_EQ(child_exit(), 0) << "the archive stops";
  }

  struct CheckResult {
    // -99 is none of the codes the tests expect, so a status that was never written shows up as a
    // mismatch.
    int16_t status_1 = -99, status_2 = -99;
    std::string time_1, time_2;
  };
  static CheckResult check(int32_t n, int16_t fileset, int32_t option, int expected_exit) {
    EXPECT_EQ(tev_check(n, fileset, option), 0);
    // tev_check returning 0 only says that the program was started. The statuses may be read only
    // after it has ended, as it records them itself.
    EXPECT_EQ(child_exit(), expected_exit) << "the check program's exit code";
    CheckResult r;
    char t1[TEV_CHECK_TIME_TEXT_SIZE] = {}, t2[TEV_CHECK_TIME_TEXT_SIZE] = {};
    EXPECT_EQ(tev_get_archive_ck_status(static_cast<int16_t>(n), fileset, &r.status_1, t1, &r.status_2, t2),
              0);
    r.time_1 = t1, r.time_2 = t2;
    return r;
  }
};

// The mask of the running archive, read from the system.
unsigned long long running_affinity(pid_t pid) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(pid, sizeof set, &set) != 0) return 0;
  unsigned long long mask = 0;
  // Bit p stands for processor p, so processors 0 and 2 give 5. Processors from 64 up do not fit
  // and are left out; a failed query gives 0.
  for (int cpu = 0; cpu < 64; ++cpu)
    if (CPU_ISSET(cpu, &set)) mask |= 1ULL << cpu;
  return mask;
}

TEST_F(RealProgramsTest, TheStartedArchiveAnswersOnItsProcessorWithItsPriority) {
  const int32_t n = add_with_filesets("plant1", 2);
  setenv(RUL_PRIORITY_ENV, "0", 1);
  for (const std::string &processor : quill::testing::processor_cases()) {
    SCOPED_TRACE("processor " + processor);
    const std::optional<unsigned long long> expected = quill::testing::expected_affinity(processor);
    // Skipped before the variable is set, so there is nothing to undo.
    if (!expected) continue;
    if (!processor.empty()) setenv(RUL_PROCESSOR_ENV, processor.c_str(), 1);
    ASSERT_EQ(tev_start(n), 0);
    const int32_t pid = answering_archive(n);
    ASSERT_GT(pid, 0) << "the archive answers";
    EXPECT_EQ(children(), std::vector<pid_t>{pid}) << "exactly one archive, detached from the caller";
    EXPECT_EQ(running_affinity(pid), *expected);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(pid)), rul_priority_nice(0));
    std::ifstream environ_file("/proc/" + std::to_string(pid) + "/environ");
    const std::string environ_text((std::istreambuf_iterator<char>(environ_file)), {});
    // Entries in environ end with a zero byte. Searching for it as well makes the value exactly 0,
    // not merely something that begins with 0.
    EXPECT_NE(environ_text.find(std::string("OBX_PROCESS_PRIORITY_ENV=0") + '\0'), std::string::npos);
    EXPECT_EQ(std::getenv("OBX_PROCESS_PRIORITY_ENV"), nullptr);
    ASSERT_EQ(tev_stop(n), 0);
    EXPECT_EQ(child_exit(), 0);
    unsetenv(RUL_PROCESSOR_ENV);
  }
}

TEST_F(RealProgramsTest, ANameWithBlanksAndQuotesStartsTheArchiveOfThatRepository) {
  add("plant1");  // another repository, which must not be the one started
  const int32_t n = add_with_filesets("pl \"a\" 'b' c", 1);
  ASSERT_EQ(tev_start(n), 0);
  EXPECT_GT(answering_archive(n), 0);
  EXPECT_NE(tev_get_archive_running_status(1, 0, 0), 0) << "no archive for the other repository";
  const std::vector<pid_t> first = children();
  EXPECT_EQ(tev_start(n), TEV_E_ARCHIVE_RUNS)
      << "a second start runs the archive program, which finds the first serving and says so";
  EXPECT_EQ(children(), first) << "the second archive has ended, the first serves on";
  EXPECT_GT(answering_archive(n), 0);
  ASSERT_EQ(tev_stop(n), 0);
  EXPECT_EQ(child_exit(), 0);
}

TEST_F(RealProgramsTest, RepeatedStartsOfAHostThatIgnoresSigchldSayTheArchiveRunsAlready) {
  const int32_t n = add_with_filesets("plant1", 1);
  struct sigaction ignore {
  }, before{};
  // With SIGCHLD ignored the system reaps ended children itself and leaves no exit code to
  // collect, so this test does not call child_exit after the stop.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGCHLD, &ignore, &before);
  EXPECT_EQ(tev_start(n), 0);
  const int32_t pid = answering_archive(n);
  EXPECT_GT(pid, 0);
  // k + 2 numbers the starts as the reader counts them: the first was above, these are 2 to 5.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(tev_start(n), TEV_E_ARCHIVE_RUNS) << "start " << k + 2;
  EXPECT_EQ(children(), std::vector<pid_t>{pid}) << "one archive serves, no other was left";
  ASSERT_EQ(tev_stop(n), 0);
  sigaction(SIGCHLD, &before, nullptr);
}

TEST_F(RealProgramsTest, TheCheckProgramRecordsItsTwoStatusesInTheAdminStore) {
  const int32_t n = add_with_filesets("plant1", 1);
  archive_values(n, 200);

  const CheckResult plain = check(n, 1, 0, 0);
  EXPECT_EQ(plain.status_1, 1);
  EXPECT_EQ(plain.status_2, 0) << "without -o the content check does not run";
  EXPECT_NE(plain.time_1.substr(0, 4), "1970");
  // A content check that has not run keeps the zero time, shown as the start of 1970; a real run
  // is recognised by any other year.
  EXPECT_EQ(plain.time_2.substr(0, 19), "1970-01-01 00:00:00");

  const CheckResult full = check(n, 1, 1, 0);
  EXPECT_EQ(full.status_1, 1);
  EXPECT_EQ(full.status_2, 1);
  EXPECT_NE(full.time_2.substr(0, 4), "1970");
}

TEST_F(RealProgramsTest, WithoutOptionOTheCheckDoesNotReadTheValues) {
  const int32_t n = add_with_filesets("plant1", 1);
  archive_values(n, 50);
  {
    // Opening for both reading and writing keeps the existing contents, where writing alone would
    // empty the file. The enclosing block closes the stream, so the byte is on file before the
    // program reads it.
    std::fstream f(dir(1) / "arc.dat", std::ios::in | std::ios::out | std::ios::binary);
    // Skips 32 bytes, then seven records of 24, then 8 more: byte 208, inside the eighth record.
    f.seekp(32 + 24 * 7 + 8);
    f.put('\x7f');
  }
  const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "tevarcmanlck").string();
  // Run through a shell pipe instead of tev_check, because the text the program prints is wanted
  // too; 2>&1 brings its error output into the same pipe.
  const auto run = [&](const std::string &options) {
    std::string out;
    FILE *p = popen((program + " -r" + std::to_string(n) + " -a1" + options + " 2>&1").c_str(), "r");
    // Reading to the end before pclose lets the program write all its output; c is an int so that
    // EOF differs from every byte value.
    for (int c; (c = std::fgetc(p)) != EOF;) out += static_cast<char>(c);
    const int status = pclose(p);
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, out);
  };
  const auto [plain_exit, plain_out] = run("");
  EXPECT_EQ(plain_exit, 0);
  EXPECT_EQ(plain_out, "") << "nothing about the values without -o";
  const auto [content_exit, content_out] = run(" -o");
  EXPECT_EQ(content_exit, 1);
  EXPECT_NE(content_out.find("changed"), std::string::npos) << content_out;
}

TEST_F(RealProgramsTest, TheCheckProgramNamesWhatIsWrongWithTheDataFiles) {
  const int32_t n = add_with_filesets("plant1", 1);
  archive_values(n, 50);
  const fs::path saved = home_.path() / "saved";
  fs::copy(dir(1), saved);

  // Each damage to a fresh copy of the files: the codes of both checks.
  const struct {
    const char *what;
    void (*damage)(const fs::path &);
    // 1 means the check passed and a negative code names the damage. Changed contents leave the
    // first check at 1 and fail only the second; a missing, foreign or shortened file fails both.
    int16_t status_1, status_2;
  } cases[] = {
      {"a value changed",
       [](const fs::path &d) {
         std::fstream f(d / "arc.dat", std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(32 + 24 * 7 + 8);
         f.put('\x7f');
       },
       1, -5},
      {"a quality byte changed",
       [](const fs::path &d) {
         std::fstream f(d / "arc.byte", std::ios::in | std::ios::out | std::ios::binary);
         // Byte 35 belongs to the fourth value, which archive_values fed with 1 + 3 = 4, so
         // writing 1 is a real change.
         f.seekp(32 + 3);
         f.put('\x01');
       },
       1, -5},
      {"arc.byte missing", [](const fs::path &d) { fs::remove(d / "arc.byte"); }, -1, -1},
      {"arc.key of another format",
       [](const fs::path &d) {
         std::fstream f(d / "arc.key", std::ios::in | std::ios::out | std::ios::binary);
         f.put('X');
       },
       -2, -2},
      {"arc.key cut inside an entry",
       [](const fs::path &d) { fs::resize_file(d / "arc.key", fs::file_size(d / "arc.key") - 5); }, -3, -3},
      {"arc.dat lost its last values",
       [](const fs::path &d) { fs::resize_file(d / "arc.dat", fs::file_size(d / "arc.dat") - 24 * 4); }, -3,
       -3},
      {"values beyond the key are a batch being written",
       [](const fs::path &d) {
         // One more record and its quality byte are added while arc.key stays as it was. Data
         // beyond the key is accepted, whereas data short of it gives -3 in the case above.
         std::ofstream(d / "arc.dat", std::ios::app | std::ios::binary) << std::string(24, '\0');
         std::ofstream(d / "arc.byte", std::ios::app | std::ios::binary) << std::string(1, '\0');
       },
       1, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Starting again from the saved files keeps one case's damage out of the next.
    fs::remove_all(dir(1));
    fs::copy(saved, dir(1));
    c.damage(dir(1));
    // Exit code 0 is expected only when both statuses are 1; the pair 1 and -5 must end with 1.
    const CheckResult r = check(n, 1, 1, c.status_1 == 1 && c.status_2 == 1 ? 0 : 1);
    EXPECT_EQ(r.status_1, c.status_1);
    EXPECT_EQ(r.status_2, c.status_2);
  }
}

TEST_F(RealProgramsTest, ACheckOfAFileSetThatDoesNotExistRecordsNothing) {
  const int32_t n = add_with_filesets("plant1", 1);
  EXPECT_EQ(tev_check(n, 9, 0), 0) << "the program runs";
  // Only file set 1 exists, so asking for 9 fails inside the program, not in tev_check.
  EXPECT_EQ(child_exit(), 3);
  int16_t s1 = -99;
  EXPECT_EQ(tev_get_archive_ck_status(static_cast<int16_t>(n), 1, &s1, nullptr, nullptr, nullptr), 0);
  // A status of 0 in place of the initial -99 shows that the store was read and that file set 1
  // still counts as unchecked.
  EXPECT_EQ(s1, 0);
}

}  // namespace
