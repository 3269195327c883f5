// Where the record database keeps its file and with which modes.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "record_db_fixture.h"

namespace quill::testing {
namespace {

TEST_F(RecordDbTest, NewDatabaseFilesArePrivate) {
  ASSERT_GT(NAME2RECID("DiskHistoryDef", 14), 0);
  struct stat st {};
  ASSERT_EQ(stat((home_.path() / "mirtal.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  ASSERT_EQ(stat((home_.path() / "mirtal.db-wal").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST_F(RecordDbTest, MissingDataDirectoryIsCreatedForOwnerAndGroup) {
  const auto dir = home_.path() / "a" / "quill";
  setenv("QUILL_HOME", dir.c_str(), 1);
  EXPECT_GT(NAME2RECID("DiskHistoryDef", 14), 0);
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 03770u);
  char path[4096];
  ASSERT_GT(mirtal_database_path(path, sizeof path), 0);
  EXPECT_EQ(std::string(path), (dir / "mirtal.db").string());
}

}  // namespace
}  // namespace quill::testing
