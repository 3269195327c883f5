// Records, names, the usable flag, listing and repository-record queries.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "record_db_fixture.h"

namespace quill::testing {
namespace {

TEST_F(RecordDbTest, NewDatabaseHoldsTheDefinitionsAndPrivateFiles) {
  const int32_t definition = NAME2RECID("DiskHistoryDef", 14);
  EXPECT_GT(definition, 0);
  EXPECT_GT(NAME2RECID("HistoryParameters", 17), 0);
  EXPECT_EQ(status_word(), 0);

  // The library's fallback query finds the repository definition.
  int32_t ids[1] = {0};
  int16_t r1 = -1, r2 = -1, status = -3, found = -1;
  GETRECORDLIST(1, -18, 0, 1, 0, 0, 1, 0, ids, &r1, &r2, &status, &found);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(ids[0], definition);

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
  EXPECT_EQ(st.st_mode & 0777, 0770u);
  char path[4096];
  ASSERT_GT(mirtal_database_path(path, sizeof path), 0);
  EXPECT_EQ(std::string(path), (dir / "mirtal.db").string());
}

TEST_F(RecordDbTest, CreateLookUpAndDelete) {
  const int32_t definition = NAME2RECID("DiskHistoryDef", 14);
  int32_t id = 1;
  NXTFREE(0, &id);
  ASSERT_GT(id, 0);
  int16_t status = -3;
  CREATEREC(id, definition, "Plant1         ", 15, &status);
  ASSERT_EQ(status, 0);

  // Trailing blanks and anything after a NUL or beyond the length do not count.
  EXPECT_EQ(NAME2RECID("Plant1", 6), id);
  EXPECT_EQ(RECORD_ID("Plant1\0junk", 11), id);
  EXPECT_EQ(NAME2RECID("Plant12", 6), id);
  EXPECT_EQ(NAME2RECID("plant1", 6), 0);  // names are case-sensitive
  int32_t found = 0;
  DECODNAM("Plant1   ", 9, &found, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(found, id);

  // The record's own name reads back blank-padded through tag 0x1002.
  FieldSet name;
  name.add(tag(rf::kRecordName), rt::kName);
  ASSERT_EQ(name.read(id), 0);
  EXPECT_EQ(name.text(0), "Plant1         ");

  // A new record is not usable until made so; a usable one is not deleted.
  EXPECT_EQ(VALIDUSA(id), 0);
  MAKUSABL(id, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(VALIDUSA(id), 0);
  DELETREC(id, &status);
  EXPECT_EQ(status, MIRTAL_E_IN_USE);
  MAKUNUSA(id, &status);
  EXPECT_EQ(status, 0);
  DELETREC(id, &status);
  EXPECT_EQ(status, 0);

  EXPECT_EQ(NAME2RECID("Plant1", 6), 0);
  DECODNAM("Plant1", 6, &found, &status);
  EXPECT_EQ(status, -3);
  DELETREC(id, &status);
  EXPECT_EQ(status, -3);
  MAKUSABL(id, &status);
  EXPECT_EQ(status, -3);
}

TEST_F(RecordDbTest, CreationRefusals) {
  const int32_t definition = NAME2RECID("DiskHistoryDef", 14);
  const int32_t parameters = NAME2RECID("HistoryParameters", 17);
  int16_t status = -3;
  CREATEREC(100, definition, "Taken", 5, &status);
  ASSERT_EQ(status, 0);

  struct Case {
    const char *what;
    int32_t id;
    int32_t definition;
    const char *name;
    int16_t length;
    int16_t expected;
  } cases[] = {
      {"id in use", 100, definition, "Other", 5, MIRTAL_E_RECORD_EXISTS},
      {"name in use", 101, definition, "Taken   ", 8, MIRTAL_E_RECORD_EXISTS},
      {"no such definition", 101, 9999, "Other", 5, MIRTAL_E_NOT_FOUND},
      {"definition is an ordinary record", 101, parameters, "Other", 5, MIRTAL_E_NOT_FOUND},
      {"16 characters", 101, definition, "ABCDEFGHIJKLMNOP", 16, MIRTAL_E_ARGUMENT},
      {"blank name", 101, definition, "     ", 5, MIRTAL_E_ARGUMENT},
      {"null name", 101, definition, nullptr, 5, MIRTAL_E_ARGUMENT},
      {"id 0", 0, definition, "Other", 5, MIRTAL_E_ARGUMENT},
  };
  for (const Case &c : cases) {
    status = -3;
    CREATEREC(c.id, c.definition, c.name, c.length, &status);
    EXPECT_EQ(status, c.expected) << c.what;
  }
  EXPECT_EQ(NAME2RECID("Other", 5), 0);
  EXPECT_EQ(NAME2RECID("ABCDEFGHIJKLMNOP", 16), 0);
}

TEST_F(RecordDbTest, NextFreeFindsTheFirstGap) {
  const int32_t definition = NAME2RECID("DiskHistoryDef", 14);
  int16_t status = -3;
  int32_t id = 1;
  NXTFREE(0, &id);
  const int32_t first = id;
  for (int32_t taken : {first, first + 1, first + 3}) {
    CREATEREC(taken, definition, ("R" + std::to_string(taken)).c_str(), 8, &status);
    ASSERT_EQ(status, 0);
  }
  id = 1;
  NXTFREE(0, &id);
  EXPECT_EQ(id, first + 2);
  id = first + 3;
  NXTFREE(0, &id);
  EXPECT_EQ(id, first + 4);
}

// The free ids follow creations and deletions in any order: after each
// step NXTFREE from every start answers what a walk over the ids would.
TEST_F(RecordDbTest, NextFreeFollowsCreationsAndDeletions) {
  const int32_t definition = NAME2RECID("DiskHistoryDef", 14);
  std::set<int32_t> taken = {1, 2, 3};  // the built-in records
  auto check = [&](const std::string &step) {
    for (int32_t start = 1; start <= 40; ++start) {
      int32_t expected = start;
      while (taken.count(expected) > 0) ++expected;
      int32_t id = start;
      NXTFREE(0, &id);
      ASSERT_EQ(id, expected) << step << ", from " << start;
    }
  };
  struct Step {
    bool create;
    // Mixes gaps and runs. After creating 10, 4, 11 and 5, a search from 1 gives 6 and one from 10
    // gives 12; deleting 10 makes 10 the answer from 10 again.
    int32_t id;
  } steps[] = {{true, 10}, {true, 4}, {true, 11}, {true, 5},   {false, 10}, {true, 6}, {false, 5},
               {false, 4}, {true, 5}, {true, 30}, {false, 11}, {false, 6},  {true, 7}, {false, 30}};
  for (const Step &st : steps) {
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

TEST_F(RecordDbTest, DefinitionWithInstancesIsNotDeleted) {
  const int32_t definition = NAME2RECID("DiskHistoryDef", 14);
  ASSERT_GT(make_repository("Repo", 1), 0);
  int16_t status = -3;
  MAKUNUSA(definition, &status);
  DELETREC(definition, &status);
  EXPECT_EQ(status, MIRTAL_E_IN_USE);
  EXPECT_EQ(NAME2RECID("DiskHistoryDef", 14), definition);
}

TEST_F(RecordDbTest, RepositoryQueries) {
  const int32_t a = make_repository("A", 2, 1);
  const int32_t b = make_repository("B", 5, 2);
  const int32_t c = make_repository("C", -25536, 3);  // number 40000 as a 16-bit field
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  ASSERT_GT(c, 0);

  EXPECT_EQ(RepositoryRecid(2), a);
  EXPECT_EQ(RepositoryRecid(5), b);
  EXPECT_EQ(RepositoryRecid(40000), c);
  EXPECT_EQ(RepositoryRecid(4), 0);
  EXPECT_EQ(RepositoryRecid(0), 0);
  EXPECT_EQ(GetMaxRepositoryNumber(), 5);

  int16_t value = -1;
  EXPECT_EQ(getReposStatus(b, &value), 0);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(searchReposListForID(b, &value), 0);
  EXPECT_EQ(value, 5);
  const int32_t parameters = NAME2RECID("HistoryParameters", 17);
  EXPECT_EQ(getReposStatus(parameters, &value), -3);
  EXPECT_EQ(searchReposListForID(9999, &value), -3);

  int32_t *list = nullptr;
  int32_t count = -1;
  ASSERT_EQ(getReposList(&list, &count), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(list[0], a);
  EXPECT_EQ(list[1], b);
  EXPECT_EQ(list[2], c);
  free(list);

  EXPECT_EQ(SetHistoryParamID(a), 0);
  EXPECT_EQ(SetHistoryParamID(9999), -3);
}

TEST_F(RecordDbTest, EmptyDatabaseHasNoRepositories) {
  EXPECT_EQ(GetMaxRepositoryNumber(), 0);
  int32_t *list = reinterpret_cast<int32_t *>(1);
  int32_t count = -1;
  EXPECT_EQ(getReposList(&list, &count), 0);
  EXPECT_EQ(count, 0);
  free(list);  // released also when empty
  EXPECT_EQ(getReposList(nullptr, &count), MIRTAL_E_ARGUMENT);
}

TEST_F(RecordDbTest, RecordListFiltersPagesAndReportsMore) {
  const int32_t definition = NAME2RECID("DiskHistoryDef", 14);
  const int32_t a = make_repository("A", 1);
  const int32_t b = make_repository("B", 2);
  const int32_t c = make_repository("C", 3);
  int16_t status = -3;
  MAKUNUSA(b, &status);

  int32_t ids[4] = {7, 0, 0, 0};
  int16_t more = -1, r2 = -1, found = -1;
  // Usable instances of DiskHistoryDef, appended after the one entry held.
  GETRECORDLIST(1, static_cast<int16_t>(definition), 0, 1, 0, 0, 4, 1, ids, &more, &r2, &status, &found);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(found, 3);
  EXPECT_EQ(ids[0], 7);
  EXPECT_EQ(ids[1], a);
  EXPECT_EQ(ids[2], c);
  EXPECT_EQ(more, 0);

  // All instances, one at a time, from the id after a.
  GETRECORDLIST(1, static_cast<int16_t>(definition), a, 0, 0, 0, 1, 0, ids, &more, &r2, &status, &found);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(ids[0], b);
  EXPECT_EQ(more, 1);

  // Field filter: repository_number 3.
  GETRECORDLIST(1, 0, 0, 0, tag(rf::kRepositoryNumber), 3, 4, 0, ids, &more, &r2, &status, &found);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(ids[0], c);

  GETRECORDLIST(2, -18, 0, 1, 0, 0, 1, 0, ids, &more, &r2, &status, &found);
  EXPECT_EQ(status, MIRTAL_E_ARGUMENT);
  EXPECT_EQ(found, 0);
}

}  // namespace
}  // namespace quill::testing
