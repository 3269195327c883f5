// Reading and changing all parameters of a repository at once, on the fakes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "quillapi/quillapi.h"
#include "unit/repository_parameters/repository_fixture.h"

namespace quill::testing {
namespace {

// Every output of the fullest getter.
struct Outputs {
  // The initial texts and the -1 values below differ from what the fixture's repository holds, so
  // an output that a getter leaves alone can be recognised.
  char name[32] = "untouched";
  char path[256] = "untouched";
  char backup_path[256] = "untouched";
  int32_t numpts = -1, queue_size = -1, future = -1, past = -1, filesize = -1;
  float threshold = -1;
  int32_t timespan = -1, cache = -1, insert_size = -1, empty_filesets = -1;
};

using Getter = std::function<int32_t(int32_t which, int32_t repository, Outputs &)>;

// The order matters: the tests use kGetters[3] for V4 and match the entries by index with a table
// of expected values.
const struct {
  const char *name;
  Getter get;
} kGetters[] = {
    {"V1",
     [](int32_t w, int32_t r, Outputs &o) {
       // This version has no argument for the backup path or the empty filesets, so o.backup_path
       // and o.empty_filesets keep their initial values.
       return tev_get_parameters(w, r, o.name, o.path, &o.numpts, &o.queue_size, &o.future, &o.past,
                                 &o.filesize, &o.threshold, &o.timespan, &o.cache, &o.insert_size);
     }},
    {"V2",
     [](int32_t w, int32_t r, Outputs &o) {
       return tev_get_parameters_V2(w, r, o.name, o.path, &o.numpts, &o.queue_size, &o.future, &o.past,
                                    &o.filesize, &o.threshold, &o.timespan, &o.cache, &o.insert_size);
     }},
    {"V3",
     [](int32_t w, int32_t r, Outputs &o) {
       // The backup path comes third among the outputs, directly after the path, so every later
       // argument is one place further on than in V2.
       return tev_get_parameters_V3(w, r, o.name, o.path, o.backup_path, &o.numpts, &o.queue_size, &o.future,
                                    &o.past, &o.filesize, &o.threshold, &o.timespan, &o.cache,
                                    &o.insert_size);
     }},
    {"V4",
     [](int32_t w, int32_t r, Outputs &o) {
       // Same order as V3, with the empty filesets added at the end.
       return tev_get_parameters_V4(w, r, o.name, o.path, o.backup_path, &o.numpts, &o.queue_size, &o.future,
                                    &o.past, &o.filesize, &o.threshold, &o.timespan, &o.cache, &o.insert_size,
                                    &o.empty_filesets);
     }},
};

using RepositoryParametersGetTest = RepositoryTest;

TEST_F(RepositoryParametersGetTest, WhichSelectsTheCopy) {
  // As stored, this is \cfg\\alpha. The getter turns backslashes into slashes, merges the double
  // one and adds a closing slash, which gives /cfg/alpha/.
  std::strcpy(header().path, "\\cfg\\\\alpha");  // handed out normalised
  Outputs current, configured, other;
  // 0 selects the current values and anything else the configured ones; -7 shows that the sign
  // does not matter.
  ASSERT_EQ(kGetters[3].get(0, number_, current), 0);
  ASSERT_EQ(kGetters[3].get(1, number_, configured), 0);
  ASSERT_EQ(kGetters[3].get(-7, number_, other), 0);

  EXPECT_STREQ(current.name, "alpha");
  EXPECT_STREQ(current.path, "/cur/alpha/");
  EXPECT_STREQ(current.backup_path, "/cur/alpha/backup/");
  EXPECT_EQ(current.numpts, 400);
  EXPECT_EQ(current.queue_size, 550);
  EXPECT_EQ(current.threshold, 1.25f);
  EXPECT_EQ(current.timespan, 2000);
  EXPECT_EQ(current.cache, 128);
  EXPECT_EQ(current.insert_size, 32);
  EXPECT_EQ(current.empty_filesets, 3);

  EXPECT_STREQ(configured.name, "alpha");
  EXPECT_STREQ(configured.path, "/cfg/alpha/");
  EXPECT_STREQ(configured.backup_path, "/cfg/alpha/backup/");
  EXPECT_EQ(configured.numpts, 500);
  EXPECT_EQ(configured.queue_size, 600);
  EXPECT_EQ(configured.threshold, 2.5f);
  EXPECT_EQ(configured.timespan, 3000);
  EXPECT_EQ(configured.cache, 256);
  EXPECT_EQ(configured.insert_size, 64);
  EXPECT_EQ(configured.empty_filesets, 5);
  // Both objects start with the same initial bytes, so the comparison covers the whole struct,
  // including what follows each terminator.
  EXPECT_EQ(std::memcmp(&configured, &other, sizeof other), 0) << "any non-zero which";

  for (const Outputs *o : {&current, &configured}) {  // single fields serve both
    // future, past and filesize exist once per repository, so both selections must give the same
    // numbers. These two sit on either side of the point where ten times the value no longer fits
    // in 32 bits.
    EXPECT_EQ(o->future, 214748365);
    EXPECT_EQ(o->past, 214748364);
    EXPECT_EQ(o->filesize, 100);
  }
  EXPECT_EQ(fakes::count("GETDBPERMIS"), 0) << "getters pass no gate";
}

// V1 gives durations in tenths: 3000 becomes 30000 and 214748364 becomes 2147483640. Ten times
// 214748365 would be 2147483650, which is too large for an int32_t, so 2147483647 is returned. V1
// and V2 give the file size as stored, 100 << 20, while V3 and V4 give 100.
TEST_F(RepositoryParametersGetTest, EachVersionInItsUnits) {
  struct Expected {
    int32_t future, past, timespan, filesize;
    // Whether this version writes the output at all, seen by comparing it with its initial value.
    bool backup_path, empty_filesets;
  };
  const Expected expected[] = {
      {2147483647, 2147483640, 30000, 100 << 20, false, false},
      {214748365, 214748364, 3000, 100 << 20, false, false},
      {214748365, 214748364, 3000, 100, true, false},
      {214748365, 214748364, 3000, 100, true, true},
  };
  for (size_t v = 0; v < 4; ++v) {
    SCOPED_TRACE(kGetters[v].name);
    Outputs o;
    ASSERT_EQ(kGetters[v].get(1, number_, o), 0);
    EXPECT_EQ(o.future, expected[v].future);
    EXPECT_EQ(o.past, expected[v].past);
    EXPECT_EQ(o.timespan, expected[v].timespan);
    EXPECT_EQ(o.filesize, expected[v].filesize);
    EXPECT_EQ(std::string(o.backup_path) != "untouched", expected[v].backup_path);
    EXPECT_EQ(o.empty_filesets != -1, expected[v].empty_filesets);
  }
}

TEST_F(RepositoryParametersGetTest, NullOutputsAreSkippedAndFailuresPassThrough) {
  // All 13 outputs are null and the call still succeeds, so callers may ask for just the values
  // they need.
  EXPECT_EQ(tev_get_parameters_V4(1, number_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  for (const auto &g : kGetters) {
    SCOPED_TRACE(g.name);
    // One object serves all three failing calls, so the single comparison at the end catches a
    // write by any of them.
    Outputs o;
    EXPECT_EQ(g.get(1, 99, o), -3);
    fakes::fail("SearchVIRAvizOdozeRepositoryByNumber", -55, 1);
    EXPECT_EQ(g.get(1, number_, o), -55);
    fakes::fail("GetVIRAvizOdozeOneRepository", -56, 1);
    EXPECT_EQ(g.get(1, number_, o), -56);
    const Outputs fresh;
    EXPECT_EQ(std::memcmp(&o, &fresh, sizeof o), 0) << "outputs untouched";
  }
}

// ---------------------------------------------------------------- setting

// Every input of the fullest setter; unset members are passed as null.
struct Inputs {
  const char *name = nullptr;
  // Not const, unlike the name, because the setters normalise the path in the caller's buffer.
  char *path = nullptr;
  char *backup_path = nullptr;
  // An optional keeps "not given" apart from values such as 0 or -1, which the limit tests have to
  // pass on as real input.
  std::optional<int32_t> numpts, queue_size, future, past, filesize;
  std::optional<float> threshold;
  std::optional<int32_t> timespan, cache, insert_size, empty_filesets;
};

// The pointer leads into the optional itself, so the Inputs object must outlive the call. Taking
// the argument by value would return the address of a copy that is already gone.
template <class V>
const V *ptr(const std::optional<V> &v) {
  return v ? &*v : nullptr;
}

// The four wrappers give the setters one signature, so a test can loop over them. V1 and V2 ignore
// backup_path and empty_filesets, and V3 ignores empty_filesets; setting those members has no
// effect there.
int32_t set_v1(int32_t r, const Inputs &i) {
  return tev_set_parameters(r, i.name, i.path, ptr(i.numpts), ptr(i.queue_size), ptr(i.future), ptr(i.past),
                            ptr(i.filesize), ptr(i.threshold), ptr(i.timespan), ptr(i.cache),
                            ptr(i.insert_size));
}
int32_t set_v2(int32_t r, const Inputs &i) {
  return tev_set_parameters_V2(r, i.name, i.path, ptr(i.numpts), ptr(i.queue_size), ptr(i.future),
                               ptr(i.past), ptr(i.filesize), ptr(i.threshold), ptr(i.timespan), ptr(i.cache),
                               ptr(i.insert_size));
}
int32_t set_v3(int32_t r, const Inputs &i) {
  return tev_set_parameters_V3(r, i.name, i.path, i.backup_path, ptr(i.numpts), ptr(i.queue_size),
                               ptr(i.future), ptr(i.past), ptr(i.filesize), ptr(i.threshold), ptr(i.timespan),
                               ptr(i.cache), ptr(i.insert_size));
}
int32_t set_v4(int32_t r, const Inputs &i) {
  return tev_set_parameters_V4(r, i.name, i.path, i.backup_path, ptr(i.numpts), ptr(i.queue_size),
                               ptr(i.future), ptr(i.past), ptr(i.filesize), ptr(i.threshold), ptr(i.timespan),
                               ptr(i.cache), ptr(i.insert_size), ptr(i.empty_filesets));
}

// Tests that loop over this table give only values that all four versions accept and treat alike,
// since units differ between versions.
const struct {
  const char *name;
  int32_t (*set)(int32_t, const Inputs &);
} kSetters[] = {{"V1", set_v1}, {"V2", set_v2}, {"V3", set_v3}, {"V4", set_v4}};

class RepositoryParametersSetTest : public RepositoryTest {
 protected:
  // The admin store and the record are as the fixture made them.
  void expect_untouched(const RepositoryHeader &before, const Snapshot &db_before) {
    // Covers both stores. The two arguments have to be taken before the call under test, otherwise
    // the comparison proves nothing.
    EXPECT_TRUE(header_is(before));
    EXPECT_TRUE(db_changed(db_before).empty());
  }
};

TEST_F(RepositoryParametersSetTest, V4StoresConfiguredCopiesAndMirrorsInRecordUnits) {
  // The text is \data\\beta and becomes /data/beta/ in this same array; the caller sees the change
  // after the call.
  char path[256] = "\\data\\\\beta";
  char backup[256] = "/backup//beta";
  Inputs in;
  in.name = "beta";
  in.path = path;
  in.backup_path = backup;
  in.numpts = 700, in.queue_size = 800, in.future = 30, in.past = 40, in.filesize = 200;
  in.threshold = 3.5f, in.timespan = 214748365, in.cache = 300, in.insert_size = 70, in.empty_filesets = 7;
  // Raises the limit so that this timespan is accepted; it is chosen because ten times its value
  // overflows in the record.
  fakes::tuning().max_timespan = 214748365;

  // Starts from a full copy of the header, so the current values and any other field not assigned
  // below must come out unchanged.
  RepositoryHeader expected = header();
  std::memset(expected.backup_path, 0, sizeof expected.backup_path);  // no stale bytes after the text
  std::strcpy(expected.name, "beta");
  std::strcpy(expected.path, "/data/beta/");
  std::strcpy(expected.backup_path, "/backup/beta/");
  expected.numpts = 700, expected.queue_size = 800, expected.future = 30, expected.past = 40;
  expected.filesize = 200 << 20, expected.threshold = 3.5f, expected.timespan = 214748365;
  expected.cache = 300, expected.insert_size = 70, expected.empty_filesets = 7;

  ASSERT_EQ(set_v4(number_, in), 0);
  EXPECT_TRUE(header_is(expected)) << "configured copies only";
  EXPECT_EQ(fakes::last("UpdateVIRAvizOdozeOneRepositoryHeader")->i(0), 1);
  EXPECT_STREQ(path, "/data/beta/") << "normalised in the caller's buffer";
  EXPECT_STREQ(backup, "/backup/beta/");

  // The record's text fields have a fixed width, 15 for the name and 255 for the path, so shorter
  // text is compared in padded form.
  EXPECT_EQ(db_text(field::kName), fakes::padded("beta", 15));
  EXPECT_EQ(db_text(field::kPath), fakes::padded("/data/beta/", 255));
  EXPECT_EQ(db_i32(field::kNumpts), 700);
  EXPECT_EQ(db_i32(field::kQueueSize), 800);
  // The record keeps durations in tenths: 30 becomes 300 and 40 becomes 400. The file size goes
  // the other way, stored as 200 << 20 in the admin store but as 200 here.
  EXPECT_EQ(db_i32(field::kFuture), 300);
  EXPECT_EQ(db_i32(field::kPast), 400);
  EXPECT_EQ(db_i32(field::kFilesize), 200);
  EXPECT_EQ(db_real(field::kThreshold), 3.5f);
  // 214748365 * 10 is 2147483650, which exceeds an int32_t, so the largest value is stored and not
  // a wrapped negative one.
  EXPECT_EQ(db_i32(field::kTimespan), 2147483647);
  EXPECT_EQ(db_i32(field::kCache), 300);
  EXPECT_EQ(db_i32(field::kInsertSize), 70);
  EXPECT_EQ(db_i32(field::kCurrentNumpts), 400) << "current fields untouched";
  EXPECT_EQ(db_text(field::kCurrentPath), fakes::padded("/cur/alpha/", 255));
}

// V1 takes tenths, so 25 is stored as 25 / 10 = 2 in the admin store, while the record, itself in
// tenths, keeps the exact 25 and not 20. From V2 on, 25 is stored as given and the record gets
// 250. V3 takes a file size of 3 and stores 3 << 20.
TEST_F(RepositoryParametersSetTest, VersionUnitsOfDurationsAndSizes) {
  struct Case {
    const char *name;
    int32_t (*set)(int32_t, const Inputs &);
    int32_t future, filesize;                // given
    int32_t stored_future, stored_filesize;  // admin store
    int32_t db_future, db_filesize;          // record
  };
  const Case cases[] = {
      {"V1 tenths, internal size", set_v1, 25, 3 << 20, 2, 3 << 20, 25, 3},
      {"V1 truncates toward zero", set_v1, -5, 3 << 20, 0, 3 << 20, -5, 3},
      {"V2 store unit", set_v2, 25, 3 << 20, 25, 3 << 20, 250, 3},
      {"V3 decoded size", set_v3, 25, 3, 25, 3 << 20, 250, 3},
  };
  // Lowers the limit so that the negative future of the second case is accepted and its rounding
  // can be seen: -5 / 10 gives 0, not -1.
  fakes::tuning().min_future = -10;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in;
    in.future = c.future;
    in.filesize = c.filesize;
    ASSERT_EQ(c.set(number_, in), 0);
    EXPECT_EQ(header().future, c.stored_future);
    EXPECT_EQ(header().filesize, c.stored_filesize);
    EXPECT_EQ(db_i32(field::kFuture), c.db_future);
    EXPECT_EQ(db_i32(field::kFilesize), c.db_filesize);
  }
}

TEST_F(RepositoryParametersSetTest, EachValueOutsideItsLimitsIsRefusedWithItsCode) {
  // A reference to the fakes' own tuning data. The lambdas below read it when they run, so each
  // bad value lies just past the limit then in force.
  TuningData &t = fakes::tuning();
  struct Case {
    const char *name;
    std::function<void(Inputs &)> give;
    int32_t code;
  };
  // NaN is listed separately because it compares false with both limits, so a test for "below
  // minimum or above maximum" alone would let it through. In "first failure wins" both values are
  // bad and the code is that of numpts, so numpts is checked before cache. The name has 32
  // characters, one too many.
  const Case cases[] = {
      {"numpts", [&](Inputs &i) { i.numpts = t.max_numpts + 1; }, -2045},
      {"queue_size", [&](Inputs &i) { i.queue_size = t.min_queue_size - 1; }, -2046},
      {"future", [&](Inputs &i) { i.future = t.max_future + 1; }, -2047},
      {"past", [&](Inputs &i) { i.past = t.min_past - 1; }, -2048},
      {"filesize", [&](Inputs &i) { i.filesize = 2001; }, -2049},
      {"threshold", [&](Inputs &i) { i.threshold = t.max_threshold * 2; }, -2050},
      {"threshold NaN", [&](Inputs &i) { i.threshold = std::numeric_limits<float>::quiet_NaN(); }, -2050},
      {"timespan", [&](Inputs &i) { i.timespan = t.min_timespan - 1; }, -2051},
      {"cache", [&](Inputs &i) { i.cache = t.max_cache + 1; }, -2052},
      {"insert_size", [&](Inputs &i) { i.insert_size = t.min_insert_size - 1; }, -2053},
      {"empty_filesets", [&](Inputs &i) { i.empty_filesets = t.max_empty_filesets + 1; }, -2054},
      {"filesize not encodable", [&](Inputs &i) { i.filesize = 0; }, -101},
      {"first failure wins", [&](Inputs &i) { i.cache = -1, i.numpts = -1; }, -2045},
      {"name of 32 characters", [&](Inputs &i) { i.name = "abcdefghijklmnopqrstuvwxyz012345"; }, -10},
  };
  t.min_filesize = 0;  // so that a decoded 0 passes the range and fails the encoding
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const RepositoryHeader before = header();
    const Snapshot db_before = db_snapshot();
    fakes::clear_calls();
    Inputs in;
    in.numpts = 1000;  // a valid value before the bad one changes nothing either
    // Runs after numpts is set, so a case that tests numpts itself replaces the valid value.
    c.give(in);
    EXPECT_EQ(set_v4(number_, in), c.code);
    // The calls are all or nothing: the valid numpts of 1000 must not be stored when a later value
    // is refused.
    expect_untouched(before, db_before);
    EXPECT_EQ(fakes::count("UpdateVIRAvizOdozeOneRepositoryHeader"), 0);
  }
}

TEST_F(RepositoryParametersSetTest, OverlongPathsAreRefused) {
  // 256 characters and a terminator, one more than a 256-byte path field can hold.
  char too_long[257];
  std::memset(too_long, 'q', 256);
  too_long[256] = '\0';
  const RepositoryHeader before = header();
  const Snapshot db_before = db_snapshot();
  // One path per object, so each is shown to be refused by itself.
  Inputs path_in, backup_in;
  path_in.path = too_long;
  backup_in.backup_path = too_long;
  EXPECT_EQ(set_v4(number_, path_in), -10);
  EXPECT_EQ(set_v4(number_, backup_in), -10);
  expect_untouched(before, db_before);
}

TEST_F(RepositoryParametersSetTest, ANameAndAPathAtTheirLimitsReachTheRecordWhole) {
  const std::string name(15, 'n');
  // 1 + 253 + 1 = 255 characters. It already starts and ends with a slash, so normalising adds
  // nothing and the text still fits the 256-byte buffer with its terminator.
  const std::string path_text = "/" + std::string(253, 'p') + "/";  // 255, already normalised
  for (const auto &s : kSetters) {
    SCOPED_TRACE(s.name);
    // A fresh start for each setter; otherwise values left by the previous one could make the
    // checks pass.
    fakes::reset();
    SetUp();
    char path[256] = {};
    std::memcpy(path, path_text.data(), path_text.size());
    Inputs in;
    in.name = name.c_str();
    in.path = path;
    ASSERT_EQ(s.set(number_, in), 0);
    EXPECT_EQ(header().name, name);
    EXPECT_EQ(header().path, path_text);
    EXPECT_EQ(db_text(field::kName), name);
    EXPECT_EQ(db_text(field::kPath), path_text);
  }
}

// 20 characters fit the admin store, which takes up to 31, but not the record's 15. The record is
// then skipped as a whole, so even the valid numpts of 900 does not reach it, and the call still
// returns 0.
TEST_F(RepositoryParametersSetTest, NameTooLongForTheRecordChangesOnlyTheAdminStore) {
  const Snapshot db_before = db_snapshot();
  Inputs in;
  in.name = "twenty_characters_xy";
  in.numpts = 900;
  for (const auto &s : kSetters) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.set(number_, in), 0);
    EXPECT_STREQ(header().name, "twenty_characters_xy");
    EXPECT_EQ(header().numpts, 900);
    EXPECT_TRUE(db_changed(db_before).empty()) << "none of the values reaches the record";
    EXPECT_EQ(fakes::count("WDBVALS"), 0);
  }
}

// Each of the four setters meets each of the five failures. The last one, a refused header write,
// shows that the admin store is written before the record: the record must still be unchanged.
TEST_F(RepositoryParametersSetTest, RefusalsAndAdminStoreFailuresChangeNothing) {
  struct Failure {
    const char *what;
    std::function<void()> arrange;
    int32_t status;
  };
  const Failure failures[] = {
      {"permission", [] { fakes::set_permission_bits(0x80); }, -81},
      {"tuning read", [] { fakes::fail("GetVIRAvizOdozeTuningData", -61, 1); }, -61},
      {"search", [] { fakes::fail("SearchVIRAvizOdozeRepositoryByNumber", -62, 1); }, -62},
      {"header read", [] { fakes::fail("GetVIRAvizOdozeOneRepository", -63, 1); }, -63},
      {"header write", [] { fakes::fail("UpdateVIRAvizOdozeOneRepositoryHeader", -64, 1); }, -64},
  };
  Inputs in;
  in.numpts = 900;
  in.name = "beta";
  for (const auto &s : kSetters) {
    for (const Failure &f : failures) {
      SCOPED_TRACE(std::string(s.name) + " " + f.what);
      fakes::reset();
      SetUp();
      const RepositoryHeader before = header();
      const Snapshot db_before = db_snapshot();
      f.arrange();
      EXPECT_EQ(s.set(number_, in), f.status);
      expect_untouched(before, db_before);
      if (f.status == -81) expect_refused();
    }
    // An unknown repository is refused with the same code by each version.
    EXPECT_EQ(s.set(99, in), -3) << s.name;
  }
}

// The admin store decides the result: it holds 900 and the call returns 0 even though the record
// keeps its old value, so the two can differ afterwards without the caller being told.
TEST_F(RepositoryParametersSetTest, DatabaseHalfFailuresAreNotReported) {
  struct Mirror {
    const char *what;
    std::function<void()> arrange;
    // 0 where the call stops before writing, because there is no record or it cannot be read; 1
    // where the write is tried and refused, which also shows that it is not repeated.
    int writes;  // WDBVALS calls made
  };
  const Mirror mirrors[] = {
      {"no record", [] { fakes::fail("RepositoryRecid", 0); }, 0},
      {"read refused", [] { fakes::fail("RDBVALS", -4); }, 0},
      {"write refused", [] { fakes::fail("WDBVALS", -4); }, 1},
  };
  for (const auto &s : kSetters) {
    for (const Mirror &m : mirrors) {
      SCOPED_TRACE(std::string(s.name) + ": " + m.what);
      fakes::reset();
      SetUp();
      const Snapshot db_before = db_snapshot();
      m.arrange();
      Inputs in;
      in.numpts = 900;
      EXPECT_EQ(s.set(number_, in), 0);
      EXPECT_EQ(header().numpts, 900);
      EXPECT_TRUE(db_changed(db_before).empty());
      EXPECT_EQ(fakes::count("WDBVALS"), m.writes);
    }
  }
}

// With no values given the call is not cut short: both stores are still written, with the contents
// they already had.
TEST_F(RepositoryParametersSetTest, NothingGivenRewritesBothStoresAsTheyWere) {
  const RepositoryHeader before = header();
  const Snapshot db_before = db_snapshot();
  EXPECT_EQ(set_v4(number_, Inputs{}), 0);
  EXPECT_TRUE(header_is(before));
  EXPECT_EQ(fakes::last("UpdateVIRAvizOdozeOneRepositoryHeader")->i(0), 1);
  EXPECT_TRUE(db_changed(db_before).empty());

  const fakes::Call *write = fakes::last("WDBVALS");
  ASSERT_NE(write, nullptr);
  const uint16_t fields[] = {field::kName,     field::kPath,  field::kNumpts,    field::kQueueSize,
                             field::kFuture,   field::kPast,  field::kFilesize,  field::kThreshold,
                             field::kTimespan, field::kCache, field::kInsertSize};
  // The record is updated by one write of 11 fields. Argument 1 is their number and the tags
  // follow from argument 2 on, so arguments 2 to 12 must match the list above in this order.
  ASSERT_EQ(write->i(1), 11);
  for (size_t k = 0; k < 11; ++k) EXPECT_EQ(write->i(2 + k), tag(fields[k])) << k;
}

TEST_F(RepositoryParametersSetTest, AfterASetTheCurrentCopiesKeepTheValuesInEffect) {
  Inputs in;
  // One more than the configured 500, so the result differs both from the old configured value and
  // from the current 400.
  in.numpts = 500 + 1;
  ASSERT_EQ(set_v4(number_, in), 0);
  Outputs current, configured;
  ASSERT_EQ(kGetters[3].get(0, number_, current), 0);
  ASSERT_EQ(kGetters[3].get(1, number_, configured), 0);
  EXPECT_EQ(current.numpts, 400);
  EXPECT_EQ(configured.numpts, 501);
}

// The gate and the record-database half share one question to the
// permission table per call.
TEST_F(RepositoryParametersSetTest, EachSetAsksThePermissionTableOnce) {
  for (const auto &s : kSetters) {
    fakes::reset();
    SetUp();
    // Drops whatever was recorded while the fixture was prepared, so the count of 1 belongs to the
    // set call alone.
    fakes::clear_calls();
    Inputs in;
    in.numpts = 900;
    EXPECT_EQ(s.set(number_, in), 0) << s.name;
    EXPECT_EQ(fakes::count("GETDBPERMIS"), 1) << s.name;
    // Without a write to the record only the gate would have needed the answer, and a single
    // question would not show that the two share it.
    EXPECT_GT(fakes::count("WDBVALS"), 0) << s.name << " wrote its record";
  }
}

}  // namespace
}  // namespace quill::testing
