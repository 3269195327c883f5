// The fakes model the stores the way the unit tests rely on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "fakes/fakes.h"
#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "ports/formats/field_lists.h"

namespace quill::fakes {
namespace {

namespace f = records::field;
using records::tag;

// Checks the fakes themselves through the port functions that the other tests reach indirectly.
// One group covers the admin store with its repositories and file sets, another the record
// database with its typed fields, occurrences and record creation. Helpers such as
// add_repository_record seed a state, the ports act on it, and the helpers or further port calls
// read it back. The reset before each test restarts the numbering, which is why fixed numbers such
// as 1 can be expected.
class FakesTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
};

TEST_F(FakesTest, RepositoriesHaveNumbersAndDistinctIndexes) {
  int16_t index = 0, number = 0;
  ASSERT_EQ(AddVIRAvizOdozeOneRepository("alpha", 3, &index, &number), 0);
  EXPECT_EQ(number, 1);
  EXPECT_GT(index, 0);
  // Index and number are separate keys. Keeping them unequal makes code that mixes them up fail in
  // a test.
  EXPECT_NE(index, number);
  int16_t found = 0;
  ASSERT_EQ(SearchVIRAvizOdozeRepositoryByNumber(1, &found), 0);
  EXPECT_EQ(found, index);
  // An unknown number is no error: the status is 0 and the index is 0, so callers have to test the
  // index.
  ASSERT_EQ(SearchVIRAvizOdozeRepositoryByNumber(2, &found), 0);
  EXPECT_EQ(found, 0);

  RepositoryHeader h{};
  ASSERT_EQ(GetVIRAvizOdozeOneRepository(index, &h), 0);
  EXPECT_EQ(h.repository_status, 3);
  // The update ignores the number and the file set count in the caller's header, so 99 and 7 are
  // dropped while numpts takes the 5.
  h.repository_number = 99;
  h.fileset_count = 7;
  h.numpts = 5;
  ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, index, &h), 0);
  EXPECT_EQ(repository(1)->header.repository_number, 1);
  EXPECT_EQ(repository(1)->header.fileset_count, 0);
  EXPECT_EQ(repository(1)->header.numpts, 5);

  // Deleting only marks the repository with status 2; it can still be found by name under the same
  // index.
  ASSERT_EQ(DeleteVIRAvizOdozeOneRepository(index), 0);
  int16_t by_name = 0, by_name_number = 0;
  ASSERT_EQ(SearchVIRAvizOdozeRepositoryByName("alpha", &by_name, &by_name_number), 0);
  EXPECT_EQ(by_name, index);
  EXPECT_EQ(repository(1)->header.repository_status, 2);
}

TEST_F(FakesTest, FileSetsFollowTheirRepository) {
  int16_t r = add_repository("alpha");
  int16_t ri = repository_index(static_cast<uint16_t>(r));
  int16_t n1 = 0, i1 = 0, n2 = 0, i2 = 0;
  ASSERT_EQ(AddVIRAvizOdozeOneFileSet(ri, &n1, &i1), 0);
  ASSERT_EQ(AddVIRAvizOdozeOneFileSet(ri, &n2, &i2), 0);
  EXPECT_EQ(n1, 1);
  EXPECT_EQ(n2, 2);
  EXPECT_EQ(repository(1)->header.fileset_count, 2);

  FileSetEntry e{};
  e.fs_record_status = 1;
  std::strcpy(e.fs_path, "/data/a/");
  ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(1, ri, i2, &e), 0);
  int16_t ci = 0, cn = 0;
  // Paths are compared in normalised form: "/data//a" loses the doubled slash, gains a closing one
  // and so equals "/data/a/".
  EXPECT_EQ(CheckVIRAvizOdozeAllFileSetsForAFilePath(ri, 0, "/data//a", &ci, &cn), VIZ_E_PATH_IN_USE);
  EXPECT_EQ(CheckVIRAvizOdozeAllFileSetsForAFilePath(ri, 0, "/DATA/A/", &ci, &cn), 0) << "letter case counts";
  EXPECT_EQ(CheckVIRAvizOdozeAllFileSetsForAFilePath(ri, i2, "/data/a/", &ci, &cn), 0);
  // With status 0 the file set no longer holds its path but offers itself for it, by number and by
  // index.
  e.fs_record_status = 0;
  ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(1, ri, i2, &e), 0);
  ASSERT_EQ(CheckVIRAvizOdozeAllFileSetsForAFilePath(ri, 0, "/data/a/", &ci, &cn), 0);
  EXPECT_EQ(cn, 2);
  EXPECT_EQ(ci, i2);

  // The second file set moves down to number 1 but keeps its index, so a number held across a
  // delete may mean another file set.
  ASSERT_EQ(DeleteVIRAvizOdozeOneFileSetForOneRepository(ri, 1), 0);
  EXPECT_EQ(repository(1)->header.fileset_count, 1);
  int16_t moved = 0;
  ASSERT_EQ(SearchVIRAvizOdozeFileSetByNumber(1, 1, &moved), 0);
  EXPECT_EQ(moved, i2);

  FileSetEntry list[1];
  int16_t count = 0;
  // The second argument is the room in the list: 0 is too little for the one file set left.
  EXPECT_EQ(GetVIRAvizOdozeAllFileSetsForOneRepository(ri, 0, list, &count), VIZ_E_ROOM);
  EXPECT_EQ(GetVIRAvizOdozeAllFileSetsForOneRepository(ri, 1, list, &count), 0);
  EXPECT_STREQ(list[0].fs_path, "/data/a/");
}

TEST_F(FakesTest, FieldsAreReadAndWrittenByTagAndPacking) {
  int32_t id = add_repository_record("alpha", 4);
  EXPECT_EQ(RepositoryRecid(4), id);
  EXPECT_EQ(RepositoryRecid(5), 0);

  const int32_t tags[] = {tag(f::kRecordName), tag(f::kRepositoryStatus), tag(f::kNumpts)};
  // 15 stands for that many characters, -3 for a two-byte and -4 for a four-byte integer. Values
  // are aligned to their size: the name takes bytes 0 to 14, the status starts at 16 and numpts at
  // 20, which makes 24 bytes.
  const int16_t types[] = {15, -3, -4};
  unsigned char buffer[24] = {};
  int16_t errors[3] = {-1, -1, -1}, status = -3;
  RDBVALS(id, 3, tags, types, buffer, errors, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 15), padded("alpha", 15));
  int16_t st = 0;
  std::memcpy(&st, buffer + 16, 2);
  EXPECT_EQ(st, 1);

  int32_t numpts = 77;
  std::memcpy(buffer + 20, &numpts, 4);
  WDBVALS(id, 3, tags, types, buffer, errors, &status);
  EXPECT_EQ(status, MIRTAL_E_FIELD) << "the record's name is read only";
  EXPECT_EQ(errors[0], MIRTAL_E_FIELD_READ_ONLY);
  // Leaving out the name shifts tags, types and buffer together. Starting at byte 16 keeps the
  // alignment: numpts is 4 bytes in, at byte 20.
  WDBVALS(id, 2, tags + 1, types + 1, buffer + 16, errors, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(get_i32(id, tag(f::kNumpts)), 77);
}

TEST_F(FakesTest, AFailedWriteChangesNothing) {
  int32_t id = add_repository_record("alpha", 1);
  set_occurrences(id, 2);
  // One good field and four bad ones: an undeclared tag, a wrong type, occurrence 3 of 2, and
  // occurrence 0 of a repeating field.
  const int32_t tags[] = {tag(f::kNumpts), tag(0x7777), tag(f::kQueueSize), tag(f::kFsStatus, 3),
                          tag(f::kFsStatus, 0)};
  const int16_t types[] = {-4, -4, -3, -3, -3};
  unsigned char buffer[32] = {};
  int32_t v = 9;
  std::memcpy(buffer, &v, 4);
  int16_t errors[5] = {}, status = -3;
  WDBVALS(id, 5, tags, types, buffer, errors, &status);
  EXPECT_EQ(status, MIRTAL_E_FIELD);
  EXPECT_EQ(errors[0], 0);
  EXPECT_EQ(errors[1], MIRTAL_E_FIELD_UNDECLARED);
  EXPECT_EQ(errors[2], MIRTAL_E_FIELD_TYPE);
  EXPECT_EQ(errors[3], MIRTAL_E_FIELD_OCCURRENCE);
  EXPECT_EQ(errors[4], MIRTAL_E_FIELD_OCCURRENCE);
  // The first field had no error of its own, yet its 9 is not stored, because one bad field
  // refuses the whole write.
  EXPECT_EQ(get_i32(id, tag(f::kNumpts)), 0);
}

TEST_F(FakesTest, FailRefusesTheChosenNumberOfCalls) {
  // Lets one call through, then makes one return 0; the third call works again.
  fail("RepositoryRecid", 0, 1, 1);
  int32_t id = add_repository_record("alpha", 1);
  EXPECT_EQ(RepositoryRecid(1), id);
  EXPECT_EQ(RepositoryRecid(1), 0);
  EXPECT_EQ(RepositoryRecid(1), id);
  // The refused call is counted like the others.
  EXPECT_EQ(count("RepositoryRecid"), 3);
  EXPECT_EQ(last("RepositoryRecid")->i(0), 1);
}

TEST_F(FakesTest, DeletingOccurrencesMovesLaterOnesDown) {
  int32_t id = add_repository_record("alpha", 1);
  set_occurrences(id, 3);
  // The values 10, 20 and 30 show which occurrence moved: after the second is deleted, its place
  // reads 30.
  for (uint16_t k = 1; k <= 3; ++k) set_i16(id, tag(f::kFsStatus, k), static_cast<int16_t>(10 * k));
  int16_t error = -1, status = -1;
  DELOCCS(id, tag(f::kFsStatus, 2), 1, 2, &error, &status);
  ASSERT_EQ(status, 0);
  int16_t n = 0;
  ASSERT_EQ(getNumFilesets(id, &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(get_i16(id, tag(f::kFsStatus, 2)), 30);
}

TEST_F(FakesTest, RecordsAreCreatedUnusableAndListed) {
  int32_t id = 1;
  NXTFREE(0, &id);
  EXPECT_GT(id, history_parameters_id());
  int16_t status = -3;
  CREATEREC(id, disk_history_def_id(), "beta           ", 15, &status);
  ASSERT_EQ(status, 0);
  // A created record stays unusable until MAKUSABL is called.
  EXPECT_EQ(VALIDUSA(id), 0);
  MAKUSABL(id, &status);
  EXPECT_EQ(VALIDUSA(id), 1);
  // The name is found without the blanks it was created with.
  EXPECT_EQ(NAME2RECID("beta", 4), id);
  EXPECT_EQ(NAME2RECID("HistoryParameters", 17), history_parameters_id());
  EXPECT_EQ(NAME2RECID("DiskHistoryDef", 14), disk_history_def_id());
  int32_t ids[1] = {};
  int16_t r1 = 0, r2 = 0, found = 0;
  GETRECORDLIST(1, -18, 0, 1, 0, 0, 1, 0, ids, &r1, &r2, &status, &found);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(ids[0], disk_history_def_id());
  int32_t *list = nullptr, n = 0;
  ASSERT_EQ(getReposList(&list, &n), 0);
  EXPECT_EQ(n, 1);
  // The list is allocated by getReposList and has to be released by the caller with free.
  std::free(list);
}

TEST_F(FakesTest, TimeFormsConvertBothWays) {
  // Eight zero bytes stand for an unset time in one form and unset_stamp() in the other, and the
  // value must survive the round trip.
  const unsigned char zero[8] = {};
  unsigned char db[8], back[8];
  ASSERT_EQ(XUST2XTS(zero, db), 0);
  EXPECT_EQ(std::vector<uint8_t>(db, db + 8), unset_stamp());
  ASSERT_EQ(XTS2XUST(db, back), 0);
  EXPECT_EQ(std::memcmp(back, zero, 8), 0);
}

}  // namespace
}  // namespace quill::fakes
