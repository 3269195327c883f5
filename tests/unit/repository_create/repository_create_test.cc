// Repository creation on the in-memory stores: both halves, every version's
// units, every refusal, and the rollback of a refused database half.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "fakes/fakes.h"
#include "mirror/repository_record_create.h"
#include "ports/mirtal.h"
#include "ports/quillbase.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/field_tags.h"

namespace {

namespace fakes = quill::fakes;
namespace field = quill::records::field;
using quill::records::tag;

constexpr int32_t kUnchanged = 777;  // an out number the call must overwrite

// A writable 256-byte path buffer, as the exports require.
struct Path {
  char text[256] = {};
  // strncpy copies at most 255 characters and text starts out zeroed, so the last byte stays a
  // terminator. A longer string is cut silently, which is why the tests of 256-character paths use
  // a std::string instead.
  explicit Path(const std::string &s) { std::strncpy(text, s.c_str(), sizeof text - 1); }
};

// The HistoryParameters mirror of a TuningData: tenths and decoded sizes.
void mirror_into_database(const TuningData &t) {
  // The record is looked up on each call because the tests reset the fakes and mirror again, so
  // its id must come from the current state.
  const int32_t hp = fakes::history_parameters_id();
  auto i32 = [hp](uint16_t f, int32_t v) { fakes::set_i32(hp, tag(f), v); };
  auto real = [hp](uint16_t f, float v) { fakes::set_real(hp, tag(f), v); };
  // The conversion saturates instead of overflowing: 214748364 becomes 2147483640, while 214748365
  // times ten would exceed the 32-bit maximum and gives 2147483647. Only the upper end is guarded,
  // so a large negative limit must not be passed in.
  auto tenths = [](int32_t v) { return v >= 214748365 ? std::numeric_limits<int32_t>::max() : v * 10; };
  i32(field::kMaxNumpts, t.max_numpts), i32(field::kMinNumpts, t.min_numpts),
      i32(field::kDefaultNumpts, t.default_numpts);
  fakes::set_i16(hp, tag(field::kMaxFilesets), t.max_filesets);
  i32(field::kMaxQueueSize, t.max_queue_size), i32(field::kMinQueueSize, t.min_queue_size);
  i32(field::kDefaultQueueSize, t.default_queue_size);
  // The tuning data holds file sizes in the internal format and the record holds them decoded; 50
  // << 20 in the one is 50 in the other.
  i32(field::kMaxFilesize, DecodeFileSetSizeFromInternalFormat(t.max_filesize));
  i32(field::kMinFilesize, DecodeFileSetSizeFromInternalFormat(t.min_filesize));
  i32(field::kDefaultFilesize, DecodeFileSetSizeFromInternalFormat(t.default_filesize));
  real(field::kMaxThreshold, t.max_threshold), real(field::kMinThreshold, t.min_threshold);
  real(field::kDefaultThreshold, t.default_threshold);
  i32(field::kMaxTimespan, tenths(t.max_timespan)), i32(field::kMinTimespan, tenths(t.min_timespan));
  i32(field::kDefaultTimespan, tenths(t.default_timespan));
  i32(field::kMaxFuture, tenths(t.max_future)), i32(field::kMinFuture, tenths(t.min_future));
  i32(field::kDefaultFuture, tenths(t.default_future));
  i32(field::kMaxPast, tenths(t.max_past)), i32(field::kMinPast, tenths(t.min_past));
  i32(field::kDefaultPast, tenths(t.default_past));
  i32(field::kMaxCache, t.max_cache), i32(field::kMinCache, t.min_cache),
      i32(field::kDefaultCache, t.default_cache);
  i32(field::kMaxInsertSize, t.max_insert_size), i32(field::kMinInsertSize, t.min_insert_size);
  i32(field::kDefaultInsertSize, t.default_insert_size);
}

// Every value a version-4 call can carry; null pointers unless set.
struct Values {
  // The pointers are borrowed from the test, so the variables they point to must outlive the call.
  // A null pointer asks for the store's default rather than for zero.
  const int32_t *numpts = nullptr, *queue_size = nullptr, *future = nullptr, *past = nullptr,
                *filesize = nullptr;
  const float *threshold = nullptr;
  const int32_t *timespan = nullptr, *cache = nullptr, *insert_size = nullptr, *empty_filesets = nullptr;
};

// Version 1 takes durations in tenths and file sizes in the internal format. It has no backup path
// argument and no empty_filesets, so a value set for the latter is silently dropped here.
int32_t add_v1(int32_t *n, const char *name, char *path, const Values &v = {}) {
  return tev_add_repository(n, name, path, v.numpts, v.queue_size, v.future, v.past, v.filesize, v.threshold,
                            v.timespan, v.cache, v.insert_size);
}
// Version 2 has the same arguments as version 1 but takes durations in the admin store's own unit,
// so nothing is divided by ten on the way in.
int32_t add_v2(int32_t *n, const char *name, char *path, const Values &v = {}) {
  return tev_add_repository_V2(n, name, path, v.numpts, v.queue_size, v.future, v.past, v.filesize,
                               v.threshold, v.timespan, v.cache, v.insert_size);
}
// From version 3 on the caller gives the backup path, and file sizes are decoded ones: 50 here
// means what 50 << 20 means to versions 1 and 2.
int32_t add_v3(int32_t *n, const char *name, char *path, char *backup, const Values &v = {}) {
  return tev_add_repository_V3(n, name, path, backup, v.numpts, v.queue_size, v.future, v.past, v.filesize,
                               v.threshold, v.timespan, v.cache, v.insert_size);
}
// Only this version passes empty_filesets on, so tests of that value have to go through it.
int32_t add_v4(int32_t *n, const char *name, char *path, char *backup, const Values &v = {}) {
  return tev_add_repository_V4(n, name, path, backup, v.numpts, v.queue_size, v.future, v.past, v.filesize,
                               v.threshold, v.timespan, v.cache, v.insert_size, v.empty_filesets);
}

// Each test starts with the same limits in both stores. A test that wants only one half to refuse
// a value changes one side after SetUp has run, which leaves the other side as it was.
class RepositoryCreate : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: the reset comes first because it would undo the other two, and the mirror
    // comes last because it copies the tuning data just set. Tests that loop over cases repeat
    // these three steps to start each case afresh.
    fakes::reset();
    fakes::tuning() = fakes::standard_tuning();
    mirror_into_database(fakes::tuning());
  }

  static int32_t db_i32(int32_t id, uint16_t f) { return fakes::get_i32(id, tag(f)); }
  static int16_t db_i16(int32_t id, uint16_t f) { return fakes::get_i16(id, tag(f)); }
  static std::string db_text(int32_t id, uint16_t f) { return fakes::get_text(id, tag(f)); }

  // Nothing reached either store: no header claimed or written, no record.
  static void expect_nothing_written() {
    // The call counts run from the last reset or clear_calls, so a loop that uses this helper must
    // do one of them for each case.
    EXPECT_EQ(fakes::count("AddVIRAvizOdozeOneRepository"), 0);
    EXPECT_EQ(fakes::count("UpdateVIRAvizOdozeOneRepositoryHeader"), 0);
    EXPECT_EQ(fakes::count("CREATEREC"), 0);
    EXPECT_EQ(fakes::count("WDBVALS"), 0);
    // The header count also covers the one-step CreateVIRAvizOdozeOneRepository, which the call
    // counts above do not name. It needs a store that held no header before the call.
    EXPECT_EQ(fakes::repository_count(), 0u);
  }

  // A repository whose creation was undone: deleted again in the admin
  // store and its header released for the next creation of the name, out
  // number 0.
  static void expect_rolled_back(int32_t number_out, uint16_t number) {
    EXPECT_EQ(number_out, 0);
    // An ASSERT leaves only this helper, but that is enough to keep the next line from using a
    // call that was never recorded. Exactly one delete is expected since the calls were last
    // cleared, so a second rollback in the same test cannot be checked with this helper.
    ASSERT_EQ(fakes::count("DeleteVIRAvizOdozeOneRepository"), 1);
    EXPECT_EQ(fakes::last("DeleteVIRAvizOdozeOneRepository")->i(0), fakes::repository_index(number));
    // The status has to be the free one and not REPOSITORY_DELETED: a creation takes over a free
    // header of its name but answers -7 for a deleted one.
    EXPECT_EQ(fakes::repository(number)->header.repository_status, REPOSITORY_NOT_IN_USE);
  }
};

// ------------------------------------------------------------ main paths

TEST_F(RepositoryCreate, ANewRepositoryTakesTheDefaultsInBothStores) {
  int32_t n = kUnchanged;
  ASSERT_EQ(add_v1(&n, "alpha", nullptr), 0);
  EXPECT_EQ(n, 1);

  const RepositoryHeader &h = fakes::repository(1)->header;
  const TuningData t = fakes::standard_tuning();
  EXPECT_STREQ(h.name, "alpha");
  EXPECT_EQ(h.repository_status, REPOSITORY_CREATED);
  // Settings kept as a pair, one value in effect and one configured, must both be filled at
  // creation. The checks here and in the record take now one and now the other of a pair.
  EXPECT_EQ(h.current_numpts, t.default_numpts);
  EXPECT_EQ(h.numpts, t.default_numpts);
  EXPECT_EQ(h.queue_size, t.default_queue_size);
  EXPECT_EQ(h.filesize, t.default_filesize);
  EXPECT_EQ(h.current_threshold, t.default_threshold);
  EXPECT_EQ(h.current_timespan, t.default_timespan);
  EXPECT_EQ(h.future, t.default_future);
  EXPECT_EQ(h.past, t.default_past);
  EXPECT_EQ(h.current_cache, t.default_cache);
  EXPECT_EQ(h.insert_size, t.default_insert_size);
  EXPECT_EQ(h.current_empty_filesets, t.default_empty_filesets);
  EXPECT_EQ(h.empty_filesets, t.default_empty_filesets);
  EXPECT_STREQ(h.path, "");
  EXPECT_STREQ(h.current_backup_path, "");
  EXPECT_STREQ(h.backup_path, "");
  EXPECT_EQ(fakes::count("CreateVIRAvizOdozeOneRepository"), 1);  // the header in one step
  EXPECT_TRUE(fakes::unfinished_intents().empty());               // its intent applied
  ASSERT_EQ(fakes::count("OBXFolderSettings"), 1);
  // A null path is handed on as null and is not turned into an empty string first.
  EXPECT_TRUE(fakes::last("OBXFolderSettings")->is_null(0));

  const int32_t id = RepositoryRecid(1);
  ASSERT_GT(id, 0);
  const fakes::Record *rec = fakes::record(id);
  EXPECT_EQ(rec->name, "alpha");
  EXPECT_EQ(rec->definition_id, fakes::disk_history_def_id());
  EXPECT_TRUE(rec->usable);
  EXPECT_EQ(rec->history_param_id, fakes::history_parameters_id());
  // The name is stored as the name of the record itself; the name field inside the record stays
  // blank, 15 spaces wide.
  EXPECT_EQ(db_text(id, field::kName), std::string(15, ' '));
  EXPECT_EQ(db_i16(id, field::kRepositoryNumber), 1);
  EXPECT_EQ(db_i16(id, field::kRepositoryStatus), REPOSITORY_CREATED);
  // Text fields have a fixed width and are filled with blanks, so a missing path reads back as 255
  // spaces and not as an empty string.
  EXPECT_EQ(db_text(id, field::kPath), std::string(255, ' '));
  EXPECT_EQ(db_text(id, field::kCurrentPath), std::string(255, ' '));
  EXPECT_EQ(db_i32(id, field::kNumpts), t.default_numpts);
  EXPECT_EQ(db_i32(id, field::kCurrentQueueSize), t.default_queue_size);
  EXPECT_EQ(db_i32(id, field::kFilesize), 100);  // decoded
  EXPECT_EQ(fakes::get_real(id, tag(field::kCurrentThreshold)), t.default_threshold);
  // The record keeps durations in tenths, hence the factor of ten against the header for timespan,
  // future and past.
  EXPECT_EQ(db_i32(id, field::kTimespan), t.default_timespan * 10);
  EXPECT_EQ(db_i32(id, field::kFuture), t.default_future * 10);
  EXPECT_EQ(db_i32(id, field::kPast), t.default_past * 10);
  EXPECT_EQ(db_i32(id, field::kCurrentCache), t.default_cache);
  EXPECT_EQ(db_i32(id, field::kCurrentInsertSize), t.default_insert_size);
}

TEST_F(RepositoryCreate, GivenValuesGoIntoBothCopiesOfBothStores) {
  // The numbers differ from one another so that a value written to the wrong field shows up.
  // Future, past and filesize stay null and take their defaults.
  const int32_t numpts = 500, queue = 20, cache = 7, insert = 3, empty = 4, timespan = 90;
  const float threshold = 2.5f;
  Values v;
  v.numpts = &numpts, v.queue_size = &queue, v.cache = &cache, v.insert_size = &insert;
  v.empty_filesets = &empty, v.threshold = &threshold, v.timespan = &timespan;
  int32_t n = 0;
  ASSERT_EQ(add_v4(&n, "beta", nullptr, nullptr, v), 0);
  const RepositoryHeader &h = fakes::repository(static_cast<uint16_t>(n))->header;
  EXPECT_EQ(h.current_numpts, 500);
  EXPECT_EQ(h.numpts, 500);
  EXPECT_EQ(h.current_queue_size, 20);
  EXPECT_EQ(h.current_threshold, 2.5f);
  EXPECT_EQ(h.threshold, 2.5f);
  EXPECT_EQ(h.current_timespan, 90);
  EXPECT_EQ(h.current_cache, 7);
  EXPECT_EQ(h.insert_size, 3);
  EXPECT_EQ(h.current_empty_filesets, 4);
  EXPECT_EQ(h.empty_filesets, 4);

  const int32_t id = RepositoryRecid(static_cast<uint16_t>(n));
  EXPECT_EQ(db_i32(id, field::kNumpts), 500);
  EXPECT_EQ(db_i32(id, field::kCurrentNumpts), 500);
  EXPECT_EQ(db_i32(id, field::kQueueSize), 20);
  EXPECT_EQ(fakes::get_real(id, tag(field::kThreshold)), 2.5f);
  // 90 in the header is 900 tenths in the record; the other values here are the same in both
  // stores.
  EXPECT_EQ(db_i32(id, field::kCurrentTimespan), 900);
  EXPECT_EQ(db_i32(id, field::kCache), 7);
  EXPECT_EQ(db_i32(id, field::kCurrentInsertSize), 3);
}

TEST_F(RepositoryCreate, ThePathIsNormalisedInPlaceAndGivesTheBackupPath) {
  // The literal holds two backslashes and then two slashes. Each run of separators becomes one
  // slash and a closing slash is added. The result is written back into the caller's buffer, so
  // that buffer must be writable and have room for the added slash.
  Path path("data\\\\hist//one");
  int32_t n = 0;
  ASSERT_EQ(add_v1(&n, "alpha", path.text), 0);
  EXPECT_STREQ(path.text, "data/hist/one/");
  const RepositoryHeader &h = fakes::repository(1)->header;
  EXPECT_STREQ(h.current_path, "data/hist/one/");
  EXPECT_STREQ(h.path, "data/hist/one/");
  // Version 1 has no backup argument, so the backup path is derived by appending backup/ to the
  // normalised path.
  EXPECT_STREQ(h.current_backup_path, "data/hist/one/backup/");
  EXPECT_STREQ(h.backup_path, "data/hist/one/backup/");
  EXPECT_EQ(fakes::last("OBXFolderSettings")->s(0), "data/hist/one/");
  const int32_t id = RepositoryRecid(1);
  EXPECT_EQ(db_text(id, field::kPath), fakes::padded("data/hist/one/", 255));
  EXPECT_EQ(db_text(id, field::kCurrentPath), fakes::padded("data/hist/one/", 255));
}

TEST_F(RepositoryCreate, ADerivedBackupPathThatWouldNotFitIsRefusedBeforeAnything) {
  struct Case {
    size_t normalised_length;
    // The suffix backup/ has 7 characters and a stored path holds at most 255: 248 + 7 = 255 just
    // fits, 249 + 7 = 256 does not.
    int32_t status;
  } cases[] = {{248, 0}, {249, -10}, {255, -10}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.normalised_length);
    fakes::reset();
    fakes::tuning() = fakes::standard_tuning();
    mirror_into_database(fakes::tuning());
    // The path already ends in a slash, so normalising adds nothing and its length stays the one
    // named in the case.
    Path path(std::string(c.normalised_length - 1, 'p') + "/");
    int32_t n = kUnchanged;
    EXPECT_EQ(add_v2(&n, "alpha", path.text), c.status);
    if (c.status != 0) {
      EXPECT_EQ(n, 0);
      expect_nothing_written();
      continue;
    }
    // The expected text is built apart from the input: a run of p of the full length, its last
    // character replaced by a slash, then the suffix.
    const std::string backup =
        std::string(c.normalised_length, 'p').replace(c.normalised_length - 1, 1, "/") + "backup/";
    EXPECT_EQ(backup.size(), 255u);
    EXPECT_EQ(fakes::repository(1)->header.backup_path, backup);
  }
}

TEST_F(RepositoryCreate, Version3TakesItsBackupPathAsGiven) {
  Path path("data/two"), backup("save//two");
  int32_t n = 0;
  ASSERT_EQ(add_v3(&n, "alpha", path.text, backup.text), 0);
  // The backup buffer is normalised in place just like the path, so the caller sees the stored
  // form in both.
  EXPECT_STREQ(backup.text, "save/two/");
  EXPECT_STREQ(fakes::repository(1)->header.current_backup_path, "save/two/");
  EXPECT_STREQ(fakes::repository(1)->header.backup_path, "save/two/");

  Path path2("data/three");
  // A null backup path in version 3 means none at all. It is not derived from the path, unlike in
  // versions 1 and 2.
  ASSERT_EQ(add_v3(&n, "beta", path2.text, nullptr), 0);
  EXPECT_STREQ(fakes::repository(2)->header.path, "data/three/");
  EXPECT_STREQ(fakes::repository(2)->header.current_backup_path, "");
  EXPECT_STREQ(fakes::repository(2)->header.backup_path, "");

  Path path3("data/four");
  // Path would cut this text to 255 characters and hide the error, so a plain string of 256 is
  // used. The refusal leaves the two earlier repositories as the only ones.
  std::string long_backup(256, 'b');
  EXPECT_EQ(add_v4(&n, "gamma", path3.text, long_backup.data()), -10);
  EXPECT_EQ(fakes::repository_count(), 2u);
}

// ---------------------------------------------------------------- refusals

TEST_F(RepositoryCreate, ACallerWithoutRightsIsRefusedWithOneEvent17) {
  fakes::set_permission_bits(0x80);
  int32_t n = kUnchanged;
  EXPECT_EQ(add_v4(&n, "alpha", nullptr, nullptr), -81);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(fakes::events().size(), 1u);
  EXPECT_EQ(fakes::events()[0].event, 17);
  // The rights are checked before the tuning data is read, so a refused caller causes no access to
  // the admin store.
  EXPECT_EQ(fakes::count("GetVIRAvizOdozeTuningData"), 0);
  expect_nothing_written();
}

TEST_F(RepositoryCreate, ArgumentErrorsAreRefusedBeforeAnything) {
  // The path fills the buffer on its own. Adding the closing slash and backup/ cannot fit, so
  // version 1 refuses it although the text as given is within 255 characters.
  Path long_path(std::string(255, 'p'));
  std::string path256(256, 'p');
  struct Case {
    const char *what;
    std::function<int32_t(int32_t *)> call;
  } cases[] = {
      {"null name", [](int32_t *n) { return add_v1(n, nullptr, nullptr); }},
      {"null out number", [](int32_t *) { return add_v1(nullptr, "alpha", nullptr); }},
      {"name of 32", [](int32_t *n) { return add_v1(n, std::string(32, 'n').c_str(), nullptr); }},
      {"path of 256", [&path256](int32_t *n) { return add_v3(n, "alpha", path256.data(), nullptr); }},
      {"derived backup of 255+", [&long_path](int32_t *n) { return add_v1(n, "alpha", long_path.text); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fakes::clear_calls();
    int32_t n = kUnchanged;
    EXPECT_EQ(c.call(&n), -10);
    // The case with a null out number never touches n, so it keeps 777. In the other cases the
    // call must have set it to 0, and this line accepts both outcomes.
    EXPECT_EQ(n == kUnchanged ? 0 : n, 0);
    expect_nothing_written();
  }
}

TEST_F(RepositoryCreate, EachValueOutsideItsLimitsGivesItsCode) {
  const int32_t below = -100;  // below every minimum of the standard tuning
  // A comparison with NaN is false, so a check written as below minimum or above maximum would let
  // it through. It needs its own case with the same status as a threshold out of range.
  const float nan = std::nanf("");
  const float too_high = 100.5f;
  // This one lies above the maximum for past, so the table covers the upper bound of an integer
  // setting as well as the lower ones.
  const int32_t past_limit = 1000001;
  struct Case {
    const char *what;
    Values v;
    int32_t status;
  } cases[] = {
      {"numpts", {.numpts = &below}, -2045},
      {"queue_size", {.queue_size = &below}, -2046},
      {"future", {.future = &below}, -2047},
      {"past", {.past = &past_limit}, -2048},
      {"filesize", {.filesize = &below}, -2049},
      {"threshold", {.threshold = &too_high}, -2050},
      {"threshold NaN", {.threshold = &nan}, -2050},
      {"timespan", {.timespan = &below}, -2051},
      {"cache", {.cache = &below}, -2052},
      {"insert_size", {.insert_size = &below}, -2053},
      {"empty_filesets", {.empty_filesets = &below}, -2054},
      {"first failure wins", {.numpts = &below, .queue_size = &below}, -2045},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Only the call counts need clearing between cases: a refused value leaves no header behind,
    // so the store is still empty for the next case.
    fakes::clear_calls();
    int32_t n = kUnchanged;
    EXPECT_EQ(add_v4(&n, "alpha", nullptr, nullptr, c.v), c.status);
    EXPECT_EQ(n, 0);
    expect_nothing_written();
  }
}

TEST_F(RepositoryCreate, BothBoundsAreAccepted) {
  // Limits are inclusive. Version 2 is used because version 1 would divide the timespan of 1 by
  // ten and turn it into 0.
  const int32_t lo = 1, hi = 100000;
  const float tlo = 0.0f, thi = 100.0f;
  int32_t n = 0;
  ASSERT_EQ(add_v2(&n, "low", nullptr, {.numpts = &lo, .threshold = &tlo, .timespan = &lo}), 0);
  ASSERT_EQ(add_v2(&n, "high", nullptr, {.numpts = &hi, .threshold = &thi, .insert_size = &hi}), 0);
  EXPECT_EQ(fakes::repository(2)->header.numpts, 100000);
}

TEST_F(RepositoryCreate, Version1DividesDurationsTowardZero) {
  // SetUp has already mirrored the limits, so this widens the admin store only and the record
  // database keeps its own minimum.
  fakes::tuning().min_future = 0;
  const int32_t minus_5 = -5, minus_15 = -15;
  int32_t n = 0;
  // -5 tenths is 0 in the store, within its limits; the database half,
  // which checks tenths, refuses it and the creation is undone.
  EXPECT_EQ(add_v1(&n, "alpha", nullptr, {.future = &minus_5}), -2047);
  // The rollback releases the header but does not clear it, so the truncated value can still be
  // read: -5 / 10 is 0.
  EXPECT_EQ(fakes::repository(1)->header.future, 0);
  // -15 tenths is -1 in the store: refused there, nothing written.
  EXPECT_EQ(add_v1(&n, "beta", nullptr, {.future = &minus_15}), -2047);
  // The one header counted is the released one of alpha; beta was refused before a header was made
  // for it.
  EXPECT_EQ(fakes::repository_count(), 1u);
}

TEST_F(RepositoryCreate, AdminStoreStatusesArePassedThrough) {
  // These are steps of the admin half, taken before the database half starts. A failure in one of
  // them must therefore leave no record and must not set up the folder.
  const char *ops[] = {"GetVIRAvizOdozeTuningData", "LockVIRAvizOdozeJournal",
                       "CreateVIRAvizOdozeOneRepository"};
  for (const char *op : ops) {
    SCOPED_TRACE(op);
    fakes::reset();
    fakes::tuning() = fakes::standard_tuning();
    mirror_into_database(fakes::tuning());
    fakes::fail(op, -1717);
    int32_t n = kUnchanged;
    EXPECT_EQ(add_v1(&n, "alpha", nullptr), -1717);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(fakes::count("CREATEREC"), 0);
    EXPECT_EQ(fakes::count("OBXFolderSettings"), 0);
  }
}

TEST_F(RepositoryCreate, ARefusedHeaderWriteLeavesTheNameFree) {
  // The third argument limits the forced failure to one call, so the second creation below meets a
  // working store.
  fakes::fail("CreateVIRAvizOdozeOneRepository", -1717, 1);
  int32_t n = kUnchanged;
  ASSERT_EQ(add_v1(&n, "alpha", nullptr), -1717);
  EXPECT_EQ(fakes::repository_count(), 0u);
  // The intent noted for the refused write must go as well; left behind, it could be carried out
  // later for a repository that does not exist.
  EXPECT_TRUE(fakes::pending_intents().empty());
  ASSERT_EQ(add_v1(&n, "alpha", nullptr), 0);
  EXPECT_EQ(n, 1);
}

TEST_F(RepositoryCreate, AnEmptyPathDerivesNoBackupPath) {
  // An empty path counts as no path. Appending the suffix to it regardless would give backup/ as
  // the backup path.
  Path empty("");
  int32_t n = 0;
  ASSERT_EQ(add_v1(&n, "alpha", empty.text), 0);
  EXPECT_STREQ(fakes::repository(1)->header.path, "");
  EXPECT_STREQ(fakes::repository(1)->header.current_backup_path, "");
  EXPECT_STREQ(fakes::repository(1)->header.backup_path, "");
}

TEST_F(RepositoryCreate, AFreeHeaderOfTheNameIsTakenOverAndOthersAreRefused) {
  fakes::add_repository("first", REPOSITORY_IN_USE);
  // The three headers get the numbers 1, 2 and 3 in the order they are added, so the free one is
  // number 2.
  const int16_t free_number = fakes::add_repository("again", REPOSITORY_NOT_IN_USE);
  const int16_t deleted = fakes::add_repository("gone", REPOSITORY_DELETED);
  int32_t n = kUnchanged;
  ASSERT_EQ(add_v1(&n, "again", nullptr), 0);
  EXPECT_EQ(n, free_number);
  // A takeover reuses the header in place: nothing is added, the count stays at 3 and the
  // repository keeps its old number, in the record too.
  EXPECT_EQ(fakes::count("AddVIRAvizOdozeOneRepository"), 0);
  EXPECT_EQ(fakes::repository_count(), 3u);
  EXPECT_EQ(fakes::repository(2)->header.repository_status, REPOSITORY_CREATED);
  // The values are set anew from the defaults and are not carried over from the header's earlier
  // use.
  EXPECT_EQ(fakes::repository(2)->header.numpts, fakes::standard_tuning().default_numpts);
  EXPECT_EQ(db_i16(RepositoryRecid(2), field::kRepositoryNumber), free_number);

  // One name is in use and the other is deleted. A deleted repository still holds its name because
  // it can be restored.
  for (const char *name : {"first", "gone"}) {
    SCOPED_TRACE(name);
    fakes::clear_calls();
    n = kUnchanged;
    EXPECT_EQ(add_v1(&n, name, nullptr), -7);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(fakes::count("UpdateVIRAvizOdozeOneRepositoryHeader"), 0);
  }
  EXPECT_EQ(fakes::repository(static_cast<uint16_t>(deleted))->header.repository_status, REPOSITORY_DELETED);

  // The takeover goes through the same create call as a new header, so a status forced on that
  // call reaches the caller.
  fakes::fail("CreateVIRAvizOdozeOneRepository", -31);
  EXPECT_EQ(add_v1(&n, "again", nullptr), -31);
  EXPECT_EQ(n, 0);
}

// ------------------------------------------------------- the database half

TEST_F(RepositoryCreate, ARefusedDatabaseHalfDeletesTheRepositoryAgain) {
  struct Case {
    const char *op;
    // A status from the record database is passed on as it is, with two exceptions here: -9 from
    // CREATEREC becomes -100, and a NXTFREE that finds nothing, forced as 0, becomes -3.
    int32_t forced, status;
    int after;
  } cases[] = {
      {"CREATEREC", -9, -100, 0}, {"CREATEREC", -14, -14, 0}, {"WDBVALS", -12, -12, 0},
      {"RDBVALS", -13, -13, 0},  // the defaults
      {"RDBVALS", -13, -13, 1},  // the limits
      {"DECODNAM", -15, -15, 0},  {"NXTFREE", 0, -3, 0},      {"SetHistoryParamID", -16, -16, 0},
      {"MAKUSABL", -17, -17, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.op) + " after " + std::to_string(c.after));
    fakes::reset();
    fakes::tuning() = fakes::standard_tuning();
    mirror_into_database(fakes::tuning());
    // The last argument lets that many calls succeed first. RDBVALS with 1 reads the defaults and
    // then fails on the limits, so both reads are covered.
    fakes::fail(c.op, c.forced, -1, c.after);
    int32_t n = kUnchanged;
    EXPECT_EQ(add_v1(&n, "alpha", nullptr), c.status);
    expect_rolled_back(n, 1);
  }
}

TEST_F(RepositoryCreate, ARefusedCreationLeavesTheNameFreeForTheNextOne) {
  fakes::fail("WDBVALS", -12, 1);
  int32_t n = kUnchanged;
  ASSERT_EQ(add_v1(&n, "alpha", nullptr), -12);
  EXPECT_EQ(n, 0);

  // Nothing stands as restorable, and the name is not blocked: the next
  // creation takes the released header over with its number.
  ASSERT_EQ(add_v1(&n, "alpha", nullptr), 0);
  EXPECT_EQ(n, 1);
  // The count stays at 1 because the second creation filled the released header and did not add
  // another.
  EXPECT_EQ(fakes::repository_count(), 1u);
  EXPECT_EQ(fakes::repository(1)->header.repository_status, REPOSITORY_CREATED);
}

// Two changes whose record-database commit failed leave their intents,
// and one of them is damaged: the next change sets the damaged one aside
// and brings its repository in line with the admin store, and still
// carries out the other's record writes.
TEST_F(RepositoryCreate, ADamagedIntentIsSetAsideWithoutStoppingTheOthers) {
  int32_t a = 0, b = 0;
  ASSERT_EQ(add_v1(&a, "alpha", nullptr), 0);
  ASSERT_EQ(add_v1(&b, "beta", nullptr), 0);
  const int32_t first = 700, second = 800, third = 900;
  // The commits of both setters fail, and so does the redo of alpha's in
  // between.
  fakes::fail("EndMirtalBatch", -1, 3);
  // The setter reports success although the commit in the record database fails. The admin store
  // already has the value, and the intent left behind lets a later change catch up.
  ASSERT_EQ(tev_set_numpts(a, &first), 0);
  ASSERT_EQ(tev_set_numpts(b, &second), 0);
  ASSERT_EQ(fakes::unfinished_intents().size(), 2u);
  fakes::damage_intent(VizIntent{VIZ_INTENT_CHANGE, a, 0, 0});

  // Any later change works through the intents that are left; this one is made on beta and sets
  // another value, so the 700 and 800 checked below can only come from the catching up.
  ASSERT_EQ(tev_set_cache(b, &third), 0);
  const std::vector<VizIntent> aside = fakes::set_aside_intents();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(aside[0].repository_number, a);
  // The intent for alpha can no longer be read for its change, so the 700 has to come from the
  // header in the admin store.
  EXPECT_EQ(db_i32(fakes::record_id("alpha"), field::kNumpts), first) << "reconciled from the admin store";
  EXPECT_EQ(db_i32(fakes::record_id("beta"), field::kNumpts), second) << "redone";
  EXPECT_TRUE(fakes::unfinished_intents().empty());
  // Listed for whoever looks (doctor).
  TevSetAsideIntent listed[4] = {};
  int32_t count = 0;
  ASSERT_EQ(tev_get_set_aside_intents(listed, 4, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(listed[0].kind, TEV_INTENT_REPOSITORY);
  EXPECT_EQ(listed[0].repository_number, a);
  // A null count pointer is an argument error even when no room for entries is offered.
  EXPECT_EQ(tev_get_set_aside_intents(nullptr, 0, nullptr), TEV_E_ARGUMENT);
}

// The database half is one transaction: a step that fails takes back the
// record the steps before it created.
TEST_F(RepositoryCreate, AFailingStepLeavesNoRecordBehind) {
  // This step runs after the record has been created, which the count of CREATEREC below confirms,
  // so there is something to take back.
  fakes::fail("MAKUSABL", -17);
  int32_t n = 0;
  EXPECT_EQ(add_v1(&n, "alpha", nullptr), -17);
  EXPECT_GT(fakes::count("CREATEREC"), 0);
  // A lookup that finds no record gives 0 or less, which is why the tests compare with a bound and
  // not with one value.
  EXPECT_LE(fakes::record_id("alpha"), 0);
  EXPECT_TRUE(fakes::unfinished_intents().empty());
}

TEST_F(RepositoryCreate, ANameOf16To31CharactersFailsInTheDatabaseHalf) {
  // The two lengths are the ends of the range that the admin store accepts and a record name, at
  // most 15 characters, cannot hold.
  for (size_t length : {16u, 31u}) {
    SCOPED_TRACE(length);
    fakes::reset();
    fakes::tuning() = fakes::standard_tuning();
    mirror_into_database(fakes::tuning());
    int32_t n = kUnchanged;
    EXPECT_EQ(add_v1(&n, std::string(length, 'n').c_str(), nullptr), -10);
    expect_rolled_back(n, 1);
    // The length is checked before a record is created, so a cut-off name never reaches the
    // database.
    EXPECT_EQ(fakes::count("CREATEREC"), 0);
  }
}

TEST_F(RepositoryCreate, TheDatabaseChecksItsOwnLimits) {
  // Only the limit in the record is lowered. The admin store still accepts 500, so the refusal
  // comes from the database half and the repository has to be undone.
  fakes::set_i32(fakes::history_parameters_id(), tag(field::kMaxNumpts), 400);
  const int32_t numpts = 500;
  int32_t n = kUnchanged;
  EXPECT_EQ(add_v1(&n, "alpha", nullptr, {.numpts = &numpts}), -2045);
  expect_rolled_back(n, 1);

  fakes::fail("NAME2RECID", 0);  // no HistoryParameters, no DiskHistoryDef by name
  EXPECT_EQ(add_v1(&n, "beta", nullptr), -3);
  // Only the out number is checked here, since expect_rolled_back wants a single delete call and
  // the first refusal has already made one.
  EXPECT_EQ(n, 0);
}

TEST_F(RepositoryCreate, TheDatabaseHalfRefusesANanThresholdAndANullName) {
  const float nan = std::nanf("");
  quill::records::RepositoryValues v{};
  v.name = "alpha";
  v.threshold = &nan;
  // The function is called directly because the exported calls refuse both inputs earlier, so its
  // own checks would not be reached through them.
  EXPECT_EQ(quill::mirror::create_repository_record(1, v), -2050);
  // The threshold is set back to null so that the next status can only come from the missing name.
  v.threshold = nullptr;
  v.name = nullptr;
  EXPECT_EQ(quill::mirror::create_repository_record(1, v), -10);
  EXPECT_EQ(fakes::count("CREATEREC"), 0);
  EXPECT_EQ(fakes::count("WDBVALS"), 0);
}

TEST_F(RepositoryCreate, AnExistingRecordOfTheNameIsReusedWhenNotInUse) {
  // The record belongs to number 9 with status 0, which is free. The creation takes it over and
  // overwrites the number with 1, keeping the record id.
  const int32_t free_record = fakes::add_repository_record("alpha", 9, 0);
  int32_t n = 0;
  ASSERT_EQ(add_v1(&n, "alpha", nullptr), 0);
  EXPECT_EQ(fakes::count("CREATEREC"), 0);
  EXPECT_EQ(RepositoryRecid(1), free_record);
  EXPECT_EQ(db_i16(free_record, field::kRepositoryNumber), 1);
  EXPECT_EQ(db_i16(free_record, field::kRepositoryStatus), REPOSITORY_CREATED);

  fakes::add_repository_record("beta", 5, REPOSITORY_IN_USE);
  EXPECT_EQ(add_v1(&n, "beta", nullptr), -7);
  expect_rolled_back(n, 2);
  // The record in use must come out untouched: it still belongs to number 5 although the refused
  // creation had been given number 2.
  EXPECT_EQ(db_i16(fakes::record_id("beta"), field::kRepositoryNumber), 5);
}

TEST_F(RepositoryCreate, ARecordOfTheNameThatIsNoRepositoryIsNeverOverwritten) {
  int32_t n = kUnchanged;
  // The name is that of a definition record the fakes already hold. Finding a record by name is
  // not enough to reuse it; it must also be a repository record, or the definition would be
  // overwritten.
  EXPECT_EQ(add_v1(&n, "DiskHistoryDef", nullptr), -7);
  expect_rolled_back(n, 1);
  EXPECT_EQ(fakes::count("WDBVALS"), 0);
}

TEST_F(RepositoryCreate, TheDefinitionIsFoundByListingWhenNotByName) {
  fakes::fail("NAME2RECID", 0, 1, 2);  // HistoryParameters twice, then DiskHistoryDef
  int32_t n = 0;
  ASSERT_EQ(add_v1(&n, "alpha", nullptr), 0);
  ASSERT_EQ(fakes::count("GETRECORDLIST"), 1);
  const fakes::Call *list = fakes::last("GETRECORDLIST");
  EXPECT_EQ(list->i(0), 1);
  EXPECT_EQ(list->i(1), -18);
  // The listing has to yield a real definition, since the lookup by name was made to fail for it.
  EXPECT_GT(fakes::record(RepositoryRecid(1))->definition_id, 0);
}

// The admin store and the record database number a repository alike, also
// after the highest repository was deleted (its record gone, its header
// kept at status 2).
TEST_F(RepositoryCreate, NumbersAgreeAfterTheHighestRepositoryWasDeleted) {
  int32_t n = 0;
  for (const char *name : {"one", "two", "three"}) ASSERT_EQ(add_v1(&n, name, nullptr), 0);
  ASSERT_EQ(n, 3);
  ASSERT_EQ(DeleteVIRAvizOdozeOneRepository(fakes::repository_index(3)), 0);
  // Starting from a value other than 0 makes the check below prove that the call wrote its status.
  int16_t status = -3;
  MAKUNUSA(RepositoryRecid(3), &status);  // a usable record is not deleted
  ASSERT_EQ(status, 0);
  DELETREC(RepositoryRecid(3), &status);
  ASSERT_EQ(status, 0);

  ASSERT_EQ(add_v1(&n, "four", nullptr), 0);
  // The deleted repository keeps its header, so number 3 is still taken and the next one is 4.
  // Numbering the record by the highest existing record would give 3 and split the two stores.
  EXPECT_EQ(n, 4);
  const int32_t id = RepositoryRecid(4);
  ASSERT_GT(id, 0);
  EXPECT_EQ(fakes::record(id)->name, "four");
  EXPECT_EQ(db_i16(id, field::kRepositoryNumber), 4);
  EXPECT_EQ(RepositoryRecid(3), 0);
  EXPECT_EQ(fakes::record(RepositoryRecid(2))->name, "two");
}

TEST_F(RepositoryCreate, ANameAndAPathAtTheirLimitsReachTheRecordWhole) {
  const std::string name(15, 'n');
  // 1 + 253 + 1 = 255 characters with the closing slash in place, so normalising changes nothing
  // and the field is filled without any blanks.
  const std::string path_text = "/" + std::string(253, 'p') + "/";  // 255, already normalised
  struct Case {
    const char *what;
    int32_t (*add)(int32_t *, const char *, char *, char *, const Values &);
  } cases[] = {{"V3", add_v3}, {"V4", add_v4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fakes::reset();
    fakes::tuning() = fakes::standard_tuning();
    mirror_into_database(fakes::tuning());
    Path path(path_text);
    int32_t n = 0;
    // The empty Values must be written out because default arguments do not apply through a
    // function pointer.
    ASSERT_EQ(c.add(&n, name.c_str(), path.text, nullptr, {}), 0);
    EXPECT_EQ(fakes::repository(static_cast<uint16_t>(n))->header.path, path_text);
    const int32_t id = RepositoryRecid(static_cast<uint16_t>(n));
    ASSERT_GT(id, 0);
    EXPECT_EQ(fakes::record(id)->name, name);
    EXPECT_EQ(db_text(id, field::kPath), path_text);
    EXPECT_EQ(db_text(id, field::kCurrentPath), path_text);
  }
}

// Each half checks past against its own past limits, which here differ
// from the future limits: the value is refused where only the future
// limits would let it pass, and passes where only they would refuse it.
TEST_F(RepositoryCreate, PastIsCheckedAgainstThePastLimits) {
  struct Case {
    const char *what;
    bool admin_narrow;  // the narrow limits are the admin store's, else the database's
    int32_t past, status;
  } cases[] = {
      {"admin store: within future, below past", true, 50, -2048},
      {"admin store: above future, within past", true, 500, 0},
      {"database: within future, below past", false, 50, -2048},
      {"database: above future, within past", false, 500, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fakes::reset();
    fakes::tuning() = fakes::standard_tuning();
    TuningData narrow = fakes::tuning();
    // With future at 0 to 100 and past at 200 to 1000, the value 50 fits only the future limits
    // and 500 only the past limits, so a mix-up of the two shows in either direction.
    narrow.min_future = 0, narrow.max_future = 100;
    narrow.min_past = 200, narrow.max_past = 1000;
    // The mirror must run before the admin store is narrowed, or both halves would get the narrow
    // limits and it would not be clear which one refused.
    mirror_into_database(c.admin_narrow ? fakes::tuning() : narrow);
    if (c.admin_narrow) fakes::tuning() = narrow;
    int32_t n = kUnchanged;
    EXPECT_EQ(add_v2(&n, "alpha", nullptr, {.past = &c.past}), c.status);
    if (c.status != 0) {
      // A refusal by the admin store comes before anything is written, while one by the database
      // has a header to undo.
      if (c.admin_narrow)
        expect_nothing_written();
      else
        expect_rolled_back(n, 1);
      continue;
    }
    EXPECT_EQ(fakes::repository(static_cast<uint16_t>(n))->header.past, c.past);
    EXPECT_EQ(db_i32(RepositoryRecid(static_cast<uint16_t>(n)), field::kPast), c.past * 10);
  }
}

// The database half compares the decoded size with its own decoded
// limits, not with the admin store's.
TEST_F(RepositoryCreate, TheDatabaseHalfAppliesItsOwnFileSizeLimits) {
  struct Case {
    const char *what;
    // Version 2 fits this signature as it is. Version 3 needs a lambda that passes a null backup
    // path.
    int32_t (*add)(int32_t *, const char *, char *, const Values &);
    int32_t filesize, status;
  } cases[] = {
      {"at the database maximum",
       [](int32_t *n, const char *m, char *p, const Values &v) { return add_v3(n, m, p, nullptr, v); }, 50,
       0},
      {"above the database maximum",
       [](int32_t *n, const char *m, char *p, const Values &v) { return add_v3(n, m, p, nullptr, v); }, 51,
       -2049},
      {"below the database minimum",
       [](int32_t *n, const char *m, char *p, const Values &v) { return add_v3(n, m, p, nullptr, v); }, 9,
       -2049},
      {"internal size format above the database maximum", add_v2, 51 << 20, -2049},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fakes::reset();
    fakes::tuning() = fakes::standard_tuning();  // 1 to 2000 MiB
    mirror_into_database(fakes::tuning());
    // Set after the mirror, these narrow the record to 10 to 50 while the admin store stays at its
    // wider range, so 51 and 9 pass the first half and fail in the second.
    fakes::set_i32(fakes::history_parameters_id(), tag(field::kMaxFilesize), 50);
    fakes::set_i32(fakes::history_parameters_id(), tag(field::kMinFilesize), 10);
    int32_t n = kUnchanged;
    EXPECT_EQ(c.add(&n, "alpha", nullptr, {.filesize = &c.filesize}), c.status);
    if (c.status != 0) {
      expect_rolled_back(n, 1);
      continue;
    }
    EXPECT_EQ(db_i32(RepositoryRecid(static_cast<uint16_t>(n)), field::kFilesize), c.filesize);
  }
}

// ------------------------------------------------- a restored repository

// tev_delrep deletes the record; tev_undelrep makes a new one from the
// header, so that later changes reach both stores.
TEST_F(RepositoryCreate, ARestoredRepositoryGetsARecordThatLaterChangesReach) {
  Path path("data/alpha");
  const int32_t numpts = 500, future = 40;
  int32_t n = 0, other = 0;
  ASSERT_EQ(add_v4(&n, "alpha", path.text, nullptr, {.numpts = &numpts, .future = &future}), 0);
  ASSERT_EQ(add_v4(&other, "beta", nullptr, nullptr), 0);
  const auto number = static_cast<uint16_t>(n);
  // The value in effect is made to differ from the configured 500, so the test can tell whether
  // the restore copies each of the two into its own field.
  fakes::repository(number)->header.current_numpts = 400;  // the value in effect
  ASSERT_EQ(tev_delrep(n), 0);
  ASSERT_LE(RepositoryRecid(number), 0);

  ASSERT_EQ(tev_undelrep(n), 0);
  // A restore gives the status in use, in the header and in the new record, and not the status of
  // a fresh creation.
  EXPECT_EQ(fakes::repository(number)->header.repository_status, REPOSITORY_IN_USE);
  const int32_t id = RepositoryRecid(number);
  ASSERT_GT(id, 0);
  // The record of beta stands beside it, so this shows that the restored repository got its own
  // record.
  EXPECT_NE(id, RepositoryRecid(static_cast<uint16_t>(other)));
  EXPECT_EQ(fakes::record(id)->name, "alpha");
  EXPECT_TRUE(fakes::record(id)->usable);
  EXPECT_EQ(db_i16(id, field::kRepositoryNumber), n);
  EXPECT_EQ(db_i16(id, field::kRepositoryStatus), REPOSITORY_IN_USE);
  EXPECT_EQ(db_text(id, field::kPath), fakes::padded("data/alpha/", 255));
  EXPECT_EQ(db_text(id, field::kCurrentPath), fakes::padded("data/alpha/", 255));
  EXPECT_EQ(db_i32(id, field::kNumpts), 500);
  EXPECT_EQ(db_i32(id, field::kCurrentNumpts), 400);
  EXPECT_EQ(db_i32(id, field::kFuture), 400) << "tenths";
  EXPECT_EQ(db_i32(id, field::kFilesize), 100) << "decoded";

  const int32_t queue_size = 30;
  ASSERT_EQ(tev_set_queue_size(n, &queue_size), 0);
  const int32_t cache = 9;
  // Only the cache is given and all other pointers are null, so this also goes through the setter
  // for several values with a single change.
  ASSERT_EQ(tev_set_parameters_V4(n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, &cache, nullptr, nullptr),
            0);
  EXPECT_EQ(fakes::repository(number)->header.queue_size, 30);
  EXPECT_EQ(fakes::repository(number)->header.cache, 9);
  EXPECT_EQ(db_i32(id, field::kQueueSize), 30);
  EXPECT_EQ(db_i32(id, field::kCache), 9);
}

TEST_F(RepositoryCreate, ARestoreNeverTakesOverARecordOfTheNameInUseAndReportsNoDatabaseFailure) {
  struct Case {
    const char *what;
    std::function<void()> arrange;
    // Where another record holds the name, the test also checks that it keeps its number and that
    // no values were written.
    bool other_record;  // a record named alpha of repository 9 stands
  } cases[] = {
      {"record of the name in use", [] { fakes::add_repository_record("alpha", 9, REPOSITORY_IN_USE); },
       true},
      {"record creation refused", [] { fakes::fail("CREATEREC", -9); }, false},
      {"value outside the database's limits",
       [] { fakes::set_i32(fakes::history_parameters_id(), tag(field::kMaxNumpts), 10); }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fakes::reset();
    fakes::tuning() = fakes::standard_tuning();
    mirror_into_database(fakes::tuning());
    int32_t n = 0;
    ASSERT_EQ(add_v1(&n, "alpha", nullptr), 0);
    ASSERT_EQ(tev_delrep(n), 0);
    fakes::clear_calls();
    // The obstacle is put in place only after the creation and the deletion, since both need a
    // working database to get that far.
    c.arrange();
    // The restore succeeds as soon as the admin store has it. A failure in the database half is
    // not reported and shows only in the missing record.
    EXPECT_EQ(tev_undelrep(n), 0);
    EXPECT_EQ(fakes::repository(static_cast<uint16_t>(n))->header.repository_status, REPOSITORY_IN_USE);
    EXPECT_LE(RepositoryRecid(static_cast<uint16_t>(n)), 0);
    if (c.other_record) {
      EXPECT_EQ(db_i16(fakes::record_id("alpha"), field::kRepositoryNumber), 9) << "not written";
      EXPECT_EQ(fakes::count("WDBVALS"), 0);
    }
  }
}

// --------------------------------------------------------- version units

TEST_F(RepositoryCreate, DurationsByVersion) {
  // Both maximums are raised so that the largest timespan passes each half: 214748365 in the
  // header's unit and the saturated 32-bit maximum in tenths.
  fakes::tuning().max_timespan = 214748365;
  fakes::set_i32(fakes::history_parameters_id(), tag(field::kMaxTimespan),
                 std::numeric_limits<int32_t>::max());
  const int32_t future = 25, timespan = 214748365;
  int32_t n = 0;
  ASSERT_EQ(add_v1(&n, "one", nullptr, {.future = &future}), 0);
  // 25 tenths become 2 in the header, while the record keeps the exact 25. Converting the header
  // value back would give 20, so the record is written from the value the caller gave.
  EXPECT_EQ(fakes::repository(1)->header.future, 2);
  EXPECT_EQ(db_i32(RepositoryRecid(1), field::kFuture), 25);

  ASSERT_EQ(add_v2(&n, "two", nullptr, {.future = &future, .timespan = &timespan}), 0);
  EXPECT_EQ(fakes::repository(2)->header.future, 25);
  EXPECT_EQ(fakes::repository(2)->header.timespan, 214748365);
  EXPECT_EQ(fakes::repository(2)->header.current_timespan, 214748365);
  EXPECT_EQ(db_i32(RepositoryRecid(2), field::kFuture), 250);
  // 214748365 times ten does not fit into 32 bits, so the record gets the largest value instead of
  // a wrapped negative one.
  EXPECT_EQ(db_i32(RepositoryRecid(2), field::kTimespan), 2147483647);
  EXPECT_EQ(db_i32(RepositoryRecid(2), field::kCurrentTimespan), 2147483647);
}

TEST_F(RepositoryCreate, FileSizesByVersion) {
  const int32_t internal = 50 << 20, decoded = 50, big = 2000;
  int32_t n = 0;
  ASSERT_EQ(add_v2(&n, "one", nullptr, {.filesize = &internal}), 0);
  EXPECT_EQ(fakes::repository(1)->header.filesize, 50 << 20);
  EXPECT_EQ(db_i32(RepositoryRecid(1), field::kFilesize), 50);

  ASSERT_EQ(add_v3(&n, "two", nullptr, nullptr, {.filesize = &decoded}), 0);
  // Version 3 takes 50 and encodes it for the header, so both stores end up as they do with 50 <<
  // 20 through version 2.
  EXPECT_EQ(fakes::repository(2)->header.filesize, 50 << 20);
  EXPECT_EQ(db_i32(RepositoryRecid(2), field::kFilesize), 50);

  ASSERT_EQ(add_v4(&n, "three", nullptr, nullptr, {.filesize = &big}), 0);  // the decoded maximum
  // 2000 << 20 is 2097152000, which still fits into a signed 32-bit number.
  EXPECT_EQ(fakes::repository(3)->header.filesize, 2000 << 20);

  // Version 1 compares in the internal size format: 50 is below 1 << 20.
  EXPECT_EQ(add_v1(&n, "four", nullptr, {.filesize = &decoded}), -2049);
}

TEST_F(RepositoryCreate, ADecodedSizeThatCannotBeEncodedIsRefused) {
  fakes::tuning().min_filesize = 0;  // decodes to 0: a size of 0 is within limits
  const int32_t zero = 0;
  int32_t n = kUnchanged;
  // The limits would allow 0 once the minimum is lowered, so the refusal with -101 comes from
  // encoding the size. That happens before a header is written, so there is nothing to undo.
  EXPECT_EQ(add_v3(&n, "alpha", nullptr, nullptr, {.filesize = &zero}), -101);
  EXPECT_EQ(n, 0);
  expect_nothing_written();
}

}  // namespace
