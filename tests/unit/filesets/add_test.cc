// Adding one file set: values by version, refusals, and the database half
// that writes occurrence k for file set k.
#include <cmath>
#include <limits>

#include "ports/mirtal.h"
#include "unit/filesets/fileset_fixture.h"

namespace quill::testing {
namespace {

using AddFn = int32_t (*)(int16_t, int16_t *, char *, int16_t, int32_t, float, int32_t);
// Compares false against both ends of a range, so a check of the form "below the minimum or above
// the maximum" would let it pass. It is used once where the threshold must be ignored and once
// where it must be refused.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using AddTest = FileSetTest;

// The two expected numbers are for the current copy; the configured copy is 2.5 and 3000 in all
// three cases and is checked as a constant.
struct UseGlobalCase {
  const char *name;
  AddFn add;
  float current_threshold;
  int32_t current_timespan;
};

TEST_F(AddTest, UseGlobalTakesTheRepositoryValuesAndIgnoresTheArguments) {
  // The plain version seeds both copies from the configured values, the
  // later ones each copy from its own.
  const UseGlobalCase cases[] = {
      {"plain", tev_addfs, 2.5f, 3000}, {"V2", tev_addfs_V2, 1.25f, 2000}, {"V3", tev_addfs_V3, 1.25f, 2000}};
  // The stores are not reset between the cases, so the file sets pile up and the numbers run 1, 2,
  // 3.
  int16_t k = 0;
  for (const UseGlobalCase &c : cases) {
    SCOPED_TRACE(c.name);
    char path[256];
    std::snprintf(path, sizeof path, "/data/%s", c.name);
    int16_t n = -1;
    // With the flag at 1 the call has to succeed although the same NaN is refused as a threshold
    // when the flag is 0. The -1 in n makes a number that was never written visible.
    ASSERT_EQ(c.add(number_, &n, path, 1, -1, kNaN, -999999999), 0);
    EXPECT_EQ(n, ++k);
    EXPECT_EQ(std::string(path), std::string("/data/") + c.name + "/") << "normalised in the caller's buffer";
    const FileSetEntry &e = entry(n);
    EXPECT_EQ(e.fs_record_status, 3);
    // The stored flag is the inverse of the argument: 1 passed in gives 0 here, and 0 passed in
    // gives 1 in the test of own values.
    EXPECT_EQ(e.fs_use_global_flag, 0);
    EXPECT_STREQ(e.fs_path, path);
    EXPECT_STREQ(e.current_fs_path, path);
    EXPECT_EQ(e.fs_size, 100 << 20);
    EXPECT_EQ(e.current_fs_size, 100 << 20);
    EXPECT_EQ(e.fs_threshold, 2.5f);
    EXPECT_EQ(e.current_fs_threshold, c.current_threshold);
    EXPECT_EQ(e.fs_timespan, 3000);
    EXPECT_EQ(e.current_fs_timespan, c.current_timespan);
    // The occurrence takes the values the repository's record holds.
    EXPECT_EQ(db_i16(field::kFsRecordStatus, n), 3);
    EXPECT_EQ(db_i16(field::kFsUseGlobalFlag, n), 0);
    EXPECT_EQ(db_path(field::kFsPath, n), path);
    // The database holds the size without the 20-bit shift: 100 here against 104857600 in the
    // admin store.
    EXPECT_EQ(db_i32(field::kCurrentFsSize, n), 100);
    EXPECT_EQ(db_real(field::kFsThreshold, n), 2.5f);
    // This comes from the record and not from the entry just checked. For V2 the entry's current
    // time span is 2000, which would be 20000 in tenths, yet the occurrence has the record's
    // 30000.
    EXPECT_EQ(db_i32(field::kCurrentFsTimespan, n), 30000);
  }
}

struct OwnValuesCase {
  const char *name;
  AddFn add;
  int32_t size, timespan;
  int32_t stored_size, stored_timespan;
  int32_t db_size, db_timespan;
};

TEST_F(AddTest, OwnValuesAreCheckedAndStoredInEachVersionsUnits) {
  // The plain version takes tenths: 19 is stored as 19 / 10 = 1, while the database keeps 19 and
  // not 1 * 10. The later versions take whole units and multiply for the database, so 214748365
  // would become 2147483650, past the int32_t maximum, and is held at 2147483647. V3 also shifts
  // its size: 70 becomes 70 << 20.
  const OwnValuesCase cases[] = {
      {"tenths truncate", tev_addfs, 50 << 20, 19, 50 << 20, 1, 50, 19},
      {"negative tenths truncate toward zero", tev_addfs, 50 << 20, -19, 50 << 20, -1, 50, -19},
      {"V2 clamps toward the database", tev_addfs_V2, 60 << 20, 214748365, 60 << 20, 214748365, 60,
       2147483647},
      {"V3 decoded size", tev_addfs_V3, 70, 600, 70 << 20, 600, 70, 6000},
  };
  for (const OwnValuesCase &c : cases) {
    SCOPED_TRACE(c.name);
    char path[256];
    std::snprintf(path, sizeof path, "/data/%s", c.name);
    int16_t n = 0;
    ASSERT_EQ(c.add(number_, &n, path, 0, c.size, 7.5f, c.timespan), 0);
    const FileSetEntry &e = entry(n);
    EXPECT_EQ(e.fs_use_global_flag, 1);
    EXPECT_EQ(e.fs_size, c.stored_size);
    EXPECT_EQ(e.current_fs_size, c.stored_size);
    EXPECT_EQ(e.current_fs_threshold, 7.5f);
    EXPECT_EQ(e.fs_timespan, c.stored_timespan);
    EXPECT_EQ(e.current_fs_timespan, c.stored_timespan);
    EXPECT_EQ(db_i16(field::kFsUseGlobalFlag, n), 1);
    EXPECT_EQ(db_i32(field::kFsSize, n), c.db_size);
    EXPECT_EQ(db_i32(field::kFsTimespan, n), c.db_timespan);
    EXPECT_EQ(db_i32(field::kCurrentFsTimespan, n), c.db_timespan);
  }
}

// The arrange step changes one detail of a call that would otherwise be accepted, or prepares the
// stores so that the call fails. It has no captures, being a plain function pointer, so the
// fixture and the arguments are passed in by reference.
struct RefusalCase {
  const char *name;
  int32_t status;
  void (*arrange)(FileSetTest &t, std::string &path, AddFn &add, int32_t &size, float &threshold,
                  int32_t &timespan);
};

TEST_F(AddTest, EveryRefusalLeavesBothStoresAndTheNumberAtZero) {
  const RefusalCase cases[] = {
      {"repository full, before the path is examined", TEV_E_MAX_FILESETS,
       [](FileSetTest &, std::string &path, AddFn &, int32_t &, float &, int32_t &) {
         // One file set exists already, so a limit of 1 means full. The path of 300 characters
         // would give TEV_E_ARGUMENT by itself; getting the other status proves the order of the
         // checks.
         fakes::tuning().max_filesets = 1;
         path = std::string(300, 'x');
       }},
      {"path of 256 characters", TEV_E_ARGUMENT,
       [](FileSetTest &, std::string &path, AddFn &, int32_t &, float &, int32_t &) {
         // The slash and 255 letters make 256 characters, which leaves no byte for the terminator
         // in a path of 256 bytes.
         path = "/" + std::string(255, 'p');
       }},
      {"size below the limit", TEV_E_FILESIZE_RANGE,
       [](FileSetTest &, std::string &, AddFn &, int32_t &size, float &, int32_t &) { size = 0; }},
      {"size above the limit", TEV_E_FILESIZE_RANGE,
       [](FileSetTest &, std::string &, AddFn &, int32_t &size, float &, int32_t &) { size = 2001; }},
      {"NaN threshold", TEV_E_THRESHOLD_RANGE,
       [](FileSetTest &, std::string &, AddFn &, int32_t &, float &threshold, int32_t &) {
         threshold = kNaN;
       }},
      {"threshold above the limit", TEV_E_THRESHOLD_RANGE,
       [](FileSetTest &, std::string &, AddFn &, int32_t &, float &threshold, int32_t &) {
         threshold = 101;
       }},
      {"time span above the limit", TEV_E_TIMESPAN_RANGE,
       [](FileSetTest &, std::string &, AddFn &, int32_t &, float &, int32_t &timespan) {
         timespan = 300000001;
       }},
      {"tenths below the limit", TEV_E_TIMESPAN_RANGE,
       [](FileSetTest &, std::string &, AddFn &add, int32_t &size, float &, int32_t &timespan) {
         // The plain version reads the size in bytes, hence the shift. -1010 tenths are -101, one
         // below the fixture's min_timespan of -100.
         add = tev_addfs, size = 50 << 20, timespan = -1010;
       }},
      {"size that cannot be encoded", TEV_E_SIZE_ENCODING,
       [](FileSetTest &, std::string &, AddFn &, int32_t &size, float &, int32_t &) {
         // Lowering the minimum lets size 0 through the range check, which would otherwise answer
         // first with TEV_E_FILESIZE_RANGE, as in the case above.
         fakes::tuning().min_filesize = 0;
         size = 0;
       }},
      {"path in use by another file set", VIZ_E_PATH_IN_USE,
       [](FileSetTest &t, std::string &path, AddFn &, int32_t &, float &, int32_t &) {
         // The entry goes into the admin store alone, so that store counts two file sets while the
         // record keeps one occurrence. The new path lacks the final slash and matches just
         // because it is normalised before the comparison.
         FileSetEntry e{};
         e.fs_record_status = 1;
         std::strcpy(e.fs_path, "/data/taken/");
         std::strcpy(e.current_fs_path, "/data/taken/");
         fakes::add_fileset(static_cast<uint16_t>(t.number()), e);
         path = "/data/taken";
       }},
      {"the store cannot add", -5555,
       [](FileSetTest &, std::string &, AddFn &, int32_t &, float &, int32_t &) {
         fakes::fail("AddVIRAvizOdozeOneFileSet", -5555);
       }},
      {"the new entry cannot be written: it is removed again", -5556,
       [](FileSetTest &, std::string &, AddFn &, int32_t &, float &, int32_t &) {
         // By now the add itself has succeeded, so an unchanged count can come only from taking
         // the new entry out again.
         fakes::fail("UpdateVIRAvizOdozeOneFileSet", -5556);
       }},
  };
  for (const RefusalCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases change limits and plant failures, which must not leak into the next one.
    SetUp();
    add("/data/first");
    // The add above writes an occurrence through WDBVALS; without this the count of 0 at the end
    // would not hold.
    fakes::clear_calls();
    std::string path = "/data/new";
    AddFn fn = tev_addfs_V3;
    int32_t size = 50, timespan = 600;
    float threshold = 5.0f;
    c.arrange(*this, path, fn, size, threshold, timespan);
    // Taken after the arrange step, since one case adds a file set there.
    const int16_t before = fileset_count();
    // Larger than a path may be, so that the overlong texts arrive whole instead of being cut to
    // an acceptable length.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
    int16_t n = -1;
    EXPECT_EQ(fn(number_, &n, buffer, 0, size, threshold, timespan), c.status);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(fileset_count(), before);
    EXPECT_EQ(occurrences(), 1);
    EXPECT_EQ(fakes::count("WDBVALS"), 0);
  }
}

TEST_F(AddTest, ArgumentsAndTheGateComeFirst) {
  char path[256] = "/data/x";
  EXPECT_EQ(tev_addfs(number_, nullptr, path, 1, 0, 0, 0), TEV_E_ARGUMENT);
  int16_t n = -1;
  // The number is set to 0 even when another argument is refused; a null number pointer is the one
  // case with nowhere to write it.
  EXPECT_EQ(tev_addfs(number_, &n, nullptr, 1, 0, 0, 0), TEV_E_PATH_NULL);
  EXPECT_EQ(n, 0);
  n = -1;
  EXPECT_EQ(tev_addfs(99, &n, path, 1, 0, 0, 0), TEV_E_NOT_FOUND);
  EXPECT_EQ(n, 0);

  fakes::set_permission_bits(0x10000);
  fakes::clear_calls();
  n = -1;
  EXPECT_EQ(tev_addfs_V2(number_, &n, path, 1, 0, 0, 0), TEV_E_PERMISSION);
  EXPECT_EQ(n, 0);
  expect_refused();
}

TEST_F(AddTest, OccurrenceKDescribesFileSetK) {
  EXPECT_EQ(add("/data/a"), 1);
  EXPECT_EQ(add("/data/b"), 2);
  EXPECT_EQ(occurrences(), 2);
  EXPECT_EQ(db_path(field::kFsPath, 2), "/data/b/");

  // A shorter repeat area is extended with empty occurrences up to k.
  ASSERT_EQ(setNumFilesets(record_, 0), 0);
  // The admin store still has two file sets, so the new one is 3 and the repeat area grows from 0
  // to 3. Occurrences 1 and 2 stay empty; they are not filled again from the admin store.
  EXPECT_EQ(add("/data/c"), 3);
  EXPECT_EQ(occurrences(), 3);
  EXPECT_EQ(db_i16(field::kFsRecordStatus, 1), 0);
  EXPECT_EQ(db_i16(field::kFsRecordStatus, 3), 3);
  EXPECT_EQ(db_path(field::kCurrentFsPath, 3), "/data/c/");
}

TEST_F(AddTest, ATakenOverEntryWritesItsOwnOccurrence) {
  add("/data/a");
  add("/data/b");
  add("/data/c");
  // File set 2 was freed in both stores; the same directory comes back.
  entry(2).fs_record_status = 0;
  fakes::set_i16(record_, tag(field::kFsRecordStatus, 2), 0);
  // The freed entry with the same path is reused, giving number 2 instead of 4. Size 80 differs
  // from the default 50, so finding 80 in the database proves the occurrence was rewritten.
  EXPECT_EQ(add("/data/b", 80), 2);
  EXPECT_EQ(fileset_count(), 3);
  EXPECT_EQ(entry(2).fs_record_status, 3);
  EXPECT_EQ(occurrences(), 3);
  EXPECT_EQ(db_i16(field::kFsRecordStatus, 2), 3);
  EXPECT_EQ(db_i32(field::kFsSize, 2), 80);
  EXPECT_EQ(db_path(field::kFsPath, 3), "/data/c/");
}

TEST_F(AddTest, TheDatabaseHalfsRefusalIsNotReported) {
  add("/data/a");
  // Another occurrence in use holds the path in the database only.
  fakes::set_text(record_, tag(field::kFsPath, 1), "/data/b/");
  // The admin store still has /data/a/ for file set 1 and accepts the path; the database finds it
  // in occurrence 1 and refuses. The helper expects status 0, so the caller sees success.
  EXPECT_EQ(add("/data/b"), 2);
  EXPECT_EQ(entry(2).fs_record_status, 3);
  EXPECT_EQ(occurrences(), 1) << "no occurrence written";
  EXPECT_TRUE(fakes::unfinished_intents().empty()) << "what the database took is all there is to redo";

  // The next change writes its own occurrence and nothing derived from the
  // admin store: the difference stays for the comparison to show.
  EXPECT_EQ(add("/data/c"), 3);
  EXPECT_EQ(db_path(field::kFsPath, 1), "/data/b/");
  EXPECT_EQ(db_path(field::kFsPath, 3), "/data/c/");
  EXPECT_TRUE(fakes::unfinished_intents().empty());
  int32_t count = 0;
  EXPECT_EQ(tev_compare_stores(0, nullptr, 0, &count), 0);
  EXPECT_GT(count, 0);
}

TEST_F(AddTest, AFailedOccurrenceWritePutsTheRaisedCountBack) {
  add("/data/a");
  fakes::fail("WDBVALS", -4444, 1);
  // The count goes to 2 before the values are written and returns to 1 when the write fails. The
  // export still reports success, but unlike a refusal by the database, the failure leaves one
  // intent pending.
  EXPECT_EQ(add("/data/c"), 2);
  EXPECT_EQ(occurrences(), 1);
  EXPECT_EQ(fakes::pending_intents().size(), 1u);
}

TEST_F(AddTest, FileSetsAbove113HaveNoOccurrence) {
  fakes::tuning().max_filesets = 200;
  // Filled directly in the admin store, so the next number is 114. The limit is raised first
  // because the fixture's own would refuse that many.
  for (int k = 1; k <= 113; ++k) fakes::add_fileset(static_cast<uint16_t>(number_), FileSetEntry{});
  fakes::clear_calls();
  EXPECT_EQ(add("/data/114"), 114);
  EXPECT_EQ(fakes::count("WDBVALS"), 0);
  EXPECT_EQ(fakes::count("setNumFilesets"), 0);
}

}  // namespace
}  // namespace quill::testing
