// The single-parameter getters and setters, on the fakes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "quillapi/quillapi.h"
#include "unit/repository_parameters/repository_fixture.h"

namespace quill::testing {
namespace {

using H = RepositoryHeader;
using T = TuningData;
using IntGetter = int32_t (*)(int32_t, int32_t *, int32_t *);
using IntSetter = int32_t (*)(int32_t, const int32_t *);

// ---------------------------------------------------------------- getters

struct GetterCase {
  const char *name;
  IntGetter get;
  // Configured value first, then current. Parameters with a single stored field, such as future,
  // past and the file size, give the same number twice.
  int32_t first, second;  // outputs for the fixture's header
};

// The fixture stores future 214748365 and past 214748364: the plain getters
// give them clamped and multiplied by 10.
const GetterCase kGetters[] = {
    {"numpts", tev_get_numpts, 500, 400},
    {"queue_size", tev_get_queue_size, 600, 550},
    {"future", tev_get_future, 2147483647, 2147483647},
    {"future_V2", tev_get_future_V2, 214748365, 214748365},
    {"past", tev_get_past, 2147483640, 2147483640},
    {"past_V2", tev_get_past_V2, 214748364, 214748364},
    {"filesize", tev_get_filesize, 100 << 20, 100 << 20},
    {"filesize_V3", tev_get_filesize_V3, 100, 100},
    {"timespan", tev_get_timespan, 30000, 20000},
    {"timespan_V2", tev_get_timespan_V2, 3000, 2000},
    {"cache", tev_get_cache, 256, 128},
    {"insert_size", tev_get_insert_size, 64, 32},
    {"empty_filesets", tev_get_empty_filesets, 5, 3},
};

using RepositoryGetterTest = RepositoryTest;

TEST_F(RepositoryGetterTest, EachGetterGivesConfiguredThenCurrentInItsUnits) {
  for (const GetterCase &c : kGetters) {
    SCOPED_TRACE(c.name);
    // No expected output is -1, so an output that was not written is caught. The values are set
    // again before the null cases for the same reason.
    int32_t first = -1, second = -1;
    EXPECT_EQ(c.get(number_, &first, &second), 0);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);

    // Each output alone; the other is skipped.
    first = second = -1;
    EXPECT_EQ(c.get(number_, nullptr, &second), 0);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(c.get(number_, &first, nullptr), 0);
    EXPECT_EQ(first, c.first);
    // Both outputs may be missing: the call still looks up the repository and succeeds, whereas an
    // unknown number fails with -3 even then.
    EXPECT_EQ(c.get(number_, nullptr, nullptr), 0);
  }
  EXPECT_EQ(fakes::count("GETDBPERMIS"), 0) << "getters pass no gate";
}

TEST_F(RepositoryGetterTest, PlainTimeGetterClampsOnlyFromTheLimit) {
  // Written straight into the stored header, past the setter and its limits. 214748364 times ten
  // still fits in 32 bits; one more would give 2147483650, so the getter returns the largest value
  // instead.
  header().future = 214748364;
  int32_t a = 0, b = 0;
  EXPECT_EQ(tev_get_future(number_, &a, &b), 0);
  EXPECT_EQ(a, 2147483640);
  header().future = 214748365;
  EXPECT_EQ(tev_get_future(number_, &a, &b), 0);
  EXPECT_EQ(a, 2147483647);
}

TEST_F(RepositoryGetterTest, GetterFailuresLeaveTheOutputs) {
  for (const GetterCase &c : kGetters) {
    SCOPED_TRACE(c.name);
    int32_t first = -1, second = -1;
    EXPECT_EQ(c.get(99, &first, &second), -3);
    EXPECT_EQ(c.get(99, nullptr, nullptr), -3);
    // Planned for one call, so each failure ends exactly one getter call. The first hits the
    // lookup by number and the second the fetch of the header that follows it, and each status has
    // to come back unchanged.
    fakes::fail("SearchVIRAvizOdozeRepositoryByNumber", -55, 1);
    EXPECT_EQ(c.get(number_, &first, &second), -55);
    fakes::fail("GetVIRAvizOdozeOneRepository", -56, 1);
    EXPECT_EQ(c.get(number_, &first, &second), -56);
    // Checked once after all the failing calls: the outputs must still hold their starting values,
    // so a caller can keep a default across a failed read.
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, -1);
  }
}

TEST_F(RepositoryGetterTest, OnlyTheLow16BitsOfTheNumberCount) {
  int32_t a = 0;
  // Adding 0x10000 changes the high half alone, so the call must reach the same repository.
  EXPECT_EQ(tev_get_numpts(0x10000 + number_, &a, nullptr), 0);
  EXPECT_EQ(a, 500);
}

TEST_F(RepositoryGetterTest, ThresholdAndPathGetters) {
  float t = 0, ct = 0;
  EXPECT_EQ(tev_get_threshold(number_, &t, &ct), 0);
  EXPECT_EQ(t, 2.5f);
  EXPECT_EQ(ct, 1.25f);

  std::strcpy(header().path, "\\cfg\\\\alpha");  // stored unnormalised
  char path[256] = "untouched", current[256] = "untouched";
  // Each path output can be left out on its own. The unnormalised text put into the header comes
  // back with single forward slashes and a closing one, so the getter does not depend on how the
  // path was stored.
  EXPECT_EQ(tev_get_path(number_, nullptr, current), 0);
  EXPECT_STREQ(current, "/cur/alpha/");
  EXPECT_STREQ(path, "untouched");
  EXPECT_EQ(tev_get_path(number_, path, nullptr), 0);
  EXPECT_STREQ(path, "/cfg/alpha/");
  EXPECT_EQ(tev_get_path(99, path, current), -3);
}

// ---------------------------------------------------------------- setters

struct SetterCase {
  const char *name;
  IntSetter set;
  // Pointers to members let one set of checks address a different header field and a different
  // pair of limits for each row.
  int32_t H::*field;  // the configured copy (or single field) written
  int32_t T::*min;
  int32_t T::*max;
  // In the units of the admin store, which need not be those of the caller. The plain time setters
  // are called with tenths, so a store limit of 10 corresponds to a caller value of 100.
  int32_t limit_min, limit_max;  // the limits the case puts into TuningData
  // The status a setter returns for a value outside its limits. It is the same for the plain and
  // the later variant of a parameter.
  int32_t code;
  // Also tells expect_set which record field may change. With 0 it expects no write to the record
  // at all.
  uint16_t db_field;  // 0: admin store only
  // Caller values at the lower and upper limit, and just beyond each;
  // what the admin store and the record then hold for the two limits.
  int32_t at_min, at_max, below, above;
  // Kept apart from the record's values because the two can use different units. The plain future
  // setter given 10009 leaves 1000 in the store and 10009 in the record, and the file size setters
  // store the internal format but pass on the decoded size.
  int32_t stored_min, stored_max;
  int32_t db_min, db_max;
};

// One unit of the internal size format, which shifts small sizes by twenty bits. 2000 * kMiB is
// 2097152000 and still fits a signed 32-bit value.
constexpr int32_t kMiB = 1 << 20;

// Plain time setters divide by 10 (truncating) before the check and pass
// the caller's tenths undivided to the record; _V2 stores as given and
// passes ten times the value.  Sizes: the plain setter takes the internal
// format, _V3 decoded sizes checked against decoded limits.
const SetterCase kSetters[] = {
    {"numpts", tev_set_numpts, &H::numpts, &T::min_numpts, &T::max_numpts, 10, 1000, -2045, field::kNumpts,
     10, 1000, 9, 1001, 10, 1000, 10, 1000},
    {"queue_size", tev_set_queue_size, &H::queue_size, &T::min_queue_size, &T::max_queue_size, 10, 1000,
     -2046, field::kQueueSize, 10, 1000, 9, 1001, 10, 1000, 10, 1000},
    {"future", tev_set_future, &H::future, &T::min_future, &T::max_future, 10, 1000, -2047, field::kFuture,
     100, 10009, 99, 10010, 10, 1000, 100, 10009},
    {"future_V2", tev_set_future_V2, &H::future, &T::min_future, &T::max_future, 10, 1000, -2047,
     field::kFuture, 10, 1000, 9, 1001, 10, 1000, 100, 10000},
    {"past", tev_set_past, &H::past, &T::min_past, &T::max_past, 10, 1000, -2048, field::kPast, 100, 10009,
     99, 10010, 10, 1000, 100, 10009},
    {"past_V2", tev_set_past_V2, &H::past, &T::min_past, &T::max_past, 10, 1000, -2048, field::kPast, 10,
     1000, 9, 1001, 10, 1000, 100, 10000},
    {"filesize", tev_set_filesize, &H::filesize, &T::min_filesize, &T::max_filesize, kMiB, 2000 * kMiB, -2049,
     field::kFilesize, kMiB, 2000 * kMiB, kMiB - 1, 2000 * kMiB + 1, kMiB, 2000 * kMiB, 1, 2000},
    {"filesize_V3", tev_set_filesize_V3, &H::filesize, &T::min_filesize, &T::max_filesize, kMiB, 2000 * kMiB,
     -2049, field::kFilesize, 1, 2000, 0, 2001, kMiB, 2000 * kMiB, 1, 2000},
    {"timespan", tev_set_timespan, &H::timespan, &T::min_timespan, &T::max_timespan, 10, 1000, -2051,
     field::kTimespan, 100, 10009, 99, 10010, 10, 1000, 100, 10009},
    {"timespan_V2", tev_set_timespan_V2, &H::timespan, &T::min_timespan, &T::max_timespan, 10, 1000, -2051,
     field::kTimespan, 10, 1000, 9, 1001, 10, 1000, 100, 10000},
    {"cache", tev_set_cache, &H::cache, &T::min_cache, &T::max_cache, 10, 1000, -2052, field::kCache, 10,
     1000, 9, 1001, 10, 1000, 10, 1000},
    {"insert_size", tev_set_insert_size, &H::insert_size, &T::min_insert_size, &T::max_insert_size, 10, 1000,
     -2053, field::kInsertSize, 10, 1000, 9, 1001, 10, 1000, 10, 1000},
    {"empty_filesets", tev_set_empty_filesets, &H::empty_filesets, &T::min_empty_filesets,
     &T::max_empty_filesets, 10, 1000, -2054, 0, 10, 1000, 9, 1001, 10, 1000, 0, 0},
};

// Holds the checks shared by the tests that run over the table. A test first calls use_limits,
// because the rows' boundary values mean something only against the limits of the same row, and
// then expect_set or expect_refused_value. Both compare the whole header and the whole record with
// a state taken beforehand, so a side effect on a neighbouring field is caught as well.
class RepositorySetterTest : public RepositoryTest {
 protected:
  void use_limits(const SetterCase &c) {
    fakes::tuning().*c.min = c.limit_min;
    fakes::tuning().*c.max = c.limit_max;
  }
  // Sets `value` and checks that exactly the case's configured field changed
  // in each store.
  void expect_set(const SetterCase &c, int32_t value, int32_t stored, int32_t in_record) {
    // A copy of the full header with one field replaced. Comparing against it also proves that the
    // current copy of the parameter was left alone.
    RepositoryHeader expected = header();
    expected.*c.field = stored;
    const Snapshot before = db_snapshot();
    ASSERT_EQ(c.set(number_, &value), 0) << value;
    EXPECT_TRUE(header_is(expected)) << "only the configured copy changes";
    EXPECT_EQ(fakes::last("UpdateVIRAvizOdozeOneRepositoryHeader")->i(0), 1) << "change flag";
    if (c.db_field == 0) {
      EXPECT_TRUE(db_changed(before).empty());
      // Counts every write since the calls were last cleared, not just this one. In the limits
      // test the refusal checks of the preceding row do the clearing, so a row with db_field 0
      // relies on its place in the table.
      EXPECT_EQ(fakes::count("WDBVALS"), 0);
    } else {
      // The change is found by comparing two snapshots, so the value being set must differ from
      // the one already in the record. Setting the same value twice would give an empty set and
      // fail here.
      EXPECT_EQ(db_changed(before), std::set<uint16_t>{c.db_field});
      EXPECT_EQ(db_i32(c.db_field), in_record);
    }
  }
  void expect_refused_value(const SetterCase &c, int32_t value) {
    const RepositoryHeader before = header();
    const Snapshot db_before = db_snapshot();
    // Makes the zero count below speak for this refused call alone, since earlier successful calls
    // have updated the header.
    fakes::clear_calls();
    EXPECT_EQ(c.set(number_, &value), c.code) << value;
    EXPECT_TRUE(header_is(before));
    EXPECT_TRUE(db_changed(db_before).empty());
    EXPECT_EQ(fakes::count("UpdateVIRAvizOdozeOneRepositoryHeader"), 0);
  }
};

TEST_F(RepositorySetterTest, LimitsAreInclusiveAndOneBeyondIsRefused) {
  for (const SetterCase &c : kSetters) {
    SCOPED_TRACE(c.name);
    use_limits(c);
    // For the plain time setters the division comes before the check: 10009 / 10 is 1000 and
    // passes, 10010 / 10 is 1001 and is refused, and 99 / 10 is 9 and falls below the minimum of
    // 10.
    expect_set(c, c.at_min, c.stored_min, c.db_min);
    expect_set(c, c.at_max, c.stored_max, c.db_max);
    expect_refused_value(c, c.below);
    expect_refused_value(c, c.above);
  }
}

TEST_F(RepositorySetterTest, RefusedCallerChangesNothing) {
  for (const SetterCase &c : kSetters) {
    SCOPED_TRACE(c.name);
    fakes::reset();
    // reset() empties the fakes, so the repository and its record have to be built again by hand.
    // It also removes the refused permission bits and the event left by the previous row.
    SetUp();
    fakes::set_permission_bits(0x10000);  // one of the two bits only
    const RepositoryHeader before = header();
    const Snapshot db_before = db_snapshot();
    int32_t v = header().*c.field;
    EXPECT_EQ(c.set(number_, &v), -81);
    expect_refused();
    EXPECT_TRUE(header_is(before));
    EXPECT_TRUE(db_changed(db_before).empty());
  }
}

TEST_F(RepositorySetterTest, AdminStoreFailuresArePassedThroughBeforeAnythingIsWritten) {
  struct Failure {
    const char *operation;
    int32_t status;
  };
  // Listed in the order in which a setter reaches them. The last entry matters most: when the
  // update of the admin store fails, the record must still be unchanged, so the store is written
  // before the record.
  const Failure failures[] = {{"GetVIRAvizOdozeTuningData", -61},
                              {"SearchVIRAvizOdozeRepositoryByNumber", -62},
                              {"GetVIRAvizOdozeOneRepository", -63},
                              {"UpdateVIRAvizOdozeOneRepositoryHeader", -64}};
  for (const SetterCase &c : kSetters) {
    for (const Failure &f : failures) {
      SCOPED_TRACE(std::string(c.name) + " " + f.operation);
      const RepositoryHeader before = header();
      const Snapshot db_before = db_snapshot();
      // A value within the limits, so the planned failure is the one thing that can end the call.
      int32_t v = c.at_max;
      use_limits(c);
      fakes::fail(f.operation, f.status, 1);
      EXPECT_EQ(c.set(number_, &v), f.status);
      EXPECT_TRUE(header_is(before));
      EXPECT_TRUE(db_changed(db_before).empty());
    }
    int32_t v = c.at_max;
    // The planned failures were used up in the loop, so this -3 comes from the lookup of an
    // unknown number.
    EXPECT_EQ(c.set(99, &v), -3) << c.name;
  }
}

TEST_F(RepositorySetterTest, MirrorFailuresAreNotReported) {
  struct Mirror {
    const char *what;
    // A plain function pointer is enough because the lambdas capture no variables.
    void (*arrange)();
  };
  const Mirror mirrors[] = {
      {"write refused", [] { fakes::fail("WDBVALS", -9); }},
      {"no record", [] { fakes::fail("RepositoryRecid", 0); }},
  };
  for (const SetterCase &c : kSetters) {
    for (const Mirror &m : mirrors) {
      SCOPED_TRACE(std::string(c.name) + ": " + m.what);
      // These failures are planned without a limit on the number of calls, so they would carry
      // over into the next pass and break its preparation if the fakes were not reset.
      fakes::reset();
      SetUp();
      use_limits(c);
      const Snapshot db_before = db_snapshot();
      m.arrange();
      int32_t v = c.at_max;
      EXPECT_EQ(c.set(number_, &v), 0);
      // The result is 0 although the record was not written, so after such a call the two stores
      // disagree and the caller is not told. The admin store is the one that counts.
      EXPECT_EQ(header().*c.field, c.stored_max) << "the admin store holds the new value";
      EXPECT_TRUE(db_changed(db_before).empty());
    }
  }
}

TEST_F(RepositorySetterTest, NullValueRewritesTheHeaderAndWritesNoRecord) {
  for (const SetterCase &c : kSetters) {
    SCOPED_TRACE(c.name);
    fakes::clear_calls();
    const RepositoryHeader before = header();
    EXPECT_EQ(c.set(number_, nullptr), 0);
    EXPECT_TRUE(header_is(before));
    // A null value skips the change but not the write: the header goes back unchanged and still
    // with the change flag set, so callers cannot use null as a call without effect.
    ASSERT_EQ(fakes::count("UpdateVIRAvizOdozeOneRepositoryHeader"), 1);
    EXPECT_EQ(fakes::last("UpdateVIRAvizOdozeOneRepositoryHeader")->i(0), 1);
    EXPECT_EQ(fakes::count("WDBVALS"), 0);
  }
}

TEST_F(RepositorySetterTest, PlainFutureDividesForTheStoreAndPassesTenthsToTheRecord) {
  fakes::tuning().max_future = 1;
  // 19 tenths become 1 in the store, just within the maximum set above, while the record receives
  // the full 19. Reading back gives 10, so the last digit is lost on the way through the store.
  int32_t v = 19;
  ASSERT_EQ(tev_set_future(number_, &v), 0);
  EXPECT_EQ(header().future, 1);
  EXPECT_EQ(db_i32(field::kFuture), 19);
  int32_t a = 0, b = 0;
  EXPECT_EQ(tev_get_future(number_, &a, &b), 0);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 10);

  v = -5;  // truncates toward zero
  ASSERT_EQ(tev_set_future(number_, &v), 0);
  EXPECT_EQ(header().future, 0);
  // The two stores end up with different signs of the same input: -5 / 10 is 0 and passes the
  // limit check, but the record gets the caller's -5 undivided.
  EXPECT_EQ(db_i32(field::kFuture), -5);
}

TEST_F(RepositorySetterTest, V2TimespanIsClampedOnTheWayToTheRecord) {
  fakes::tuning().max_timespan = 300000000;
  int32_t v = 300000000;
  ASSERT_EQ(tev_set_timespan_V2(number_, &v), 0);
  EXPECT_EQ(header().timespan, 300000000);
  EXPECT_EQ(header().current_timespan, 2000);
  // Ten times 300000000 is 3000000000, more than a signed 32-bit field can hold, so the record
  // gets the largest value. The admin store keeps the number as given.
  EXPECT_EQ(db_i32(field::kTimespan), 2147483647);
}

TEST_F(RepositorySetterTest, V3FilesizeThatCannotBeEncodedIsRefused) {
  // Lowering the minimum is what lets 0 through the limit check. It then has no internal format,
  // since the encoder answers 0 for it, so the setter stops with -101 instead of the limit status
  // -2049 and before either store is written.
  fakes::tuning().min_filesize = 0;  // decodes to 0, so 0 is within the limits
  const RepositoryHeader before = header();
  int32_t v = 0;
  EXPECT_EQ(tev_set_filesize_V3(number_, &v), -101);
  EXPECT_TRUE(header_is(before));
  EXPECT_EQ(fakes::count("UpdateVIRAvizOdozeOneRepositoryHeader"), 0);
  EXPECT_EQ(fakes::count("WDBVALS"), 0);
}

TEST_F(RepositorySetterTest, ThresholdLimitsAreInclusiveAndNaNIsRefused) {
  fakes::tuning().min_threshold = 0.5f;
  fakes::tuning().max_threshold = 10.0f;
  for (float ok : {0.5f, 10.0f}) {
    ASSERT_EQ(tev_set_threshold(number_, &ok), 0) << ok;
    EXPECT_EQ(header().threshold, ok);
    EXPECT_EQ(header().current_threshold, 1.25f);
    EXPECT_EQ(db_real(field::kThreshold), ok);
  }
  const RepositoryHeader before = header();
  const Snapshot db_before = db_snapshot();
  // nextafter gives the closest float on the outer side of each limit, so the bounds are exact to
  // a single step. Comparisons with NaN are false, so a check that merely looks for "below
  // minimum" or "above maximum" would accept it; both signs are tried.
  for (float bad : {std::nextafter(0.5f, 0.0f), std::nextafter(10.0f, 11.0f),
                    std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(tev_set_threshold(number_, &bad), -2050) << bad;
  }
  EXPECT_TRUE(header_is(before));
  EXPECT_TRUE(db_changed(db_before).empty());
}

TEST_F(RepositorySetterTest, PathIsNormalisedInTheCallersBufferAndMirrored) {
  char path[256] = "\\data\\\\beta";
  const Snapshot db_before = db_snapshot();
  ASSERT_EQ(tev_set_path(number_, path), 0);
  // The caller's own buffer is rewritten, so it must be writable and may need room for an added
  // separator. The admin store and the record both receive this cleaned form.
  EXPECT_STREQ(path, "/data/beta/");
  EXPECT_STREQ(header().path, "/data/beta/");
  EXPECT_STREQ(header().current_path, "/cur/alpha/");
  EXPECT_EQ(db_changed(db_before), std::set<uint16_t>{field::kPath});
  EXPECT_EQ(db_text(field::kPath), fakes::padded("/data/beta/", 255));
  EXPECT_EQ(fakes::count("GetVIRAvizOdozeTuningData"), 0) << "a path has no limits";
}

TEST_F(RepositorySetterTest, PathLengthLimit) {
  char longest[257];
  std::memset(longest, 'p', 255);
  // With separators at both ends the path is already in its normal form, so all 255 characters
  // pass through unchanged and fill the record's field without padding.
  longest[0] = '/';
  longest[254] = '/';
  longest[255] = '\0';
  ASSERT_EQ(tev_set_path(number_, longest), 0);
  EXPECT_EQ(std::strlen(header().path), 255u);
  EXPECT_EQ(db_text(field::kPath), std::string(longest));

  char too_long[257];
  // One character over the limit, with the terminator placed behind it, so the text is a valid
  // string and its length is the sole reason for the refusal.
  std::memset(too_long, 'q', 256);
  too_long[256] = '\0';
  const RepositoryHeader before = header();
  const Snapshot db_before = db_snapshot();
  EXPECT_EQ(tev_set_path(number_, too_long), -10);
  EXPECT_TRUE(header_is(before));
  EXPECT_TRUE(db_changed(db_before).empty());
}

TEST_F(RepositorySetterTest, SetterFindsTheRecordByTheRepositoryNumber) {
  // A second repository and record: the setter must reach its own record.
  RepositoryHeader h = initial_header("beta");
  int16_t beta = fakes::add_repository(h);
  int32_t beta_record = fakes::add_repository_record("beta", beta);
  // Gives the second record its own starting values. The check that the first record and header
  // still hold 500 shows that the write followed the repository number and did not land on the
  // first record found.
  seed_record(beta_record);
  int32_t v = 777;
  ASSERT_EQ(tev_set_numpts(beta, &v), 0);
  EXPECT_EQ(fakes::get_i32(beta_record, tag(field::kNumpts)), 777);
  EXPECT_EQ(db_i32(field::kNumpts), 500);
  EXPECT_EQ(header().numpts, 500);
}

}  // namespace
}  // namespace quill::testing
