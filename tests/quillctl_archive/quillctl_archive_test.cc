// quillctl archive ...: start, watch, feed, steer and back up a real
// archive, each test on a fresh temporary home.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ports/viravizodoze.h"
#include "support/other_user.h"
#include "support/temp_home.h"

namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// Runs the quillctl program as a child process and checks its exit codes, text and JSON against a
// live archive of repository plant1. quillctl() captures one run in a Result, ok() adds the
// expectation of exit code 0, and eventually() polls for effects that the archive brings about in
// its own time. The fixture makes the home and repository by commands and puts two file sets
// straight into shared memory. A test calls run_archive() before the steps that need a running
// archive; TearDown stops it and kills the process in pid_ if it is still there.
struct Result {
  int exit_code = -1;
  std::string out, err;
  // Json::parse throws on text that is not JSON, so call this on the output of a run with --json.
  Json json() const { return Json::parse(out); }
};

std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs quillctl with `args` and `input` on standard input.
Result quillctl(const std::vector<std::string> &args, const std::string &input = {}) {
  // QUILL_HOME must be set by now, since a std::string cannot be built from a null pointer. The
  // three stream files lie there and are rewritten by each run, so runs cannot overlap.
  const std::string dir = std::getenv("QUILL_HOME");
  const std::string in_path = dir + "/.stdin", out_path = dir + "/.stdout", err_path = dir + "/.stderr";
  // The temporary stream closes at the end of this statement, so the input is on disk before the
  // child opens it.
  std::ofstream(in_path) << input;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(open(in_path.c_str(), O_RDONLY), 0);
    dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    std::vector<char *> argv{const_cast<char *>(QUILLCTL_PATH)};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(QUILLCTL_PATH, argv.data());
    // Reached only when execv failed. _exit keeps the child from running the test framework's exit
    // handlers; 127 is the shell's code for a command not found.
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Result r;
  // A quillctl ended by a signal gives -1, which no test expects as an exit code.
  r.exit_code = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.out = slurp(out_path);
  r.err = slurp(err_path);
  return r;
}

// Expects rather than asserts, so a failure is recorded with both output streams and the caller
// still gets the Result.
Result ok(const std::vector<std::string> &args, const std::string &input = {}) {
  Result r = quillctl(args, input);
  EXPECT_EQ(r.exit_code, 0) << "quillctl " << ::testing::PrintToString(args) << "\n" << r.out << r.err;
  return r;
}

bool eventually(const std::function<bool()> &done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The condition is tested before the deadline in each round, so one that holds already returns
  // at once, without a sleep.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// True once process `pid` has ended: no such process, or a zombie that
// whoever adopted it has not reaped yet (the archive is not our child).
bool gone(int pid) {
  // Signal 0 delivers nothing and only asks whether the process can be signalled.
  if (kill(pid, 0) != 0) return true;
  const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  // The command name stands in parentheses and may itself hold a ')', so the last one counts: in
  // "12 (a) b) Z 1" the state letter is two characters after it. An empty text, from a process
  // that ended meanwhile, counts as gone.
  const size_t close = stat.rfind(')');
  return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

class QuillctlArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ok({"init"});
    ok({"repo", "add", "plant1", "--path", (home_.path() / "plant1").string()});
    // File sets straight into the admin store.
    ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), 0);
    int16_t repo_index = 0;
    ASSERT_EQ(SearchVIRAvizOdozeRepositoryByNumber(1, &repo_index), 0);
    for (int k = 1; k <= 2; ++k) {
      int16_t number = 0, index = 0;
      FileSetEntry e{};
      ASSERT_EQ(AddVIRAvizOdozeOneFileSet(repo_index, &number, &index), 0);
      // The entry is read back first, so that the fields not set below keep what the add gave
      // them.
      ASSERT_EQ(GetVIRAvizOdozeOneFileSet(index, &e), 0);
      e.fs_record_status = 1;
      e.fs_use_global_flag = 1;
      std::snprintf(e.fs_path, sizeof e.fs_path, "%s/plant1/fs%d/", home_.path().c_str(), k);
      ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(1, repo_index, index, &e), 0);
    }
    DetachFromVIRAvizOdozeSharedMemory();
  }
  void TearDown() override {
    // Plain quillctl, not ok: the test may have stopped the archive already or never started one.
    quillctl({"archive", "stop", "plant1"});
    // pid_ stays 0 without run_archive(), and kill with pid 0 would signal the whole process group
    // of the test.
    if (pid_ > 0) {
      if (!gone(pid_)) kill(pid_, SIGKILL);
    }
  }
  void run_archive() {
    Result r = ok({"archive", "run", "plant1"});
    EXPECT_THAT(r.out, HasSubstr("runs (process"));
    // The archive is not a child of the test, so its process number has to come from the status
    // command.
    pid_ = ok({"archive", "status", "plant1", "--json"}).json()["pid"].get<int>();
  }
  // Values get written some time after feed has returned, so tests poll this count with
  // eventually().
  int64_t written() { return ok({"archive", "queue", "plant1", "--json"}).json()["written"].get<int64_t>(); }

  quill::testing::TempHome home_;
  int pid_ = 0;
};

TEST_F(QuillctlArchiveTest, RunStatusRepoShowAndStop) {
  EXPECT_EQ(ok({"archive", "status", "--json"}).json()["repositories"][0]["running"], false);
  Result paused = quillctl({"archive", "pause", "plant1"});
  EXPECT_EQ(paused.exit_code, 1);
  EXPECT_THAT(paused.err, HasSubstr("is not running"));
  EXPECT_THAT(paused.err, HasSubstr("quillctl archive run plant1"));

  run_archive();
  Json status = ok({"archive", "status", "--json"}).json()["repositories"][0];
  EXPECT_EQ(status["running"], true);
  EXPECT_EQ(status["state"], "writing");
  EXPECT_EQ(status["current_fileset"], 1);
  EXPECT_THAT(ok({"repo", "show", "plant1"}).out, HasSubstr("archive running (process"));
  EXPECT_EQ(ok({"repo", "show", "plant1", "--json"}).json()["archive"]["running"], true);
  EXPECT_THAT(ok({"archive", "run", "plant1"}).out, HasSubstr("runs already"));

  EXPECT_THAT(ok({"archive", "pause", "plant1"}).out, HasSubstr("paused"));
  EXPECT_EQ(ok({"archive", "status", "plant1", "--json"}).json()["state"], "paused");
  ok({"archive", "process", "plant1"});
  // Needs the second file set of SetUp: the current one goes from 1, as checked above, to 2.
  EXPECT_THAT(ok({"archive", "shift", "plant1"}).out, HasSubstr("moved to the next file set"));
  EXPECT_EQ(ok({"archive", "status", "plant1", "--json"}).json()["current_fileset"], 2);

  EXPECT_THAT(ok({"archive", "stop", "plant1"}).out, HasSubstr("stopped"));
  EXPECT_EQ(ok({"archive", "status", "plant1", "--json"}).json()["running"], false);
  // Polled, because the process may take a moment to end after stop has answered.
  EXPECT_TRUE(eventually([&] { return gone(pid_); }));
  EXPECT_THAT(ok({"repo", "show", "plant1"}).out, HasSubstr("archive not running"));
}

TEST_F(QuillctlArchiveTest, FeedTakesCsvLinesAndNamesTheFirstBadOne) {
  run_archive();
  // Four lines give three values: the comment line is skipped, while a fourth column (2,now,3,7)
  // and an empty time (3,,4) are both accepted.
  Result fed = ok({"archive", "feed", "plant1"}, "# point,time,value\n1,now,20.5\n2,now,3,7\n3,,4\n");
  EXPECT_THAT(fed.out, HasSubstr("Fed 3 values"));
  Result bad = quillctl({"archive", "feed", "plant1"}, "1,now,1\n1,yesterday,2\n1,now,3\n");
  // A line that cannot be read gives 2 and ends the feed, so only the value before it went in. A
  // readable line that is refused, as below, gives 1.
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_THAT(bad.out, HasSubstr("Fed 1 values"));
  EXPECT_THAT(bad.err, HasSubstr("line 2 '1,yesterday,2'"));
  Result out_of_range = quillctl({"archive", "feed", "plant1"}, "999999,now,1\n");
  EXPECT_EQ(out_of_range.exit_code, 1);
  EXPECT_THAT(out_of_range.out, HasSubstr("1 refused (point or time out of range)"));
  EXPECT_EQ(quillctl({"archive", "feed", "plant1"}, "1,1767225600.5,3\n").exit_code, 1);  // too old

  EXPECT_TRUE(eventually([&] { return written() == 4; }));  // three, and the one before the bad line
  Json summary = ok({"archive", "summary", "plant1", "1", "--json"}).json();
  EXPECT_EQ(summary["values"], 4);
  // The value of 1,now,1, the last line that was accepted.
  EXPECT_EQ(summary["newest"][0]["value"], 1.0);
  EXPECT_THAT(ok({"archive", "summary", "plant1", "1"}).out, HasSubstr("Newest values:"));
  EXPECT_EQ(quillctl({"archive", "summary", "plant1", "7"}).exit_code, 1);
}

TEST_F(QuillctlArchiveTest, BackupPathAndBackupToTheEnd) {
  run_archive();
  ok({"archive", "feed", "plant1"}, "1,now,1\n2,now,2\n");
  // The backup starts only once both values are written.
  EXPECT_TRUE(eventually([&] { return written() == 2; }));
  const std::string saved = (home_.path() / "saved").string();
  // The command adds the closing slash: a path ending in saved is kept as saved/.
  EXPECT_THAT(ok({"archive", "backup-path", "set", "plant1", saved}).out, HasSubstr(saved + "/"));
  EXPECT_EQ(ok({"archive", "backup-path", "show", "plant1", "--json"}).json()["configured"], saved + "/");
  EXPECT_THAT(ok({"archive", "backup", "start", "plant1", "--wait"}).out, HasSubstr("Backup done: 100%"));
  EXPECT_TRUE(std::filesystem::exists(home_.path() / "saved" / "1" / "arc.dat"));
  Json progress = ok({"archive", "backup", "progress", "plant1", "--json"}).json();
  EXPECT_EQ(progress["state"], "done");
  EXPECT_EQ(progress["filesets_done"], 1);
}

TEST_F(QuillctlArchiveTest, MountAndDismountSayWhatWasRefused) {
  run_archive();
  // File set 1 is the one being written, so dismounting it is refused with a hint at --force; file
  // set 2 goes without it.
  Result current = quillctl({"archive", "dismount", "plant1", "1"});
  EXPECT_EQ(current.exit_code, 1);
  EXPECT_THAT(current.err, HasSubstr("--force"));
  ok({"archive", "dismount", "plant1", "2"});
  EXPECT_THAT(ok({"archive", "mount", "plant1", "2", "--read-only"}).out,
              HasSubstr("mounted (mounted, read-only)"));
  // 0 is no valid file set number and gives the usage code 2; 5 is a valid number without a file
  // set and gives 1.
  EXPECT_EQ(quillctl({"archive", "mount", "plant1", "0"}).exit_code, 2);
  EXPECT_EQ(quillctl({"archive", "mount", "plant1", "5"}).exit_code, 1);
}

// A socket that takes connections but never answers is "not responding";
// one that a member serves is "not trusted"; neither is "not running".
TEST_F(QuillctlArchiveTest, StatusTellsAnArchiveThatDoesNotAnswerOrIsNotTrustedFromOneThatDoesNotRun) {
  const std::string run = (home_.path() / "run").string(), socket_path = run + "/archive-1.sock";
  const bool root = quill::testing::share_home(home_.path());
  ASSERT_EQ(mkdir(run.c_str(), 0770), 0);
  chown(run.c_str(), 0, quill::testing::kHomeGroup);
  chmod(run.c_str(), 03770);
  // A listener of root's that accepts nobody.
  const auto listen_at = [&socket_path] {
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_path.c_str());
    const bool ok = bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && listen(s, 8) == 0 &&
                    chmod(socket_path.c_str(), 0666) == 0;
    return ok ? s : -1;
  };
  {
    const int s = listen_at();
    ASSERT_GE(s, 0);
    EXPECT_EQ(ok({"archive", "status", "plant1", "--json"}).json()["answer"], "not responding");  // after 5 s
    close(s);
    unlink(socket_path.c_str());
  }
  if (root) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t member = fork();
    if (member == 0) {
      const gid_t group = quill::testing::kHomeGroup;
      if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(quill::testing::kOtherUser) != 0) _exit(100);
      if (listen_at() < 0 || write(ready[1], "r", 1) != 1) _exit(101);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    Result r = ok({"archive", "status", "plant1"});
    EXPECT_THAT(r.out, HasSubstr("not trusted"));
    Result stop = quillctl({"archive", "pause", "plant1"});
    EXPECT_EQ(stop.exit_code, 1);
    EXPECT_THAT(stop.err, HasSubstr("is not trusted: the process at its socket is neither root"));
    kill(member, SIGKILL);
    waitpid(member, nullptr, 0);
  }
  unlink(socket_path.c_str());
  EXPECT_THAT(ok({"archive", "status", "plant1"}).out, HasSubstr("not running"));
}

// Names with control characters (which quillctl refuses, but other hosts
// of the library may store) are shown escaped, never raw: no terminal
// sequence, no forged line, in quillctl's output or the archive's log.
TEST_F(QuillctlArchiveTest, NamesWithControlCharactersAreShownEscaped) {
  const std::string evil = "a\x1b[2Jb\nforged line";
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), 0);
  int16_t index = 0;
  ASSERT_EQ(SearchVIRAvizOdozeRepositoryByNumber(1, &index), 0);
  RepositoryHeader h{};
  ASSERT_EQ(GetVIRAvizOdozeOneRepository(index, &h), 0);
  std::snprintf(h.name, sizeof h.name, "%s", evil.c_str());
  ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, index, &h), 0);
  DetachFromVIRAvizOdozeSharedMemory();
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"repo", "list"}, {"repo", "show", "1"}, {"archive", "status"}, {"repo", "list", "--json"}}) {
    Result r = ok(args);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << args[1];
    EXPECT_EQ(r.out.find("\nforged"), std::string::npos) << args[1];
    const bool json = args.back() == "--json";
    EXPECT_NE(r.out.find(json ? "\\u001b" : "\\x1b"), std::string::npos) << args[1] << r.out;
  }
  Result refused = quillctl({"archive", "pause", "1"});  // not running: the refusal names it
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err.find("\nforged"), std::string::npos) << refused.err;
  Result r = ok({"archive", "run", "1"});
  pid_ = ok({"archive", "status", "1", "--json"}).json()["pid"].get<int>();
  const std::string log = slurp((home_.path() / "log" / "archive-1.log").string());
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find("\nforged"), std::string::npos) << log;
  ok({"archive", "stop", "1"});
}

}  // namespace
