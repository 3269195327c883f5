// Several processes on one database: concurrent writers and a writer
// killed mid-run.
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <vector>

#include "child_process.h"
#include "record_db_fixture.h"

namespace quill::testing {
namespace {

// Forks writers onto one record database and checks from the parent what they left behind.
// Children answer through their exit code, or through a pipe when they are to be killed mid-run.
// Each test prepares the shared record or the home before forking and reads the results back only
// after its children have ended.
constexpr int kWriters = 8;
constexpr int kIterations = 150;
constexpr int kRecordsPerWriter = 10;

// One writer: its own occurrence, the shared HistoryParameters record, the
// event log, and new records (NXTFREE then CREATEREC, again on -9 when
// another process took the id first).  Returns the number of failed calls.
int writer(int32_t record, uint16_t k) {
  int failures = 0;
  const int32_t parameters = NAME2RECID("HistoryParameters", 17);
  for (int i = 1; i <= kIterations; ++i) {
    FieldSet own;
    // Occurrence k belongs to this writer alone, so its final value must be kIterations whatever
    // the others do.
    own.add(tag(rf::kFsSize, k), rt::kInt32);
    own.set<int32_t>(0, i);
    FieldSet shared;
    shared.add(tag(rf::kHpValue1), rt::kInt32);
    // All writers overwrite this one value, for example 3007 from writer 3 in round 7. Whichever
    // write comes last wins, so only the success of the calls is checked.
    shared.set<int32_t>(0, k * 1000 + i);
    failures += own.write(record) != 0;
    failures += shared.write(parameters) != 0;
    if (i % 10 == 0) LogOBXEvent(0, 0, 100 + k, i, 0, 0, 0, 0);
  }
  const int32_t definition = NAME2RECID("DiskHistoryDef", 14);
  for (int j = 0; j < kRecordsPerWriter; ++j) {
    const std::string name = "W" + std::to_string(k) + "_" + std::to_string(j);
    int16_t status = MIRTAL_E_RECORD_EXISTS;
    // NXTFREE does not reserve the id, so another writer can take it before CREATEREC runs. Each
    // attempt asks for a new id, and other errors end the loop at once.
    for (int attempt = 0; attempt < 50 && status == MIRTAL_E_RECORD_EXISTS; ++attempt) {
      int32_t id = 1;
      NXTFREE(0, &id);
      CREATEREC(id, definition, name.c_str(), static_cast<int16_t>(name.size()), &status);
    }
    failures += status != 0;
  }
  // An exit code keeps only 8 bits: 256 failures would otherwise read as 0, a success.
  return failures > 255 ? 255 : failures;
}

TEST_F(RecordDbTest, ConcurrentWritersAllSucceed) {
  const int32_t record = make_repository("Shared", 1);
  ASSERT_GT(record, 0);
  // Makes room for occurrences 1 to 8 before any writer addresses its own.
  ASSERT_EQ(setNumFilesets(record, kWriters), 0);

  std::vector<pid_t> children;
  for (uint16_t k = 1; k <= kWriters; ++k) children.push_back(start_child([=] { return writer(record, k); }));
  for (pid_t pid : children) EXPECT_EQ(wait_child(pid), 0) << "failed calls in a writer";

  for (uint16_t k = 1; k <= kWriters; ++k) {
    FieldSet f;
    f.add(tag(rf::kFsSize, k), rt::kInt32);
    ASSERT_EQ(f.read(record), 0);
    EXPECT_EQ(f.get<int32_t>(0), kIterations);
    for (int j = 0; j < kRecordsPerWriter; ++j) {
      const std::string name = "W" + std::to_string(k) + "_" + std::to_string(j);
      EXPECT_GT(NAME2RECID(name.c_str(), static_cast<int16_t>(name.size())), 0) << name;
    }
  }
  int logged = 0;
  mirtal_list_events(
      0, 100000, [](const MirtalEvent *, void *n) { return ++*static_cast<int *>(n), 0; }, &logged);
  // Each writer logs every tenth round, 15 events, so 8 writers leave 120.
  EXPECT_EQ(logged, kWriters * kIterations / 10);
}

TEST_F(RecordDbTest, ProcessesCreatingTheDatabaseTogetherAgreeOnOne) {
  // Set before the forks so that every child inherits the same new home and they race to create
  // its database.
  setenv("QUILL_HOME", (home_.path() / "new").c_str(), 1);
  std::vector<pid_t> children;
  for (int k = 0; k < kWriters; ++k)
    children.push_back(start_child([] {
      int32_t bits = 0;
      GETDBPERMIS(0x531FF, nullptr, &bits, nullptr);
      LogOBXEvent(0, 0, 1, 0, 0, 0, 0, 0);
      return bits == MIRTAL_PERM_ALL && NAME2RECID("DiskHistoryDef", 14) > 0 ? 0 : 1;
    }));
  for (pid_t pid : children) EXPECT_EQ(wait_child(pid), 0);
  int32_t ids[4] = {};
  int16_t more = 0, r2 = 0, status = -3, found = 0;
  GETRECORDLIST(1, -18, 0, 0, 0, 0, 4, 0, ids, &more, &r2, &status, &found);
  EXPECT_EQ(found, 2) << "DiskHistoryDef and HistoryParamDef, once each";
  int logged = 0;
  mirtal_list_events(
      0, 100, [](const MirtalEvent *, void *n) { return ++*static_cast<int *>(n), 0; }, &logged);
  // One event per child: a lower count would mean that some event went to a database that was
  // replaced or lost.
  EXPECT_EQ(logged, kWriters);
}

// Opens the file directly and runs SQLite's integrity check.
std::string integrity(const std::string &path) {
  sqlite3 *db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      result = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    // The text belongs to the statement, so it is copied into result before this call frees it.
    sqlite3_finalize(stmt);
  }
  // SQLite can hand out a handle even when opening fails, so the close is outside the if.
  sqlite3_close(db);
  return result;
}

TEST_F(RecordDbTest, KilledWriterLeavesEveryReportedWrite) {
  constexpr int kOccurrences = 4000;
  const int32_t record = make_repository("Killed", 1);
  ASSERT_GT(record, 0);
  ASSERT_EQ(setNumFilesets(record, kOccurrences), 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);

  // The child reports each occurrence number after its write returned 0.
  const pid_t child = start_child([&] {
    close(pipe_fds[0]);
    for (int32_t i = 1; i <= kOccurrences; ++i) {
      FieldSet f;
      f.add(tag(rf::kFsSize, static_cast<uint16_t>(i)), rt::kInt32);
      f.set<int32_t>(0, i);
      if (f.write(record) != 0) return 1;
      if (write(pipe_fds[1], &i, sizeof i) != sizeof i) return 2;
    }
    return 0;
  });
  ASSERT_GT(child, 0);
  // Without closing the parent's write end, the final drain would never see end of file and would
  // block.
  close(pipe_fds[1]);

  std::vector<int32_t> reported;
  int32_t i = 0;
  while (reported.size() < 300 && read(pipe_fds[0], &i, sizeof i) == sizeof i) reported.push_back(i);
  kill(child, SIGKILL);
  // wait_child gives -1 for a death by signal. Once the child is reaped it can write no more, so
  // the next loop collects the reports still in the pipe.
  EXPECT_EQ(wait_child(child), -1) << "the child was to be killed mid-run";
  while (read(pipe_fds[0], &i, sizeof i) == sizeof i) reported.push_back(i);
  close(pipe_fds[0]);
  ASSERT_GE(reported.size(), 300u);

  EXPECT_EQ(integrity((home_.path() / "mirtal.db").string()), "ok");
  ASSERT_EQ(load_from_file(0), 0);
  EXPECT_EQ(status_word(), 0);
  // Only reported numbers are checked: the kill may fall between a finished database write and its
  // report.
  for (int32_t n : reported) {
    FieldSet f;
    f.add(tag(rf::kFsSize, static_cast<uint16_t>(n)), rt::kInt32);
    ASSERT_EQ(f.read(record), 0);
    ASSERT_EQ(f.get<int32_t>(0), n) << "reported write " << n << " is missing";
  }
}

}  // namespace
}  // namespace quill::testing
