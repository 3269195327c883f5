// The audit trail on the real stores: one entry per changed field with
// its value before and after, written with the change (also when a change
// is finished by recovery), and a chain that shows any entry changed,
// removed or inserted behind the library's back.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

namespace {

using quill::testing::TempHome;

std::vector<TevAuditEntry> entries(TevAuditQuery q = {}) {
  std::vector<TevAuditEntry> out(4096);
  int32_t count = 0;
  EXPECT_EQ(tev_audit_read(&q, 0, static_cast<int32_t>(out.size()), out.data(), &count), 0);
  out.resize(static_cast<size_t>(count));
  return out;
}

int64_t last_id() {
  const auto all = entries();
  return all.empty() ? 0 : all.back().id;
}

// The entries after `after`, as "repository/fileset field: before -> after".
std::vector<std::string> changes_after(int64_t after) {
  std::vector<std::string> out;
  for (const TevAuditEntry &e : entries())
    if (e.id > after)
      out.push_back(std::string(e.repository_name) + "/" + std::to_string(e.fileset_number) + " " + e.field +
                    ": " + e.before + " -> " + e.after);
  return out;
}

int32_t add(const char *name, int32_t *number) {
  return tev_add_repository_V4(number, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
}

class AuditTrail : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tev_initialize(), 0);
    TuningParameters t = quill::testing::wide_tuning();
    ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
    ASSERT_EQ(add("plant1", &number_), 0);
  }
  void TearDown() override { (void)tev_uninitialize(); }
  // A direct write into the record database, as someone with the file's
  // rights could make it.
  void sql(const std::string &statement) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((home_.path() / "mirtal.db").c_str(), &db), SQLITE_OK);
    char *error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }
  // Runs `change` in a child process that dies after the admin store
  // committed it and before the record database did (the child's own
  // batch is never ended, nor the journal lock released); its pid.
  static pid_t interrupted(const std::function<int32_t()> &change) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (tev_initialize() != 0 || BeginMirtalBatch() != 0) _exit(1);
      _exit(change() != 0 ? 2 : 0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return pid;
  }
  static int64_t first_bad() {
    int64_t checked = 0, bad = -1;
    EXPECT_EQ(tev_audit_verify(&checked, &bad), 0);
    return bad;
  }
  TempHome home_;
  int32_t number_ = 0;
};

TEST_F(AuditTrail, EachKindOfChangeGivesItsFieldsBeforeAndAfter) {
  const std::string dir = (home_.path() / "fs1").string();
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  struct Case {
    const char *what;
    std::function<int32_t()> change;
    std::vector<std::string> expected;
  };
  const int32_t numpts = 20000;
  const float threshold = 55.5f;
  const std::vector<Case> cases = {
      {"one parameter", [&] { return tev_set_numpts(number_, &numpts); }, {"plant1/0 numpts: 1000 -> 20000"}},
      {"a deletion", [&] { return tev_delrep(number_); }, {"plant1/0 status: 3 -> 2"}},
      {"a restoration", [&] { return tev_undelrep(number_); }, {"plant1/0 status: 2 -> 1"}},
      {"a rename the record alone holds", [&] { return tev_set_name(number_, "plant1b"); },
       {"plant1/0 name in the record: plant1 -> plant1b"}},
      {"a file set's field",
       [&] {
         int16_t fs = 0;
         std::vector<char> path(256, '\0');  // the library normalises it in place
         dir.copy(path.data(), path.size() - 1);
         if (int32_t s = tev_addfs(static_cast<int16_t>(number_), &fs, path.data(), 1, 0, 0, 0); s != 0) return s;
         const int64_t before = last_id();
         const int32_t s = tev_set_fs_threshold(static_cast<int16_t>(number_), fs, &threshold);
         // Only the threshold's entry is checked: the addition's are many.
         const auto added = changes_after(before);
         return added.size() == 1 ? s : -999;
       },
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t before = last_id();
    ASSERT_EQ(c.change(), 0);
    if (!c.expected.empty()) {
      EXPECT_EQ(changes_after(before), c.expected);
    }
  }
  const auto all = entries();
  ASSERT_FALSE(all.empty());
  EXPECT_STREQ(all.back().field, "threshold");
  EXPECT_STREQ(all.back().before, "1.5");  // the repository's, taken by the file set
  EXPECT_STREQ(all.back().after, "55.5");
  EXPECT_EQ(all.back().fileset_number, 1);
  EXPECT_EQ(all.back().uid, static_cast<int32_t>(getuid()));
  EXPECT_EQ(all.back().pid, static_cast<int32_t>(getpid()));
  EXPECT_GT(all.back().time_us, 1700000000000000LL);

  // A tuning change: its limit fields, no repository.
  const int64_t before = last_id();
  TuningParameters t = quill::testing::wide_tuning();
  t.max_numpts += 1;
  ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
  const auto tuning = changes_after(before);
  ASSERT_EQ(tuning.size(), 1u);
  EXPECT_EQ(tuning[0], "/0 numpts maximum: " + std::to_string(t.max_numpts - 1) + " -> " +
                           std::to_string(t.max_numpts));
  const int64_t before_filesets = last_id();
  t.max_filesets -= 1;
  ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
  const auto filesets = changes_after(before_filesets);
  ASSERT_FALSE(filesets.empty());
  EXPECT_EQ(filesets[0], "/0 max_filesets: " + std::to_string(t.max_filesets + 1) + " -> " +
                             std::to_string(t.max_filesets));

  // A refused change and a change to the same value append nothing.
  const int64_t unchanged = last_id();
  const int32_t too_small = 1;
  EXPECT_NE(tev_set_queue_size(number_, &too_small), 0);
  EXPECT_EQ(tev_set_numpts(number_, &numpts), 0);
  EXPECT_EQ(last_id(), unchanged);
  EXPECT_EQ(first_bad(), 0);
}

// The record holds the occurrences of the first file sets only; a change
// of a later file set reaches the admin store alone, and its entries still
// go in with it.
TEST_F(AuditTrail, AFileSetBeyondTheRecordsOccurrencesStillGetsItsEntries) {
  TuningParameters t = quill::testing::wide_tuning();
  t.max_filesets = 120;
  ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
  int16_t fs = 0;
  for (int k = 1; k <= 114; ++k) {
    const std::string dir = (home_.path() / ("fs" + std::to_string(k))).string();
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::vector<char> path(256, '\0');
    dir.copy(path.data(), path.size() - 1);
    ASSERT_EQ(tev_addfs(static_cast<int16_t>(number_), &fs, path.data(), 1, 0, 0, 0), 0);
  }
  ASSERT_EQ(fs, 114);
  const float threshold = 55.5f;
  const struct {
    const char *what;
    std::function<int32_t()> change;
    const char *expected;
  } cases[] = {
      {"a field", [&] { return tev_set_fs_threshold(static_cast<int16_t>(number_), fs, &threshold); },
       "plant1/114 threshold: 1.5 -> 55.5"},
      {"a removal", [&] { return tev_delfs(static_cast<int16_t>(number_), fs); }, "plant1/0 file sets: 114 -> 113"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t before = last_id();
    ASSERT_EQ(c.change(), 0);
    const auto after = changes_after(before);
    EXPECT_NE(std::find(after.begin(), after.end(), c.expected), after.end()) << ::testing::PrintToString(after);
  }
  EXPECT_EQ(first_bad(), 0);
}

TEST_F(AuditTrail, EveryEntryNamesTheExportTheCallerCalled) {
  const std::string dir = (home_.path() / "fs1").string();
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  std::vector<char> path(256, '\0');  // the library normalises it in place
  dir.copy(path.data(), path.size() - 1);
  const auto repository = static_cast<int16_t>(number_);
  int32_t numpts = 20000, queue_size = 3000, future = 120, empty_filesets = 3, other = 0;
  const float threshold = 55.5f;
  int16_t fileset = 0;
  std::vector<char> backup(256, '\0');
  (home_.path() / "backup").string().copy(backup.data(), backup.size() - 1);
  TuningParameters t = quill::testing::wide_tuning();
  t.max_numpts += 1;
  struct Case {
    const char *export_name;
    std::function<int32_t()> change;
  };
  const std::vector<Case> cases = {
      {"tev_save_configuration", [&] { return tev_save_configuration(); }},
      {"tev_set_numpts", [&] { return tev_set_numpts(number_, &numpts); }},
      {"tev_set_future_V2", [&] { return tev_set_future_V2(number_, &future); }},
      {"tev_set_queue_size", [&] { return tev_set_queue_size(number_, &queue_size); }},
      {"tev_set_parameters_V4",
       [&] {
         ++numpts;
         return tev_set_parameters_V4(number_, nullptr, nullptr, nullptr, &numpts, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
       }},
      {"tev_set_backup_path", [&] { return tev_set_backup_path(number_, backup.data()); }},
      {"tev_set_empty_filesets", [&] { return tev_set_empty_filesets(number_, &empty_filesets); }},
      {"tev_add_repository_V4", [&] { return add("plant2", &other); }},
      {"tev_set_name", [&] { return tev_set_name(other, "plant2b"); }},
      {"tev_delrep", [&] { return tev_delrep(other); }},
      {"tev_undelrep", [&] { return tev_undelrep(other); }},
      {"tev_addfs", [&] { return tev_addfs(repository, &fileset, path.data(), 1, 0, 0, 0); }},
      {"tev_set_fs_threshold", [&] { return tev_set_fs_threshold(repository, fileset, &threshold); }},
      {"tev_delfs", [&] { return tev_delfs(repository, fileset); }},
      {"tev_set_tuning_param_V4", [&] { return tev_set_tuning_param_V4(&t); }},
      {"tev_reload_configuration", [&] { return tev_reload_configuration(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.export_name);
    const int64_t before = last_id();
    ASSERT_EQ(c.change(), 0);
    std::vector<std::string> names;
    for (const TevAuditEntry &e : entries())
      if (e.id > before) names.emplace_back(e.export_name);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names, std::vector<std::string>(names.size(), c.export_name));
  }
  // The file set tev_delfs removed (it was never used) shows in the count.
  const auto all = entries();
  EXPECT_NE(std::find_if(all.begin(), all.end(),
                         [](const TevAuditEntry &e) {
                           return std::string(e.export_name) == "tev_delfs" &&
                                  std::string(e.field) == "file sets" && std::string(e.before) == "1" &&
                                  std::string(e.after) == "0";
                         }),
            all.end());
}

TEST_F(AuditTrail, SaveAndReloadAppendTheirEntries) {
  int64_t before = last_id();
  ASSERT_EQ(tev_save_configuration(), 0);
  EXPECT_EQ(changes_after(before), std::vector<std::string>{"/0 configuration file:  -> saved"});
  const int32_t numpts = 20000;
  ASSERT_EQ(tev_set_numpts(number_, &numpts), 0);
  int32_t other = 0;
  ASSERT_EQ(add("plant2", &other), 0);
  before = last_id();
  ASSERT_EQ(tev_reload_configuration(), 0);
  const auto reloaded = changes_after(before);
  EXPECT_NE(std::find(reloaded.begin(), reloaded.end(), "plant1/0 numpts: 20000 -> 1000"), reloaded.end());
  EXPECT_EQ(entries().back().export_name, std::string("tev_reload_configuration"));
  EXPECT_EQ(first_bad(), 0);
}

TEST_F(AuditTrail, ReadingFiltersByRepositoryUserAndTime) {
  int32_t other = 0;
  ASSERT_EQ(add("plant2", &other), 0);
  const auto all = entries();
  TevAuditQuery by_repository{};
  by_repository.repository_number = other;
  for (const TevAuditEntry &e : entries(by_repository)) EXPECT_EQ(e.repository_number, other);
  EXPECT_FALSE(entries(by_repository).empty());
  TevAuditQuery by_user{};
  by_user.uid_given = 1;
  by_user.uid = static_cast<int32_t>(getuid()) + 1;
  EXPECT_TRUE(entries(by_user).empty());
  TevAuditQuery by_time{};
  by_time.since_us = all.back().time_us + 1;
  EXPECT_TRUE(entries(by_time).empty());
  by_time = {};
  by_time.until_us = all.front().time_us;
  EXPECT_TRUE(entries(by_time).empty());
  // Paging: entries after an id.
  std::vector<TevAuditEntry> page(2);
  int32_t count = 0;
  const TevAuditQuery any{};
  ASSERT_EQ(tev_audit_read(&any, all[0].id, 2, page.data(), &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(page[0].id, all[1].id);
  EXPECT_EQ(tev_audit_read(nullptr, 0, 2, page.data(), &count), TEV_E_ARGUMENT);
}

TEST_F(AuditTrail, VerifyNamesTheFirstEntryChangedRemovedOrInserted) {
  const int32_t numpts = 30000;
  ASSERT_EQ(tev_set_numpts(number_, &numpts), 0);
  const int64_t n = last_id();
  ASSERT_GE(n, 5);
  EXPECT_EQ(first_bad(), 0);
  struct Case {
    const char *what;
    std::string tamper, undo;
    int64_t bad;
  };
  const std::string mid = std::to_string(n / 2);
  const std::vector<Case> cases = {
      {"a value changed", "UPDATE audit_log SET after = after || '0' WHERE id = " + mid,
       "UPDATE audit_log SET after = substr(after, 1, length(after) - 1) WHERE id = " + mid, n / 2},
      {"an entry removed", "CREATE TABLE saved AS SELECT * FROM audit_log WHERE id = " + mid +
                               "; DELETE FROM audit_log WHERE id = " + mid,
       "INSERT INTO audit_log SELECT * FROM saved; DROP TABLE saved", n / 2 + 1},
      {"an entry inserted at the end with a made-up hash",
       "INSERT INTO audit_log SELECT id + 1, time_us, uid, pid, repository_number, fileset_number, user, program,"
       " export, repository_name, fileset_name, field, before, 'forged', hash FROM audit_log WHERE id = " +
           std::to_string(n),
       "DELETE FROM audit_log WHERE id = " + std::to_string(n + 1), n + 1},
      {"a user renamed", "UPDATE audit_log SET user = 'someone' WHERE id = 1",
       "UPDATE audit_log SET user = (SELECT user FROM audit_log WHERE id = 2) WHERE id = 1", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    sql(c.tamper);
    EXPECT_EQ(first_bad(), c.bad);
    sql(c.undo);
    EXPECT_EQ(first_bad(), 0);
  }
}

// The admin store anchors the trail's tail at the commit that clears the
// intents the record database has applied: the newest entries removed, or
// removed and followed by others, are seen; entries newer than the anchor
// are not covered by it.
TEST_F(AuditTrail, VerifyNamesTheNewestEntriesRemovedBehindTheTailAnchor) {
  const int32_t first = 30000, second = 40000;
  ASSERT_EQ(tev_set_numpts(number_, &first), 0);
  ASSERT_EQ(tev_set_numpts(number_, &second), 0);  // its commit anchors the first change's entries
  VizAuditAnchor anchor{};
  ASSERT_EQ(GetVIRAvizOdozeAuditAnchor(&anchor), 0);
  const int64_t n = last_id();
  ASSERT_GE(anchor.id, 2);
  ASSERT_LT(anchor.id, n) << "the second change's entry is newer than the anchor";
  EXPECT_EQ(std::string(anchor.hash), entries()[static_cast<size_t>(anchor.id - 1)].hash);
  EXPECT_EQ(first_bad(), 0);
  struct Case {
    const char *what;
    int64_t from;  // entries from this id on are removed
    int64_t bad;
  };
  const std::vector<Case> cases = {
      {"the newest entries from the anchored one on", anchor.id, anchor.id},
      {"the newest entries from below the anchor on", anchor.id - 1, anchor.id - 1},
      {"only entries newer than the anchor (not covered)", anchor.id + 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string from = std::to_string(c.from);
    sql("CREATE TABLE saved AS SELECT * FROM audit_log WHERE id >= " + from +
        "; DELETE FROM audit_log WHERE id >= " + from);
    EXPECT_EQ(first_bad(), c.bad);
    sql("INSERT INTO audit_log SELECT * FROM saved; DROP TABLE saved");
    EXPECT_EQ(first_bad(), 0);
  }
  // Removed and followed by new changes: the chain holds, the anchored
  // entry's hash does not.
  sql("DELETE FROM audit_log WHERE id >= " + std::to_string(anchor.id));
  ASSERT_EQ(tev_set_numpts(number_, &first), 0);
  ASSERT_EQ(tev_set_numpts(number_, &second), 0);
  ASSERT_GT(last_id(), anchor.id);
  EXPECT_EQ(first_bad(), anchor.id);
}

// A change whose process dies after the admin store committed it and
// before the record database did: the next attach carries out its plan,
// and its entries with it, once.
TEST_F(AuditTrail, EntriesOfAChangeThatRecoveryFinishedAreWrittenOnce) {
  const int64_t before = last_id();
  const int32_t numpts = 40000;
  interrupted([&] { return tev_set_numpts(1, &numpts); });
  EXPECT_EQ(last_id(), before) << "the killed change's record-database writes were not committed";
  ASSERT_EQ(tev_uninitialize(), 0);
  ASSERT_EQ(tev_initialize(), 0);
  EXPECT_EQ(changes_after(before), std::vector<std::string>{"plant1/0 numpts: 1000 -> 40000"});
  const auto last = entries().back();
  EXPECT_NE(last.pid, static_cast<int32_t>(getpid())) << "the entry names the process that made the change";
  ASSERT_EQ(tev_uninitialize(), 0);
  ASSERT_EQ(tev_initialize(), 0);
  EXPECT_EQ(changes_after(before).size(), 1u);
  EXPECT_EQ(first_bad(), 0);
}

// A reload whose process dies after the admin store took the new content
// and before the record database committed: recovery writes the reload's
// entries with the records it brings in line, once.
TEST_F(AuditTrail, EntriesOfAnInterruptedReloadAreWrittenByItsRecovery) {
  ASSERT_EQ(tev_save_configuration(), 0);
  const int32_t numpts = 20000;
  ASSERT_EQ(tev_set_numpts(number_, &numpts), 0);
  const int64_t before = last_id();
  const pid_t pid = interrupted(tev_reload_configuration);
  EXPECT_EQ(last_id(), before) << "the killed reload's record-database writes were not committed";
  ASSERT_EQ(tev_uninitialize(), 0);
  ASSERT_EQ(tev_initialize(), 0);
  EXPECT_EQ(changes_after(before), std::vector<std::string>{"plant1/0 numpts: 20000 -> 1000"});
  EXPECT_EQ(entries().back().pid, pid);
  EXPECT_STREQ(entries().back().export_name, "tev_reload_configuration");
  TevStoreDifference differences[8];
  int32_t count = -1;
  ASSERT_EQ(tev_compare_stores(0, differences, 8, &count), 0);
  EXPECT_EQ(count, 0) << "the records were brought in line in the same transaction";
  ASSERT_EQ(tev_uninitialize(), 0);
  ASSERT_EQ(tev_initialize(), 0);
  EXPECT_EQ(changes_after(before).size(), 1u);
  EXPECT_EQ(first_bad(), 0);
}

}  // namespace
