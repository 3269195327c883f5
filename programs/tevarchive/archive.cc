/*
 * Moves queued values into the data files of the current file set, on one writer thread that
 * start() launches and finish() ends. Each pass of the writer syncs when that is due, shifts to
 * another file set when the time span is over, and then appends one batch, after which a full
 * cache or a full file set can bring another sync or shift. The counts written_ and synced_ tell
 * how far the disk has caught up with the queue. A pass holds io_ throughout and takes state_ only
 * for short looks at the numbers, so the current file set cannot change under a batch.
 */
#include "archive.h"

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "log.h"
#include "ports/quillbase.h"

namespace quill::archive {
namespace {

// The longest the writer sleeps between two passes. Five ticks, one second, are also the pause
// after a failed sync or a failed append.
constexpr auto kWriterTick = std::chrono::milliseconds(200);

}  // namespace

// The decoded size counts MiB: 100 gives 104857600 bytes. The product is formed in 64 bits, so a
// large size does not overflow. A size that is not positive, before or after decoding, means no
// limit.
int64_t size_limit(int32_t internal) {
  constexpr int64_t kMiB = 1 << 20;
  if (internal <= 0) return 0;
  const int32_t decoded = DecodeFileSetSizeFromInternalFormat(internal);
  return decoded > 0 ? decoded * kMiB : 0;
}

void copy_text(char (&field)[256], const std::string &s) {
  std::memset(field, 0, sizeof field);
  // The last byte is left at zero, so a text that had to be cut is still terminated.
  std::memcpy(field, s.data(), std::min(s.size(), sizeof field - 1));
}

int64_t steady_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t wall_us() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

// Seconds go into the first four bytes and the remaining microseconds into the last four: 5250000
// becomes 5 and 250000. Eight zero bytes read back as 0, which start() takes as "no time set".
void admin_time(int64_t us, uint8_t (&out)[8]) {
  const auto seconds = static_cast<int32_t>(us / 1000000);
  const auto micro = static_cast<int32_t>(us % 1000000);
  std::memcpy(out, &seconds, 4);
  std::memcpy(out + 4, &micro, 4);
}

int64_t admin_time_us(const uint8_t (&in)[8]) {
  int32_t seconds = 0, micro = 0;
  std::memcpy(&seconds, in, 4);
  std::memcpy(&micro, in + 4, 4);
  return static_cast<int64_t>(seconds) * 1000000 + micro;
}

Archive::Archive(RepositoryConfig config) : config_(std::move(config)) {
  const auto &path = config_.in_effect.current_backup_path;
  // strnlen bounds the read, as a path that fills its field has no terminating zero.
  copy_text(backup_.path, std::string(path, strnlen(path, sizeof path)));
}

// After an explicit finish() the writer is no longer joinable, so the work is not done twice. A
// std::thread destroyed while still joinable would end the process.
Archive::~Archive() {
  if (writer_.joinable()) finish();
}

// ------------------------------------------------------------ file sets

Fileset *Archive::find_locked(int32_t number) {
  auto it = filesets_.find(static_cast<int16_t>(number));
  // The range is checked on the full number because the lookup narrows it to 16 bits: 65537 would
  // otherwise find file set 1.
  return it == filesets_.end() || number <= 0 || number > INT16_MAX ? nullptr : &it->second;
}

Fileset *Archive::current_locked() { return current_ > 0 ? find_locked(current_) : nullptr; }

// On failure `files` goes back to null, which the other methods test before they touch the data
// files. The state bits are left to the caller.
bool Archive::open_fileset_locked(Fileset &fs) {
  fs.files = std::make_unique<FilesetFiles>();
  std::string error;
  if (fs.files->open(fs.config.path, static_cast<uint32_t>(config_.number),
                     static_cast<uint32_t>(fs.config.number), &error)) {
    if (!fs.files->recovery().empty())
      log_line("file set " + std::to_string(fs.config.number) +
               " recovered after a crash: " + fs.files->recovery());
    return true;
  }
  log_line("file set " + std::to_string(fs.config.number) + " not mounted: " + error);
  fs.files.reset();
  return false;
}

bool Archive::full_locked(const Fileset &fs) const {
  const int64_t limit = size_limit(fs.config.size);
  // The size includes the file heads and is compared after a batch went in, so a file set may end
  // somewhat above its limit.
  return limit > 0 && fs.files != nullptr && fs.files->bytes() >= limit;
}

// Every value written so far went into the current file set (a move to
// another syncs the old one first), so syncing it makes them all durable.
bool Archive::sync_locked() {
  int64_t written = 0;
  {
    std::lock_guard lock(state_);
    // Taken before the sync, so that synced_ cannot claim more than the sync covered.
    written = written_;
  }
  Fileset *c = current_locked();
  const bool ok = c == nullptr || c->files == nullptr || c->files->sync();
  std::lock_guard lock(state_);
  if (!ok) {
    // sync_due_locked() does not go below this time, which keeps the writer from spinning on a
    // disk that fails.
    sync_retry_us_ = steady_us() + 5 * std::chrono::microseconds(kWriterTick).count();
    return false;
  }
  synced_ = std::max(synced_, written);
  // Entries of accepted_at_ are running totals. With totals 10 and 25 and synced_ at 12, the first
  // is dropped and the second, only partly covered, sets the next due time.
  cached_ = static_cast<int32_t>(std::min<int64_t>(written_ - synced_, INT32_MAX));
  while (!accepted_at_.empty() && accepted_at_.front().first <= synced_) accepted_at_.pop_front();
  return true;
}

// The sync starts half an interval after the oldest value not yet durable
// was accepted, which leaves the other half for the sync itself.
int64_t Archive::sync_due_locked() const {
  if (written_ <= synced_) return INT64_MAX;
  const int64_t accepted = accepted_at_.empty() ? 0 : accepted_at_.front().second;
  // Milliseconds times 500 is half the interval in microseconds: 1000 ms gives 500000. With no
  // accept time on record the sync is due at once, unless a failed one holds it back.
  return std::max(accepted + static_cast<int64_t>(config_.sync_interval_ms) * 500, sync_retry_us_);
}

namespace {

bool writable(const Fileset &fs) {
  return (fs.state & TEV_FS_MOUNTED) != 0 && (fs.state & TEV_FS_READ_ONLY) == 0 && fs.files != nullptr;
}

}  // namespace

void Archive::start() {
  {
    std::lock_guard io(io_);
    for (const FilesetConfig &c : config_.filesets) {
      Fileset fs;
      fs.config = c;
      if (open_fileset_locked(fs)) fs.state = TEV_FS_MOUNTED;
      // emplace keeps the first of two entries with the same number. A file set that failed to
      // open is kept too, with no state bits, so it is not chosen below.
      filesets_.emplace(c.number, std::move(fs));
    }
    // Go on with the file set the store names current; else the one after
    // the file set that ended last; else the first.
    int16_t chosen = 0;
    if (Fileset *named = find_locked(config_.current_fileset); named != nullptr && writable(*named)) {
      chosen = named->config.number;
      named->state |= TEV_FS_CURRENT;
      current_ = chosen;
      // The stored start time is carried on, so the time span counts through a restart instead of
      // beginning anew.
      const int64_t started = admin_time_us(named->config.start);
      std::lock_guard lock(state_);
      current_started_us_ = started > 0 ? started : wall_us();
    } else {
      int16_t last_ended = 0;
      int64_t last_end = 0;
      for (auto &[number, fs] : filesets_) {
        const int64_t end = admin_time_us(fs.config.end);
        // A zero end time means the file set has not ended. Of equal end times the higher number
        // wins, as the map is walked in ascending order.
        if (end != 0 && end >= last_end) {
          last_end = end;
          last_ended = number;
        }
      }
      // With file sets 1, 2 and 3, of which 2 ended last, the order is 3, 1, 2. When none has
      // ended it is 1, 2, 3.
      std::vector<int16_t> order;
      for (auto &[number, fs] : filesets_)
        if (number > last_ended && writable(fs)) order.push_back(number);
      for (auto &[number, fs] : filesets_)
        if (number <= last_ended && writable(fs)) order.push_back(number);
      if (!order.empty()) {
        // The same steps as a shift from no file set.
        current_ = 0;
        Fileset &fs = filesets_.at(order.front());
        const int64_t now = wall_us();
        std::string error;
        if (fs.files->records() > 0 && !fs.files->reset(&error)) log_line(error);
        admin_time(now, fs.config.start);
        // A leftover end time would make the next start count this file set among the ended ones.
        std::memset(fs.config.end, 0, sizeof fs.config.end);
        if (int32_t s = write_fileset_times(config_, fs.config); s != 0)
          log_line("the start time of file set " + std::to_string(fs.config.number) +
                   " cannot be stored: status " + std::to_string(s));
        fs.state |= TEV_FS_CURRENT;
        current_ = fs.config.number;
        std::lock_guard lock(state_);
        current_started_us_ = now;
      }
    }
    if (current_ == 0)
      log_line("no file set can be written: values stay queued until one is mounted");
    else
      log_line("writing file set " + std::to_string(current_));
  }
  // Started last, when the current file set is settled and io_ is free again.
  writer_ = std::thread([this] { writer_loop(); });
}

// Ends the current file set and begins the next writable one by number: of 1, 2 and 3, the set 2
// is followed by 3, and 3 by 1. When no other is writable it returns TEVUSER_E_STATE before
// anything is changed, so the current one stays in use.
int32_t Archive::shift_locked(const char *why) {
  Fileset *old = current_locked();
  int16_t next = 0;
  for (auto &[number, fs] : filesets_)  // the next writable one after the current, wrapping round
    if (number > current_ && number != current_ && writable(fs)) {
      next = number;
      break;
    }
  if (next == 0)
    for (auto &[number, fs] : filesets_)
      if (number < current_ && writable(fs)) {
        next = number;
        break;
      }
  if (next == 0 && old != nullptr) return TEVUSER_E_STATE;
  // One instant serves as the end of the old file set and the start of the new one, so their times
  // meet without a gap.
  const int64_t now = wall_us();
  if (old != nullptr) {
    // Has to come before current_ changes, as sync_locked() works on whichever file set is
    // current.
    sync_locked();
    admin_time(now, old->config.end);
    if (int32_t s = write_fileset_times(config_, old->config); s != 0)
      log_line("the end time of file set " + std::to_string(old->config.number) +
               " cannot be stored: status " + std::to_string(s));
    old->state &= ~static_cast<uint32_t>(TEV_FS_CURRENT);
  }
  if (next == 0) return TEVUSER_E_STATE;
  Fileset &fs = filesets_.at(next);
  std::string error;
  if (fs.files->records() > 0) {
    log_line("file set " + std::to_string(next) + " is reused: its " + std::to_string(fs.files->records()) +
             " values are dropped");
    if (!fs.files->reset(&error)) log_line(error);
  }
  admin_time(now, fs.config.start);
  std::memset(fs.config.end, 0, sizeof fs.config.end);
  if (int32_t s = write_fileset_times(config_, fs.config); s != 0)
    log_line("the start time of file set " + std::to_string(next) + " cannot be stored: status " +
             std::to_string(s));
  fs.state |= TEV_FS_CURRENT;
  {
    std::lock_guard lock(state_);
    // Changed with both locks held, so holding either one is enough to read it.
    current_ = next;
    current_started_us_ = now;
    if (old != nullptr) shift_flag_ = 1;
  }
  // The writer's wait also tests current_, so values queued while there was no file set can now
  // move.
  wake_.notify_all();
  log_line(std::string("moved to file set ") + std::to_string(next) + ": " + why);
  return TEVUSER_OK;
}

// ---------------------------------------------------------------- writer

int64_t Archive::write_batch_locked(size_t max, bool ignore_pause) {
  Fileset *c = current_locked();
  if (c == nullptr || c->files == nullptr) return 0;
  std::vector<TevValue> batch;
  {
    std::lock_guard lock(state_);
    if (paused_ && !ignore_pause) return 0;
    const size_t n = std::min(max, queue_.size());
    batch.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
  }
  if (batch.empty()) return 0;
  std::string error;
  // Runs without state_, so feeding goes on meanwhile. A failed batch returns to the front, ahead
  // of values fed since, which keeps the queue in the order accepted_at_ counts by.
  if (!c->files->append(batch.data(), batch.size(), &error)) {
    log_line(error);
    std::lock_guard lock(state_);
    queue_.insert(queue_.begin(), batch.begin(), batch.end());  // kept for the next try
    return -1;
  }
  c->state |= TEV_FS_CHANGED;
  bool sync_now = false;
  {
    std::lock_guard lock(state_);
    written_ += static_cast<int64_t>(batch.size());
    cached_ += static_cast<int32_t>(batch.size());
    // With a cache of 1000 and batches of 400, the third batch brings the sync. A cache setting of
    // 0 or less acts as 1, a sync after each batch.
    sync_now = cached_ >= std::max(1, config_.in_effect.current_cache) || steady_us() >= sync_due_locked();
  }
  if (sync_now) sync_locked();
  if (full_locked(*c) && shift_locked("file set full") != TEVUSER_OK) {
    // Static, so the line is logged once per process and not after each further batch.
    static bool told = false;
    if (!told)
      log_line("file set " + std::to_string(c->config.number) +
               " is full and no other can be written; writing on");
    told = true;
  }
  return static_cast<int64_t>(batch.size());
}

void Archive::writer_loop() {
  const size_t insert = static_cast<size_t>(std::max(1, config_.in_effect.current_insert_size));
  const int64_t tick_us = std::chrono::microseconds(kWriterTick).count();
  for (;;) {
    bool stop = false, sync_due = false;
    {
      std::unique_lock lock(state_);
      // Wake for values to write, for a stop, or when written values are
      // due to be synced.
      const int64_t wait_us = std::clamp<int64_t>(sync_due_locked() - steady_us(), 0, tick_us);
      // A sync due in 50 ms gives a wait of 50 ms; with nothing to sync the wait is one tick. The
      // wait is bounded so that the time span below is checked even when no values arrive.
      wake_.wait_for(lock, std::chrono::microseconds(wait_us),
                     [&] { return stopping_.load() || (!paused_ && !queue_.empty() && current_ != 0); });
      stop = stopping_.load();
      sync_due = steady_us() >= sync_due_locked();
      // Without a current file set the queue cannot be emptied; what remains is counted by
      // finish().
      if (stop && (queue_.empty() || current_ == 0)) break;
    }
    // state_ was released above, since io_ must be taken first when both are needed.
    std::unique_lock io(io_);
    if (sync_due) sync_locked();
    Fileset *c = current_locked();
    int64_t started = 0;
    {
      std::lock_guard lock(state_);
      started = current_started_us_;
    }
    // The span is in seconds: 3600 ends the file set 3600000000 µs after its start.
    if (c != nullptr && c->config.timespan > 0 &&
        wall_us() >= started + static_cast<int64_t>(c->config.timespan) * kUsPerUnit)
      shift_locked("time span reached");
    if (write_batch_locked(insert, stop) < 0) {
      if (stop) break;  // the files fail: give up what is left
      // The data files are free while the writer waits for room: requests
      // that read them (summaries, saves, shifts) go on being answered.
      io.unlock();
      std::unique_lock lock(state_);
      wake_.wait_for(lock, kWriterTick * 5, [&] { return stopping_.load(); });
    }
  }
  // Covers the last batches, whose sync was not yet due when the loop ended.
  std::lock_guard io(io_);
  sync_locked();
}

int64_t Archive::finish() {
  stopping_ = true;
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
  // start_backup() tests stopping_ under this same mutex, so from here on no new backup thread can
  // appear. A running backup is cancelled, not waited out.
  std::lock_guard ending(backup_thread_mutex_);
  backup_cancel_ = true;
  if (backup_thread_.joinable()) backup_thread_.join();
  std::lock_guard lock(state_);
  return static_cast<int64_t>(queue_.size());
}

}  // namespace quill::archive
