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
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ports/viravizodoze.h"
#include "programs/quillctl/run_quillctl.h"
#include "support/other_user.h"
#include "support/temp_home.h"

namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

using quill::testing::Result;
using quill::testing::slurp;

// Runs quillctl with `args` and `input` on standard input.
Result quillctl(const std::vector<std::string> &args, const std::string &input = {}) {
  // The input is set even when it is empty, so quillctl then reads an empty file and meets end of
  // input at once, instead of reading the test's own standard input.
  quill::testing::RunAs how;
  how.input = input;
  return quill::testing::quillctl(args, how);
}

// Like quillctl() above, but a nonzero exit code fails the test and puts both output streams in
// the message. It is an EXPECT, so the result is returned and the test goes on.
Result ok(const std::vector<std::string> &args, const std::string &input = {}) {
  Result r = quillctl(args, input);
  EXPECT_EQ(r.exit_code, 0) << "quillctl " << ::testing::PrintToString(args) << "\n" << r.out << r.err;
  return r;
}

// Polls `done` every 10 ms for up to 10 seconds. The condition is tried before the first sleep, so
// one that holds already costs no wait. Conditions that run quillctl start a process on each try,
// so a try itself takes time on top of the sleep.
bool eventually(const std::function<bool()> &done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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
  // The line has the form "123 (name) Z 1 ...", and the name may hold spaces or parentheses
  // itself, so the search is for the last ")"; the state letter stands two characters after it. If
  // the process ended after the kill above, the text is empty, no ")" is found and it counts as
  // gone.
  const size_t close = stat.rfind(')');
  return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// Gives each test repository number 1, plant1, with file sets 1 and 2. A test that starts the
// archive keeps its process id in pid_, so that TearDown can end a process that the ordinary stop
// did not.
class QuillctlArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ok({"init"});
    ok({"repo", "add", "plant1", "--path", (home_.path() / "plant1").string()});
    // File sets straight into the admin store.
    ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), 0);
    // The library calls take the repository's index, which is not its number, so the index is
    // looked up from number 1 first.
    int16_t repo_index = 0;
    ASSERT_EQ(SearchVIRAvizOdozeRepositoryByNumber(1, &repo_index), 0);
    for (int k = 1; k <= 2; ++k) {
      int16_t number = 0, index = 0;
      FileSetEntry e{};
      ASSERT_EQ(AddVIRAvizOdozeOneFileSet(repo_index, &number, &index), 0);
      // The new entry is read back before it is changed, so the fields not set below keep what the
      // library put there when the whole entry is written again.
      ASSERT_EQ(GetVIRAvizOdozeOneFileSet(index, &e), 0);
      e.fs_record_status = 1;
      e.fs_use_global_flag = 1;
      // The path ends in a slash; for k = 1 it is <home>/plant1/fs1/.
      std::snprintf(e.fs_path, sizeof e.fs_path, "%s/plant1/fs%d/", home_.path().c_str(), k);
      std::memcpy(e.current_fs_path, e.fs_path, sizeof e.current_fs_path);  // in effect, as the library adds it
      ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(1, repo_index, index, &e), 0);
    }
    DetachFromVIRAvizOdozeSharedMemory();
  }
  void TearDown() override {
    // The exit code is ignored, because many tests have stopped the archive already or never
    // started it.
    quillctl({"archive", "stop", "plant1"});
    // Zero means that no process id was recorded. The guard matters: kill with process id 0 would
    // signal the test's own process group.
    if (pid_ > 0) {
      if (!gone(pid_)) kill(pid_, SIGKILL);
    }
  }
  // Starts plant1's archive in the background and records its process id, which comes from the
  // JSON status rather than from the printed text. Tests that check gone(pid_) must call this
  // first.
  void run_archive() {
    Result r = ok({"archive", "run", "plant1"});
    EXPECT_THAT(r.out, HasSubstr("runs (process"));
    pid_ = ok({"archive", "status", "plant1", "--json"}).json()["pid"].get<int>();
  }
  // How many values the archive has written so far. Feeding only hands values over and the writing
  // follows later, so tests wrap this in eventually() instead of checking it once.
  int64_t written() { return ok({"archive", "queue", "plant1", "--json"}).json()["written"].get<int64_t>(); }

  quill::testing::TempHome home_;
  int pid_ = 0;
};

TEST_F(QuillctlArchiveTest, RunStatusRepoShowAndStop) {
  // Without a repository name the status is a list under "repositories"; with a name, as further
  // down, it is that repository's object alone.
  EXPECT_EQ(ok({"archive", "status", "--json"}).json()["repositories"][0]["running"], false);
  Result paused = quillctl({"archive", "pause", "plant1"});
  EXPECT_EQ(paused.exit_code, 1);
  EXPECT_THAT(paused.err, HasSubstr("is not running"));
  EXPECT_THAT(paused.err, HasSubstr("quillctl archive start plant1"));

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
  // The fixture made two file sets, so one shift from set 1 must land on set 2.
  EXPECT_THAT(ok({"archive", "shift", "plant1"}).out, HasSubstr("moved to the next file set"));
  EXPECT_EQ(ok({"archive", "status", "plant1", "--json"}).json()["current_fileset"], 2);

  EXPECT_THAT(ok({"archive", "stop", "plant1"}).out, HasSubstr("stopped"));
  EXPECT_EQ(ok({"archive", "status", "plant1", "--json"}).json()["running"], false);
  EXPECT_TRUE(eventually([&] { return gone(pid_); }));
  EXPECT_THAT(ok({"repo", "show", "plant1"}).out, HasSubstr("archive not running"));
}

// Seconds since 1970 as RFC 3339 ("2027-01-02T03:04:05"), without zone.
std::string utc_text(int64_t seconds) {
  // The result has neither fraction nor zone, so callers append what they need, such as ".250000Z"
  // or "+01:00".
  const time_t t = static_cast<time_t>(seconds);
  tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return text;
}

int64_t now_seconds() { return static_cast<int64_t>(time(nullptr)); }

TEST_F(QuillctlArchiveTest, FeedReadsEveryFormOfTimeAndNamesEachLineItDidNotFeed) {
  run_archive();
  // Taken once, so that the times written into the input and those expected from the history come
  // from the same second.
  const int64_t now = now_seconds();
  // Line 1 a header; then now, epoch seconds with a fraction, RFC 3339 in
  // UTC and with an offset, spaces around fields; lines 7 and 9 cannot be
  // read, line 8 the archive refuses (point above numpts).
  const std::string input = "point, time, value, status\n"
                            " 1 , now , 20.5\n" +
                            ("2," + std::to_string(now - 10) + ".25,3,7\n") +
                            ("3, " + utc_text(now - 5) + ".5Z ,4\n") +
                            ("4," + utc_text(now - 5 + 3600) + "+01:00,5\n") +
                            "# a comment\n"
                            "5,yesterday,6\n"
                            "999999,now,1\n"
                            "6,now,nan\n"
                            "7,,8\n";
  Result fed = quillctl({"archive", "feed", "plant1"}, input);
  EXPECT_EQ(fed.exit_code, 2) << fed.err;
  EXPECT_THAT(fed.out, HasSubstr("Fed 5 values to repository plant1; 1 refused"));
  EXPECT_THAT(fed.out, HasSubstr("2 lines not read"));
  EXPECT_THAT(fed.err, HasSubstr("line 7: not read: '5,yesterday,6'"));
  EXPECT_THAT(fed.err, HasSubstr("line 8: refused by the archive: point 999999"));
  EXPECT_THAT(fed.err, HasSubstr("line 9: not read"));
  EXPECT_THAT(fed.err, ::testing::Not(HasSubstr("line 1:")));
  EXPECT_TRUE(eventually([&] { return written() == 5; }));

  Json values = ok({"history", "read", "plant1", "--json"}).json();
  ASSERT_EQ(values.size(), 5u);
  std::map<int, Json> by_point;
  for (const Json &v : values) by_point[v["point"].get<int>()] = v;
  EXPECT_EQ(by_point[2]["time"], utc_text(now - 10) + ".250000Z");
  EXPECT_EQ(by_point[2]["status"], 7);
  EXPECT_EQ(by_point[3]["time"], utc_text(now - 5) + ".500000Z");
  EXPECT_EQ(by_point[4]["time"], utc_text(now - 5) + ".000000Z");
  EXPECT_EQ(by_point[1]["value"], 20.5);
  EXPECT_EQ(quillctl({"archive", "feed", "plant1"}, "1,1e300,3\n").exit_code, 2);  // no representable time
  // --json: the same outcome as counts and line numbers, the same exit code.
  Result as_json = quillctl({"archive", "feed", "plant1", "--json"}, "point,time,value\n1,now,1\n2,soon,2\n999999,now,3\n");
  EXPECT_EQ(as_json.exit_code, 2) << as_json.err;
  const Json doc = Json::parse(as_json.out);
  EXPECT_EQ(doc["fed"], 1);
  EXPECT_EQ(doc["refused"], 1);
  EXPECT_EQ(doc["not_read"], 1);
  EXPECT_EQ(doc["refused_lines"], Json::array({4}));
  EXPECT_EQ(doc["not_read_lines"], Json::array({3}));
  EXPECT_TRUE(doc["not_fed_from_line"].is_null());
  // Five from the first feed and one from the JSON feed; the line with 1e300 between them added
  // nothing.
  EXPECT_TRUE(eventually([&] { return written() == 6; }));
}

// The input is thirty times as long as the queue, so feed can deliver it all only by waiting for
// the archive to make room. Both counts must be 3000: the first shows that feed gave up on no
// value, the second that none was lost on the way to the file set.
TEST_F(QuillctlArchiveTest, FeedWaitsWhileTheQueueIsFull) {
  ok({"repo", "set", "plant1", "--queue-size", "100"});
  run_archive();
  std::string input;
  for (int k = 0; k < 3000; ++k) input += "1,now," + std::to_string(k) + "\n";
  EXPECT_THAT(ok({"archive", "feed", "plant1"}, input).out, HasSubstr("Fed 3000 values"));
  EXPECT_TRUE(eventually([&] { return written() == 3000; }));
}

TEST_F(QuillctlArchiveTest, HistoryReadGivesValuesByPointAndTimeWithoutTheArchive) {
  run_archive();
  // Starting 20 seconds back keeps all ten times, t to t + 9, in the past.
  const int64_t t = now_seconds() - 20;
  std::string input;
  // Even k go to point 1 and odd k to point 2, one second apart, and each value equals its k, so a
  // value in the output tells which line it came from.
  for (int k = 0; k < 10; ++k) input += std::to_string(1 + k % 2) + "," + std::to_string(t + k) + "," + std::to_string(k) + "\n";
  ok({"archive", "feed", "plant1"}, input);
  EXPECT_TRUE(eventually([&] { return written() == 10; }));
  ok({"archive", "stop", "plant1"});
  // The reads below must work from the files alone, so the process has to be gone first.
  EXPECT_TRUE(eventually([&] { return gone(pid_); }));

  // One bound is written as RFC 3339 and the other as epoch seconds, so both forms are tried. Both
  // ends are inclusive: from t + 2 to t + 6, point 1 has the values 2, 4 and 6.
  const std::string from = utc_text(t + 2) + "Z", to = std::to_string(t + 6);
  EXPECT_EQ(ok({"history", "read", "plant1", "--point", "1", "--from", from, "--to", to, "--csv"}).out,
            "point,time,value,status\n"
            "1," + utc_text(t + 2) + ".000000Z,2,0\n"
            "1," + utc_text(t + 4) + ".000000Z,4,0\n"
            "1," + utc_text(t + 6) + ".000000Z,6,0\n");
  Json both = ok({"history", "read", "plant1", "--point", "1", "--point", "2", "--from", from, "--json"}).json();
  // Without an upper bound, k = 2 to 9 remain, eight values over both points. They are ordered by
  // time across the points, so the second one is point 2 at t + 3 and not the next value of point
  // 1.
  ASSERT_EQ(both.size(), 8u);
  EXPECT_EQ(both[1], (Json{{"point", 2}, {"time", utc_text(t + 3) + ".000000Z"}, {"value", 3.0}, {"status", 0}}));
  Result table = ok({"history", "read", "plant1", "--to", utc_text(t) + "Z"});
  EXPECT_THAT(table.out, HasSubstr("point  time"));
  EXPECT_THAT(table.out, HasSubstr(utc_text(t) + ".000000Z"));
  EXPECT_EQ(quillctl({"history", "read", "plant1", "--from", "yesterday"}).exit_code, 2);
  // A range that ends before it begins is an error in the arguments, with the same exit code as an
  // unreadable time.
  EXPECT_EQ(quillctl({"history", "read", "plant1", "--from", "now", "--to", "0"}).exit_code, 2);
}

TEST_F(QuillctlArchiveTest, StopSaysStoppedOnlyOnceTheProcessIsGone) {
  // A long queue written one value a batch: the archive's socket is gone
  // well before its process.
  ok({"repo", "set", "plant1", "--queue-size", "100000", "--insert-size", "1", "--cache", "100000"});
  run_archive();
  // While paused the archive writes nothing, so all 30000 values are still queued when the stop
  // arrives. The queue of 100000 has room for them; a smaller one would leave feed waiting for
  // space that a paused archive does not make.
  ok({"archive", "pause", "plant1"});
  std::string csv;
  for (int i = 0; i < 30000; ++i) csv += std::to_string(1 + i % 100) + ",now,1\n";
  ok({"archive", "feed", "plant1"}, csv);
  EXPECT_THAT(ok({"archive", "stop", "plant1"}).out, HasSubstr("stopped"));
  // Deliberately without eventually(): the process must have ended by the time the stop command
  // returns, and a retry would hide a stop that reports too early.
  EXPECT_TRUE(gone(pid_)) << "the process had ended when stop said so";
}

TEST_F(QuillctlArchiveTest, FeedTakesCsvLinesAndNamesTheFirstBadOne) {
  run_archive();
  // The three values cover the optional fields: a plain line, one with a status of 7 and one with
  // an empty time.
  Result fed = ok({"archive", "feed", "plant1"}, "# point,time,value\n1,now,20.5\n2,now,3,7\n3,,4\n");
  EXPECT_THAT(fed.out, HasSubstr("Fed 3 values"));
  // A bad line does not undo or block the good one before it, so one value is fed although the
  // exit code is 2.
  Result bad = quillctl({"archive", "feed", "plant1"}, "1,now,1\n1,yesterday,2\n");
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_THAT(bad.out, HasSubstr("Fed 1 values"));
  EXPECT_THAT(bad.err, HasSubstr("line 2: not read: '1,yesterday,2'"));
  // Here the line can be read and the archive itself refuses it, so the exit code is 1 instead of
  // 2.
  Result out_of_range = quillctl({"archive", "feed", "plant1"}, "999999,now,1\n");
  EXPECT_EQ(out_of_range.exit_code, 1);
  EXPECT_THAT(out_of_range.out, HasSubstr("1 refused (point or time out of range)"));
  EXPECT_EQ(quillctl({"archive", "feed", "plant1"}, "1,1767225600.5,3\n").exit_code, 1);  // too old

  EXPECT_TRUE(eventually([&] { return written() == 4; }));  // three, and the good line beside the bad one
  // The last argument is a file set, not a point: the four values belong to points 1, 2, 3 and
  // again 1. The newest is the 1 from the second feed.
  Json summary = ok({"archive", "summary", "plant1", "1", "--json"}).json();
  EXPECT_EQ(summary["values"], 4);
  EXPECT_EQ(summary["newest"][0]["value"], 1.0);
  EXPECT_THAT(ok({"archive", "summary", "plant1", "1"}).out, HasSubstr("Newest values:"));
  // There is no file set 7, only the two of the fixture.
  EXPECT_EQ(quillctl({"archive", "summary", "plant1", "7"}).exit_code, 1);
}

TEST_F(QuillctlArchiveTest, FeedRefusesTimesNoTextCanShowAndShowsTimesBefore1970) {
  // With both limits at 0 the archive accepts the time before 1970 fed below, so a refusal in the
  // loop comes from the year range and not from these limits.
  ok({"repo", "set", "plant1", "--past", "0", "--future", "0"});
  run_archive();
  // The last time is one second before the start of year 1, which is -62135596800. 9.3e12 seconds,
  // counted in microseconds, would no longer fit a signed 64-bit integer.
  for (const char *line : {"1,1e300,1\n", "1,-1e300,1\n", "1,9.3e12,1\n", "1,-62135596801,1\n"}) {
    SCOPED_TRACE(line);
    Result r = quillctl({"archive", "feed", "plant1"}, line);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_THAT(r.err, HasSubstr("outside the years 1 to 9999"));
  }
  ok({"archive", "feed", "plant1"}, "1,-1.5,2\n");
  EXPECT_TRUE(eventually([&] { return written() == 1; }));
  // -1.5 seconds is 23:59:58 plus half a second. Rounding the whole seconds towards zero instead
  // of down would show the wrong second here.
  EXPECT_THAT(ok({"archive", "summary", "plant1", "1"}).out, HasSubstr("1969-12-31T23:59:58.500000Z"));
}

TEST_F(QuillctlArchiveTest, BackupPathAndBackupToTheEnd) {
  run_archive();
  ok({"archive", "feed", "plant1"}, "1,now,1\n2,now,2\n");
  EXPECT_TRUE(eventually([&] { return written() == 2; }));
  // Given without a final slash; quillctl must store and show the path with one.
  const std::string saved = (home_.path() / "saved").string();
  EXPECT_THAT(ok({"archive", "backup-path", "set", "plant1", saved}).out, HasSubstr(saved + "/"));
  EXPECT_EQ(ok({"archive", "backup-path", "show", "plant1", "--json"}).json()["configured"], saved + "/");
  EXPECT_THAT(ok({"archive", "backup", "start", "plant1", "--wait"}).out, HasSubstr("Backup done: 100%"));
  // Each backup gets a directory of its own under the backup path, with a file set's data in a
  // subdirectory named by its number. Exactly one such directory may hold set 1.
  int dated = 0;
  for (const auto &entry : std::filesystem::directory_iterator(home_.path() / "saved"))
    dated += std::filesystem::exists(entry.path() / "1" / "arc.dat") ? 1 : 0;
  EXPECT_EQ(dated, 1);
  Json progress = ok({"archive", "backup", "progress", "plant1", "--json"}).json();
  EXPECT_EQ(progress["state"], "done");
  // The repository has two file sets, but only set 1, the one written to, is in this backup.
  EXPECT_EQ(progress["filesets_done"], 1);

  Json sets = ok({"archive", "backup", "list", "plant1", "--json"}).json();
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0]["complete"], true);
  EXPECT_EQ(sets[0]["filesets"], 1);
  // The name is taken from the list because it is made when the backup runs; the restore below
  // needs it exactly.
  const std::string set = sets[0]["name"];
  Result running = quillctl({"archive", "restore", "plant1", set});
  EXPECT_EQ(running.exit_code, 1);
  EXPECT_THAT(running.err, HasSubstr("stop the archive first"));
  ok({"archive", "stop", "plant1"});
  // A restore is refused while the archive runs, as just checked, so the test waits for the
  // process to end.
  EXPECT_TRUE(eventually([&] { return gone(pid_); }));
  EXPECT_THAT(ok({"archive", "restore", "plant1", set}).out, HasSubstr("File set 1 restored from " + set + ": check passed"));
  EXPECT_EQ(quillctl({"archive", "restore", "plant1", "20000101T000000Z"}).exit_code, 1);
}

TEST_F(QuillctlArchiveTest, MountAndDismountSayWhatWasRefused) {
  run_archive();
  // Set 1 is the one being written, so dismounting it is refused and the message names --force.
  // Set 2 is idle and can go without it.
  Result current = quillctl({"archive", "dismount", "plant1", "1"});
  EXPECT_EQ(current.exit_code, 1);
  EXPECT_THAT(current.err, HasSubstr("--force"));
  ok({"archive", "dismount", "plant1", "2"});
  EXPECT_THAT(ok({"archive", "mount", "plant1", "2", "--read-only"}).out,
              HasSubstr("mounted (mounted, read-only)"));
  // 0 can never be a file set number, so it is a usage error with code 2; 5 is well formed but
  // does not exist, which gives 1.
  EXPECT_EQ(quillctl({"archive", "mount", "plant1", "0"}).exit_code, 2);
  EXPECT_EQ(quillctl({"archive", "mount", "plant1", "5"}).exit_code, 1);
}

// A socket that takes connections but never answers is "not responding";
// one that a member serves is "not trusted"; neither is "not running".
TEST_F(QuillctlArchiveTest, StatusTellsAnArchiveThatDoesNotAnswerOrIsNotTrustedFromOneThatDoesNotRun) {
  // The socket's name carries the repository number, here 1. No archive is started in this test,
  // so the path is free for impostors.
  const std::string run = (home_.path() / "run").string(), socket_path = run + "/archive-1.sock";
  const bool root = quill::testing::share_home(home_.path());
  ASSERT_EQ(mkdir(run.c_str(), 0770), 0);
  chown(run.c_str(), 0, quill::testing::kHomeGroup);
  // Set separately because the umask can take bits away from the mode given to mkdir. 03770 adds
  // the set-group-ID and sticky bits: group members may create a socket here but not remove
  // another user's.
  chmod(run.c_str(), 03770);
  // A listener of root's that accepts nobody.
  const auto listen_at = [&socket_path] {
    // The kernel completes connections into the backlog without any accept, so a client connects
    // and then waits for an answer that never comes. Returns the listening descriptor, or -1 if
    // any step failed.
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
    // Closing a socket leaves its file behind, and the next bind to the same path would fail on
    // it.
    unlink(socket_path.c_str());
  }
  // The second half needs a process of another user, so it runs only if share_home returned true.
  if (root) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t member = fork();
    if (member == 0) {
      const gid_t group = quill::testing::kHomeGroup;
      // The groups must change before the user, since after setuid the process no longer has the
      // right to change them.
      if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(quill::testing::kOtherUser) != 0) _exit(100);
      // The byte tells the parent that the socket is listening; without it the status could be
      // asked too early and find nothing there.
      if (listen_at() < 0 || write(ready[1], "r", 1) != 1) _exit(101);
      pause();
      _exit(0);
    }
    // With the parent's write end closed, the read below returns 0 if the child exits early, and
    // the assertion fails instead of hanging.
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
  // With the socket file removed there is nothing to connect to, and only now is the answer "not
  // running".
  EXPECT_THAT(ok({"archive", "status", "plant1"}).out, HasSubstr("not running"));
}

// Names with control characters (which quillctl refuses, but other hosts
// of the library may store) are shown escaped, never raw: no terminal
// sequence, no forged line, in quillctl's output or the archive's log.
TEST_F(QuillctlArchiveTest, NamesWithControlCharactersAreShownEscaped) {
  // An escape sequence that clears a terminal, then a line break that could make the rest look
  // like a line of its own.
  const std::string evil = "a\x1b[2Jb\nforged line";
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), 0);
  int16_t index = 0;
  ASSERT_EQ(SearchVIRAvizOdozeRepositoryByNumber(1, &index), 0);
  RepositoryHeader h{};
  ASSERT_EQ(GetVIRAvizOdozeOneRepository(index, &h), 0);
  // From here on the repository is no longer called plant1, so the commands below address it by
  // its number.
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
  // Recorded by hand, because run_archive() asks for plant1 and that name is gone.
  pid_ = ok({"archive", "status", "1", "--json"}).json()["pid"].get<int>();
  const std::string log = slurp((home_.path() / "log" / "archive-1.log").string());
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find("\nforged"), std::string::npos) << log;
  // Stopped by number here, since the stop in TearDown uses the old name.
  ok({"archive", "stop", "1"});
}

}  // namespace

namespace {

// Every write command of the archive prints one JSON document with
// --json; the old spelling `process` still resumes, hidden from help.
TEST_F(QuillctlArchiveTest, EveryArchiveWriteTellsWhatItDidInJson) {
  const std::string backup = (home_.path() / "backup").string();
  // The cases are steps of one story and their order matters: each starts from the state the one
  // before left. The second run finds the archive started, and set 1 can be dismounted only after
  // the shift has made set 2 current. `pointer` is a JSON pointer to the member that must equal
  // `expected`.
  struct Case {
    std::vector<std::string> args;
    std::string pointer;
    Json expected;
  } cases[] = {
      {{"archive", "run", "plant1"}, "/started", true},
      {{"archive", "run", "plant1"}, "/started", false},
      {{"archive", "pause", "plant1"}, "/archive/state", "paused"},
      {{"archive", "resume", "plant1"}, "/archive/state", "writing"},
      {{"archive", "pause", "plant1"}, "/archive/state", "paused"},
      {{"archive", "process", "plant1"}, "/archive/state", "writing"},
      {{"archive", "shift", "plant1"}, "/archive/current_fileset", 2},
      {{"archive", "dismount", "plant1", "1"}, "/dismounted", true},
      {{"archive", "mount", "plant1", "1", "--read-only"}, "/state", "mounted, read-only"},
      {{"archive", "backup-path", "set", "plant1", backup}, "/configured", backup + "/"},
      {{"archive", "backup", "start", "plant1"}, "/started", true},
      {{"archive", "backup", "stop", "plant1"}, "/stopped", true},
      {{"archive", "stop", "plant1"}, "/running", false},
      {{"archive", "start", "plant1"}, "/started", true},
      {{"archive", "stop", "plant1"}, "/stopped", true},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    const Result r = quillctl(args);
    if (c.args[1] == "backup" && r.exit_code != 0) continue;  // a backup may end before its stop
    // An ASSERT, because the later steps build on this one.
    ASSERT_EQ(r.exit_code, 0) << ::testing::PrintToString(args) << r.out << r.err;
    const Json doc = r.json();
    // A missing member reads as null, so it fails the comparison and prints the whole document
    // instead of throwing.
    EXPECT_EQ(doc.value(Json::json_pointer(c.pointer), Json()), c.expected)
        << ::testing::PrintToString(args) << "\n" << doc.dump(2);
  }
  // The spaces match the name as an entry in the command list, so the word "process" in a
  // description does not count.
  EXPECT_THAT(ok({"archive", "--help"}).out, ::testing::Not(HasSubstr("  process ")));
}

// --quiet: a write prints nothing, a refusal still says why on standard
// error; with --json the document still goes out.
TEST_F(QuillctlArchiveTest, QuietPrintsOnlyErrorsAndJson) {
  EXPECT_EQ(ok({"archive", "start", "plant1", "--quiet"}).out, "");
  // The archive runs already from the line above, so "started" is false, which is still a success.
  EXPECT_EQ(ok({"archive", "start", "plant1", "-q", "--json"}).json()["started"], false);
  // The flag works before the command as well as after it.
  EXPECT_EQ(ok({"-q", "archive", "stop", "plant1"}).out, "");
  const Result refused = quillctl({"--quiet", "archive", "pause", "plant1"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_THAT(refused.err, HasSubstr("is not running"));
}

}  // namespace

namespace {

// archive run --foreground: quillctl becomes the archive (the same
// process) and ends, with exit code 0, when the archive is stopped.
TEST_F(QuillctlArchiveTest, RunInTheForegroundLastsUntilTheStop) {
  const std::string out_path = home_.path().string() + "/.foreground";
  // Forked by hand because the quillctl() helper waits for the command to end, and this one lasts
  // until the archive is stopped.
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(open("/dev/null", O_RDONLY), 0);
    dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    execl(QUILLCTL_PATH, QUILLCTL_PATH, "archive", "run", "plant1", "--foreground", static_cast<char *>(nullptr));
    _exit(127);
  }
  ASSERT_TRUE(eventually([] { return quillctl({"archive", "status", "plant1", "--json"}).json()["running"] == true; }));
  // Replacing a program by exec keeps the process id, so the archive must report the id of the
  // forked child.
  EXPECT_EQ(ok({"archive", "status", "plant1", "--json"}).json()["pid"], pid) << "quillctl became the archive";
  int status = 0;
  // With WNOHANG, 0 means that the child exists and has not ended; had quillctl gone to the
  // background, its own id would come back here.
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "it stays in the foreground";
  ok({"archive", "stop", "plant1"});
  // The archive is the test's own child this time, so it is waited for and its exit code can be
  // read.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_THAT(slurp(out_path), HasSubstr("runs in the foreground until it is stopped"));
}

}  // namespace
