// archive.h - the running archive of one repository: its values in
// effect, its queue, the writer that moves values from the queue into the
// current file set, the file set changes and the backup.
//
// Locking: io_ serialises everything that touches the data files (the
// writer's batches, shifts, mounts, summaries, the backup's snapshot);
// state_ guards the numbers and the queue and is never held across file
// I/O, so feeding and status requests never wait for the disk.  When both
// are taken, io_ comes first.
#ifndef QUILL_TEVARCHIVE_ARCHIVE_H
#define QUILL_TEVARCHIVE_ARCHIVE_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "data_files.h"
#include "protocol.h"
#include "store.h"

namespace quill::archive {

struct Fileset {
  FilesetConfig config;
  uint32_t state = 0;  // TEV_FS_ bits
  std::unique_ptr<FilesetFiles> files;
};

class Archive {
 public:
  explicit Archive(RepositoryConfig config);
  ~Archive();

  // Mounts every file set, picks the current one and starts the writer.
  void start();
  // Writes the whole queue (also when paused), syncs and ends the writer
  // and the backup.  Returns the number of values that could not be
  // written (no file set to write to).
  int64_t finish();

  // One request: its payload in, the answer's payload out, the status as
  // result (TEVUSER_ codes).
  int32_t handle(tev::Op op, const std::vector<char> &payload, std::vector<char> *answer);

  // True once a stop was asked for.
  bool stopping() const { return stopping_.load(); }

 private:
  int32_t feed(const std::vector<char> &payload, std::vector<char> *answer);
  int32_t mount(int32_t fileset, int32_t flags, std::vector<char> *answer);
  int32_t dismount(int32_t fileset, int32_t flags);
  int32_t save_cache(int32_t flags, std::vector<char> *answer);
  int32_t summary(int32_t fileset, int32_t count, std::vector<char> *answer);
  int32_t fileset_values(int32_t fileset, std::vector<char> *answer);
  void repository_values(std::vector<char> *answer);
  int32_t start_backup();

  // With io_ held.
  int32_t shift_locked(const char *why);
  bool open_fileset_locked(Fileset &fs);
  Fileset *find_locked(int32_t number);
  Fileset *current_locked();
  int64_t write_batch_locked(size_t max, bool ignore_pause);
  bool sync_locked();
  // With state_ held: the steady-clock time at which the values written
  // but not synced must be synced, or INT64_MAX when there are none.
  int64_t sync_due_locked() const;
  bool full_locked(const Fileset &fs) const;

  void writer_loop();
  void backup_loop();

  RepositoryConfig config_;
  std::mutex io_;
  std::mutex state_;
  std::condition_variable wake_;
  std::map<int16_t, Fileset> filesets_;  // by number: io_ (state bits also read under state_)
  int16_t current_ = 0;                  // io_ and state_

  // state_:
  std::deque<TevValue> queue_;
  bool paused_ = false;
  std::atomic<bool> stopping_{false};
  bool writer_done_ = false;
  int32_t high_water_ = 0;
  int64_t received_ = 0, written_ = 0, refused_ = 0;
  int32_t cached_ = 0;  // values written since the last sync
  // Durability: the number of values received after each feed request and
  // when it was accepted (steady clock, µs), oldest first, until a sync
  // covers them; synced_ values of the written_ ones are on disk.
  std::deque<std::pair<int64_t, int64_t>> accepted_at_;
  int64_t synced_ = 0;
  int64_t sync_retry_us_ = 0;  // after a failed sync, not before this
  int32_t shift_flag_ = 0;
  int64_t current_started_us_ = 0;

  // Backup (state_): the snapshot and its progress.
  struct BackupFile {
    std::string from, to;
    int64_t length;
  };
  struct BackupJob {
    int16_t fileset;
    std::string dir;
    std::vector<BackupFile> files;
  };
  std::vector<BackupJob> backup_jobs_;
  std::string backup_set_;  // the dated set being written, ending in '/'
  TevBackupInfo backup_{};
  std::atomic<bool> backup_cancel_{false};
  std::mutex backup_thread_mutex_;  // a start, and the end of the archive, one at a time
  std::thread backup_thread_;

  std::thread writer_;
};

// The times a value may have: 0001-01-01T00:00:00Z to
// 9999-12-31T23:59:59.999999Z, the years a time text can show.  Any
// other time is refused whatever the past and future limits.
constexpr int64_t kEarliestTimeUs = -62135596800LL * 1000000;
constexpr int64_t kLatestTimeUs = 253402300800LL * 1000000 - 1;

// The store's time unit, as the archive takes it: one second.
constexpr int64_t kUsPerUnit = 1000000;

// A file set's size limit in bytes (its size is in the internal size
// format); 0 when it has none.
int64_t size_limit(int32_t internal);

// Copies at most 255 characters of s into a path field, zero-filled.
void copy_text(char (&field)[256], const std::string &s);

// Microseconds of the steady clock (for intervals).
int64_t steady_us();

// Microseconds since 1970-01-01 UTC, and that instant in the admin store's
// 8-byte time form.
int64_t wall_us();
void admin_time(int64_t us, uint8_t (&out)[8]);
int64_t admin_time_us(const uint8_t (&in)[8]);

}  // namespace quill::archive

#endif  // QUILL_TEVARCHIVE_ARCHIVE_H
