// Reading and changing a file set's fields, all at once and one at a time.
#include <functional>
#include <utility>
#include <vector>

#include "ports/mirtal.h"
#include "unit/filesets/fileset_fixture.h"

namespace quill::testing {
namespace {

// Runs the exported getters and setters on one file set that exists in both the admin store and
// the repository's record. SetUp gives the current and the configured copy different values, so a
// test can tell which one was read or written. Setters change the configured copy and then the
// matching record field, while the current copy stays as it was. The call log kept by the fakes
// shows how many updates, record writes and permission questions a change took. SetUp empties that
// log last, so counts start at zero.
class FieldsTest : public FileSetTest {
 protected:
  void SetUp() override {
    FileSetTest::SetUp();
    FileSetEntry e{};
    e.fs_record_status = 1;
    std::strcpy(e.current_fs_path, "/cur/fs1/");
    std::strcpy(e.fs_path, "/cfg/fs1/");
    e.fs_use_global_flag = 1;
    // The V3 functions count sizes in units of 1 << 20, so these two read there as 100 and 200.
    e.current_fs_size = 100 << 20, e.fs_size = 200 << 20;
    e.current_fs_threshold = 1.5f, e.fs_threshold = 2.5f;
    // 214748365 is the smallest value whose tenths overflow an int32: times ten it is 2147483650,
    // three above the maximum, so readers in tenths must clamp it. The configured 3000 becomes a
    // plain 30000.
    e.current_fs_timespan = 214748365, e.fs_timespan = 3000;
    e.fs_status = 4;
    e.fs_status_value = 0.75f;
    // Eight different start bytes would expose a copy that is shifted or reversed; the end time
    // differs in value so the two cannot be swapped unnoticed.
    for (uint8_t i = 0; i < 8; ++i) e.fs_start_time[i] = static_cast<uint8_t>(i + 1), e.fs_end_time[i] = 9;
    fs_ = fakes::add_fileset(static_cast<uint16_t>(number_), e);
    ASSERT_EQ(setNumFilesets(record_, 1), 0);
    // The record gets just a status and a path here. Both matter to the path check, which passes
    // over occurrences with status 0.
    fakes::set_i16(record_, tag(field::kFsRecordStatus, 1), 1);
    fakes::set_text(record_, tag(field::kFsPath, 1), "/cfg/fs1/");
    fakes::clear_calls();
  }
  int16_t fs_ = 0;
};

// ---------------------------------------------------------------- getters

struct ParametersCase {
  const char *name;
  decltype(&tev_get_fs_parameters) get;
  // 0 picks the current copy; the cases use 1 and 7 to show that other values pick the configured
  // one.
  int32_t which;
  const char *path;
  int32_t size, timespan;
  float threshold;
};

TEST_F(FieldsTest, AllParametersOfEitherCopyInEachVersionsUnits) {
  // The unversioned getter multiplies time spans by ten and clamps, while V2 and V3 give them as
  // stored. Only V3 converts the size, from 200 << 20 to 200.
  const ParametersCase cases[] = {
      {"current, tenths clamped", tev_get_fs_parameters, 0, "/cur/fs1/", 100 << 20, 2147483647, 1.5f},
      {"configured, tenths", tev_get_fs_parameters, 1, "/cfg/fs1/", 200 << 20, 30000, 2.5f},
      {"V2 current", tev_get_fs_parameters_V2, 0, "/cur/fs1/", 100 << 20, 214748365, 1.5f},
      {"V3 configured", tev_get_fs_parameters_V3, 7, "/cfg/fs1/", 200, 3000, 2.5f},
  };
  for (const ParametersCase &c : cases) {
    SCOPED_TRACE(c.name);
    int16_t status = 0, record_status = 0, flag = 0;
    char path[256] = {};
    int32_t size = 0, timespan = 0;
    float threshold = 0, value = 0;
    ASSERT_EQ(c.get(c.which, number_, fs_, &status, &record_status, path, &flag, &size, &threshold, &timespan,
                    &value),
              0);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(record_status, 1);
    EXPECT_STREQ(path, c.path);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(threshold, c.threshold);
    EXPECT_EQ(timespan, c.timespan);
    EXPECT_EQ(value, 0.75f);
    // Each output is optional: with all of them null the call still looks up the file set and
    // returns 0.
    EXPECT_EQ(
        c.get(c.which, number_, fs_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        0);
  }
  // File set 2 does not exist, and the lookup reports that even though there is no output to fill.
  EXPECT_EQ(tev_get_fs_parameters(1, number_, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr),
            TEV_E_NOT_FOUND);
  EXPECT_EQ(fakes::count("GETDBPERMIS"), 0) << "readers pass no gate";
}

struct PairCase {
  const char *name;
  int32_t (*get)(int16_t, int16_t, int32_t *, int32_t *);
  int32_t current, configured;
};

TEST_F(FieldsTest, PairGettersGiveTheCopyInEffectFirst) {
  const PairCase cases[] = {
      {"size", tev_get_fs_size, 100 << 20, 200 << 20},
      {"size V3", tev_get_fs_size_V3, 100, 200},
      {"timespan", tev_get_fs_timespan, 2147483647, 30000},
      {"timespan V2", tev_get_fs_timespan_V2, 214748365, 3000},
  };
  for (const PairCase &c : cases) {
    SCOPED_TRACE(c.name);
    int32_t current = 0, configured = 0;
    ASSERT_EQ(c.get(number_, fs_, &current, &configured), 0);
    EXPECT_EQ(current, c.current);
    EXPECT_EQ(configured, c.configured);
    // After a failed lookup the caller's variable must keep its value, so -1 has to survive. The
    // start and end time getter behaves differently and zeroes its outputs.
    current = -1;
    EXPECT_EQ(c.get(number_, 9, &current, nullptr), TEV_E_NOT_FOUND);
    EXPECT_EQ(current, -1);
  }
  float t1 = 0, t2 = 0;
  ASSERT_EQ(tev_get_fs_threshold(number_, fs_, &t1, &t2), 0);
  EXPECT_EQ(t1, 1.5f);
  EXPECT_EQ(t2, 2.5f);
  char p1[256], p2[256];
  ASSERT_EQ(tev_get_fs_path(number_, fs_, p1, p2), 0);
  EXPECT_STREQ(p1, "/cur/fs1/");
  EXPECT_STREQ(p2, "/cfg/fs1/");
  int16_t flag = 0, status = 0, record_status = 0;
  float value = 0;
  ASSERT_EQ(tev_get_fs_use_global_flag(number_, fs_, &flag), 0);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(tev_get_fs_status(number_, fs_, &status, &record_status, &value), 0);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(record_status, 1);
  EXPECT_EQ(value, 0.75f);
}

TEST_F(FieldsTest, StartAndEndTimesAreZeroedWhenTheLookupFails) {
  unsigned char start[8], end[8];
  ASSERT_EQ(tev_get_fs_start_end_time(number_, fs_, start, end), 0);
  EXPECT_EQ(start[0], 1);
  EXPECT_EQ(start[7], 8);
  EXPECT_EQ(end[3], 9);
  // The 0xAA fill makes sure that the zeros found below were written by the failing call and are
  // not left over.
  std::memset(start, 0xAA, 8);
  std::memset(end, 0xAA, 8);
  EXPECT_EQ(tev_get_fs_start_end_time(number_, 5, start, end), TEV_E_NOT_FOUND);
  // The OR of two bytes is 0 only when both are, so one comparison covers both arrays.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(start[i] | end[i], 0) << i;
}

// ---------------------------------------------------------------- setters

struct SetterCase {
  const char *name;
  std::function<int32_t(int16_t, int16_t)> set;
  // Read back as int64_t so that signed fields and the unsigned view of a record status fit the
  // same comparison without losing a value.
  std::function<int64_t(const FileSetEntry &)> stored;
  int64_t expected_stored;
  uint16_t db_field;
  int64_t expected_db;  // the record's field, as an integer or a real's value
  // The first argument expected in the admin store update: 0 for a status change, 1 for the other
  // setters in the table.
  int32_t change_flag;
};

TEST_F(FieldsTest, EachSetterStoresTheConfiguredCopyAndWritesItsField) {
  // The shared pointer is a temporary that lives until the end of the full expression, so the
  // pointer from get() stays valid for the whole setter call.
  auto i32 = [](int32_t v) { return std::make_shared<int32_t>(v); };
  auto i16 = [](int16_t v) { return std::make_shared<int16_t>(v); };
  // The admin store holds whole units of time and the record holds tenths. Given 25 tenths, the
  // entry keeps 25 / 10 = 2 and the record the exact 25; -25 gives -2, since the division
  // truncates toward zero. V2 takes whole units, so 25 is stored as it is and becomes 250 in the
  // record. 300000000 would become 3000000000 there and is clamped to 2147483647. Sizes go into
  // the record in units of 1 << 20.
  const SetterCase cases[] = {
      {"timespan in tenths", [&](int16_t r, int16_t f) { return tev_set_fs_timespan(r, f, i32(25).get()); },
       [](const FileSetEntry &e) { return e.fs_timespan; }, 2, field::kFsTimespan, 25, 1},
      {"negative tenths", [&](int16_t r, int16_t f) { return tev_set_fs_timespan(r, f, i32(-25).get()); },
       [](const FileSetEntry &e) { return e.fs_timespan; }, -2, field::kFsTimespan, -25, 1},
      {"timespan V2", [&](int16_t r, int16_t f) { return tev_set_fs_timespan_V2(r, f, i32(25).get()); },
       [](const FileSetEntry &e) { return e.fs_timespan; }, 25, field::kFsTimespan, 250, 1},
      {"timespan V2 clamped in the record",
       [&](int16_t r, int16_t f) { return tev_set_fs_timespan_V2(r, f, i32(300000000).get()); },
       [](const FileSetEntry &e) { return e.fs_timespan; }, 300000000, field::kFsTimespan, 2147483647, 1},
      {"size beyond every limit",
       [&](int16_t r, int16_t f) { return tev_set_fs_size(r, f, i32(2047 << 20).get()); },
       [](const FileSetEntry &e) { return e.fs_size; }, 2047 << 20, field::kFsSize, 2047, 1},
      {"size V3", [&](int16_t r, int16_t f) { return tev_set_fs_size_V3(r, f, i32(300).get()); },
       [](const FileSetEntry &e) { return e.fs_size; }, 300 << 20, field::kFsSize, 300, 1},
      {"record status -1",
       [&](int16_t r, int16_t f) { return tev_set_fs_record_status(r, f, i16(-1).get()); },
       [](const FileSetEntry &e) { return static_cast<uint32_t>(e.fs_record_status); }, 0xFFFFFFFFu,
       field::kFsRecordStatus, -1, 1},
      {"use-global flag",
       [&](int16_t r, int16_t f) { return tev_set_fs_use_global_flag(r, f, i16(7).get()); },
       [](const FileSetEntry &e) { return e.fs_use_global_flag; }, 7, field::kFsUseGlobalFlag, 7, 1},
      {"status, change flag 0", [&](int16_t r, int16_t f) { return tev_set_fs_status(r, f, i16(9).get()); },
       [](const FileSetEntry &e) { return e.fs_status; }, 9, field::kFsStatus, 9, 0},
  };
  for (const SetterCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the file set and empties the call log; otherwise the counts of exactly one update
    // and one write would fail from the second case on.
    SetUp();
    ASSERT_EQ(c.set(number_, fs_), 0);
    EXPECT_EQ(c.stored(entry(fs_)), c.expected_stored);
    ASSERT_EQ(fakes::count("UpdateVIRAvizOdozeOneFileSet"), 1);
    EXPECT_EQ(fakes::last("UpdateVIRAvizOdozeOneFileSet")->i(0), c.change_flag);
    ASSERT_EQ(fakes::count("WDBVALS"), 1);
    EXPECT_EQ(fakes::last("WDBVALS")->i(1), 1) << "one field";
    // Size and time span are four-byte integers in the record and the other fields of the table
    // two-byte ones, so the reader has to match the field.
    const int64_t db = c.db_field == field::kFsSize || c.db_field == field::kFsTimespan
                           ? db_i32(c.db_field, fs_)
                           : db_i16(c.db_field, fs_);
    EXPECT_EQ(db, c.expected_db);
  }
  // The threshold is a float and does not fit the integer table, so it is checked on its own. 1000
  // has an exact float form, which allows a comparison with EXPECT_EQ.
  float far = 1000.0f;
  ASSERT_EQ(tev_set_fs_threshold(number_, fs_, &far), 0);
  EXPECT_EQ(entry(fs_).fs_threshold, 1000.0f);
  EXPECT_EQ(entry(fs_).current_fs_threshold, 1.5f) << "the copy in effect is left";
  EXPECT_EQ(db_real(field::kFsThreshold, fs_), 1000.0f);
}

TEST_F(FieldsTest, SetterRefusalsAndNullValues) {
  // V3 has no encoding for a size of 0. The refusal must come before the admin store is touched,
  // hence the count of 0 updates.
  const int32_t unencodable = 0;
  EXPECT_EQ(tev_set_fs_size_V3(number_, fs_, &unencodable), TEV_E_SIZE_ENCODING);
  EXPECT_EQ(fakes::count("UpdateVIRAvizOdozeOneFileSet"), 0);
  const int16_t one = 1;
  // An unknown file set and an unknown repository give the same status.
  EXPECT_EQ(tev_set_fs_status(number_, 3, &one), TEV_E_NOT_FOUND);
  EXPECT_EQ(tev_set_fs_status(77, fs_, &one), TEV_E_NOT_FOUND);

  // A null value rewrites the entry unchanged and leaves the record alone.
  fakes::clear_calls();
  // Null means "no new value", not "clear the field": the size is still 200 << 20 afterwards.
  EXPECT_EQ(tev_set_fs_size(number_, fs_, nullptr), 0);
  EXPECT_EQ(tev_set_fs_path(number_, fs_, nullptr), 0);
  EXPECT_EQ(fakes::count("UpdateVIRAvizOdozeOneFileSet"), 2);
  EXPECT_EQ(fakes::last("UpdateVIRAvizOdozeOneFileSet")->i(0), 1);
  EXPECT_EQ(fakes::count("WDBVALS"), 0);
  EXPECT_EQ(entry(fs_).fs_size, 200 << 20);

  // Every setter passes the gate first.
  const std::function<int32_t()> setters[] = {
      [&] { return tev_set_fs_status(number_, fs_, &one); },
      [&] { return tev_set_fs_record_status(number_, fs_, &one); },
      [&] { return tev_set_fs_use_global_flag(number_, fs_, &one); },
      [&] { return tev_set_fs_size(number_, fs_, nullptr); },
      [&] { return tev_set_fs_size_V3(number_, fs_, nullptr); },
      [&] { return tev_set_fs_threshold(number_, fs_, nullptr); },
      [&] { return tev_set_fs_timespan(number_, fs_, nullptr); },
      [&] { return tev_set_fs_timespan_V2(number_, fs_, nullptr); },
      [&] { return tev_set_fs_path(number_, fs_, nullptr); },
      [&] {
        return tev_set_fs_parameters_V3(number_, fs_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      },
  };
  for (size_t i = 0; i < std::size(setters); ++i) {
    // The index names the failing setter, as the list holds no names.
    SCOPED_TRACE(i);
    SetUp();
    // Refused only after SetUp, and the log is emptied again, so that what expect_refused sees
    // comes from the setter alone.
    fakes::set_permission_bits(0x80);
    fakes::clear_calls();
    // A null size or path otherwise returns 0, as shown above, so this status proves that the gate
    // is asked before the value is looked at.
    EXPECT_EQ(setters[i](), TEV_E_PERMISSION);
    expect_refused();
  }
}

TEST_F(FieldsTest, PathSetterNormalisesAndBothStoresCheckThePath) {
  // The setter writes the normalised path back into the caller's buffer: backslashes turn into
  // slashes and a closing slash is added. The buffer must therefore be writable and have room for
  // one more character.
  char path[300] = "\\new\\fs1";
  ASSERT_EQ(tev_set_fs_path(number_, fs_, path), 0);
  EXPECT_STREQ(path, "/new/fs1/");
  EXPECT_STREQ(entry(fs_).fs_path, "/new/fs1/");
  EXPECT_STREQ(entry(fs_).current_fs_path, "/cur/fs1/");
  EXPECT_EQ(db_path(field::kFsPath, fs_), "/new/fs1/");

  // 256 characters need 257 bytes with the terminator, which the setter refuses. The buffer of 300
  // keeps the test's own writes in bounds.
  std::memset(path, 'x', 256);
  path[256] = '\0';
  EXPECT_EQ(tev_set_fs_path(number_, fs_, path), TEV_E_ARGUMENT);

  // Another file set of the repository holds the path in the admin store.
  FileSetEntry other{};
  other.fs_record_status = 1;
  std::strcpy(other.fs_path, "/other/");
  std::strcpy(other.current_fs_path, "/other/");
  const int16_t second = fakes::add_fileset(static_cast<uint16_t>(number_), other);
  std::strcpy(path, "/other");
  // The new path is normalised to "/other/" before the comparison, so leaving out the closing
  // slash does not get round the check. The admin store's own error code reaches the caller, and
  // neither store is changed.
  EXPECT_EQ(tev_set_fs_path(number_, fs_, path), VIZ_E_PATH_IN_USE);
  EXPECT_STREQ(entry(fs_).fs_path, "/new/fs1/");

  // Only the record's other occurrence holds it: the admin store changes,
  // the record does not, and the caller is told 0.  Case counts.
  ASSERT_EQ(setNumFilesets(record_, 2), 0);
  // A status other than 0 makes the occurrence count as in use; with 0 it would be free for the
  // taking and block nothing.
  fakes::set_i16(record_, tag(field::kFsRecordStatus, second), 1);
  fakes::set_text(record_, tag(field::kFsPath, second), "/db/only/");
  std::strcpy(path, "/db/only");
  EXPECT_EQ(tev_set_fs_path(number_, fs_, path), 0);
  EXPECT_STREQ(entry(fs_).fs_path, "/db/only/");
  // The two stores now disagree: the admin store has the new path and the record still the one
  // from the first change.
  EXPECT_EQ(db_path(field::kFsPath, fs_), "/new/fs1/");
  std::strcpy(path, "/DB/only");
  EXPECT_EQ(tev_set_fs_path(number_, fs_, path), 0);
  // "/DB/only/" differs from the other occurrence's "/db/only/" in case alone, so the write goes
  // through and both stores agree again.
  EXPECT_EQ(db_path(field::kFsPath, fs_), "/DB/only/");
}

struct SetAllCase {
  const char *name;
  decltype(&tev_set_fs_parameters) set;
  int32_t size, timespan;
  // One input gives up to two stored forms, so the admin store's values and the record's are
  // expected separately.
  int32_t stored_size, stored_timespan, db_size, db_timespan;
};

TEST_F(FieldsTest, SetAllStoresEveryValueGivenWithoutLimits) {
  // 15 tenths are cut to 1 in the entry but stay 15 in the record; V2 takes 15 whole units and
  // writes 150. Sizes above 2047 units are encoded as 0x7FF00000 plus the excess, so 4000 is
  // stored as 0x7FF00000 + 1953, while the record holds a plain 4000.
  const SetAllCase cases[] = {
      {"tenths", tev_set_fs_parameters, 2047 << 20, 15, 2047 << 20, 1, 2047, 15},
      {"V2", tev_set_fs_parameters_V2, 1 << 20, 15, 1 << 20, 15, 1, 150},
      {"V3", tev_set_fs_parameters_V3, 4000, 214748365, 0x7FF00000 + (4000 - 2047), 214748365, 4000,
       2147483647},
  };
  for (const SetAllCase &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // A zero flag passed by pointer is a value, unlike null, and must replace the 1 set in SetUp.
    const int16_t record_status = 2, flag = 0;
    const float threshold = -50.0f;
    char path[256] = "/set/all";
    ASSERT_EQ(c.set(number_, fs_, &record_status, path, &flag, &c.size, &threshold, &c.timespan), 0);
    const FileSetEntry &e = entry(fs_);
    EXPECT_EQ(e.fs_record_status, 2);
    EXPECT_STREQ(e.fs_path, "/set/all/");
    EXPECT_EQ(e.fs_use_global_flag, 0);
    EXPECT_EQ(e.fs_size, c.stored_size);
    EXPECT_EQ(e.fs_threshold, -50.0f);
    EXPECT_EQ(e.fs_timespan, c.stored_timespan);
    EXPECT_EQ(e.current_fs_timespan, 214748365) << "the copy in effect is left";
    ASSERT_EQ(fakes::count("WDBVALS"), 1);
    // All six values go into the record in a single write, so they are accepted or refused
    // together.
    EXPECT_EQ(fakes::last("WDBVALS")->i(1), 6);
    EXPECT_EQ(db_i16(field::kFsRecordStatus, fs_), 2);
    EXPECT_EQ(db_path(field::kFsPath, fs_), "/set/all/");
    EXPECT_EQ(db_i32(field::kFsSize, fs_), c.db_size);
    EXPECT_EQ(db_real(field::kFsThreshold, fs_), -50.0f);
    EXPECT_EQ(db_i32(field::kFsTimespan, fs_), c.db_timespan);

    // The copy in effect is what a reader of which 0 still sees.
    int32_t timespan = 0;
    ASSERT_EQ(tev_get_fs_parameters_V2(0, number_, fs_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       &timespan, nullptr),
              0);
    EXPECT_EQ(timespan, 214748365);
  }
}

TEST_F(FieldsTest, SetAllWithNothingGivenRewritesBothStoresAsTheyWere) {
  // 222 deliberately differs from the admin store's size of 200 units. If the record were refilled
  // from the admin store instead of from its own values, the 222 checked below would be gone.
  fakes::set_i32(record_, tag(field::kFsSize, fs_), 222);
  const FileSetEntry before = entry(fs_);
  ASSERT_EQ(tev_set_fs_parameters(number_, fs_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(fakes::last("UpdateVIRAvizOdozeOneFileSet")->i(0), 1);
  // Compares the whole array, including the bytes behind the terminator.
  EXPECT_EQ(std::memcmp(entry(fs_).fs_path, before.fs_path, sizeof before.fs_path), 0);
  EXPECT_EQ(entry(fs_).fs_size, before.fs_size);
  // Values not given are read from the record first and written back with the rest, which takes
  // one read and one write.
  EXPECT_EQ(fakes::count("RDBVALS"), 1);
  EXPECT_EQ(fakes::count("WDBVALS"), 1);
  EXPECT_EQ(db_i32(field::kFsSize, fs_), 222);
  EXPECT_EQ(db_path(field::kFsPath, fs_), "/cfg/fs1/");

  // A single bad value refuses the whole call, and the entry keeps its size.
  const int32_t unencodable = -5;
  EXPECT_EQ(tev_set_fs_parameters_V3(number_, fs_, nullptr, nullptr, nullptr, &unencodable, nullptr, nullptr),
            TEV_E_SIZE_ENCODING);
  char too_long[300];
  std::memset(too_long, 'y', 299);
  too_long[299] = '\0';
  EXPECT_EQ(tev_set_fs_parameters(number_, fs_, nullptr, too_long, nullptr, nullptr, nullptr, nullptr),
            TEV_E_ARGUMENT);
  EXPECT_EQ(entry(fs_).fs_size, before.fs_size);
}

TEST_F(FieldsTest, FileSetsAbove113ChangeInTheAdminStoreOnly) {
  // Raises the fakes' limit so that the repository can hold more file sets than the 113
  // occurrences a record takes.
  fakes::tuning().max_filesets = 200;
  // SetUp made number 1, so the 113 added here end at number 114, the first without an occurrence
  // in the record.
  for (int k = 2; k <= 114; ++k) fakes::add_fileset(static_cast<uint16_t>(number_), FileSetEntry{});
  fakes::clear_calls();
  const int32_t size = 5 << 20;
  ASSERT_EQ(tev_set_fs_size(number_, 114, &size), 0);
  ASSERT_EQ(tev_set_fs_parameters(number_, 114, nullptr, nullptr, nullptr, &size, nullptr, nullptr), 0);
  EXPECT_EQ(entry(114).fs_size, 5 << 20);
  // Counts cannot be negative, so a sum of 0 means that none of the three was called; not even the
  // record's id is looked up.
  EXPECT_EQ(fakes::count("WDBVALS") + fakes::count("RDBVALS") + fakes::count("RepositoryRecid"), 0);
}

// Each change asks the permission table once: the record database's
// half takes the decision of the export's own gate.
TEST_F(FieldsTest, EachChangeAsksThePermissionTableOnce) {
  const float threshold = 3.5f;
  const int32_t timespan = 700;
  const int16_t flag = 1;
  const std::vector<std::pair<const char *, std::function<int32_t()>>> changes = {
      {"tev_set_fs_threshold", [&] { return tev_set_fs_threshold(number_, fs_, &threshold); }},
      {"tev_set_fs_timespan_V2", [&] { return tev_set_fs_timespan_V2(number_, fs_, &timespan); }},
      {"tev_set_fs_use_global_flag", [&] { return tev_set_fs_use_global_flag(number_, fs_, &flag); }},
      {"tev_set_fs_parameters_V3",
       [&] {
         return tev_set_fs_parameters_V3(number_, fs_, nullptr, nullptr, nullptr, nullptr, &threshold,
                                         nullptr);
       }},
      {"tev_addfs_V3",
       [&] {
         // A writable array, because the path is normalised in place and grows by a slash.
         char path[256] = "/new/fs2";
         int16_t n = 0;
         return tev_addfs_V3(number_, &n, path, 0, 50, 5.0f, 600);
       }},
  };
  for (const auto &[name, change] : changes) {
    // Only the log is emptied between changes. The file set is not rebuilt, so each change works
    // on what the one before it left.
    fakes::clear_calls();
    EXPECT_EQ(change(), 0) << name;
    EXPECT_EQ(fakes::count("GETDBPERMIS"), 1) << name;
    // Without a record write, a single permission question would prove nothing about the record's
    // half.
    EXPECT_GT(fakes::count("WDBVALS"), 0) << name << " wrote the record";
  }
}

}  // namespace
}  // namespace quill::testing
