// Unit conversions at their edges and the value-buffer packing rule.
#include <gtest/gtest.h>

#include <climits>

#include "ports/formats/field_lists.h"
#include "records/units.h"

namespace {

using namespace quill;
namespace f = records::field;

TEST(Units, TenthsConversionsAtTheirEdges) {
  const struct {
    int32_t stored, tenths;
  } to_tenths[] = {{0, 0},
                   {1, 10},
                   {-1, -10},
                   {214748364, 2147483640},
                   {214748365, INT_MAX},
                   {INT_MAX, INT_MAX},
                   {-214748364, -2147483640},
                   {-214748365, INT_MIN},
                   {INT_MIN, INT_MIN}};
  // Multiplication by ten saturates. 214748364 gives 2147483640, which still fits, but 214748365
  // would give 2147483650 and is held at INT_MAX; the negative side stops at INT_MIN in the same
  // way.
  for (const auto &c : to_tenths) EXPECT_EQ(units::store_to_tenths(c.stored), c.tenths) << c.stored;

  const struct {
    int32_t tenths, stored;
  } to_store[] = {{-15, -1}, {-9, 0}, {9, 0}, {15, 1}, {25, 2}, {INT_MAX, 214748364}};
  // Division by ten truncates toward zero, so 25 gives 2, and both 9 and -9 give 0. A saturated
  // value does not survive the round trip: 214748365 goes out as INT_MAX and comes back as
  // 214748364.
  for (const auto &c : to_store) EXPECT_EQ(units::tenths_to_store(c.tenths), c.stored) << c.tenths;
}

// The helpers differ in how they read the low half. The key is unsigned, so -1 becomes 0xFFFF,
// while low16 is signed, so 0x1FFFF becomes -1. archive_repository takes the signed value less
// one: 0x10003 gives 3 and then 2, and 0xFFFF gives -1 and then -2.
TEST(Units, OnlyTheLowSixteenBitsOfANumberCount) {
  EXPECT_EQ(units::repository_key(0x10005), 5);
  EXPECT_EQ(units::repository_key(-1), 0xFFFF);
  EXPECT_EQ(units::low16(0x1FFFF), -1);
  EXPECT_EQ(units::archive_repository(1), 0);
  EXPECT_EQ(units::archive_repository(0x10003), 2);
  EXPECT_EQ(units::archive_repository(0xFFFF), -2);
  EXPECT_EQ(units::widen(int16_t{-1}), -1);
}

TEST(Packing, FollowsTheAlignmentRule) {
  size_t offsets[3];
  // A positive type is the length of a character field and a negative one stands for a fixed-size
  // value. Here the fields occupy bytes 0-14, 16-30 and 32-35, which gives the total of 36.
  const int16_t two_names[] = {15, 15, -4};
  EXPECT_EQ(records::pack_offsets(two_names, 3, offsets), 36u);
  EXPECT_EQ(offsets[1], 16u);  // one pad byte after a 15-character field
  EXPECT_EQ(offsets[2], 32u);
  const int16_t word_then_path[] = {-3, 255, -8};
  EXPECT_EQ(records::pack_offsets(word_then_path, 3, offsets), 268u);
  EXPECT_EQ(offsets[1], 2u);  // no pad between a 16-bit value and a character field
  // The path ends at byte 257 and the eight-byte value starts at 260, so it is aligned to four
  // bytes and not to eight. The total is 260 + 8 = 268.
  EXPECT_EQ(offsets[2], 260u);
}

// These offsets are where values are placed in the buffers exchanged with the database, so adding,
// removing or reordering a field in either list shifts the ones after it and shows up here. In the
// occurrence list, the path at 4 ends at 259 and is padded to 260, the second path ends at 515 and
// is padded to 516, and the last eight-byte stamp at 580 closes the buffer at 588.
TEST(Packing, FixedListsHaveTheirLayouts) {
  const auto &hp = records::kHistoryParameterFields;
  EXPECT_EQ(hp.count(), 41u);
  EXPECT_EQ(hp.size, 672u);
  EXPECT_EQ(hp.offset_of_field(f::kHpTime1), 256u);
  EXPECT_EQ(hp.offset_of_field(f::kHpText2), 264u);
  EXPECT_EQ(hp.offset_of_field(f::kHpWord1), 528u);
  EXPECT_EQ(hp.offset_of_field(f::kMaxFilesets), 572u);
  EXPECT_EQ(hp.offset_of_field(f::kBoundedFilesetCount), 574u);
  EXPECT_EQ(hp.offset_of_field(f::kMaxQueueSize), 576u);
  EXPECT_EQ(hp.offset_of_field(f::kMaxThreshold), 600u);
  EXPECT_EQ(hp.offset_of_field(f::kDefaultInsertSize), 668u);

  const auto &occ = records::kOccurrenceFields;
  EXPECT_EQ(occ.count(), 18u);
  EXPECT_EQ(occ.size, 588u);
  EXPECT_EQ(occ.offset_of_field(f::kFsRecordStatus), 2u);
  EXPECT_EQ(occ.offset_of_field(f::kFsPath), 4u);
  EXPECT_EQ(occ.offset_of_field(f::kCurrentFsPath), 260u);
  EXPECT_EQ(occ.offset_of_field(f::kFsStartTime), 516u);
  EXPECT_EQ(occ.offset_of_field(f::kFsUseGlobalFlag), 532u);
  EXPECT_EQ(occ.offset_of_field(f::kFsSize), 536u);
  EXPECT_EQ(occ.offset_of_field(f::kFsAuxTime2), 580u);
}

TEST(FieldTags, CarryTheOccurrenceInTheLowHalf) {
  EXPECT_EQ(records::tag(0x7438), 0x74380000);
  EXPECT_EQ(records::tag(f::kFsPath, 7), 0x744D0007);
  // The old occurrence must be replaced, not combined: 113 is 0x71, and merging it with the 7
  // already present would give 0x77.
  EXPECT_EQ(records::with_occurrence(records::tag(f::kFsPath, 7), 113), 0x744D0071);
  EXPECT_EQ(records::field_of(0x744D0071), 0x744D);
  EXPECT_EQ(records::occurrence_of(0x744D0071), 113);
}

}  // namespace
