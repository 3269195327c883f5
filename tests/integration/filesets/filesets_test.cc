// File sets on the real admin store and record database, each test in a
// fresh data directory whose folder also holds the file sets' directories.
// The record database is read directly through RDBVALS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "mirtal_admin.h"
#include "ports/viravizodoze_status.h"
#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/field_tags.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

namespace {

namespace field = quill::records::field;
namespace type = quill::records::type;
namespace fsys = std::filesystem;
using quill::records::tag;

// These tests drive the public file set calls and compare three views of the outcome: the getters
// on the admin store, the raw fields of the repository's record, and the directories on disk.
// SetUp makes one repository per test and keeps its number in repo_, which the helpers use for
// each later call. Values go in through the tev_ functions, while db, db_path and occurrences look
// at the record directly, so a conversion missed in either store shows up. File sets and record
// occurrences are both numbered from 1, and expect_stores_in_step walks the two numberings
// together.
class FileSetsOnRealStores : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tev_initialize(), 0);
    TuningParameters t = quill::testing::wide_tuning();
    ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
    char path[256];
    std::snprintf(path, sizeof path, "%s/plant", home_.path().c_str());
    // These defaults differ on purpose from the 32, 4.5 and 120 that add() passes, so a value read
    // back tells whether it came from the repository or from the call.
    int32_t number = 0, filesize = 64;
    float threshold = 2.5f;
    int32_t timespan = 900;
    ASSERT_EQ(tev_add_repository_V4(&number, "plant", path, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    &filesize, &threshold, &timespan, nullptr, nullptr, nullptr),
              0);
    // The add gives the number as 32 bits, but the file set calls take 16.
    repo_ = static_cast<int16_t>(number);
  }
  void TearDown() override { tev_uninitialize(); }

  // The trailing '/' is the form in which the stores give a path back, so results can be compared
  // with this string directly.
  std::string dir(const std::string &name) const { return home_.path().string() + "/" + name + "/"; }

  // Makes the directory and the file set in one call and gives its number. A refusal is reported
  // but does not stop the test, so the number returned is then of no use as an index.
  int16_t add(const std::string &name, int16_t use_global = 0) {
    char path[256];
    std::snprintf(path, sizeof path, "%s", dir(name).c_str());
    int16_t n = 0;
    EXPECT_EQ(tev_addfs_with_auto_create_dir_V3(repo_, &n, path, use_global, 32, 4.5f, 120), 0) << name;
    return n;
  }

  // Fields of occurrence k of the repository's record.
  template <class V>
  V db(uint16_t f, int16_t t, int16_t k) const {
    V v{};
    read(f, t, k, &v);
    return v;
  }
  // The record's text is padded with blanks to 255 characters, so the padding is cut off here. For
  // a field of blanks only, find_last_not_of gives npos, npos + 1 wraps to 0, and the result is
  // empty.
  std::string db_path(uint16_t f, int16_t k) const {
    char buffer[256] = {};
    read(f, type::kText, k, buffer);
    std::string s(buffer, 255);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  int16_t occurrences() const {
    int16_t n = -1;
    EXPECT_EQ(getNumFilesets(RepositoryRecid(static_cast<uint16_t>(repo_)), &n), 0);
    return n;
  }
  // Changes the record alone, behind the admin store's back, so that a test can make the two
  // stores disagree.
  void write_db_record_status(int16_t k, int16_t v) const {
    const int32_t tags[] = {tag(field::kFsRecordStatus, static_cast<uint16_t>(k))};
    const int16_t types[] = {type::kInt16};
    int16_t error = 0, status = -3;
    WDBVALS(RepositoryRecid(static_cast<uint16_t>(repo_)), 1, tags, types, &v, &error, &status);
    ASSERT_EQ(status, 0);
  }

  // Every occurrence k describes file set k: same path, same record status.
  void expect_stores_in_step() const {
    int16_t count = -1;
    ASSERT_EQ(tev_get_fsnum(repo_, &count), 0);
    // The counts must agree before the loop, since it reads one occurrence for each file set the
    // admin store has. An occurrence left over in the record would otherwise go unnoticed.
    ASSERT_EQ(occurrences(), count);
    for (int16_t k = 1; k <= count; ++k) {
      char path[256];
      int16_t record_status = 0;
      // The leading 1 selects the configured copies, which belong with kFsPath; the path in effect
      // is held in kCurrentFsPath.
      ASSERT_EQ(tev_get_fs_parameters(1, repo_, k, nullptr, &record_status, path, nullptr, nullptr, nullptr,
                                      nullptr, nullptr),
                0);
      EXPECT_EQ(db_path(field::kFsPath, k), path) << k;
      EXPECT_EQ(db<int16_t>(field::kFsRecordStatus, type::kInt16, k), record_status) << k;
    }
  }

  quill::testing::TempHome home_;
  int16_t repo_ = 0;

 private:
  // This is a separate void function because ASSERT_EQ returns without a value and could not stand
  // in db or db_path. A failure ends only this read: the caller goes on with its zeroed value, but
  // the test is marked failed.
  void read(uint16_t f, int16_t t, int16_t k, void *out) const {
    const int32_t tags[] = {tag(f, static_cast<uint16_t>(k))};
    const int16_t types[] = {t};
    // The status starts at a value other than 0, so a call that never sets it fails the check
    // below.
    int16_t error = 0, status = -3;
    RDBVALS(RepositoryRecid(static_cast<uint16_t>(repo_)), 1, tags, types, out, &error, &status);
    ASSERT_EQ(status, 0) << "field " << f << " of occurrence " << k;
  }
};

TEST_F(FileSetsOnRealStores, AddingWritesBothStoresInTheirUnits) {
  char path[256];
  std::snprintf(path, sizeof path, "%s", dir("one").c_str());
  fsys::create_directory(path);
  int16_t n = 0;
  // The plain version takes bytes and tenths: 40 << 20 bytes are stored as 40, and 6005 tenths
  // read back as 600, the remainder dropped.
  ASSERT_EQ(tev_addfs(repo_, &n, path, 0, 40 << 20, 3.5f, 6005), 0);
  EXPECT_EQ(n, 1);
  // The comma expression refills path and then passes it. The use-global argument is 1, so the
  // three zeros are not taken as values: size 64, threshold 2.5 and time span 900 come from the
  // repository.
  ASSERT_EQ(
      tev_addfs_with_auto_create_dir_V2(repo_, &n, (std::strcpy(path, dir("two").c_str()), path), 1, 0, 0, 0),
      0);
  EXPECT_EQ(n, 2);

  int16_t status = -1, record_status = 0, flag = -1;
  int32_t size = 0, timespan = 0;
  float threshold = 0, value = -1;
  char got[256];
  ASSERT_EQ(tev_get_fs_parameters_V3(0, repo_, 1, &status, &record_status, got, &flag, &size, &threshold,
                                     &timespan, &value),
            0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(record_status, 3);
  EXPECT_EQ(std::string(got), dir("one"));
  // The stored flag runs opposite to the add's argument: 0 passed reads back as 1 here, and 1
  // passed for file set 2 reads back as 0.
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(size, 40);
  EXPECT_EQ(threshold, 3.5f);
  EXPECT_EQ(timespan, 600);
  EXPECT_EQ(value, 0.0f);
  EXPECT_EQ(db<int16_t>(field::kFsRecordStatus, type::kInt16, 1), 3);
  EXPECT_EQ(db<int32_t>(field::kFsSize, type::kInt32, 1), 40);
  // Had the record been filled from the admin store's 600, this would be 6000. The 6005 shows that
  // the record keeps the caller's tenths unrounded.
  EXPECT_EQ(db<int32_t>(field::kCurrentFsTimespan, type::kInt32, 1), 6005) << "tenths as passed";
  EXPECT_EQ(db<float>(field::kFsThreshold, type::kReal, 1), 3.5f);
  EXPECT_EQ(db_path(field::kCurrentFsPath, 1), dir("one"));

  // The repository's values, from the admin store and from its record.
  ASSERT_EQ(tev_get_fs_parameters_V3(1, repo_, 2, nullptr, nullptr, nullptr, &flag, &size, &threshold,
                                     &timespan, nullptr),
            0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(size, 64);
  EXPECT_EQ(threshold, 2.5f);
  EXPECT_EQ(timespan, 900);
  EXPECT_EQ(db<int16_t>(field::kFsUseGlobalFlag, type::kInt16, 2), 0);
  EXPECT_EQ(db<int32_t>(field::kFsSize, type::kInt32, 2), 64);
  // The record holds tenths, so the repository's 900 becomes 9000.
  EXPECT_EQ(db<int32_t>(field::kFsTimespan, type::kInt32, 2), 9000);
  EXPECT_TRUE(fsys::is_directory(dir("two")));

  // A run of three numbered directories.
  std::snprintf(path, sizeof path, "%s", dir("run07").c_str());
  // The directory's number is counted up with its leading zero kept. Two file sets exist already,
  // so run07 to run09 become 3, 4 and 5.
  ASSERT_EQ(tev_addfs_multiple_V3(repo_, path, 3, 1, 1, 0, 0, 0), 0);
  for (const char *d : {"run07", "run08", "run09"}) EXPECT_TRUE(fsys::is_directory(dir(d))) << d;
  EXPECT_EQ(db_path(field::kFsPath, 5), dir("run09"));
  expect_stores_in_step();

  // The admin store refuses a directory another file set has.
  std::snprintf(path, sizeof path, "%s", dir("two").c_str());
  EXPECT_EQ(tev_addfs_V2(repo_, &n, path, 1, 0, 0, 0), VIZ_E_PATH_IN_USE);
  // n still held 2 from the earlier add, so this shows that a refused add resets it to 0.
  EXPECT_EQ(n, 0);
}

TEST_F(FileSetsOnRealStores, SettersChangeTheConfiguredCopiesOfBothStores) {
  const int16_t k = add("fs");
  const int32_t size = 128, timespan = 45;
  const float threshold = 9.0f;
  const int16_t record_status = 1, status = 6;
  // Each setter touches only the configured copy. The current one keeps what add() gave: size 32,
  // time span 120 and directory "fs".
  ASSERT_EQ(tev_set_fs_size_V3(repo_, k, &size), 0);
  ASSERT_EQ(tev_set_fs_timespan_V2(repo_, k, &timespan), 0);
  ASSERT_EQ(tev_set_fs_threshold(repo_, k, &threshold), 0);
  ASSERT_EQ(tev_set_fs_record_status(repo_, k, &record_status), 0);
  ASSERT_EQ(tev_set_fs_status(repo_, k, &status), 0);
  char path[256];
  std::snprintf(path, sizeof path, "%s", dir("moved").c_str());
  ASSERT_EQ(tev_set_fs_path(repo_, k, path), 0);

  int32_t current = 0, configured = 0;
  ASSERT_EQ(tev_get_fs_size_V3(repo_, k, &current, &configured), 0);
  EXPECT_EQ(current, 32);
  EXPECT_EQ(configured, 128);
  // The plain getter answers in tenths: the 120 of the add gives 1200, and the 45 set through the
  // V2 setter gives 450.
  ASSERT_EQ(tev_get_fs_timespan(repo_, k, &current, &configured), 0);
  EXPECT_EQ(current, 1200);
  EXPECT_EQ(configured, 450);
  char p_current[256], p_configured[256];
  ASSERT_EQ(tev_get_fs_path(repo_, k, p_current, p_configured), 0);
  EXPECT_EQ(std::string(p_current), dir("fs"));
  EXPECT_EQ(std::string(p_configured), dir("moved"));
  EXPECT_EQ(db<int32_t>(field::kFsSize, type::kInt32, k), 128);
  EXPECT_EQ(db<int32_t>(field::kCurrentFsSize, type::kInt32, k), 32);
  EXPECT_EQ(db<int32_t>(field::kFsTimespan, type::kInt32, k), 450);
  EXPECT_EQ(db<float>(field::kFsThreshold, type::kReal, k), 9.0f);
  EXPECT_EQ(db<int16_t>(field::kFsStatus, type::kInt16, k), 6);
  EXPECT_EQ(db_path(field::kFsPath, k), dir("moved"));
  EXPECT_EQ(db_path(field::kCurrentFsPath, k), dir("fs"));

  const int16_t flag = 0;
  const int32_t all_timespan = 77;
  std::snprintf(path, sizeof path, "%s", dir("again").c_str());
  // A plain call again, so 77 is in tenths: the record keeps 77, while the V2 getter below gives
  // 77 / 10 = 7.
  ASSERT_EQ(tev_set_fs_parameters(repo_, k, nullptr, path, &flag, nullptr, nullptr, &all_timespan), 0);
  EXPECT_EQ(db<int32_t>(field::kFsTimespan, type::kInt32, k), 77);
  EXPECT_EQ(db<int16_t>(field::kFsUseGlobalFlag, type::kInt16, k), 0);
  EXPECT_EQ(db_path(field::kFsPath, k), dir("again"));
  ASSERT_EQ(tev_get_fs_timespan_V2(repo_, k, nullptr, &configured), 0);
  EXPECT_EQ(configured, 7);

  unsigned char start[8], end[8];
  ASSERT_EQ(tev_get_fs_start_end_time(repo_, k, start, end), 0);
  int16_t s1 = -1, s2 = -1;
  char t1[TEV_CHECK_TIME_TEXT_SIZE], t2[TEV_CHECK_TIME_TEXT_SIZE];
  ASSERT_EQ(tev_get_archive_ck_status(repo_, k, &s1, t1, &s2, t2), 0);
  // A file set that has not been checked yet reports status 0, and its time of zero is written out
  // as the epoch.
  EXPECT_EQ(s1, 0);
  EXPECT_STREQ(t1, "1970-01-01 00:00:00 UTC");
  EXPECT_EQ(tev_check_active_filesets(repo_), 1);
  EXPECT_EQ(tev_get_current_fileset(repo_), 0) << "the archive has started none";
}

// The versions differ in their units. Plain calls take bytes and tenths, V2 takes bytes and the
// store's time unit, and V3 takes sizes in units of 1 << 20 bytes and the store's time unit. The
// record must come out the same whichever is used.
TEST_F(FileSetsOnRealStores, TheOtherVersionsConvertIntoBothStores) {
  char path[256];
  std::snprintf(path, sizeof path, "%s", dir("v3").c_str());
  fsys::create_directory(path);
  int16_t n = 0;
  ASSERT_EQ(tev_addfs_V3(repo_, &n, path, 0, 12, 0.5f, 30), 0);
  EXPECT_EQ(db<int32_t>(field::kFsSize, type::kInt32, n), 12);
  EXPECT_EQ(db<int32_t>(field::kFsTimespan, type::kInt32, n), 300);
  std::snprintf(path, sizeof path, "%s", dir("v2_1").c_str());
  // Makes v2_1 and v2_2 as file sets 2 and 3, the ones changed below.
  ASSERT_EQ(tev_addfs_multiple_V2(repo_, path, 2, 1, 0, 8 << 20, 0.5f, 40), 0);
  EXPECT_EQ(db<int32_t>(field::kFsSize, type::kInt32, 3), 8);
  EXPECT_EQ(db<int32_t>(field::kCurrentFsTimespan, type::kInt32, 3), 400);

  const int32_t size = 16 << 20, tenths = 250;
  const int16_t flag = 0;
  ASSERT_EQ(tev_set_fs_size(repo_, 2, &size), 0);
  ASSERT_EQ(tev_set_fs_timespan(repo_, 2, &tenths), 0);
  ASSERT_EQ(tev_set_fs_use_global_flag(repo_, 2, &flag), 0);
  int32_t current = 0, configured = 0;
  ASSERT_EQ(tev_get_fs_size(repo_, 2, &current, &configured), 0);
  EXPECT_EQ(current, 8 << 20);
  EXPECT_EQ(configured, 16 << 20);
  // The 250 tenths set above come back as 25, beside the 40 still in effect.
  ASSERT_EQ(tev_get_fs_timespan_V2(repo_, 2, &current, &configured), 0);
  EXPECT_EQ(current, 40);
  EXPECT_EQ(configured, 25);
  int16_t got_flag = -1, status = -1, record_status = 0;
  float value = -1, t_current = 0, t_configured = 0;
  ASSERT_EQ(tev_get_fs_use_global_flag(repo_, 2, &got_flag), 0);
  EXPECT_EQ(got_flag, 0);
  ASSERT_EQ(tev_get_fs_status(repo_, 2, &status, &record_status, &value), 0);
  EXPECT_EQ(record_status, 3);
  ASSERT_EQ(tev_get_fs_threshold(repo_, 2, &t_current, &t_configured), 0);
  EXPECT_EQ(t_configured, 0.5f);
  EXPECT_EQ(db<int32_t>(field::kFsSize, type::kInt32, 2), 16);
  EXPECT_EQ(db<int32_t>(field::kFsTimespan, type::kInt32, 2), 250);
  EXPECT_EQ(db<int16_t>(field::kFsUseGlobalFlag, type::kInt16, 2), 0);

  const int32_t store_unit = 12, decoded = 3;
  // A null argument leaves its field alone. This call sets only the time span and the next only
  // the size, and both values are found afterwards.
  ASSERT_EQ(tev_set_fs_parameters_V2(repo_, 3, nullptr, nullptr, nullptr, nullptr, nullptr, &store_unit), 0);
  ASSERT_EQ(tev_set_fs_parameters_V3(repo_, 3, nullptr, nullptr, nullptr, &decoded, nullptr, nullptr), 0);
  int32_t timespan = 0;
  ASSERT_EQ(tev_get_fs_parameters_V2(1, repo_, 3, nullptr, nullptr, nullptr, nullptr, &configured, nullptr,
                                     &timespan, nullptr),
            0);
  // V2 reports bytes, so the 3 given through V3 reads as 3 << 20, while the record holds plain 3.
  EXPECT_EQ(configured, 3 << 20);
  EXPECT_EQ(timespan, 12);
  EXPECT_EQ(db<int32_t>(field::kFsTimespan, type::kInt32, 3), 120);
  EXPECT_EQ(db<int32_t>(field::kFsSize, type::kInt32, 3), 3);
  EXPECT_EQ(db<int32_t>(field::kCurrentFsSize, type::kInt32, 3), 8);
  expect_stores_in_step();
}

TEST_F(FileSetsOnRealStores, AddsDeletesAndReaddsKeepEveryOccurrenceOnItsFileSet) {
  for (const char *name : {"a", "b", "c", "d", "e"}) add(name);
  const int16_t in_use = 1;
  ASSERT_EQ(tev_set_fs_record_status(repo_, 2, &in_use), 0);
  ASSERT_EQ(tev_set_fs_record_status(repo_, 4, &in_use), 0);
  write_db_record_status(3, 1);  // the record disagrees: the admin store decides

  // A file set at record status 3, as a fresh add leaves it, is taken out and the later ones move
  // down: b, c, d, e become 1 to 4.
  ASSERT_EQ(tev_delfs(repo_, 1), 0);  // at 3: removed, b..e move down
  ASSERT_EQ(tev_delfs(repo_, 2), 0);  // c, at 3 in the admin store: removed in both
  // Had the record's own status of 1 decided, c would have stayed there as an extra occurrence and
  // the counts would differ. What remains is b, d, e.
  expect_stores_in_step();
  ASSERT_EQ(tev_delfs(repo_, 1), 0);  // b, in use: marked deleted
  // Deleting a file set already marked deleted succeeds and removes nothing, so the count below is
  // still 3.
  ASSERT_EQ(tev_delfs(repo_, 1), 0);
  expect_stores_in_step();

  int16_t count = 0;
  ASSERT_EQ(tev_get_fsnum(repo_, &count), 0);
  ASSERT_EQ(count, 3);
  char path[256];
  // e has moved from 5 to 4 to 3 through the two removals, and its path must have moved with it.
  ASSERT_EQ(tev_get_fs_path(repo_, 3, nullptr, path), 0);
  EXPECT_EQ(std::string(path), dir("e"));

  EXPECT_EQ(add("f"), 4);
  EXPECT_EQ(add("a"), 5) << "a removed directory comes back as a new file set";
  ASSERT_EQ(tev_undelfs(repo_, 1), 0);
  // Undeleting twice is accepted as well, and b is back at record status 1 in the list below.
  ASSERT_EQ(tev_undelfs(repo_, 1), 0);
  expect_stores_in_step();

  FileSetSummary list[8];
  int16_t capacity = 8;
  ASSERT_EQ(tev_get_all_filesets(repo_, &capacity, list, &count), 0);
  ASSERT_EQ(count, 5);
  EXPECT_STREQ(list[0].current_fs_path, dir("b").c_str());
  EXPECT_EQ(list[0].fs_record_status, 1);
  EXPECT_STREQ(list[4].current_fs_path, dir("a").c_str());
  EXPECT_STREQ(list[4].start_time_text, "???????????????????????") << "no time yet";
  capacity = 4;
  EXPECT_EQ(tev_get_all_filesets(repo_, &capacity, list, &count), TEV_E_CAPACITY);
  // When the list is too short, the count still gives the full number, 5, so a caller can tell how
  // much room is needed.
  EXPECT_EQ(count, 5);
}

TEST_F(FileSetsOnRealStores, SizesOfTheDataFilesOnDisk) {
  const int16_t k = add("data");
  // Each stream is a temporary that closes at the end of its statement, so the bytes are in the
  // file before its size is asked.
  for (const auto &[name, bytes] : {std::pair{"arc.dat", 1000}, std::pair{"arc.byte", 20}})
    std::ofstream(dir("data") + name, std::ios::binary) << std::string(static_cast<size_t>(bytes), 'q');
  int64_t dat = -1, byte = -1, key = -1;
  // With arc.key missing the call fails as a whole, yet the sizes of the two files that exist are
  // still delivered.
  EXPECT_EQ(tev_get_actual_file_sizes(repo_, k, &dat, &byte, &key), TEV_E_PROBE);
  EXPECT_EQ(dat, 1000);
  EXPECT_EQ(byte, 20);
  EXPECT_EQ(key, -1);
  std::ofstream(dir("data") + "arc.key", std::ios::binary) << std::string(3, 'k');
  ASSERT_EQ(tev_get_actual_file_sizes(repo_, k, &dat, &byte, &key), 0);
  EXPECT_EQ(key, 3);
}

TEST_F(FileSetsOnRealStores, ACallerWithoutRightsCreatesNoDirectory) {
  // Takes only the configuration right from the user running the test; the adds must then be
  // refused before they make a directory.
  ASSERT_EQ(mirtal_revoke(static_cast<uint32_t>(getuid()), MIRTAL_PERM_CONFIGURE), 0);
  char path[256];
  std::snprintf(path, sizeof path, "%s", dir("denied").c_str());
  int16_t n = -1;
  EXPECT_EQ(tev_addfs_with_auto_create_dir(repo_, &n, path, 1, 0, 0, 0), TEV_E_PERMISSION);
  EXPECT_EQ(n, 0);
  std::snprintf(path, sizeof path, "%s", dir("denied1").c_str());
  EXPECT_EQ(tev_addfs_multiple(repo_, path, 2, 1, 1, 0, 0, 0), TEV_E_PERMISSION);
  EXPECT_FALSE(fsys::exists(dir("denied")));
  EXPECT_FALSE(fsys::exists(dir("denied1")));
  // No file set 1 exists here, so this answer shows that the right is checked before the number.
  EXPECT_EQ(tev_delfs(repo_, 1), TEV_E_PERMISSION);
  // The checks above use EXPECT, so this line is reached and the right restored even when one of
  // them fails.
  ASSERT_EQ(mirtal_grant(static_cast<uint32_t>(getuid()), MIRTAL_PERM_CONFIGURE), 0);
}

}  // namespace
