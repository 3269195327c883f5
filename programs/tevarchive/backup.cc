// The archive's backup: a snapshot of the lengths of every mounted file
// set's data files, copied in a thread of its own into the backup path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <algorithm>

#include "archive.h"
#include "log.h"

namespace quill::archive {
namespace {

// Cancelling is checked and progress counted once per chunk, so this size sets how soon a stop is
// noticed.
constexpr size_t kChunk = 256 * 1024;
// The file that marks a set whose backup ended done.
constexpr const char *kCompleteMarker = "complete";
// Sets started within the same second are told apart by "-2" to this.
constexpr int kMaxSameSecond = 99;

// Closes the descriptor on each way out of a scope. The -1 of a failed open is kept for the caller
// to test and is not closed.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Makes the dated set "<path><UTC time>/" (path ends in '/'), with "-2",
// "-3", ... after a set of the same second; returns it, or "" on failure.
std::string make_backup_set(const std::string &path, int64_t now_us, std::string *error) {
  std::error_code ec;
  // The result is not looked at here: if the path is missing, mkdir below fails and supplies the
  // reason.
  std::filesystem::create_directories(path, ec);
  const time_t seconds = static_cast<time_t>(now_us / 1000000);
  tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  for (int k = 1; k <= kMaxSameSecond; ++k) {
    std::string set = path;
    set.append(stamp);
    if (k > 1) set.append("-").append(std::to_string(k));
    set.append("/");
    // mkdir both tests and claims the name, so two sets cannot share a directory. A taken name
    // leads to the next suffix, up to "-99"; another error ends the search.
    if (mkdir(set.c_str(), 0770) == 0) return set;
    if (errno != EEXIST) break;
  }
  *error = path + stamp + ": " + std::strerror(errno);
  return {};
}

// Marks a set whose every file was copied whole.
bool mark_complete(const std::string &set, int32_t filesets, int64_t bytes) {
  const std::string marker = set + kCompleteMarker;
  Fd out(open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0660));
  if (out.fd < 0) return false;
  const std::string text = "file sets " + std::to_string(filesets) + ", bytes " + std::to_string(bytes) + "\n";
  // A short write counts as a failure, so a marker that was cut off is not reported as done.
  const bool ok = write(out.fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(out.fd) == 0;
  // The directory is synced as well, because the marker's name is an entry in it and could be lost
  // in a crash although the contents were synced.
  Fd dir(open(set.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return ok && dir.fd >= 0 && fsync(dir.fd) == 0;
}

}  // namespace

// Makes the dated set, takes the snapshot under io_, then publishes the job under state_ and
// starts the thread. The refusals come before backup_ is touched, so the result of the previous
// backup stays readable.
int32_t Archive::start_backup() {
  std::lock_guard starting(backup_thread_mutex_);
  // finish() takes the same mutex before it joins, so a thread started here is either joined there
  // or not started at all.
  if (stopping_) return TEVUSER_E_STATE;
  {
    std::lock_guard lock(state_);
    if (backup_.state == TEV_BACKUP_RUNNING) return TEVUSER_E_STATE;
  }
  // The previous backup is over but its thread may still be joinable, and assigning to a joinable
  // std::thread ends the process.
  if (backup_thread_.joinable()) backup_thread_.join();
  std::string path;
  if (!read_backup_path(config_, &path)) return TEVUSER_E_STORE;
  if (path.empty()) return TEVUSER_E_STATE;
  if (path.back() != '/') path += '/';

  std::string error;
  const std::string set = make_backup_set(path, wall_us(), &error);
  if (set.empty()) {
    log_line("backup refused: " + error);
    return TEVUSER_E_IO;
  }
  std::vector<BackupJob> jobs;
  int64_t total = 0;
  {
    // While io_ is held no batch or shift can come between, so the lengths of the three files of a
    // file set belong together. Later appends go beyond these lengths and are not copied.
    std::lock_guard io(io_);
    sync_locked();
    for (auto &[number, fs] : filesets_) {
      // File sets that are not mounted or hold no values get no job and are not counted in
      // filesets_total.
      if (fs.files == nullptr || fs.files->records() == 0) continue;
      const std::string from = fs.files->dir().back() == '/' ? fs.files->dir() : fs.files->dir() + "/";
      const std::string to = set + std::to_string(number) + "/";
      // arc.dat takes 24 bytes a record and arc.byte one: 1000 records give the head plus 24000
      // and the head plus 1000.
      const int64_t records = fs.files->records();
      BackupJob job{number, to, {}};
      job.files.push_back(
          {from + "arc.dat", to + "arc.dat", static_cast<int64_t>(sizeof(FileHead)) + records * 24});
      job.files.push_back(
          {from + "arc.byte", to + "arc.byte", static_cast<int64_t>(sizeof(FileHead)) + records});
      job.files.push_back({from + "arc.key", to + "arc.key", fs.files->key_bytes()});
      for (const BackupFile &f : job.files) total += f.length;
      jobs.push_back(std::move(job));
    }
  }
  // Held until the function returns. backup_loop() begins by taking state_, so it cannot read the
  // job before all of it is set.
  std::lock_guard lock(state_);
  copy_text(config_.in_effect.current_backup_path, path);
  backup_ = TevBackupInfo{};
  backup_.state = TEV_BACKUP_RUNNING;
  backup_.filesets_total = static_cast<int32_t>(jobs.size());
  backup_.bytes_total = total;
  backup_.started_us = wall_us();
  std::memcpy(backup_.path, path.c_str(), std::min(path.size(), sizeof backup_.path - 1));
  backup_jobs_ = std::move(jobs);
  backup_set_ = set;
  // A cancel left set would stop the new backup at its first chunk.
  backup_cancel_ = false;
  backup_thread_ = std::thread([this] { backup_loop(); });
  log_line("backup into " + set + " started: " + std::to_string(backup_jobs_.size()) + " file sets, " +
           std::to_string(total) + " bytes");
  return TEVUSER_OK;
}

// Copies the first `length` bytes of `from` into `to`.part, syncs it and
// renames it to `to`, so that a backup file is either whole or absent.
// Returns 1 when done, 0 when stopped, -1 on failure.
static int copy_file(const std::string &from, const std::string &to, int64_t length,
                     const std::atomic<bool> &cancel, const std::function<void(int64_t)> &progress,
                     std::string *error) {
  Fd in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  const std::string part = to + ".part";
  Fd out(open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660));
  // Both opens are tested together; if only the second failed, the .part name is reported.
  if (in.fd < 0 || out.fd < 0) {
    *error = (in.fd < 0 ? from : part) + ": " + std::strerror(errno);
    return -1;
  }
  std::vector<char> buffer(kChunk);
  for (int64_t done = 0; done < length;) {
    // The partial file is removed on a stop, while files already renamed stay in the set.
    if (cancel.load()) {
      unlink(part.c_str());
      return 0;
    }
    // A length of 600 KiB is copied as 256, 256 and 88 KiB. The bound keeps bytes appended after
    // the snapshot out of the copy.
    const size_t want = static_cast<size_t>(std::min<int64_t>(length - done, kChunk));
    // A read may return less than asked for; the loop then goes on from the new offset.
    const ssize_t got = pread(in.fd, buffer.data(), want, done);
    if (got <= 0) {
      *error = from + ": shorter than the snapshot (reused during the backup?)";
      unlink(part.c_str());
      return -1;
    }
    if (write(out.fd, buffer.data(), static_cast<size_t>(got)) != got) {
      *error = part + ": " + std::strerror(errno);
      unlink(part.c_str());
      return -1;
    }
    done += got;
    progress(got);
  }
  // The sync comes before the rename, so the final name does not appear before its contents are on
  // disk.
  if (fsync(out.fd) != 0 || rename(part.c_str(), to.c_str()) != 0) {
    *error = to + ": " + std::strerror(errno);
    return -1;
  }
  return 1;
}

// Works on its own copy of the jobs and does not take io_, so the writer goes on during the copy.
// state_ is held only to update the numbers that status requests read.
void Archive::backup_loop() {
  std::vector<BackupJob> jobs;
  std::string set;
  int64_t total = 0;
  {
    std::lock_guard lock(state_);
    jobs = backup_jobs_;
    set = backup_set_;
    total = backup_.bytes_total;
  }
  const auto progress = [this](int64_t bytes) {
    std::lock_guard lock(state_);
    backup_.bytes_done += bytes;
    // 50 of 200 bytes give 25; the division rounds down.
    backup_.percent =
        backup_.bytes_total > 0 ? static_cast<int32_t>(backup_.bytes_done * 100 / backup_.bytes_total) : 100;
  };
  int32_t end_state = TEV_BACKUP_DONE;
  std::string error;
  for (const BackupJob &job : jobs) {
    std::error_code ec;
    std::filesystem::create_directories(job.dir, ec);
    for (const BackupFile &f : job.files) {
      const int r = copy_file(f.from, f.to, f.length, backup_cancel_, progress, &error);
      if (r <= 0) {
        end_state = r == 0 ? TEV_BACKUP_STOPPED : TEV_BACKUP_FAILED;
        break;
      }
    }
    // The break above leaves only the files of one file set. This one ends the whole backup before
    // that file set is counted as done.
    if (end_state != TEV_BACKUP_DONE) break;
    std::lock_guard lock(state_);
    ++backup_.filesets_done;
  }
  // The marker is written last, and failing to write it turns the backup into a failed one. With
  // no jobs at all, the set still gets its marker, with zero counts.
  if (end_state == TEV_BACKUP_DONE && !mark_complete(set, static_cast<int32_t>(jobs.size()), total)) {
    end_state = TEV_BACKUP_FAILED;
    error = set + kCompleteMarker + ": " + std::strerror(errno);
  }
  std::lock_guard lock(state_);
  // State and finish time change under one lock, so a reader does not see one without the other.
  // From here on start_backup() accepts a new start.
  backup_.state = end_state;
  backup_.finished_us = wall_us();
  // When there was nothing to copy, progress() did not run and the percentage would still be 0.
  if (end_state == TEV_BACKUP_DONE) backup_.percent = 100;
  log_line(end_state == TEV_BACKUP_DONE      ? std::string("backup done")
           : end_state == TEV_BACKUP_STOPPED ? std::string("backup stopped")
                                             : "backup failed: " + error);
}

}  // namespace quill::archive
