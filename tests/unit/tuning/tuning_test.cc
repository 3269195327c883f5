// The tuning exports on the in-memory stores: what each version puts into
// the admin store and into HistoryParameters, and every failure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "fakes/fakes.h"
#include "mirror/history_parameters.h"
#include "ports/quillbase.h"
#include "quillapi/quillapi.h"
#include "ports/formats/field_tags.h"

namespace {

namespace fakes = quill::fakes;
namespace field = quill::records::field;
using quill::records::tag;

using Getter = int32_t (*)(TuningParameters *);
using Setter = int32_t (*)(const TuningParameters *);

int32_t db_i32(uint16_t f) { return fakes::get_i32(fakes::history_parameters_id(), tag(f)); }
int16_t db_i16(uint16_t f) { return fakes::get_i16(fakes::history_parameters_id(), tag(f)); }

class Tuning : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::reset();
    fakes::tuning() = fakes::standard_tuning();
  }

  // The stored tuning as the caller of `set` holds it (version 4 unless
  // told otherwise), so that setting it back changes nothing.
  static TuningParameters standard_record(Setter set = tev_set_tuning_param_V4) {
    Getter get = set == tev_set_tuning_param      ? tev_get_tuning_param
                 : set == tev_set_tuning_param_V2 ? tev_get_tuning_param_V2
                 : set == tev_set_tuning_param_V3 ? tev_get_tuning_param_V3
                                                  : tev_get_tuning_param_V4;
    TuningParameters r{};
    EXPECT_EQ(get(&r), 0);
    return r;
  }

  // The record the caller's buffer becomes after a get, with the bytes
  // beyond the version's record filled with a sentinel first.
  static TuningParameters fetched(Getter get, int32_t *status = nullptr) {
    TuningParameters r;
    std::memset(&r, 0xAB, sizeof r);
    int32_t s = get(&r);
    if (status != nullptr) *status = s;
    return r;
  }

  static bool nothing_written() {
    return fakes::count("PutVIRAvizOdozeTuningData") == 0 &&
           fakes::count("PutVIRAvizOdozeTuningDataCounted") == 0 && fakes::count("WDBVALS") == 0;
  }
};

// ------------------------------------------------------------------- get

TEST_F(Tuning, GetPassesTheStoreStatusAndLeavesTheRecordAlone) {
  fakes::fail("GetVIRAvizOdozeTuningData", -1234);
  TuningParameters r;
  std::memset(&r, 0x5C, sizeof r);
  TuningParameters before = r;
  EXPECT_EQ(tev_get_tuning_param(&r), -1234);
  EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
  EXPECT_EQ(tev_get_tuning_param_V4(nullptr), -1234);
}

TEST_F(Tuning, GetWithNullRecordReadsTheStoreAndCopiesNothing) {
  EXPECT_EQ(tev_get_tuning_param(nullptr), 0);
  EXPECT_EQ(fakes::count("GetVIRAvizOdozeTuningData"), 1);
}

TEST_F(Tuning, GetConvertsTimeValuesByVersionAndClampsTenths) {
  struct Case {
    Getter get;
    int32_t stored, expected;
  } cases[] = {
      {tev_get_tuning_param, 15, 150},
      {tev_get_tuning_param, -1, -10},
      {tev_get_tuning_param, 214748364, 2147483640},
      {tev_get_tuning_param, 214748365, 2147483647},
      {tev_get_tuning_param, 2000000000, 2147483647},
      {tev_get_tuning_param_V2, 214748365, 214748365},
      {tev_get_tuning_param_V3, 15, 15},
      {tev_get_tuning_param_V4, 15, 15},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    TuningData &t = fakes::tuning();
    t.max_timespan = t.min_timespan = t.default_timespan = c.stored;
    t.max_future = t.min_future = t.default_future = c.stored;
    t.max_past = t.min_past = t.default_past = c.stored;
    TuningParameters r = fetched(c.get);
    for (int32_t v : {r.max_timespan, r.min_timespan, r.default_timespan, r.max_future, r.min_future,
                      r.default_future, r.max_past, r.min_past, r.default_past})
      EXPECT_EQ(v, c.expected);
  }
}

TEST_F(Tuning, GetGivesSizesByVersionAndEmptyFilesetsOnlyInVersion4) {
  for (Getter get : {tev_get_tuning_param, tev_get_tuning_param_V2}) {
    TuningParameters r = fetched(get);
    EXPECT_EQ(r.max_filesize, 2000 << 20);
    EXPECT_EQ(r.min_filesize, 1 << 20);
    EXPECT_EQ(r.default_filesize, 100 << 20);
  }
  for (Getter get : {tev_get_tuning_param_V3, tev_get_tuning_param_V4}) {
    TuningParameters r = fetched(get);
    EXPECT_EQ(r.max_filesize, 2000);
    EXPECT_EQ(r.min_filesize, 1);
    EXPECT_EQ(r.default_filesize, 100);
  }
  // Versions 1 to 3 write 672 bytes and not one more.
  for (Getter get : {tev_get_tuning_param, tev_get_tuning_param_V2, tev_get_tuning_param_V3}) {
    TuningParameters r = fetched(get);
    const auto *tail = reinterpret_cast<const unsigned char *>(&r) + TEV_TUNING_PARAMETERS_V1_SIZE;
    for (int k = 0; k < TEV_TUNING_PARAMETERS_V4_SIZE - TEV_TUNING_PARAMETERS_V1_SIZE; ++k)
      EXPECT_EQ(tail[k], 0xAB);
  }
  TuningParameters r4 = fetched(tev_get_tuning_param_V4);
  EXPECT_EQ(r4.max_empty_filesets, 50);
  EXPECT_EQ(r4.min_empty_filesets, 0);
  EXPECT_EQ(r4.default_empty_filesets, 2);
}

TEST_F(Tuning, GetWidensWordsAndTerminatesTextsWithin255Characters) {
  TuningData &t = fakes::tuning();
  t.hp_word_1 = -2;
  t.hp_word_2 = 4464;
  std::memset(t.hp_text_1, 'x', sizeof t.hp_text_1);  // no terminator at all
  std::strcpy(t.hp_text_2, "carried");
  t.hp_value[5] = 77;
  t.max_filesets = 200;
  t.bounded_fileset_count = 150;
  t.min_threshold = 0.25f;
  TuningParameters r = fetched(tev_get_tuning_param);
  EXPECT_EQ(r.hp_word_1, -2);
  EXPECT_EQ(r.hp_word_2, 4464);
  EXPECT_EQ(std::string(r.hp_text_1), std::string(255, 'x'));
  EXPECT_STREQ(r.hp_text_2, "carried");
  EXPECT_EQ(r.hp_value[5], 77);
  EXPECT_EQ(r.max_filesets, 200);
  EXPECT_EQ(r.bounded_fileset_count, 150);
  EXPECT_EQ(r.min_threshold, 0.25f);
  EXPECT_EQ(r.max_numpts, 100000);
  EXPECT_EQ(r.default_insert_size, 64);
}

TEST_F(Tuning, TimeStampsTravelInTheDatabaseFormAndBack) {
  const uint32_t admin_time[2] = {1000, 250};
  std::memcpy(fakes::tuning().hp_time_1, admin_time, sizeof admin_time);
  TuningParameters r = fetched(tev_get_tuning_param_V2);
  uint32_t db_time[2];
  std::memcpy(db_time, r.hp_time_1, sizeof db_time);
  EXPECT_EQ(db_time[0], 1000u);  // the database form: seconds and nanoseconds
  EXPECT_EQ(db_time[1], 250000u);

  ASSERT_EQ(tev_set_tuning_param_V2(&r), 0);
  EXPECT_EQ(std::memcmp(fakes::tuning().hp_time_1, admin_time, sizeof admin_time), 0);
  std::vector<uint8_t> stamp = fakes::get_bytes(fakes::history_parameters_id(), tag(field::kHpTime1));
  EXPECT_EQ(std::memcmp(stamp.data(), db_time, sizeof db_time), 0);
}

// ------------------------------------------------------------------- set

TEST_F(Tuning, SetRefusesANullRecordBeforeAnything) {
  for (Setter set :
       {tev_set_tuning_param, tev_set_tuning_param_V2, tev_set_tuning_param_V3, tev_set_tuning_param_V4}) {
    fakes::clear_calls();
    EXPECT_EQ(set(nullptr), -10);
    EXPECT_TRUE(fakes::calls().empty());
  }
}

TEST_F(Tuning, SetWithoutRightsIsRefusedWithOneEvent17) {
  TuningParameters r = standard_record();
  TuningData before = fakes::tuning();
  fakes::set_permission_bits(0x10000);  // 0x80 missing
  fakes::clear_calls();
  EXPECT_EQ(tev_set_tuning_param_V4(&r), -81);
  ASSERT_EQ(fakes::events().size(), 1u);
  EXPECT_EQ(fakes::events()[0].event, 17);
  EXPECT_TRUE(nothing_written());
  EXPECT_EQ(fakes::count("GetVIRAvizOdozeTuningData"), 0);
  EXPECT_EQ(fakes::count("GetVIRAvizOdozeTuningDataCounted"), 0);
  EXPECT_EQ(std::memcmp(&fakes::tuning(), &before, sizeof before), 0);
}

TEST_F(Tuning, Version1SetDividesTimeValuesForTheStoreOnly) {
  struct Case {
    int32_t given, stored;
  } cases[] = {{15, 1}, {-15, -1}, {9, 0}, {2147483647, 214748364}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.given);
    TuningParameters r = standard_record(tev_set_tuning_param);
    r.max_past = r.min_timespan = r.default_future = c.given;
    ASSERT_EQ(tev_set_tuning_param(&r), 0);
    EXPECT_EQ(fakes::tuning().max_past, c.stored);
    EXPECT_EQ(fakes::tuning().min_timespan, c.stored);
    EXPECT_EQ(fakes::tuning().default_future, c.stored);
    EXPECT_EQ(db_i32(field::kMaxPast), c.given);
    EXPECT_EQ(db_i32(field::kMinTimespan), c.given);
    EXPECT_EQ(db_i32(field::kDefaultFuture), c.given);
  }
  // What a version-1 get gives back is the stored unit times ten.
  TuningParameters r = standard_record(tev_set_tuning_param);
  r.max_future = 15;
  ASSERT_EQ(tev_set_tuning_param(&r), 0);
  EXPECT_EQ(fetched(tev_get_tuning_param).max_future, 10);
}

TEST_F(Tuning, LaterVersionsStoreTimeValuesAsGivenAndMirrorThemClampedInTenths) {
  struct Case {
    Setter set;
    int32_t given, db;
  } cases[] = {
      {tev_set_tuning_param_V2, 25, 250},
      {tev_set_tuning_param_V2, 214748364, 2147483640},
      {tev_set_tuning_param_V2, 214748365, 2147483647},
      {tev_set_tuning_param_V3, -15, -150},
      {tev_set_tuning_param_V4, 214748365, 2147483647},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.given);
    TuningParameters r = standard_record(c.set);
    r.max_timespan = r.min_future = r.default_past = c.given;
    ASSERT_EQ(c.set(&r), 0);
    EXPECT_EQ(fakes::tuning().max_timespan, c.given);
    EXPECT_EQ(fakes::tuning().min_future, c.given);
    EXPECT_EQ(fakes::tuning().default_past, c.given);
    EXPECT_EQ(db_i32(field::kMaxTimespan), c.db);
    EXPECT_EQ(db_i32(field::kMinFuture), c.db);
    EXPECT_EQ(db_i32(field::kDefaultPast), c.db);
  }
}

TEST_F(Tuning, WordsKeepTheirLow16BitsInTheStoreAndAll32InTheDatabase) {
  TuningParameters r = standard_record(tev_set_tuning_param_V2);
  r.hp_word_1 = 70000;
  r.hp_word_2 = -70000;
  ASSERT_EQ(tev_set_tuning_param_V2(&r), 0);
  EXPECT_EQ(fakes::tuning().hp_word_1, 4464);
  EXPECT_EQ(fakes::tuning().hp_word_2, -4464);
  EXPECT_EQ(db_i32(field::kHpWord1), 70000);
  EXPECT_EQ(db_i32(field::kHpWord2), -70000);
  EXPECT_EQ(fetched(tev_get_tuning_param_V2).hp_word_1, 4464);
}

TEST_F(Tuning, FilesetLimitsAreLoweredInTheDatabaseOnly) {
  struct Case {
    int16_t max, bounded, db_max, db_bounded;
  } cases[] = {
      {200, 150, 113, 113}, {113, 150, 113, 113}, {50, 60, 50, 50}, {200, 40, 113, 40}, {50, 10, 50, 10}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.max * 1000 + c.bounded);
    TuningParameters r = standard_record();
    r.max_filesets = c.max;
    r.bounded_fileset_count = c.bounded;
    ASSERT_EQ(tev_set_tuning_param_V4(&r), 0);
    EXPECT_EQ(fakes::tuning().max_filesets, c.max);
    EXPECT_EQ(fakes::tuning().bounded_fileset_count, c.bounded);
    EXPECT_EQ(db_i16(field::kMaxFilesets), c.db_max);
    EXPECT_EQ(db_i16(field::kBoundedFilesetCount), c.db_bounded);
  }
}

TEST_F(Tuning, SizesAreStoredEncodedAndMirroredDecoded) {
  TuningParameters r = standard_record();  // decoded: 2000, 1, 100
  r.default_filesize = 3000;
  ASSERT_EQ(tev_set_tuning_param_V4(&r), 0);
  EXPECT_EQ(fakes::tuning().max_filesize, 2000 << 20);
  EXPECT_EQ(fakes::tuning().default_filesize, EncodeFileSetSizeToInternalFormat(3000));
  EXPECT_EQ(db_i32(field::kMaxFilesize), 2000);
  EXPECT_EQ(db_i32(field::kDefaultFilesize), 3000);

  TuningParameters v1 = standard_record(tev_set_tuning_param);  // internal format
  v1.min_filesize = 7 << 20;
  ASSERT_EQ(tev_set_tuning_param(&v1), 0);
  EXPECT_EQ(fakes::tuning().min_filesize, 7 << 20);
  EXPECT_EQ(db_i32(field::kMinFilesize), 7);
}

TEST_F(Tuning, ASizeThatCannotBeEncodedChangesNothing) {
  for (Setter set : {tev_set_tuning_param_V3, tev_set_tuning_param_V4}) {
    for (int32_t TuningParameters::*size : {&TuningParameters::max_filesize, &TuningParameters::min_filesize,
                                            &TuningParameters::default_filesize}) {
      TuningParameters r = standard_record();
      r.*size = 0;
      r.max_numpts = 5;
      fakes::clear_calls();
      EXPECT_EQ(set(&r), -101);
      EXPECT_TRUE(nothing_written());
      EXPECT_EQ(fakes::tuning().max_numpts, 100000);
    }
  }
}

TEST_F(Tuning, OnlyVersion4ChangesTheEmptyFilesetLimitsAndNoneMirrorsThem) {
  TuningParameters r = standard_record();
  r.max_empty_filesets = 9, r.min_empty_filesets = 1, r.default_empty_filesets = 3;
  for (Setter set : {tev_set_tuning_param, tev_set_tuning_param_V2, tev_set_tuning_param_V3}) {
    TuningParameters given = standard_record(set);
    given.max_empty_filesets = 9, given.min_empty_filesets = 1, given.default_empty_filesets = 3;
    ASSERT_EQ(set(&given), 0);
    EXPECT_EQ(fakes::tuning().max_empty_filesets, 50);
    EXPECT_EQ(fakes::tuning().min_empty_filesets, 0);
    EXPECT_EQ(fakes::tuning().default_empty_filesets, 2);
  }
  fakes::clear_calls();
  ASSERT_EQ(tev_set_tuning_param_V4(&r), 0);
  EXPECT_EQ(fakes::count("GetVIRAvizOdozeTuningData"), 0);
  EXPECT_EQ(fakes::tuning().max_empty_filesets, 9);
  EXPECT_EQ(fakes::tuning().min_empty_filesets, 1);
  EXPECT_EQ(fakes::tuning().default_empty_filesets, 3);
}

TEST_F(Tuning, EarlierVersionsStopWhenTheStoredEmptyFilesetLimitsCannotBeRead) {
  for (Setter set : {tev_set_tuning_param, tev_set_tuning_param_V2, tev_set_tuning_param_V3}) {
    TuningParameters r = standard_record(set);
    r.max_numpts = 5;
    fakes::fail("GetVIRAvizOdozeTuningDataCounted", -4321, 1);
    fakes::clear_calls();
    EXPECT_EQ(set(&r), -4321);
    EXPECT_TRUE(nothing_written());
    EXPECT_EQ(fakes::tuning().max_numpts, 100000);
    EXPECT_EQ(fakes::tuning().max_empty_filesets, 50);
  }
}

TEST_F(Tuning, ARefusedStoreWriteLeavesTheDatabaseAlone) {
  TuningParameters r = standard_record();
  fakes::fail("PutVIRAvizOdozeTuningDataCounted", -55);
  fakes::clear_calls();
  EXPECT_EQ(tev_set_tuning_param_V4(&r), -55);
  EXPECT_EQ(fakes::count("WDBVALS"), 0);
}

TEST_F(Tuning, AFailedMirrorIsNotReported) {
  struct Case {
    const char *op;
    int32_t status;
  } cases[] = {{"WDBVALS", -12}, {"NAME2RECID", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.op);
    fakes::reset();
    fakes::tuning() = fakes::standard_tuning();
    TuningParameters r = standard_record();
    r.max_numpts = 4242;
    fakes::fail(c.op, c.status);
    EXPECT_EQ(tev_set_tuning_param_V4(&r), 0);
    EXPECT_EQ(fakes::tuning().max_numpts, 4242);
    EXPECT_EQ(db_i32(field::kMaxNumpts), 0);
  }
}

// The mirror's gate takes the decision of the set's own: the permission
// table is asked once per call (a second question would be refused here).
TEST_F(Tuning, TheMirrorTakesTheDecisionOfTheSetsOwnGate) {
  TuningParameters r = standard_record();
  r.max_numpts = 4242;
  fakes::fail("GETDBPERMIS", 0, -1, 1);
  EXPECT_EQ(tev_set_tuning_param_V4(&r), 0);
  EXPECT_EQ(fakes::tuning().max_numpts, 4242);
  EXPECT_EQ(fakes::count("GETDBPERMIS"), 1);
  EXPECT_EQ(db_i32(field::kMaxNumpts), 4242);
  EXPECT_TRUE(fakes::events().empty());
}

TEST_F(Tuning, TextsWithoutTerminatorAreStoredAs255Characters) {
  TuningParameters r = standard_record();
  std::memset(r.hp_text_1, 'y', sizeof r.hp_text_1);
  std::strcpy(r.hp_text_2, "second");
  ASSERT_EQ(tev_set_tuning_param_V4(&r), 0);
  EXPECT_EQ(std::string(fakes::tuning().hp_text_1), std::string(255, 'y'));
  EXPECT_STREQ(fakes::tuning().hp_text_2, "second");
  EXPECT_EQ(fakes::get_text(fakes::history_parameters_id(), tag(field::kHpText1)), std::string(255, 'y'));
}

TEST_F(Tuning, EveryOtherValueGoesThroughUnchanged) {
  TuningParameters r = standard_record();
  for (int k = 0; k < 6; ++k) r.hp_value[k] = 100 + k;
  r.min_threshold = -2.5f;
  r.max_cache = 12345;
  r.default_insert_size = 99;
  r.min_queue_size = 200000;  // above its max: not compared
  ASSERT_EQ(tev_set_tuning_param_V4(&r), 0);
  TuningParameters back = fetched(tev_get_tuning_param_V4);
  EXPECT_EQ(std::memcmp(&back.hp_value, &r.hp_value, sizeof r.hp_value), 0);
  EXPECT_EQ(back.min_threshold, -2.5f);
  EXPECT_EQ(back.max_cache, 12345);
  EXPECT_EQ(back.default_insert_size, 99);
  EXPECT_EQ(back.min_queue_size, 200000);
  EXPECT_EQ(fakes::get_i32(fakes::history_parameters_id(), tag(0x7418)), 105);
  EXPECT_EQ(fakes::get_real(fakes::history_parameters_id(), tag(field::kMinThreshold)), -2.5f);
  EXPECT_EQ(db_i32(field::kMinQueueSize), 200000);
}

// ------------------------------------------------- read_history_parameters

TEST_F(Tuning, ReadingTheMirrorGivesTheVersion1Form) {
  TuningParameters r = standard_record();
  std::memset(r.hp_text_2, 'z', sizeof r.hp_text_2);
  ASSERT_EQ(tev_set_tuning_param_V4(&r), 0);

  TuningParameters back;
  std::memset(&back, 0xAB, sizeof back);
  ASSERT_EQ(quill::mirror::read_history_parameters(&back), 0);
  EXPECT_EQ(back.max_filesize, 2000 << 20);  // re-encoded
  EXPECT_EQ(back.default_filesize, 100 << 20);
  EXPECT_EQ(back.default_timespan, 36000);  // tenths
  EXPECT_EQ(back.max_numpts, 100000);
  EXPECT_EQ(back.hp_text_2[255], '\0');
  EXPECT_EQ(std::strlen(back.hp_text_2), 255u);
  EXPECT_EQ(back.max_empty_filesets, static_cast<int32_t>(0xABABABAB));  // beyond 672 bytes: untouched
}

TEST_F(Tuning, ReadingTheMirrorReportsWhatStopsIt) {
  TuningParameters r{};
  EXPECT_EQ(quill::mirror::read_history_parameters(nullptr), -3);
  fakes::fail("RDBVALS", -21);
  EXPECT_EQ(quill::mirror::read_history_parameters(&r), -21);
  fakes::fail("NAME2RECID", 0);
  EXPECT_EQ(quill::mirror::read_history_parameters(&r), -3);
  EXPECT_EQ(quill::mirror::write_history_parameters(&r), -3);
  EXPECT_EQ(quill::mirror::write_history_parameters(nullptr), -3);
}

}  // namespace
