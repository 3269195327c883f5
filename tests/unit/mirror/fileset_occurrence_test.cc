// Writing one file set occurrence whole.
#include <gtest/gtest.h>

#include <string>

#include "fakes/fakes.h"
#include "mirror/fileset_occurrence.h"
#include "ports/formats/field_lists.h"

namespace quill::mirror {
namespace {

namespace f = records::field;
using records::tag;
using namespace quill::fakes;

// Prepares one repository record, number 4 with 113 occurrences, and a set of values that differ
// from what an untouched occurrence holds, so a field that was not written stands out. The tests
// call write_fileset_occurrence directly and then look at both sides of it: the recorded database
// call and the fields the fake record ends up with.
class WriteFilesetOccurrenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    id_ = add_repository_record("alpha", 4);
    set_occurrences(id_, 113);
    values_.fs_status = 5;
    values_.fs_record_status = 3;
    // A borrowed pointer into path_, a member of the same fixture, so it stays valid for the test
    // as long as path_ is not reassigned.
    values_.path = path_.c_str();
    values_.start_time = {1, 2, 3, 4, 5, 6, 7, 8};
    values_.fs_use_global_flag = 1;
    values_.size = 300;
    values_.threshold = 0.25f;
    values_.timespan = 36000;
    values_.fs_status_value = 4.5f;
    // Runs last so that the counts in the tests leave out the preparation above.
    clear_calls();
  }

  int32_t id_ = 0;
  std::string path_ = "/data/fs7/";
  OccurrenceValues values_;
};

TEST_F(WriteFilesetOccurrenceTest, WritesAllEighteenFieldsOfTheOccurrence) {
  ASSERT_EQ(write_fileset_occurrence(4, 7, &values_), 0);
  // The occurrence goes out in a single call, so the database sees all eighteen fields or none.
  // The recorded arguments are the record id, the field count, eighteen tags from index 2 and
  // eighteen types from index 20.
  ASSERT_EQ(count("WDBVALS"), 1);
  const Call &c = *last("WDBVALS");
  EXPECT_EQ(c.i(0), id_);
  ASSERT_EQ(c.i(1), 18);
  for (size_t k = 0; k < 18; ++k) {
    // The tags in the list carry occurrence 0 in their low half, so OR-ing in 7 is enough to form
    // the expected tag.
    EXPECT_EQ(c.i(2 + k), records::kOccurrenceFields.tags[k] | 7) << k;
    EXPECT_EQ(c.i(20 + k), records::kOccurrenceFields.types[k]) << k;
  }

  EXPECT_EQ(get_i16(id_, tag(f::kFsStatus, 7)), 5);
  EXPECT_EQ(get_i16(id_, tag(f::kFsRecordStatus, 7)), 3);
  EXPECT_EQ(get_text(id_, tag(f::kFsPath, 7)), padded(path_, 255));
  // Path, size, threshold and timespan are each given once but written twice, to the configured
  // field and to its current counterpart. Text arrives padded with blanks to the full 255
  // characters.
  EXPECT_EQ(get_text(id_, tag(f::kCurrentFsPath, 7)), padded(path_, 255));
  EXPECT_EQ(get_bytes(id_, tag(f::kFsStartTime, 7)), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // The end time is not among the supplied values, so it is written as the unset stamp. The
  // auxiliary statuses and times further down get zero and the unset stamp in the same way.
  EXPECT_EQ(get_bytes(id_, tag(f::kFsEndTime, 7)), unset_stamp());
  EXPECT_EQ(get_i16(id_, tag(f::kFsUseGlobalFlag, 7)), 1);
  EXPECT_EQ(get_i32(id_, tag(f::kFsSize, 7)), 300);
  EXPECT_EQ(get_i32(id_, tag(f::kCurrentFsSize, 7)), 300);
  EXPECT_EQ(get_real(id_, tag(f::kFsThreshold, 7)), 0.25f);
  EXPECT_EQ(get_real(id_, tag(f::kCurrentFsThreshold, 7)), 0.25f);
  EXPECT_EQ(get_i32(id_, tag(f::kFsTimespan, 7)), 36000);
  EXPECT_EQ(get_i32(id_, tag(f::kCurrentFsTimespan, 7)), 36000);
  EXPECT_EQ(get_real(id_, tag(f::kFsStatusValue, 7)), 4.5f);
  EXPECT_EQ(get_i16(id_, tag(f::kFsAuxStatus1, 7)), 0);
  EXPECT_EQ(get_i16(id_, tag(f::kFsAuxStatus2, 7)), 0);
  EXPECT_EQ(get_bytes(id_, tag(f::kFsAuxTime1, 7)), unset_stamp());
  EXPECT_EQ(get_bytes(id_, tag(f::kFsAuxTime2, 7)), unset_stamp());
}

TEST_F(WriteFilesetOccurrenceTest, OverwritesAStaleOccurrenceWhole) {
  set_i16(id_, tag(f::kFsAuxStatus1, 7), 9);
  set_bytes(id_, tag(f::kFsAuxTime2, 7), {1, 1, 1, 1, 1, 1, 1, 1});
  // Longer than the new path, so any part of the old text left behind would break the comparison
  // with the padded value.
  set_text(id_, tag(f::kCurrentFsPath, 7), "/a/much/longer/old/path/of/the/occurrence/");
  ASSERT_EQ(write_fileset_occurrence(4, 7, &values_), 0);
  EXPECT_EQ(get_i16(id_, tag(f::kFsAuxStatus1, 7)), 0);
  EXPECT_EQ(get_bytes(id_, tag(f::kFsAuxTime2, 7)), unset_stamp());
  EXPECT_EQ(get_text(id_, tag(f::kCurrentFsPath, 7)), padded(path_, 255));
}

TEST_F(WriteFilesetOccurrenceTest, TheLastOccurrenceReachesTheDatabaseAndTheNextIsRefusedFirst) {
  ASSERT_EQ(write_fileset_occurrence(4, 113, &values_), 0);
  EXPECT_EQ(get_i16(id_, tag(f::kFsStatus, 113)), 5);

  clear_calls();
  EXPECT_EQ(write_fileset_occurrence(4, 114, &values_), -16);
  // With both a bad occurrence and no values the answer is still -16, so the range check comes
  // before the look at the pointer.
  EXPECT_EQ(write_fileset_occurrence(4, 114, nullptr), -16);
  EXPECT_TRUE(calls().empty()) << "the database is not consulted";
}

TEST_F(WriteFilesetOccurrenceTest, ChecksComeInTheirOrder) {
  std::string long_path(256, 'p');
  OccurrenceValues too_long = values_;
  too_long.path = long_path.c_str();
  OccurrenceValues no_path = values_;
  no_path.path = nullptr;

  // Two things are wrong in this call: repository 5 has no record and the path has 256 characters.
  // The -3 shows that the record lookup wins; with an existing record the same path gives -10
  // below.
  EXPECT_EQ(write_fileset_occurrence(5, 1, &too_long), -3) << "no record comes before the path";
  EXPECT_EQ(write_fileset_occurrence(4, 1, nullptr), -3);
  EXPECT_EQ(write_fileset_occurrence(4, 1, &no_path), -3);
  EXPECT_EQ(write_fileset_occurrence(4, 1, &too_long), -10);
  EXPECT_EQ(count("WDBVALS"), 0);
}

TEST_F(WriteFilesetOccurrenceTest, APathOf255CharactersIsWritten) {
  std::string p255(254, 'p');
  p255 += '/';
  values_.path = p255.c_str();
  ASSERT_EQ(write_fileset_occurrence(4, 2, &values_), 0);
  // The text fills the field completely, so the stored value equals the path with no blanks after
  // it.
  EXPECT_EQ(get_text(id_, tag(f::kFsPath, 2)), p255);
  EXPECT_EQ(get_text(id_, tag(f::kCurrentFsPath, 2)), p255);
}

TEST_F(WriteFilesetOccurrenceTest, OnlyTheLowSixteenBitsOfTheRepositoryNumberCount) {
  ASSERT_EQ(write_fileset_occurrence(0x10004, 1, &values_), 0);
  // 0x10004 reduces to 4 before the lookup, so the database is asked for the short number and not
  // for the caller's value.
  EXPECT_EQ(last("RepositoryRecid")->i(0), 4);
}

TEST_F(WriteFilesetOccurrenceTest, TheDatabaseStatusIsReturned) {
  // The third argument limits the failure to one call, which leaves the second write below to
  // reach the fake's own checks.
  fail("WDBVALS", -9, 1);
  EXPECT_EQ(write_fileset_occurrence(4, 1, &values_), -9);
  // An occurrence beyond the repeat area is the database's to refuse.
  set_occurrences(id_, 2);
  // Occurrence 3 passes the function's fixed limit of 113 but exceeds the two this record now has,
  // so the refusal comes from the database and is passed on as it is.
  EXPECT_EQ(write_fileset_occurrence(4, 3, &values_), MIRTAL_E_FIELD);
  // Still the initial value and not 5: the write that failed with -9 left no trace in occurrence
  // 1.
  EXPECT_EQ(get_i16(id_, tag(f::kFsStatus, 1)), 0);
}

}  // namespace
}  // namespace quill::mirror
