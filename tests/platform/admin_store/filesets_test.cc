// How this store numbers file sets: indexes 1.. across the store.  What
// every admin store guarantees of file sets is in tests/contract.
#include <string>

#include "store_fixture.h"

namespace quill::testing {
namespace {

// Adds file sets to two repositories in turn and checks that numbers count within a repository
// while indexes count across the store. Repository one gets numbers 1 and 2 at indexes 1 and 3,
// with repository two's first set at index 2 between them. Lookups, new entries and refused calls
// are checked against that layout.
uint32_t counter_of(const FileSetEntry &e) {
  uint32_t c;
  std::memcpy(&c, e.reserved_1, sizeof c);
  return c;
}

using FileSets = StoreTest;

TEST_F(FileSets, AddNumbersWithinTheRepositoryAndIndexesAcrossTheStore) {
  int16_t rn1 = 0, rn2 = 0;
  add_repository("one", 3, &rn1);
  add_repository("two", 3, &rn2);
  int16_t number = 0, index = 0;
  ASSERT_EQ(AddVIRAvizOdozeOneFileSet(1, &number, &index), VIZ_OK);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(index, 1);
  ASSERT_EQ(AddVIRAvizOdozeOneFileSet(2, &number, &index), VIZ_OK);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(index, 2);
  ASSERT_EQ(AddVIRAvizOdozeOneFileSet(1, &number, &index), VIZ_OK);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(header(1).fileset_count, 2);
  EXPECT_EQ(header(2).fileset_count, 1);
  EXPECT_EQ(search(static_cast<uint16_t>(rn1), 2), 3);
  EXPECT_EQ(search(static_cast<uint16_t>(rn2), 1), 2);
  // Repository one holds numbers 1 and 2, so 0, -1 and 3 lie just outside.
  for (int16_t absent : {int16_t{0}, int16_t{-1}, int16_t{3}})
    EXPECT_EQ(search(static_cast<uint16_t>(rn1), absent), 0);
  EXPECT_EQ(search(77, 1), 0);

  FileSetEntry e = fileset(3), expected{};
  expected.fs_record_status = 3;
  // The counter's value cannot be foretold, so it is taken from the entry itself before the whole
  // records are compared.
  copy_counter(e, &expected);
  EXPECT_NE(counter_of(e), 0u);
  EXPECT_EQ(std::memcmp(&e, &expected, sizeof e), 0) << "a new entry: as added, all else zero";

  EXPECT_EQ(AddVIRAvizOdozeOneFileSet(9, &number, &index), VIZ_E_NOT_FOUND);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(AddVIRAvizOdozeOneFileSet(1, nullptr, &index), VIZ_E_ARGUMENT);
  EXPECT_EQ(SearchVIRAvizOdozeFileSetByNumber(1, 1, nullptr), VIZ_E_ARGUMENT);
}

}  // namespace
}  // namespace quill::testing
