// The requests an archive answers: each takes its payload and gives its
// answer's payload and its status (TEVUSER_ codes).
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "archive.h"
#include "log.h"

namespace quill::archive {
namespace {

// The answer record of `op`, as its row of the table names it.
template <tev::Op op>
void put_answer(std::vector<char> *answer, const tev::Out<op> &record) {
  // The payload becomes exactly one record long, whatever the vector held before, and the record's
  // bytes are the answer as sent.
  answer->resize(sizeof record);
  std::memcpy(answer->data(), &record, sizeof record);
}

// The head record of an answer of more than one record (the rest is
// appended after it).
template <class T>
struct HeadOf;
// The table writes such an answer as the function type Many(Head, Item). No function of that type
// is called; the pattern only picks Head out of it. The general template has no body, so put_head
// for an op whose answer is a single record does not compile.
template <class Head, class Item>
struct HeadOf<tev::Many(Head, Item)> {
  using type = Head;
};
template <tev::Op op>
void put_head(std::vector<char> *answer, const typename HeadOf<tev::Out<op>>::type &record) {
  // This drops whatever the vector held, so the head goes in first and the items are appended
  // afterwards.
  answer->resize(sizeof record);
  std::memcpy(answer->data(), &record, sizeof record);
}

// The 1-based number of a 0-based file set argument, or 0 when no file set
// can have it.  Checked before any arithmetic: the argument comes from the
// socket and may be any 32-bit value.
int32_t fileset_number(int32_t fileset) { return fileset >= 0 && fileset < INT16_MAX ? fileset + 1 : 0; }

// The request record of `op`; its size was checked against the table.
template <tev::Op op>
tev::In<op> args_of(const std::vector<char> &payload) {
  tev::In<op> args{};
  // Copying the bytes into a record avoids reading it in place from a char buffer. The size check
  // in handle() must come first, because nothing here compares payload.size() with sizeof args.
  std::memcpy(&args, payload.data(), sizeof args);
  return args;
}

}  // namespace

// -------------------------------------------------------------- requests

int32_t Archive::feed(const std::vector<char> &payload, std::vector<char> *answer) {
  // The length of a feed depends on its own count, so it is checked here in two steps: first that
  // the head is there, then that the count is within the limit and matches the length exactly. The
  // limit is tested before the multiplication, which keeps the product small. A payload with bytes
  // left over is refused as well.
  tev::FeedHead head{};
  if (payload.size() < sizeof head) return TEVUSER_E_MALFORMED;
  std::memcpy(&head, payload.data(), sizeof head);
  if (head.count > static_cast<uint32_t>(tev::kMaxFeedValues) ||
      payload.size() != sizeof head + head.count * sizeof(TevValue))
    return TEVUSER_E_MALFORMED;
  // The clock is read once, so every value of the request is judged against the same window.
  const int64_t now = wall_us();
  tev::FeedAnswer a{};
  // One outcome byte per value, but only when the request asks for them; otherwise the vector
  // stays empty and the loop skips it. All start as taken, so only refusals have to be written.
  std::vector<char> each((head.flags & tev::kFeedOutcomes) != 0 ? head.count : 0, TEVUSER_FEED_TAKEN);
  {
    std::lock_guard lock(state_);
    if (stopping_) return TEVUSER_E_STATE;
    const RepositoryHeader &in_effect = config_.in_effect;
    // A past or future of 0 or less sets no limit of its own, leaving just the fixed earliest and
    // latest times. With now at 1000 units and a past of 10, values older than 990 units are
    // refused.
    const int64_t oldest =
        std::max(kEarliestTimeUs,
                 in_effect.past > 0 ? now - static_cast<int64_t>(in_effect.past) * kUsPerUnit : INT64_MIN);
    const int64_t newest = std::min(
        kLatestTimeUs,
        in_effect.future > 0 ? now + static_cast<int64_t>(in_effect.future) * kUsPerUnit : INT64_MAX);
    // At least one value fits, even when the configured queue size is 0 or negative.
    const size_t room = static_cast<size_t>(std::max(1, in_effect.current_queue_size));
    const int32_t numpts = in_effect.current_numpts;
    for (uint32_t i = 0; i < head.count; ++i) {
      TevValue v{};
      std::memcpy(&v, payload.data() + sizeof head + i * sizeof v, sizeof v);
      // Point numbers start at 1, and a numpts of 0 means no upper bound. This test comes before
      // the one for room, so a bad value counts as refused for its content even when the queue is
      // full.
      if (v.point < 1 || (numpts > 0 && v.point > static_cast<uint32_t>(numpts)) || v.time_us < oldest ||
          v.time_us > newest) {
        ++a.refused_values;
        if (!each.empty()) each[i] = TEVUSER_FEED_REFUSED;
      } else if (queue_.size() >= room) {
        // A full queue does not end the loop: later values are still judged and counted. With room
        // for 100 and 98 waiting, five good values give accepted 2 and refused_full 3.
        ++a.refused_full;
        if (!each.empty()) each[i] = TEVUSER_FEED_FULL;
      } else {
        queue_.push_back(v);
        ++a.accepted;
      }
    }
    received_ += a.accepted;
    // One entry per request, not per value: the running total after it and the steady time. If
    // received_ was 100 and 5 values were accepted, the entry holds 105. A request that added
    // nothing leaves no entry.
    if (a.accepted > 0) accepted_at_.emplace_back(received_, steady_us());
    refused_ += a.refused_full + a.refused_values;
    high_water_ = std::max(high_water_, static_cast<int32_t>(queue_.size()));
  }
  wake_.notify_all();
  // The counts and outcomes are sent even when the status below is an error, so the sender can
  // tell which values were taken. A full queue takes precedence over bad values when both
  // occurred.
  put_head<tev::Op::kFeed>(answer, a);
  answer->insert(answer->end(), each.begin(), each.end());
  if (a.refused_full > 0) return TEVUSER_E_QUEUE_FULL;
  return a.refused_values > 0 ? TEVUSER_E_VALUES : TEVUSER_OK;
}

int32_t Archive::mount(int32_t fileset, int32_t flags, std::vector<char> *answer) {
  const int32_t number = fileset_number(fileset);
  // Answered before any lock is taken. For example, argument 0 is file set 1, and 32766 is file
  // set 32767, the largest an int16_t can hold.
  if (number == 0) return TEVUSER_E_NO_FILESET;
  const bool read_only = (flags & TEV_MOUNT_READ_ONLY) != 0;
  std::lock_guard io(io_);
  Fileset *fs = find_locked(number);
  if (fs == nullptr) {
    // A file set not yet known is read from the admin store, so one configured after the start can
    // be mounted. Its entry stays in filesets_ even if opening fails below, and a later mount then
    // goes straight to opening it.
    Fileset added;
    if (!load_fileset(config_, static_cast<int16_t>(number), &added.config)) return TEVUSER_E_NO_FILESET;
    fs = &filesets_.emplace(static_cast<int16_t>(number), std::move(added)).first->second;
  }
  // The file set being written cannot be turned read-only; writing has to move elsewhere first.
  if (read_only && fs->config.number == current_) return TEVUSER_E_STATE;
  if ((fs->state & TEV_FS_MOUNTED) == 0) {
    if (!open_fileset_locked(*fs)) return TEVUSER_E_IO;
    fs->state |= TEV_FS_MOUNTED;
  }
  // Mounting a file set that is already mounted reopens nothing. It only sets or clears the
  // read-only bit, which is how a file set is switched between the two modes.
  fs->state = (fs->state & ~static_cast<uint32_t>(TEV_FS_READ_ONLY)) | (read_only ? TEV_FS_READ_ONLY : 0);
  log_line("file set " + std::to_string(number) + " mounted" + (read_only ? " for reading" : ""));
  // With nothing being written, a writable mount is the chance to resume. The shift's own status
  // is not returned, since the mount has succeeded either way; the state is put into the answer
  // only after it.
  if (current_ == 0 && !read_only) shift_locked("mounted while no file set was written");
  put_answer<tev::Op::kMount>(answer, tev::MountAnswer{static_cast<int32_t>(fs->state), 0});
  return TEVUSER_OK;
}

int32_t Archive::dismount(int32_t fileset, int32_t flags) {
  std::lock_guard io(io_);
  const int32_t number = fileset_number(fileset);
  Fileset *fs = find_locked(number);
  if (fs == nullptr || (fs->state & TEV_FS_MOUNTED) == 0) return TEVUSER_E_NO_FILESET;
  if (fs->config.number == current_) {
    // Without the force flag the current file set stays mounted. With it, writing is first shifted
    // to another file set, and only if that fails is this one closed with nothing to follow it.
    if ((flags & TEV_DISMOUNT_FORCE) == 0) return TEVUSER_E_STATE;
    if (shift_locked("the current file set is dismounted") != TEVUSER_OK) {
      // Nothing left to write to: the file set ends, values stay queued.
      sync_locked();
      admin_time(wall_us(), fs->config.end);
      if (int32_t s = write_fileset_times(config_, fs->config); s != 0)
        log_line("the end time of file set " + std::to_string(fs->config.number) +
                 " cannot be stored: status " + std::to_string(s));
      // io_ is already held, but the status requests read current_ under state_ alone, so the
      // change needs both. Wherever both are held, io_ is taken first; the opposite order could
      // deadlock.
      std::lock_guard lock(state_);
      current_ = 0;
    }
  }
  // Comes last, because the sync and the end time above still need the file set. Clearing the
  // state drops the read-only and changed bits along with the mounted one.
  fs->files.reset();
  fs->state = 0;
  log_line("file set " + std::to_string(number) + " dismounted");
  return TEVUSER_OK;
}

int32_t Archive::save_cache(int32_t flags, std::vector<char> *answer) {
  std::lock_guard io(io_);
  int64_t written = 0;
  if ((flags & TEV_SAVE_CACHE_QUEUE) != 0) {
    const size_t insert = static_cast<size_t>(std::max(1, config_.in_effect.current_insert_size));
    // Writes batch after batch until one returns 0 or less, so an error ends the loop just as an
    // empty queue does. io_ is held throughout, so mounts, dismounts and shifts wait for it.
    for (int64_t n; (n = write_batch_locked(insert, true)) > 0;) written += n;
  }
  // The sync is done with or without the queue flag, and the count of written values is answered
  // even when it fails.
  const bool ok = sync_locked();
  put_answer<tev::Op::kSaveCache>(
      answer, tev::SaveCacheAnswer{static_cast<int32_t>(std::min<int64_t>(written, INT32_MAX)), 0});
  return ok ? TEVUSER_OK : TEVUSER_E_IO;
}

int32_t Archive::summary(int32_t fileset, int32_t count, std::vector<char> *answer) {
  if (count < 1 || count > TEV_SUMMARY_MAX_COUNT) return TEVUSER_E_MALFORMED;
  std::lock_guard io(io_);
  // A dismounted file set (or one whose files could not be used) is not
  // reported.
  Fileset *fs = find_locked(fileset_number(fileset));
  if (fs == nullptr || (fs->state & TEV_FS_MOUNTED) == 0) return TEVUSER_E_NO_FILESET;
  tev::SummaryAnswer a{};
  a.fs_state = static_cast<int32_t>(fs->state);
  std::vector<TevSummaryEntry> entries;
  if (fs->files != nullptr) {
    a.value_count = fs->files->records();
    a.first_time_us = fs->files->first_time_us();
    a.last_time_us = fs->files->last_time_us();
    a.data_bytes = fs->files->bytes();
    entries = fs->files->newest(static_cast<size_t>(count));
  }
  // The fixed record takes the first entries and the rest follow it in the payload. If the record
  // held 8, 20 entries would give entry_count 8 and more_count 12, with 12 entries appended.
  const size_t in_record = std::min<size_t>(entries.size(), TEV_SUMMARY_RECORD_ENTRIES);
  a.entry_count = static_cast<int32_t>(in_record);
  std::copy_n(entries.begin(), in_record, a.entries);
  a.more_count = static_cast<int32_t>(entries.size() - in_record);
  answer->resize(sizeof a + (entries.size() - in_record) * sizeof(TevSummaryEntry));
  std::memcpy(answer->data(), &a, sizeof a);
  if (a.more_count > 0)
    std::memcpy(answer->data() + sizeof a, entries.data() + in_record,
                (entries.size() - in_record) * sizeof(TevSummaryEntry));
  return TEVUSER_OK;
}

int32_t Archive::fileset_values(int32_t fileset, std::vector<char> *answer) {
  std::lock_guard io(io_);
  Fileset *fs = find_locked(fileset_number(fileset));
  // Unlike summary(), this also answers for a file set that is known but not mounted. Its state
  // then lacks the mounted bit, and without open files the fill percentage stays 0.
  if (fs == nullptr) return TEVUSER_E_NO_FILESET;
  tev::FilesetAnswer a{};
  a.status = static_cast<int16_t>(fs->state);
  copy_text(a.path, fs->config.path);
  std::memcpy(a.start, fs->config.start, sizeof a.start);
  std::memcpy(a.end, fs->config.end, sizeof a.end);
  a.size = fs->config.size;
  a.threshold = fs->config.threshold;
  a.timespan = fs->config.timespan;
  // A limit of 0 or less gives no percentage, which also avoids dividing by zero. With a limit of
  // 200 MB, 50 MB of data gives 25.
  const int64_t limit = size_limit(fs->config.size);
  if (limit > 0 && fs->files != nullptr)
    a.fill_percent =
        static_cast<float>(100.0 * static_cast<double>(fs->files->bytes()) / static_cast<double>(limit));
  put_answer<tev::Op::kFilesetValues>(answer, a);
  return TEVUSER_OK;
}

void Archive::repository_values(std::vector<char> *answer) {
  tev::RepositoryAnswer a{};
  int32_t fileset_count = 0;
  {
    // filesets_ is guarded by io_ and the rest by state_. The first lock is released before the
    // second is taken, so the count may be slightly older than the other values.
    std::lock_guard io(io_);
    for (auto &[number, fs] : filesets_) fileset_count += (fs.state & TEV_FS_MOUNTED) != 0 ? 1 : 0;
  }
  std::lock_guard lock(state_);
  a.in_effect = config_.in_effect;
  a.fileset_count = fileset_count;
  a.current_fileset = current_;
  a.queue_count = static_cast<int32_t>(queue_.size());
  a.state = stopping_ ? TEV_ARCHIVE_STOPPING : paused_ ? TEV_ARCHIVE_PAUSED : TEV_ARCHIVE_WRITING;
  put_answer<tev::Op::kRepositoryValues>(answer, a);
}

int32_t Archive::handle(tev::Op op, const std::vector<char> &payload, std::vector<char> *answer) {
  using tev::Op;
  answer->clear();
  // The size is checked before any case runs, since args_of copies a whole record without looking.
  // The answer was cleared just before, so a request refused early has an empty payload.
  if (!tev::request_fits(op, payload.size())) return TEVUSER_E_MALFORMED;
    // Every op of the table is served here: a row without its case does not
    // compile.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
#pragma GCC diagnostic error "-Wswitch-enum"
  switch (op) {
    case Op::kStop:
      // Only sets the flag and wakes the waiting threads. The server ends its own loop after it
      // has tried to send this OK, so the asker gets a reply before the shutdown.
      stopping_ = true;
      wake_.notify_all();
      log_line("stop asked for");
      return TEVUSER_OK;
    case Op::kPause:
    case Op::kProcess: {
      {
        std::lock_guard lock(state_);
        paused_ = op == Op::kPause;
      }
      wake_.notify_all();
      log_line(op == Op::kPause ? "paused" : "writing again");
      return TEVUSER_OK;
    }
    case Op::kShift: {
      std::lock_guard io(io_);
      return shift_locked("shift asked for");
    }
    case Op::kBclear: {
      std::lock_guard lock(state_);
      if (backup_.state == TEV_BACKUP_RUNNING) return TEVUSER_E_STATE;
      // Everything about the last backup is reset except its path, which is carried across the
      // reset. A running backup is refused above because its progress is kept in the same record.
      char path[256];
      std::memcpy(path, backup_.path, sizeof path);
      backup_ = TevBackupInfo{};
      std::memcpy(backup_.path, path, sizeof path);
      return TEVUSER_OK;
    }
    case Op::kMount: {
      const auto args = args_of<Op::kMount>(payload);
      // A negative file set is malformed, while one too large or unknown is answered by mount() as
      // no such file set. The other file set requests make the same distinction.
      return args.fileset < 0 ? TEVUSER_E_MALFORMED : mount(args.fileset, args.flags, answer);
    }
    case Op::kDismount: {
      const auto args = args_of<Op::kDismount>(payload);
      return args.fileset < 0 ? TEVUSER_E_MALFORMED : dismount(args.fileset, args.flags);
    }
    case Op::kStartBackup: return start_backup();
    // Only asks for the end: OK means that the flag was set, not that the backup has stopped. Its
    // state can be followed through the progress request.
    case Op::kStopBackup: backup_cancel_ = true; return TEVUSER_OK;
    case Op::kClearChangeFlags: {
      // The flags of the file sets and the shift flag are under different locks. Both are held at
      // the end, in the order io_, then state_.
      std::lock_guard io(io_);
      for (auto &[number, fs] : filesets_) fs.state &= ~static_cast<uint32_t>(TEV_FS_CHANGED);
      std::lock_guard lock(state_);
      shift_flag_ = 0;
      return TEVUSER_OK;
    }
    case Op::kSaveCache: {
      return save_cache(args_of<Op::kSaveCache>(payload).flags, answer);
    }
    case Op::kBackupProgress: {
      std::lock_guard lock(state_);
      put_answer<tev::Op::kBackupProgress>(answer, tev::ProgressAnswer{backup_.percent, backup_.state});
      return TEVUSER_OK;
    }
    case Op::kRunningStatus: {
      std::lock_guard lock(state_);
      const int32_t state = stopping_ ? TEV_ARCHIVE_STOPPING
                            : paused_ ? TEV_ARCHIVE_PAUSED
                                      : TEV_ARCHIVE_WRITING;
      put_answer<tev::Op::kRunningStatus>(
          answer, tev::RunningAnswer{state, static_cast<int32_t>(getpid()), current_, config_.number});
      return TEVUSER_OK;
    }
    case Op::kQueueSummary: {
      // All counters are read under one hold of the lock, so they belong to the same moment.
      std::lock_guard lock(state_);
      TevQueueSummary q{};
      q.size = config_.in_effect.current_queue_size;
      q.count = static_cast<int32_t>(queue_.size());
      q.high_water = high_water_;
      q.state = stopping_ ? TEV_ARCHIVE_STOPPING : paused_ ? TEV_ARCHIVE_PAUSED : TEV_ARCHIVE_WRITING;
      q.received = received_;
      q.written = written_;
      q.refused = refused_;
      q.cached = cached_;
      q.insert_size = config_.in_effect.current_insert_size;
      put_answer<tev::Op::kQueueSummary>(answer, q);
      return TEVUSER_OK;
    }
    case Op::kFilesetSummary: {
      const auto args = args_of<Op::kFilesetSummary>(payload);
      return args.fileset < 0 ? TEVUSER_E_MALFORMED : summary(args.fileset, args.count, answer);
    }
    case Op::kShiftFlag: {
      std::lock_guard lock(state_);
      put_answer<tev::Op::kShiftFlag>(answer, tev::FlagAnswer{shift_flag_, 0});
      return TEVUSER_OK;
    }
    case Op::kBackupInfo: {
      std::lock_guard lock(state_);
      put_answer<tev::Op::kBackupInfo>(answer, backup_);
      return TEVUSER_OK;
    }
    case Op::kRepositoryValues: repository_values(answer); return TEVUSER_OK;
    case Op::kFilesetValues: {
      const auto args = args_of<Op::kFilesetValues>(payload);
      return args.fileset < 0 ? TEVUSER_E_MALFORMED : fileset_values(args.fileset, answer);
    }
    case Op::kPutPastFuture: {
      const auto args = args_of<Op::kPutPastFuture>(payload);
      std::lock_guard lock(state_);
      // The has_ members tell a limit that was not sent from one sent as 0, which lifts it. Only
      // the values in effect change, and the next feed is judged by them; nothing is written to
      // the admin store here.
      if (args.has_past != 0) config_.in_effect.past = args.past;
      if (args.has_future != 0) config_.in_effect.future = args.future;
      log_line("limits in effect: past " + std::to_string(config_.in_effect.past) + ", future " +
               std::to_string(config_.in_effect.future));
      return TEVUSER_OK;
    }
    case Op::kFeed: return feed(payload, answer);
  }
#pragma GCC diagnostic pop
  // Reached only by an op value outside the enum, which the compiler's check of the cases cannot
  // rule out.
  return TEVUSER_E_UNKNOWN;
}

}  // namespace quill::archive
