// Deleting, restoring, counting, listing and inspecting file sets.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ports/mirtal.h"
#include "ports/rul.h"
#include "support/temp_home.h"
#include "unit/filesets/fileset_fixture.h"

namespace quill::testing {
namespace {

class LifecycleTest : public FileSetTest {
 protected:
  // File set k at record status `admin` in the admin store and `db` in
  // its occurrence, with the path /data/<k>/.
  int16_t place(int32_t admin, int16_t db) {
    FileSetEntry e{};
    e.fs_record_status = admin;
    // Numbers start at 1, and the count must be read before the entry is added.
    const int16_t k = static_cast<int16_t>(fileset_count() + 1);
    std::snprintf(e.fs_path, sizeof e.fs_path, "/data/%d/", k);
    std::memcpy(e.current_fs_path, e.fs_path, sizeof e.fs_path);
    fakes::add_fileset(static_cast<uint16_t>(number_), e);
    // The repeat area has to reach k before the fields of occurrence k are set below.
    EXPECT_EQ(setNumFilesets(record_, k), 0);
    // Set apart from the admin store's status, so a test can make the two stores disagree.
    fakes::set_i16(record_, tag(field::kFsRecordStatus, k), db);
    fakes::set_text(record_, tag(field::kFsPath, k), e.fs_path);
    return k;
  }
};

struct DeleteCase {
  int32_t admin;
  int16_t db;
  bool removed;  // else both stores hold 2
};

TEST_F(LifecycleTest, DeletingFollowsTheAdminStoresRecordStatusInBothStores) {
  // Status 3 in the admin store decides alone: {3, 1} is removed from both stores, while {1, 3} is
  // kept and set to 2 in both. Any other status here, 0 and 5 included, also ends at 2.
  const DeleteCase cases[] = {{3, 3, true},  {3, 1, true},  {1, 1, false}, {1, 3, false},
                              {2, 2, false}, {0, 0, false}, {5, 0, false}};
  for (const DeleteCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << "admin " << c.admin << ", record " << c.db);
    SetUp();
    const int16_t k = place(c.admin, c.db);
    ASSERT_EQ(tev_delfs(number_, k), 0);
    if (c.removed) {
      EXPECT_EQ(fileset_count(), 0);
      EXPECT_EQ(occurrences(), 0);
      // The removed file set was the last one, so its number is now beyond the count and neither
      // export finds it.
      EXPECT_EQ(tev_delfs(number_, k), TEV_E_NOT_FOUND);
      EXPECT_EQ(tev_undelfs(number_, k), TEV_E_NOT_FOUND);
      // There is no entry k left for the checks below to look at.
      continue;
    }
    EXPECT_EQ(entry(k).fs_record_status, 2);
    EXPECT_EQ(db_i16(field::kFsRecordStatus, k), 2);
    EXPECT_EQ(fakes::last("UpdateVIRAvizOdozeOneFileSet")->i(0), 1);
    // Deleting again is accepted and changes nothing: a file set at 2 stays at 2 and is not
    // removed by the second call.
    ASSERT_EQ(tev_delfs(number_, k), 0) << "twice";
    EXPECT_EQ(entry(k).fs_record_status, 2);
    EXPECT_EQ(db_i16(field::kFsRecordStatus, k), 2);
    EXPECT_EQ(occurrences(), 1);
  }
}

struct RestoreCase {
  int32_t admin;
  int16_t db;
  int32_t admin_after;
  int16_t db_after;
};

TEST_F(LifecycleTest, RestoringFollowsTheAdminStoresRecordStatusInBothStores) {
  // Status 2 in the admin store sets both stores to 1, whatever the record held: {2, 3} ends at
  // {1, 1}. With another admin status neither store is written, so the 2 in the record of {1, 2}
  // stays.
  const RestoreCase cases[] = {{2, 2, 1, 1}, {2, 3, 1, 1}, {1, 1, 1, 1}, {1, 2, 1, 2}, {3, 2, 3, 2}};
  for (const RestoreCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << "admin " << c.admin << ", record " << c.db);
    SetUp();
    const int16_t k = place(c.admin, c.db);
    // The second pass meets the result of the first and must leave it as it is.
    for (int twice = 0; twice < 2; ++twice) {
      ASSERT_EQ(tev_undelfs(number_, k), 0);
      EXPECT_EQ(entry(k).fs_record_status, c.admin_after);
      EXPECT_EQ(db_i16(field::kFsRecordStatus, k), c.db_after);
    }
  }
}

TEST_F(LifecycleTest, RemovalKeepsEveryOccurrenceOnItsFileSet) {
  place(1, 1);
  place(3, 3);
  place(1, 1);
  place(3, 1);
  // Removing file set 2 moves the third and fourth down to 2 and 3, in both stores. The next call
  // therefore names 3 to reach the one placed fourth, and /data/1/ and /data/3/ remain.
  ASSERT_EQ(tev_delfs(number_, 2), 0);
  ASSERT_EQ(tev_delfs(number_, 3), 0);  // the former fourth, at 3 in the admin store only
  ASSERT_EQ(fileset_count(), 2);
  ASSERT_EQ(occurrences(), 2);
  for (int16_t k = 1; k <= 2; ++k) EXPECT_EQ(db_path(field::kFsPath, k), entry(k).fs_path) << k;
  // The loop only shows that the stores agree; this fixes which file set survived, since both
  // could have dropped the wrong one.
  EXPECT_EQ(db_path(field::kFsPath, 2), "/data/3/");
}

TEST_F(LifecycleTest, DeletingAndRestoringPassTheGate) {
  const int16_t k = place(1, 1);
  fakes::set_permission_bits(0x10000);
  fakes::clear_calls();
  EXPECT_EQ(tev_delfs(number_, k), TEV_E_PERMISSION);
  expect_refused();
  // Still 1 and not 2: the refused call did not mark the file set as deleted.
  EXPECT_EQ(entry(k).fs_record_status, 1);
}

TEST_F(LifecycleTest, CountActiveAndCurrent) {
  int16_t count = -1;
  ASSERT_EQ(tev_get_fsnum(number_, &count), 0);
  EXPECT_EQ(count, 0);
  // The count is optional here, whereas the listing export refuses a null count.
  EXPECT_EQ(tev_get_fsnum(number_, nullptr), 0);
  EXPECT_EQ(tev_get_fsnum(50, &count), TEV_E_NOT_FOUND);
  EXPECT_EQ(tev_check_active_filesets(number_), 0);
  EXPECT_EQ(tev_get_current_fileset(number_), 0);

  // A file set at status 2 still counts towards the total but is not active, so the total below is
  // 2 and the active count 1.
  place(2, 2);
  const int16_t active = place(1, 1);
  entry(active).fs_start_time[0] = 7;
  ASSERT_EQ(tev_get_fsnum(number_, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(tev_check_active_filesets(number_), 1);
  EXPECT_EQ(tev_get_current_fileset(number_), active);
  // For an unknown repository these two return 0, the same as for one without active file sets,
  // and not TEV_E_NOT_FOUND.
  EXPECT_EQ(tev_check_active_filesets(50), 0);
  EXPECT_EQ(tev_get_current_fileset(50), 0);
}

TEST_F(LifecycleTest, ListingSummarisesEveryFileSet) {
  int16_t capacity = 4, count = -1;
  FileSetSummary list[4];
  // A known fill makes any byte the export writes, or leaves alone, recognisable afterwards.
  std::memset(list, 0x5A, sizeof list);
  // The capacity and the list may be null as long as there are no file sets; with file sets
  // present both are refused below.
  ASSERT_EQ(tev_get_all_filesets(number_, nullptr, nullptr, &count), 0) << "nothing to list";
  EXPECT_EQ(count, 0);
  EXPECT_EQ(tev_get_all_filesets(number_, &capacity, nullptr, nullptr), TEV_E_ARGUMENT);

  place(1, 1);
  // 70000 does not fit in 16 bits. The summary keeps the low half, 70000 - 65536 = 4464.
  const int16_t second = place(70000, 1);
  FileSetEntry &e = entry(second);
  e.fs_status = 6;
  e.fs_status_value = 2.5f;
  const int32_t start[2] = {86400, 5000};  // seconds and microseconds
  const int32_t end[2] = {0, 1000000};     // no such microsecond: not convertible
  std::memcpy(e.fs_start_time, start, 8);
  std::memcpy(e.fs_end_time, end, 8);
  place(1, 1);

  EXPECT_EQ(tev_get_all_filesets(number_, nullptr, list, &count), TEV_E_ARGUMENT);
  EXPECT_EQ(tev_get_all_filesets(number_, &capacity, nullptr, &count), TEV_E_ARGUMENT);
  capacity = 2;
  // The count is set to 3 even though the list is too short, so a caller can learn the capacity it
  // needs. The list is not filled in part.
  EXPECT_EQ(tev_get_all_filesets(number_, &capacity, list, &count), TEV_E_CAPACITY);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(list[0].fileset_number, 0x5A5A) << "untouched";

  capacity = 4;
  ASSERT_EQ(tev_get_all_filesets(number_, &capacity, list, &count), 0);
  ASSERT_EQ(count, 3);
  const FileSetSummary &s = list[1];
  EXPECT_EQ(s.fileset_number, 2);
  EXPECT_EQ(s.fs_status, 6);
  EXPECT_EQ(s.fs_status_value, 2.5f);
  EXPECT_STREQ(s.current_fs_path, "/data/2/");
  EXPECT_EQ(s.fs_record_status, 70000 - 65536);
  // 86400 seconds are one day after the epoch, and 5000 microseconds are the .005 at the end.
  EXPECT_STREQ(s.start_time_text, "1970-01-02 00:00:00.005");
  EXPECT_STREQ(s.end_time_text, "???????????????????????");
  EXPECT_EQ(std::memcmp(s.fs_start_time, start, 8), 0);
  EXPECT_EQ(std::memcmp(s.fs_end_time, end, 8), 0);
  // The text has 23 characters and its terminator is at index 23, so 24 is the first byte that
  // must keep the fill.
  EXPECT_EQ(static_cast<unsigned char>(s.start_time_text[24]), 0x5A) << "nothing written after the text";
  EXPECT_EQ(list[2].fileset_number, 3);
  // The store is asked for the 3 file sets present plus 10.
  EXPECT_EQ(fakes::last("GetVIRAvizOdozeAllFileSetsForOneRepository")->i(1), 13) << "ten spare";

  fakes::fail("GetVIRAvizOdozeAllFileSetsForOneRepository", -5999);
  EXPECT_EQ(tev_get_all_filesets(number_, &capacity, list, &count), -5999);
}

TEST_F(LifecycleTest, ArchiveCheckTimesAreBoundedUtcTexts) {
  const int16_t k = place(1, 1);
  FileSetEntry &e = entry(k);
  // Narrowed to 16 bits in the result, which leaves 0x2345; the -2 below fits and keeps its sign.
  e.fs_archive_ck_status_1 = 0x12345;
  e.fs_archive_ck_status_2 = -2;
  const int32_t t1 = 951782400, t2 = INT32_MIN;  // 2000-02-29, the earliest
  std::memcpy(e.fs_archive_ck_time_1, &t1, 4);
  std::memcpy(e.fs_archive_ck_time_2, &t2, 4);

  int16_t s1 = 0, s2 = 0;
  // One byte more than the export may write. The extra byte holds 'G' and shows any write past the
  // stated size.
  char text_1[TEV_CHECK_TIME_TEXT_SIZE + 1], text_2[TEV_CHECK_TIME_TEXT_SIZE + 1];
  std::memset(text_1, 'G', sizeof text_1);
  std::memset(text_2, 'G', sizeof text_2);
  ASSERT_EQ(tev_get_archive_ck_status(number_, k, &s1, text_1, &s2, text_2), 0);
  EXPECT_EQ(s1, 0x2345);
  EXPECT_EQ(s2, -2);
  EXPECT_STREQ(text_1, "2000-02-29 00:00:00 UTC");
  EXPECT_STREQ(text_2, "1901-12-13 20:45:52 UTC");
  EXPECT_EQ(text_1[TEV_CHECK_TIME_TEXT_SIZE], 'G') << "never beyond the stated size";
  // Each of the four results may be left out.
  EXPECT_EQ(tev_get_archive_ck_status(number_, k, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(tev_get_archive_ck_status(number_, 9, &s1, text_1, &s2, text_2), TEV_E_NOT_FOUND);
  EXPECT_STREQ(rul_ctime(nullptr), "???????????????????????");
}

class FileSizesTest : public LifecycleTest {
 protected:
  // A file set whose directory in effect is the temporary folder.
  int16_t fileset_here() {
    const int16_t k = place(1, 1);
    // Only the directory in effect is changed; fs_path still names /data/<k>/. The sizes can be
    // found only if the export reads current_fs_path.
    std::snprintf(entry(k).current_fs_path, 256, "%s", temp_.path().c_str());  // normalised on the way
    return k;
  }
  void write(const char *name, size_t bytes) {
    // The temporary stream closes at the end of the statement, which flushes it, so the size on
    // disk is final before an export asks for it.
    std::ofstream(temp_.path() / name, std::ios::binary) << std::string(bytes, 'z');
  }
  TempHome temp_;
};

TEST_F(FileSizesTest, TheThreeDataFilesInOrder) {
  const int16_t k = fileset_here();
  write("arc.dat", 10);
  write("arc.byte", 20);
  int64_t dat = -1, byte = -1, key = -1;
  // The files are looked at in the order dat, byte, key, and each size is stored as it is found.
  // With arc.key missing the first two are set, while the third keeps its -1.
  EXPECT_EQ(tev_get_actual_file_sizes(number_, k, &dat, &byte, &key), TEV_E_PROBE);
  EXPECT_EQ(dat, 10);
  EXPECT_EQ(byte, 20);
  EXPECT_EQ(key, -1);

  write("arc.key", 30);
  ASSERT_EQ(tev_get_actual_file_sizes(number_, k, &dat, &byte, &key), 0);
  EXPECT_EQ(key, 30);
  EXPECT_EQ(tev_get_actual_file_sizes(number_, k, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(tev_get_actual_file_sizes(number_, 8, &dat, &byte, &key), TEV_E_NOT_FOUND);
}

TEST_F(FileSizesTest, OnlyRegularFilesOfANamedDirectoryAreRead) {
  const int16_t k = fileset_here();
  write("arc.dat", 1);
  // The name exists but is not a regular file, which counts as a failed probe.
  std::filesystem::create_directory(temp_.path() / "arc.byte");
  int64_t dat = -1, byte = -1;
  EXPECT_EQ(tev_get_actual_file_sizes(number_, k, &dat, &byte, nullptr), TEV_E_PROBE);
  EXPECT_EQ(dat, 1);

  // With a regular file in its place the lookup gets past arc.byte and reaches arc.key.
  std::filesystem::remove(temp_.path() / "arc.byte");
  write("arc.byte", 2);
  // Opening a FIFO for reading waits for a writer, so an export that opened the file would hang
  // here. The call passes no result pointers, which shows that the files are checked even when no
  // size is wanted.
  ASSERT_EQ(mkfifo((temp_.path() / "arc.key").c_str(), 0600), 0);
  EXPECT_EQ(tev_get_actual_file_sizes(number_, k, nullptr, nullptr, nullptr), TEV_E_PROBE) << "never blocks";

  // A directory that is empty names nothing on disk.
  entry(k).current_fs_path[0] = '\0';
  // A file name joined to an empty directory could otherwise resolve to the root or the working
  // directory.
  EXPECT_EQ(tev_get_actual_file_sizes(number_, k, &dat, nullptr, nullptr), TEV_E_PROBE);
}

}  // namespace
}  // namespace quill::testing
