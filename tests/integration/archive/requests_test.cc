// Every request on a real archive process: values into the data files,
// pause and process, shift, mount and dismount, backup, save cache, the
// values in effect and new limits.
#include "integration/archive/archive_fixture.h"

namespace quill::testing {
namespace {

// The feed gives values 0 to 249 with quality 7, so the checks can work out sizes, order and
// points from those numbers alone.
TEST_F(ArchiveTest, FedValuesGrowTheDataFilesAndShowInTheSummary) {
  const int32_t number = add_repository("plant");
  start("plant", number);
  ASSERT_EQ(feed(number, 250, 0, 7), 250);
  // feed returns once the values are in the queue, not in the files, so each test waits here
  // before it looks at what was written. The count is the total since the start, across feeds and
  // file sets.
  ASSERT_TRUE(written(number, 250));
  const fs::path dir = fileset_dir("plant", 1);
  EXPECT_TRUE(eventually([&] { return bytes_of(dir / "arc.dat") == kHeadBytes + 250 * kValueBytes; }));
  EXPECT_EQ(bytes_of(dir / "arc.byte"), kHeadBytes + 250);
  // How many batches the 250 values were split into depends on timing, so the key file is checked
  // for whole records and at least one of them, not for an exact size.
  EXPECT_EQ((bytes_of(dir / "arc.key") - kHeadBytes) % kKeyBytes, 0);
  EXPECT_GT(bytes_of(dir / "arc.key"), kHeadBytes);
  EXPECT_EQ(file_bytes(dir / "arc.byte").substr(kHeadBytes), std::string(250, '\7'));

  TevSummaryRecord summary{};
  ASSERT_EQ(tev_get_summary(number, 1, 15, &summary), 0);
  EXPECT_EQ(summary.repository, number);
  EXPECT_EQ(summary.fileset, 1);
  // Compared for equality, so any further state bit, such as read-only, fails the test too.
  EXPECT_EQ(summary.fs_state, TEV_FS_MOUNTED | TEV_FS_CURRENT | TEV_FS_CHANGED);
  EXPECT_EQ(summary.value_count, 250);
  EXPECT_LE(summary.first_time_us, summary.last_time_us);
  EXPECT_EQ(summary.entry_count, TEV_SUMMARY_RECORD_ENTRIES);
  EXPECT_FLOAT_EQ(summary.entries[0].value, 249.0f);  // newest first
  // Points repeat from 1 to 100: value 249 belongs to point 1 + 49 = 50.
  EXPECT_EQ(summary.entries[0].point, 1 + 249 % 100);
  // Of the 15 entries asked for, those that do not fit into the record itself go into a separate
  // block behind more. Its entry 4 is the 15th newest value, 249 - 14 = 235.
  ASSERT_NE(summary.more, nullptr);
  EXPECT_EQ(summary.more->count, 5);
  EXPECT_FLOAT_EQ(summary.more->entries[4].value, 235.0f);
  // The record's address travels as an integer. Freeing clears more, which is what makes the
  // second call below harmless.
  EXPECT_EQ(tev_free_summary(reinterpret_cast<intptr_t>(&summary)), 0);
  EXPECT_EQ(summary.more, nullptr);
  EXPECT_EQ(tev_free_summary(reinterpret_cast<intptr_t>(&summary)), 0);  // nothing left to free

  // A block the library did not hand out is never freed.
  TevSummaryMore foreign{};
  summary.more = &foreign;
  // foreign lives on the stack, so a real free of it would corrupt the heap. The call still
  // returns 0 and leaves the pointer as it was.
  EXPECT_EQ(tev_free_summary(reinterpret_cast<intptr_t>(&summary)), 0);
  EXPECT_EQ(summary.more, &foreign);

  EXPECT_EQ(tev_get_summary(number, 9, 0, &summary), TEV_E_ARCHIVE);  // no such file set
}

// One file set and a queue of 100 make the queue the only limit: while paused, nothing drains it.
TEST_F(ArchiveTest, PauseLetsTheQueueFillWithoutWritingAndProcessWritesIt) {
  const int32_t number = add_repository("plant", 1, 100);
  start("plant", number);
  ASSERT_EQ(tev_pause(number), 0);
  int32_t state = 0;
  EXPECT_EQ(tev_get_archive_running_status(number, reinterpret_cast<intptr_t>(&state), 0), 0);
  EXPECT_EQ(state, TEV_ARCHIVE_PAUSED);

  EXPECT_EQ(feed(number, 60), 60);
  // A feed that is cut short returns the error instead of a count, yet the part that fitted stays
  // queued: 60 + 40 = 100.
  EXPECT_EQ(feed(number, 60), TEVUSER_E_QUEUE_FULL);  // 40 taken, 20 refused
  TevQueueSummary q = queue(number);
  EXPECT_EQ(q.size, 100);
  EXPECT_EQ(q.count, 100);
  EXPECT_EQ(q.written, 0);
  EXPECT_EQ(q.refused, 20);
  EXPECT_EQ(q.state, TEV_ARCHIVE_PAUSED);
  // The file has its head from the start, so a length of just the head means that no value was
  // written.
  EXPECT_EQ(bytes_of(fileset_dir("plant", 1) / "arc.dat"), kHeadBytes);

  ASSERT_EQ(tev_process(number), 0);
  EXPECT_TRUE(written(number, 100));
  q = queue(number);
  EXPECT_EQ(q.count, 0);
  // The high-water mark survives the draining of the queue, and received counts the 100 values
  // taken, not the 120 offered.
  EXPECT_EQ(q.high_water, 100);
  EXPECT_EQ(q.received, 100);
}

// Follows the default ring of three file sets once round, from 1 through 2 and 3 back to 1.
TEST_F(ArchiveTest, ShiftEndsTheCurrentFileSetStartsTheNextAndRaisesTheShiftFlag) {
  const int32_t number = add_repository("plant");
  start("plant", number);
  ASSERT_EQ(feed(number, 10), 10);
  ASSERT_TRUE(written(number, 10));
  int32_t flag = -1;
  EXPECT_EQ(tev_get_shift_flag(number, &flag), 0);
  EXPECT_EQ(flag, 0);

  ASSERT_EQ(tev_shift(number), 0);
  EXPECT_EQ(current_fileset(number), 2);
  const FileSetEntry old = stored_fileset(number, 1), next = stored_fileset(number, 2);
  EXPECT_TRUE(time_set(old.fs_end_time));
  EXPECT_TRUE(time_set(next.fs_start_time));
  EXPECT_FALSE(time_set(next.fs_end_time));
  // Both stamps must be the same eight bytes, so that no gap or overlap lies between two
  // neighbouring file sets.
  EXPECT_EQ(std::memcmp(old.fs_end_time, next.fs_start_time, 8), 0);
  // This call takes the repository's index in the table, not its number, so the lambda looks the
  // index up first.
  EXPECT_EQ(GetVIRAvizOdozeCurrentFileSetForOneRepository([&] {
              int16_t index = 0;
              SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(number), &index);
              return index;
            }()),
            2);
  EXPECT_EQ(tev_get_shift_flag(number, &flag), 0);
  EXPECT_EQ(flag, 1);

  ASSERT_EQ(feed(number, 4), 4);
  // 10 values before the shift and 4 after it: the total runs on, while the file sizes below show
  // how the values are split.
  ASSERT_TRUE(written(number, 14));
  EXPECT_EQ(bytes_of(fileset_dir("plant", 2) / "arc.dat"), kHeadBytes + 4 * kValueBytes);
  EXPECT_EQ(bytes_of(fileset_dir("plant", 1) / "arc.dat"), kHeadBytes + 10 * kValueBytes);

  // One call clears both the repository's shift flag and the changed bit of the file set that has
  // just been written.
  ASSERT_EQ(tev_clear_change_flags(number), 0);
  EXPECT_EQ(tev_get_shift_flag(number, &flag), 0);
  EXPECT_EQ(flag, 0);
  TevSummaryRecord summary{};
  ASSERT_EQ(tev_get_summary(number, 2, 1, &summary), 0);
  EXPECT_EQ(summary.fs_state & TEV_FS_CHANGED, 0);

  // Round the ring: file set 1 is reused and loses its old values.
  ASSERT_EQ(tev_shift(number), 0);
  // The first shift of this pair goes from 2 to 3, this one from 3 to 1. File set 1 is then back
  // to its bare head, so its ten values are gone.
  ASSERT_EQ(tev_shift(number), 0);
  EXPECT_EQ(current_fileset(number), 1);
  EXPECT_EQ(bytes_of(fileset_dir("plant", 1) / "arc.dat"), kHeadBytes);
}

// With a single file set the ring has no other member to move to. The refused shift must leave the
// current file set in use.
TEST_F(ArchiveTest, ShiftNeedsAnotherWritableFileSet) {
  const int32_t number = add_repository("plant", 1);
  start("plant", number);
  EXPECT_EQ(tev_shift(number), TEV_E_ARCHIVE);
  EXPECT_EQ(current_fileset(number), 1);
}

// The steps build on each other: file set 2 is dismounted, 3 joins read-only, 2 comes back
// writable, and then 1 can be forced out.
TEST_F(ArchiveTest, MountAndDismountDecideWhichFileSetsTheArchiveUses) {
  const int32_t number = add_repository("plant", 2);
  start("plant", number);
  EXPECT_EQ(tev_dismount(number, 1, 0), TEV_E_ARCHIVE);  // the current one, not forced
  ASSERT_EQ(tev_dismount(number, 2, 0), 0);
  EXPECT_EQ(tev_dismount(number, 2, 0), TEV_E_ARCHIVE);  // not mounted any more
  EXPECT_EQ(tev_shift(number), TEV_E_ARCHIVE);           // nothing to move to

  int16_t status = -1;
  char path[256];
  uint8_t start_time[8], end_time[8];
  int32_t size = 0, timespan = 0;
  float threshold = 0, fill = -1;
  // This call counts from zero for both repository and file set, so index 1 is file set 2, which
  // the mount and dismount calls name by its number.
  ASSERT_EQ(tev_get_arc_gbl(number - 1, 1, &status, path, start_time, end_time, &size, &threshold, &timespan,
                            &fill),
            0);
  // No state bit is left once the file set is dismounted, but its entry and path can still be
  // read.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(path), fileset_dir("plant", 2).string() + "/");

  // A file set added while the archive runs is mounted too, read-only.
  add_fileset(number, fileset_dir("plant", 3));
  int32_t state = 0;
  ASSERT_EQ(tev_mount(number, 3, TEV_MOUNT_READ_ONLY, reinterpret_cast<intptr_t>(&state)), 0);
  EXPECT_EQ(state, TEV_FS_MOUNTED | TEV_FS_READ_ONLY);
  EXPECT_EQ(tev_shift(number), TEV_E_ARCHIVE);  // read-only ones are never written
  // Flag 0 mounts for writing, so the archive has a place to move to again.
  ASSERT_EQ(tev_mount(number, 2, 0, reinterpret_cast<intptr_t>(&state)), 0);
  EXPECT_EQ(state, TEV_FS_MOUNTED);
  EXPECT_EQ(tev_mount(number, 9, 0, 0), TEV_E_ARCHIVE);
  EXPECT_EQ(tev_mount(number, 1, 2, 0), TEV_E_ARCHIVE);  // an unknown flag

  // Force lets even the current file set go. The archive moves on to 2, as 3 is read-only, and
  // file set 1 gets its end time as in a shift.
  ASSERT_EQ(tev_dismount(number, 1, TEV_DISMOUNT_FORCE), 0);
  EXPECT_EQ(current_fileset(number), 2);
  EXPECT_TRUE(time_set(stored_fileset(number, 1).fs_end_time));
}

// File set 1 gets 500 values and file set 2 gets 20, while 3 stays empty, so the backup must hold
// exactly two file sets.
TEST_F(ArchiveTest, BackupCopiesEveryFileSetWithValuesIntoTheBackupPathWithProgress) {
  const int32_t number = add_repository("plant");
  start("plant", number);
  ASSERT_EQ(feed(number, 500), 500);
  ASSERT_TRUE(written(number, 500));
  ASSERT_EQ(tev_shift(number), 0);
  ASSERT_EQ(feed(number, 20), 20);
  ASSERT_TRUE(written(number, 520));
  char backup[256];
  std::snprintf(backup, sizeof backup, "%s", (home_.path() / "saved").c_str());
  ASSERT_EQ(tev_set_backup_path(number, backup), 0);

  ASSERT_EQ(tev_start_backup(number), 0);
  int32_t percent = -1, state = -1;
  // The backup runs on its own after the start call. Polling ends when the state is no longer
  // running, whether it succeeded or not, so the state is checked separately afterwards.
  EXPECT_TRUE(eventually([&] {
    return tev_backup_progress(number, reinterpret_cast<intptr_t>(&percent),
                               reinterpret_cast<intptr_t>(&state)) == 0 &&
           state != TEV_BACKUP_RUNNING;
  }));
  EXPECT_EQ(state, TEV_BACKUP_DONE);
  EXPECT_EQ(percent, 100);
  // There is room for two sets although one is expected, so a surplus backup would show in the
  // count.
  TevBackupSet sets[2]{};
  int32_t count = 0;
  ASSERT_EQ(tev_history_list_backups(number, sets, 2, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(sets[0].complete, 1);
  EXPECT_EQ(sets[0].filesets, 2);
  const fs::path set = home_.path() / "saved" / sets[0].name;
  // The copies lie under the backup's name, in one directory for each file set number. Nothing is
  // fed any more, so source and copy can be compared byte by byte.
  for (int k : {1, 2})
    for (const char *name : {"arc.dat", "arc.byte", "arc.key"})
      EXPECT_EQ(file_bytes(set / std::to_string(k) / name), file_bytes(fileset_dir("plant", k) / name))
          << k << "/" << name;
  EXPECT_FALSE(fs::exists(set / "3"));  // no values, nothing to copy

  TevBackupInfo info{};
  ASSERT_EQ(tev_get_backup_info(number, reinterpret_cast<intptr_t>(&info), sizeof info), 0);
  EXPECT_EQ(info.filesets_total, 2);
  EXPECT_EQ(info.filesets_done, 2);
  EXPECT_EQ(info.bytes_done, info.bytes_total);
  EXPECT_GE(info.finished_us, info.started_us);
  EXPECT_EQ(std::string(info.path), (home_.path() / "saved").string() + "/");
  // A buffer one byte too short is refused outright instead of being filled in part.
  EXPECT_EQ(tev_get_backup_info(number, reinterpret_cast<intptr_t>(&info), sizeof info - 1),
            TEV_E_ARCHIVE_FLAG);

  char configured[256], current[256];
  ASSERT_EQ(tev_get_backup_path(number, configured, current), 0);
  // The path was set without a trailing slash and is reported with one, here as in the backup
  // info.
  EXPECT_STREQ(configured, info.path);

  // Clearing puts the progress back to idle and 0 percent, so the finished run no longer shows
  // there.
  ASSERT_EQ(tev_bclear(number), 0);
  EXPECT_EQ(
      tev_backup_progress(number, reinterpret_cast<intptr_t>(&percent), reinterpret_cast<intptr_t>(&state)),
      0);
  EXPECT_EQ(state, TEV_BACKUP_IDLE);
  EXPECT_EQ(percent, 0);
  EXPECT_EQ(tev_stop_backup(number), 0);  // none runs: nothing to do
}

// Pausing first keeps the 30 values in the queue, so anything written here is the work of the save
// call.
TEST_F(ArchiveTest, SaveCacheWritesTheQueueWhenAskedEvenWhilePaused) {
  const int32_t number = add_repository("plant");
  start("plant", number);
  ASSERT_EQ(tev_pause(number), 0);
  ASSERT_EQ(feed(number, 30), 30);
  int32_t saved = -1;
  ASSERT_EQ(tev_save_cache(number, 0, reinterpret_cast<intptr_t>(&saved)), 0);
  EXPECT_EQ(saved, 0);  // only the cache: the queue waits
  EXPECT_EQ(queue(number).count, 30);
  ASSERT_EQ(tev_save_cache(number, TEV_SAVE_CACHE_QUEUE, reinterpret_cast<intptr_t>(&saved)), 0);
  EXPECT_EQ(saved, 30);
  const TevQueueSummary q = queue(number);
  EXPECT_EQ(q.count, 0);
  EXPECT_EQ(q.cached, 0);
  // There is no polling here: the values must be in the file by the time the save call returns.
  EXPECT_EQ(bytes_of(fileset_dir("plant", 1) / "arc.dat"), kHeadBytes + 30 * kValueBytes);
  // 4 is not a flag the call knows, and the result address may be 0.
  EXPECT_EQ(tev_save_cache(number, 4, 0), TEV_E_ARCHIVE);
}

TEST_F(ArchiveTest, TheArchiveTakesOverNewPastAndFutureLimits) {
  const int32_t number = add_repository("plant");
  start("plant", number);
  int32_t past = 0, future = 0;
  // The outputs that are not wanted are passed as null. Note that future comes before past in this
  // call, the reverse of tev_put_past_future.
  ASSERT_EQ(tev_get_rep_data(0, number - 1, nullptr, nullptr, &future, &past, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(past, 120);  // the tuning defaults, configured at creation
  EXPECT_EQ(future, 60);

  const int32_t new_past = 5, new_future = 7;
  // A null pointer leaves that limit alone. The limits are set in two calls so that the check for
  // 5 below also proves the second call did not reset the past limit.
  ASSERT_EQ(tev_put_past_future(number - 1, &new_past, nullptr), 0);
  ASSERT_EQ(tev_put_past_future(number - 1, nullptr, &new_future), 0);
  ASSERT_EQ(tev_get_rep_data(0, number - 1, nullptr, nullptr, &future, &past, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(past, 5);
  EXPECT_EQ(future, 7);

  const int64_t now = now_us();
  // With limits of 5 and 7, the values 60 s back and 60 s ahead fall outside, and point 501
  // exceeds 500. Only the second value is good, and it is accepted although the call as a whole
  // reports an error.
  const TevValue values[] = {{now - 60 * 1000000LL, 1, 1, 0},
                             {now, 2, 1, 0},
                             {now + 60 * 1000000LL, 3, 1, 0},
                             {now, 4, 501, 0}};  // numpts is 500
  int32_t accepted = 0;
  EXPECT_EQ(tev_feed_values(number - 1, values, 4, &accepted), TEVUSER_E_VALUES);
  EXPECT_EQ(accepted, 1);
}

TEST_F(ArchiveTest, ValuesInEffectAreTheConfiguredOnesAtTheStart) {
  // The queue size 777 is passed in to differ from the default, so the check below cannot pass on
  // a default value.
  const int32_t number = add_repository("plant", 2, 777);
  start("plant", number);
  char path[256], backup[256];
  int32_t numpts = 0, queue_size = 0, timespan = 0, cache = 0, insert = 0, empty = -1;
  float threshold = 0;
  ASSERT_EQ(tev_get_rep_gbl(number - 1, path, backup, &numpts, &queue_size, &threshold, &timespan, &cache,
                            &insert, &empty),
            0);
  EXPECT_EQ(std::string(path), (home_.path() / "plant").string() + "/");
  EXPECT_EQ(std::string(backup), (home_.path() / "backup" / "plant").string() + "/");
  EXPECT_EQ(numpts, 500);
  EXPECT_EQ(queue_size, 777);
  EXPECT_EQ(cache, 16);
  EXPECT_EQ(insert, 64);
  EXPECT_EQ(timespan, 3600);
  EXPECT_FLOAT_EQ(threshold, 1.5f);
  // Nothing has been fed, so both file sets count as empty, the current one included.
  EXPECT_EQ(empty, 2);

  int16_t status = 0;
  uint8_t start_time[8], end_time[8];
  int32_t size = 0;
  ASSERT_EQ(tev_get_arc_gbl(number - 1, 0, &status, path, start_time, end_time, &size, &threshold, &timespan,
                            nullptr),
            0);
  // The changed bit is absent: starting the archive makes the file set current but writes no
  // values to it.
  EXPECT_EQ(status, TEV_FS_MOUNTED | TEV_FS_CURRENT);
  EXPECT_TRUE(time_set(start_time));
  EXPECT_FALSE(time_set(end_time));
  EXPECT_EQ(timespan, 3600);  // the file set uses the repository's values
  int16_t count = 0;
  EXPECT_EQ(tev_get_number_repositories(0, &count), 0);
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace quill::testing

namespace quill::testing {
namespace {

// CRC-32 (IEEE 802.3) bit by bit, as a reader of the files would.
uint32_t crc32_of(const std::string &bytes) {
  // Starting from all ones and inverting at the end are part of this CRC. Empty input therefore
  // gives 0.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    // 0u - (crc & 1u) is all ones if the lowest bit is set and 0 otherwise, so the polynomial is
    // applied only for a set bit. The unsigned wrap is well defined.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

template <class T>
T at(const std::string &bytes, size_t offset) {
  T v{};
  // Copying avoids an unaligned read at any offset. There is no bounds check: the caller must know
  // that offset + sizeof(T) lies within bytes. Numbers are read in the machine's own byte order.
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

// Reads the files with literal offsets and sizes rather than the fixture's constants, so a change
// of the layout on disk fails here even if the constants change with it.
TEST_F(ArchiveTest, TheDataFilesHoldHeadsValuesQualityAndCheckedBatchKeys) {
  const int32_t number = add_repository("plant");
  start("plant", number);
  ASSERT_EQ(feed(number, 150, 0, 3), 150);
  ASSERT_TRUE(written(number, 150));
  // The second feed has its own values and quality, and it starts after the first is written, so
  // it fills records 150 to 219.
  ASSERT_EQ(feed(number, 70, 1000, 9), 70);
  ASSERT_TRUE(written(number, 220));
  // Flushes what the archive still holds in its cache before the files are read directly.
  ASSERT_EQ(tev_save_cache(number, 0, 0), 0);

  const fs::path dir = fileset_dir("plant", 1);
  const std::string dat = file_bytes(dir / "arc.dat"), byte = file_bytes(dir / "arc.byte"),
                    key = file_bytes(dir / "arc.key");
  const struct {
    const std::string *bytes;
    const char *magic;
    uint32_t record_size;
  } heads[] = {{&dat, "QUILLDAT", 24}, {&byte, "QUILLBYT", 1}, {&key, "QUILLKEY", 32}};
  for (const auto &h : heads) {
    // Must stop the test on a short file, since the reads below do not check their offsets.
    ASSERT_GE(h.bytes->size(), 32u);
    EXPECT_EQ(h.bytes->substr(0, 8), h.magic);
    EXPECT_EQ(at<uint32_t>(*h.bytes, 8), 1u);
    EXPECT_EQ(at<uint32_t>(*h.bytes, 12), h.record_size);
    EXPECT_EQ(at<uint32_t>(*h.bytes, 16), static_cast<uint32_t>(number));
    EXPECT_EQ(at<uint32_t>(*h.bytes, 20), 1u);
  }
  // 32 + 220 * 24 = 5312 bytes of values, matched by one quality byte for each value in arc.byte.
  ASSERT_EQ(dat.size(), 32u + 220 * 24);
  ASSERT_EQ(byte.size(), 32u + 220);
  ASSERT_EQ((key.size() - 32) % 32, 0u);

  uint64_t next = 0;
  // Each 32-byte key holds the first record (8 bytes), the count (4), the checksum (4), and the
  // lowest and highest time (8 each). Batches must follow one another without gap or overlap,
  // which next keeps track of.
  for (size_t e = 32; e < key.size(); e += 32) {
    const auto first = at<uint64_t>(key, e);
    const auto count = at<uint32_t>(key, e + 8);
    EXPECT_EQ(first, next);
    EXPECT_LE(count, 64u);  // the insert size
    const std::string records = dat.substr(32 + first * 24, count * 24ull),
                      quality = byte.substr(32 + first, count);
    // The checksum runs over the batch's value records followed by its quality bytes. The order
    // matters, and damage to either file shows.
    EXPECT_EQ(at<uint32_t>(key, e + 12), crc32_of(records + quality)) << "batch at " << first;
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (uint32_t k = 0; k < count; ++k) {
      // The time is the first field of a 24-byte record, so record k of the batch has it at k *
      // 24.
      lo = std::min(lo, at<int64_t>(records, k * 24));
      hi = std::max(hi, at<int64_t>(records, k * 24));
    }
    EXPECT_EQ(at<int64_t>(key, e + 16), lo);
    EXPECT_EQ(at<int64_t>(key, e + 24), hi);
    next = first + count;
  }
  // Without this, an empty key file or a missing last batch would pass the loop unnoticed.
  EXPECT_EQ(next, 220u);
  // Record 160: the 11th value of the second feed (value 1010, point 11, quality 9).
  EXPECT_EQ(at<double>(dat, 32 + 160 * 24 + 8), 1010.0);
  // Within a record the value lies at offset 8 and the point at 16. Record 160 starts at 32 + 3840
  // = 3872.
  EXPECT_EQ(at<uint32_t>(dat, 32 + 160 * 24 + 16), 11u);
  EXPECT_EQ(at<uint8_t>(byte, 32 + 160), 9);
  // Record 10 comes from the first feed, so it carries quality 3.
  EXPECT_EQ(at<uint8_t>(byte, 32 + 10), 3);
}

}  // namespace
}  // namespace quill::testing

namespace quill::testing {
namespace {

// Gives file set `fileset` its own size (MiB) and time span (seconds).
void own_limits(int32_t repository, int16_t fileset, int32_t mib, int32_t seconds) {
  // A failed ASSERT leaves only this helper, not the test that called it. The tests call it before
  // start, so the archive begins with these limits.
  int16_t repo_index = 0, index = 0;
  ASSERT_EQ(SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(repository), &repo_index), 0);
  ASSERT_EQ(SearchVIRAvizOdozeFileSetByNumber(static_cast<uint16_t>(repository), fileset, &index), 0);
  FileSetEntry e{};
  // The entry is read first and written back whole, so the fields not set below keep their values.
  ASSERT_EQ(GetVIRAvizOdozeOneFileSet(index, &e), 0);
  e.fs_use_global_flag = 1;  // values of its own
  e.fs_size = mib << 20;  // the internal size format of sizes below 2048 MiB
  e.fs_threshold = 1;
  e.fs_timespan = seconds;
  ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(1, repo_index, index, &e), 0);
}

// 44000 values need 1056000 bytes in arc.dat alone, more than the 1048576 of file set 1, so it
// fills up however the batches fall. The queue of 50000 could hold them all, so no feed is
// refused.
TEST_F(ArchiveTest, AFullFileSetMovesTheArchiveOnToTheNext) {
  const int32_t number = add_repository("plant", 2, 50000);
  own_limits(number, 1, 1, 3600);
  start("plant", number);
  for (int k = 0; k < 44; ++k) ASSERT_EQ(feed(number, 1000, k * 1000.0), 1000);
  ASSERT_TRUE(written(number, 44000));
  EXPECT_EQ(current_fileset(number), 2);
  EXPECT_TRUE(time_set(stored_fileset(number, 1).fs_end_time));

  TevSummaryRecord first{}, second{};
  ASSERT_EQ(tev_get_summary(number, 1, 1, &first), 0);
  ASSERT_EQ(tev_get_summary(number, 2, 1, &second), 0);
  EXPECT_GE(first.data_bytes, 1 << 20);
  // 57 is 24 + 1 + 32: a value, its quality and a key. A batch has at most 64 values, so even with
  // a key for each one the excess stays below 3648 bytes.
  EXPECT_LT(first.data_bytes, (1 << 20) + 64 * 57);  // over by one batch at most
  EXPECT_EQ(first.value_count + second.value_count, 44000);
  // The last feed starts at 43000 and ends at 43999, which must be the newest value in the second
  // file set.
  EXPECT_FLOAT_EQ(second.entries[0].value, 43999.0f);
  float fill = 0;
  int16_t status = 0;
  char path[256];
  uint8_t start_time[8], end_time[8];
  int32_t size = 0, timespan = 0;
  float threshold = 0;
  ASSERT_EQ(tev_get_arc_gbl(number - 1, 0, &status, path, start_time, end_time, &size, &threshold, &timespan,
                            &fill),
            0);
  EXPECT_EQ(size, 1 << 20);
  EXPECT_EQ(timespan, 3600);
  // The fill is a percentage. The batch that reached the limit is written in full, so it may
  // exceed 100.
  EXPECT_GE(fill, 100.0f);
}

TEST_F(ArchiveTest, AFileSetIsWrittenForItsWholeTimeSpanNotATenthOfIt) {
  const int32_t number = add_repository("plant", 2);
  own_limits(number, 1, 100, 10);
  start("plant", number);
  ASSERT_EQ(feed(number, 10), 10);
  ASSERT_TRUE(written(number, 10));
  // 1.5 s is longer than a tenth of the 10 s span but far shorter than the span itself. The size
  // of 100 MiB keeps ten values from filling the file set first.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(current_fileset(number), 1) << "10 s have not passed";
}

// No values are fed, so time alone has to cause the move, and it does so even for an empty file
// set. The shift flag is raised as for a requested shift.
TEST_F(ArchiveTest, AFileSetWhoseTimeSpanHasPassedMovesTheArchiveOn) {
  const int32_t number = add_repository("plant", 2);
  own_limits(number, 1, 100, 1);
  start("plant", number);
  EXPECT_TRUE(eventually([&] { return current_fileset(number) == 2; }, 10));
  int32_t flag = 0;
  EXPECT_EQ(tev_get_shift_flag(number, &flag), 0);
  EXPECT_EQ(flag, 1);
}

}  // namespace
}  // namespace quill::testing

namespace quill::testing {
namespace {

// The caller's record is only partly the library's to write, so the test places it in a larger
// buffer filled with a known pattern.
TEST_F(ArchiveTest, TheArchiveLibraryBoundsTheSummaryAndWritesOnlyBytes8To215) {
  const int32_t number = add_repository("plant", 1, 5000);
  start("plant", number);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(feed(number, 500, k * 500.0), 500);
  ASSERT_TRUE(written(number, 1500));

  unsigned char bytes[TEV_SUMMARY_RECORD_SIZE + 16];
  std::memset(bytes, 0xAB, sizeof bytes);
  ASSERT_EQ(tev_summary_local(number - 1, 0, 5000, bytes), 0);
  // 7 and 216 are the bytes directly outside the range 8 to 215. A changed pattern there means a
  // write beyond it.
  for (size_t i : {0u, 7u, 216u, 231u}) EXPECT_EQ(bytes[i], 0xAB) << i;
  auto *record = reinterpret_cast<TevSummaryRecord *>(bytes);
  EXPECT_EQ(record->entry_count, TEV_SUMMARY_RECORD_ENTRIES);
  ASSERT_NE(record->more, nullptr);
  // 5000 entries are asked for and 1500 exist, but the record and its extra block together stop at
  // TEV_SUMMARY_MAX_COUNT.
  EXPECT_EQ(record->more->count, TEV_SUMMARY_MAX_COUNT - TEV_SUMMARY_RECORD_ENTRIES);
  // The newest value is 1499 and each entry goes one back, so the last of n entries is 1499 - (n -
  // 1) = 1500 - n.
  EXPECT_FLOAT_EQ(record->more->entries[record->more->count - 1].value, 1500.0f - TEV_SUMMARY_MAX_COUNT);
  EXPECT_EQ(tev_free_summary_local(reinterpret_cast<intptr_t>(bytes)), 0);
  EXPECT_EQ(record->more, nullptr);

  // A count of zero, a negative file set and a null address are each refused with an error code.
  EXPECT_EQ(tev_summary_local(number - 1, 0, 0, bytes), TEVUSER_E_ARGUMENT);
  EXPECT_EQ(tev_summary_local(number - 1, -1, 1, bytes), TEVUSER_E_NUMBER);
  EXPECT_EQ(tev_free_summary_local(0), TEVUSER_E_ARGUMENT);
}

}  // namespace
}  // namespace quill::testing
