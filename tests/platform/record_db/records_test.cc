// Where the record database keeps its file and with which modes.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "record_db_fixture.h"

namespace quill::testing {
namespace {

// Checks the record database from outside, through the file system and its exported calls. A
// NAME2RECID lookup is enough to bring the files into being, so the first two tests make one
// before they look at paths and modes. The last test runs creations and deletions against a
// std::set that models the ids in use.
TEST_F(RecordDbTest, NewDatabaseFilesArePrivate) {
  ASSERT_GT(NAME2RECID("DiskHistoryDef", 14), 0);
  struct stat st {};
  ASSERT_EQ(stat((home_.path() / "mirtal.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  // SQLite removes the -wal file when the last connection closes, so this check needs the database
  // still open.
  ASSERT_EQ(stat((home_.path() / "mirtal.db-wal").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST_F(RecordDbTest, MissingDataDirectoryIsCreatedForOwnerAndGroup) {
  const auto dir = home_.path() / "a" / "quill";
  // The home is moved before this test's first lookup, and both "a" and "a/quill" are missing at
  // that point.
  setenv("QUILL_HOME", dir.c_str(), 1);
  EXPECT_GT(NAME2RECID("DiskHistoryDef", 14), 0);
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // 03770 is setgid (02000) plus sticky (01000) plus 0770, hence the mask 07777 instead of 0777.
  EXPECT_EQ(st.st_mode & 07777, 03770u);
  char path[4096];
  ASSERT_GT(mirtal_database_path(path, sizeof path), 0);
  EXPECT_EQ(std::string(path), (dir / "mirtal.db").string());
}

// The free ids follow creations and deletions in any order: after each
// step NXTFREE from every start answers what a walk over the ids would.
TEST_F(RecordDbTest, NextFreeFollowsCreationsAndDeletions) {
  const int32_t definition = NAME2RECID("DiskHistoryDef", 14);
  std::set<int32_t> taken = {1, 2, 3};  // the built-in records
  auto check = [&](const std::string &step) {
    for (int32_t start = 1; start <= 40; ++start) {
      // With 1, 2, 3, 4 and 10 taken, start 1 gives 5, start 10 gives 11 and start 20 gives 20
      // itself.
      int32_t expected = start;
      while (taken.count(expected) > 0) ++expected;
      int32_t id = start;
      NXTFREE(0, &id);
      ASSERT_EQ(id, expected) << step << ", from " << start;
    }
  };
  struct Step {
    bool create;
    int32_t id;
  } steps[] = {{true, 10}, {true, 4}, {true, 11}, {true, 5},   {false, 10}, {true, 6}, {false, 5},
               {false, 4}, {true, 5}, {true, 30}, {false, 11}, {false, 6},  {true, 7}, {false, 30}};
  for (const Step &st : steps) {
    // Starts as a value other than 0, so the check below also proves that the call wrote its
    // status.
    int16_t status = -3;
    if (st.create) {
      CREATEREC(st.id, definition, ("R" + std::to_string(st.id)).c_str(), 8, &status);
      taken.insert(st.id);
    } else {
      DELETREC(st.id, &status);
      taken.erase(st.id);
    }
    ASSERT_EQ(status, 0) << (st.create ? "create " : "delete ") << st.id;
    check((st.create ? "after creating " : "after deleting ") + std::to_string(st.id));
  }
}

}  // namespace
}  // namespace quill::testing
