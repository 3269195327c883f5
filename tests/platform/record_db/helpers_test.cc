// The status area, the status table and reloading.
#include <fstream>
#include <set>

#include "record_db_fixture.h"

namespace quill::testing {
namespace {

// Checks that status codes have distinct texts, and that the status word follows each attempt to
// open the database while QUILL_HOME moves from a good directory to a regular file, to a garbage
// database and back. The second test is one sequence in a single process, so its steps depend on
// their order.
TEST(StatusTable, EveryStatusHasItsOwnText) {
  const int16_t codes[] = {MIRTAL_OK,
                           MIRTAL_S_NOT_OPEN,
                           MIRTAL_E_NOT_FOUND,
                           MIRTAL_E_RECORD_EXISTS,
                           MIRTAL_E_ARGUMENT,
                           MIRTAL_E_FIELD,
                           MIRTAL_E_FIELD_UNDECLARED,
                           MIRTAL_E_FIELD_TYPE,
                           MIRTAL_E_FIELD_OCCURRENCE,
                           MIRTAL_E_FIELD_READ_ONLY,
                           MIRTAL_E_NO_REPEAT_AREA,
                           MIRTAL_E_RANGE,
                           MIRTAL_E_IN_USE,
                           MIRTAL_E_PERMISSION,
                           MIRTAL_E_TIME,
                           MIRTAL_E_OPEN,
                           MIRTAL_E_FORMAT,
                           MIRTAL_E_BUSY,
                           MIRTAL_E_DATABASE,
                           MIRTAL_E_NO_MEMORY};
  // 12345 is not in the list, so its text is the baseline that a code without an entry of its own
  // would match.
  const std::string unknown = mirtal_status_text(12345);
  std::set<std::string> texts;
  for (int16_t code : codes) {
    const std::string text = mirtal_status_text(code);
    EXPECT_NE(text, unknown) << code;
    texts.insert(text);
  }
  // The set drops duplicates: two codes sharing a text would leave 19 entries for the 20 codes.
  EXPECT_EQ(texts.size(), std::size(codes));
}

TEST_F(RecordDbTest, StatusWordReportsOpenFailuresAndRecovery) {
  ASSERT_GT(NAME2RECID("DiskHistoryDef", 14), 0);
  EXPECT_EQ(status_word(), 0);
  EXPECT_EQ(load_from_file(0), 0);
  EXPECT_EQ(status_word(), 0);
  EXPECT_EQ(load_from_file(1), MIRTAL_E_ARGUMENT);

  // A data directory that is a regular file cannot hold the database.
  const auto file = home_.path() / "not-a-directory";
  std::ofstream(file) << "x";
  setenv("QUILL_HOME", file.c_str(), 1);
  // The lookup returns an id above 0 or a negative status in the same value. No reload is called
  // after setenv, so the lookup itself must notice the new home.
  EXPECT_EQ(NAME2RECID("DiskHistoryDef", 14), MIRTAL_E_OPEN);
  EXPECT_EQ(status_word(), MIRTAL_E_OPEN);

  // A database file that is not a database.
  const auto garbage = home_.path() / "garbage";
  std::filesystem::create_directory(garbage);
  std::ofstream(garbage / "mirtal.db") << std::string(4096, 'g');
  setenv("QUILL_HOME", garbage.c_str(), 1);
  EXPECT_EQ(NAME2RECID("DiskHistoryDef", 14), MIRTAL_E_FORMAT);
  EXPECT_EQ(status_word(), MIRTAL_E_FORMAT);

  // Back in the first home, a successful lookup must also clear the format error left in the
  // status word.
  setenv("QUILL_HOME", home_.path().c_str(), 1);
  EXPECT_GT(NAME2RECID("DiskHistoryDef", 14), 0);
  EXPECT_EQ(status_word(), 0);
}

}  // namespace
}  // namespace quill::testing
