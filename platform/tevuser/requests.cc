// The requests of the archive user library (contracts in ports/tevuser.h).
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "client.h"
#include "ports/viravizodoze.h"

namespace quill::tev {
namespace {

// Turns plain C calls into typed requests and copies the answers back into the caller's memory.
// Most functions check their arguments, send through call<Op> with fixed-size structs, and write
// outputs only after TEVUSER_OK. The summary and feed functions instead use request with a byte
// vector, because their length varies, and check the sizes themselves. Further summary entries go
// out in heap blocks recorded in a mutex-guarded set, so a block from tev_summary_local has to
// come back through tev_free_summary_local. The repository count is read directly from the
// attached store, without a request.
static_assert(sizeof(TevSummaryRecord) == TEV_SUMMARY_RECORD_SIZE, "the summary record has 216 bytes");
// tev_get_backup_info_local copies TEV_BACKUP_INFO_SIZE bytes out of a TevBackupInfo, so a struct
// of another size would be over-read or cut short.
static_assert(sizeof(TevBackupInfo) == TEV_BACKUP_INFO_SIZE);
// The two requests of more than one record, sent and taken by hand below.
static_assert(std::is_same_v<In<Op::kFilesetSummary>, SummaryArgs> &&
              std::is_same_v<Out<Op::kFilesetSummary>, Many(SummaryAnswer, TevSummaryEntry)>);
static_assert(std::is_same_v<In<Op::kFeed>, Many(FeedHead, TevValue)> &&
              std::is_same_v<Out<Op::kFeed>, Many(FeedAnswer, uint8_t)>);

// For requests without arguments or answer data: None goes out, the null answer pointer says
// nothing is to be stored, and the status is the whole result.
template <Op op>
int32_t simple(int32_t r) {
  return call<op>(r, None{}, nullptr);
}

// Optional outputs arrive as integers holding an address, where 0 means the caller does not want
// the value. T must match the caller's variable, since sizeof(T) bytes are written there.
template <class T>
void put(intptr_t address, T value) {
  if (address != 0) *reinterpret_cast<T *>(address) = value;
}

// The blocks of further summary entries this library handed out; only
// these are ever freed.
std::mutex g_blocks_mutex;
// Guarded by g_blocks_mutex. An address is a member from the end of new_block until free_block
// erases it.
std::set<void *> g_blocks;

TevSummaryMore *new_block(int32_t count) {
  // The entries follow the header in the same allocation, so a count of 3 takes the offset of
  // entries plus three entry sizes. The count must already be checked as positive; a negative one
  // would become a huge size_t.
  const size_t bytes =
      offsetof(TevSummaryMore, entries) + sizeof(TevSummaryEntry) * static_cast<size_t>(count);
  auto *block = static_cast<TevSummaryMore *>(::operator new(bytes, std::nothrow));
  if (block == nullptr) return nullptr;
  // Zeroing also clears any padding between count and entries, so the caller never sees stale heap
  // bytes.
  std::memset(block, 0, bytes);
  block->count = count;
  std::lock_guard lock(g_blocks_mutex);
  g_blocks.insert(block);
  return block;
}

bool free_block(void *block) {
  {
    std::lock_guard lock(g_blocks_mutex);
    // Erasing decides who owns the block: of two threads freeing the same address, only one gets 1
    // from erase and goes on to delete. The address must leave the set before the delete, because
    // afterwards the allocator may give it to new_block in another thread, and a late erase would
    // then drop that new block's record.
    if (g_blocks.erase(block) == 0) return false;
  }
  ::operator delete(block);
  return true;
}

}  // namespace
}  // namespace quill::tev

using namespace quill::tev;

extern "C" {

int32_t tev_stop_local(int32_t r) { return simple<Op::kStop>(r); }
int32_t tev_pause_local(int32_t r) { return simple<Op::kPause>(r); }
int32_t tev_process_local(int32_t r) { return simple<Op::kProcess>(r); }
int32_t tev_shift_local(int32_t r) { return simple<Op::kShift>(r); }
int32_t tev_bclear_local(int32_t r) { return simple<Op::kBclear>(r); }
int32_t tev_start_backup_local(int32_t r) { return simple<Op::kStartBackup>(r); }
int32_t tev_stop_backup_local(int32_t r) { return simple<Op::kStopBackup>(r); }
int32_t tev_clear_change_flags_local(int32_t r) { return simple<Op::kClearChangeFlags>(r); }

int32_t tev_mount_local(int32_t r, int32_t f, intptr_t arg3, intptr_t arg4) {
  if (f < 0) return TEVUSER_E_NUMBER;
  // The mask is widened to intptr_t before it is inverted, so high bits are tested too. With a
  // 64-bit intptr_t, 0x100000000 is refused here rather than narrowed to 0 in the next step and
  // taken as no flags.
  if ((arg3 & ~static_cast<intptr_t>(TEV_MOUNT_READ_ONLY)) != 0) return TEVUSER_E_ARGUMENT;
  const FilesetArgs args{f, static_cast<int32_t>(arg3)};
  MountAnswer answer{};
  int32_t s = call<Op::kMount>(r, args, &answer);
  if (s == TEVUSER_OK) put<int32_t>(arg4, answer.fs_state);
  return s;
}

int32_t tev_dismount_local(int32_t r, int32_t f, intptr_t arg3) {
  if (f < 0) return TEVUSER_E_NUMBER;
  if ((arg3 & ~static_cast<intptr_t>(TEV_DISMOUNT_FORCE)) != 0) return TEVUSER_E_ARGUMENT;
  const FilesetArgs args{f, static_cast<int32_t>(arg3)};
  return call<Op::kDismount>(r, args, nullptr);
}

int32_t tev_save_cache_local(int32_t r, intptr_t arg2, intptr_t arg3) {
  if ((arg2 & ~static_cast<intptr_t>(TEV_SAVE_CACHE_QUEUE)) != 0) return TEVUSER_E_ARGUMENT;
  const SaveCacheArgs args{static_cast<int32_t>(arg2), 0};
  SaveCacheAnswer answer{};
  int32_t s = call<Op::kSaveCache>(r, args, &answer);
  if (s == TEVUSER_OK) put<int32_t>(arg3, answer.written);
  return s;
}

int32_t tev_backup_progress_local(int32_t r, intptr_t arg2, intptr_t arg3) {
  ProgressAnswer answer{};
  int32_t s = call<Op::kBackupProgress>(r, None{}, &answer);
  // Both outputs stay untouched on failure; on success either may be left out by passing 0.
  if (s != TEVUSER_OK) return s;
  put<int32_t>(arg2, answer.percent);
  put<int32_t>(arg3, answer.state);
  return TEVUSER_OK;
}

int32_t tev_get_arc_running_status(int32_t r, intptr_t arg2, intptr_t arg3) {
  RunningAnswer answer{};
  int32_t s = call<Op::kRunningStatus>(r, None{}, &answer);
  if (s != TEVUSER_OK) return s;
  put<int32_t>(arg2, answer.state);
  put<int32_t>(arg3, answer.pid);
  return TEVUSER_OK;
}

int32_t tev_queue_summary_local(int32_t r, intptr_t arg2) {
  if (arg2 == 0) return TEVUSER_E_ARGUMENT;
  TevQueueSummary answer{};
  int32_t s = call<Op::kQueueSummary>(r, None{}, &answer);
  // A byte copy puts no alignment demand on the caller's address.
  if (s == TEVUSER_OK) std::memcpy(reinterpret_cast<void *>(arg2), &answer, sizeof answer);
  return s;
}

int32_t tev_summary_local(int32_t r, int32_t f, int32_t count, void *summary) {
  if (summary == nullptr || count < 1) return TEVUSER_E_ARGUMENT;
  if (f < 0) return TEVUSER_E_NUMBER;
  // A count above the maximum is lowered, not refused. The lowered value also bounds what the
  // answer may contain below.
  const SummaryArgs args{f, count < TEV_SUMMARY_MAX_COUNT ? count : TEV_SUMMARY_MAX_COUNT};
  std::vector<char> answer;
  if (int32_t s = request(r, Op::kFilesetSummary, &args, sizeof args, &answer); s != TEVUSER_OK) return s;
  SummaryAnswer head{};
  // The vector may have any length, so the fixed head must be known to fit before it is copied
  // out.
  if (answer.size() < sizeof head) return TEVUSER_E_PROTOCOL;
  std::memcpy(&head, answer.data(), sizeof head);
  const size_t more_bytes = answer.size() - sizeof head;
  // The order matters: more_count is shown to lie within 0 and args.count before it is converted
  // and multiplied. The rest of the answer must then match exactly, so a more_count of 2 needs two
  // entries' bytes, no more and no fewer.
  if (head.more_count < 0 || head.more_count > args.count ||
      more_bytes != static_cast<size_t>(head.more_count) * sizeof(TevSummaryEntry) || head.entry_count < 0 ||
      head.entry_count > TEV_SUMMARY_RECORD_ENTRIES)
    return TEVUSER_E_PROTOCOL;

  // The block is made before the record is touched, so running out of memory leaves the caller's
  // record as it was. With no further entries the pointer stays null.
  TevSummaryMore *more = nullptr;
  if (head.more_count > 0) {
    more = new_block(head.more_count);
    if (more == nullptr) return TEVUSER_E_NO_MEMORY;
    std::memcpy(more->entries, answer.data() + sizeof head, more_bytes);
  }
  // Bytes 8 to 215 only: the caller's first two fields stay as they are.
  auto *record = static_cast<TevSummaryRecord *>(summary);
  record->fs_state = head.fs_state;
  record->entry_count = head.entry_count;
  record->value_count = head.value_count;
  record->first_time_us = head.first_time_us;
  record->last_time_us = head.last_time_us;
  record->data_bytes = head.data_bytes;
  std::memcpy(record->entries, head.entries, sizeof record->entries);
  // An earlier pointer in the record is overwritten, not freed, so a reused record has to pass
  // through tev_free_summary_local first.
  record->more = more;
  return TEVUSER_OK;
}

int32_t tev_free_summary_local(intptr_t arg1) {
  if (arg1 == 0) return TEVUSER_E_ARGUMENT;
  auto *record = reinterpret_cast<TevSummaryRecord *>(arg1);
  // The pointer is cleared only when the block was really freed here. An address not in the set is
  // left in place and the call still returns TEVUSER_OK; a repeated call on the same record finds
  // null and does nothing.
  if (record->more != nullptr && free_block(record->more)) record->more = nullptr;
  return TEVUSER_OK;
}

int32_t tev_get_shift_flag_local(int32_t r, int32_t *flag) {
  if (flag == nullptr) return TEVUSER_E_ARGUMENT;
  FlagAnswer answer{};
  int32_t s = call<Op::kShiftFlag>(r, None{}, &answer);
  if (s == TEVUSER_OK) *flag = answer.flag;
  return s;
}

int32_t tev_get_backup_info_local(int32_t r, intptr_t arg2, intptr_t arg3) {
  // The third argument is the size of the caller's buffer. A larger buffer is accepted, but only
  // the first TEV_BACKUP_INFO_SIZE bytes are written.
  if (arg2 == 0 || arg3 < TEV_BACKUP_INFO_SIZE) return TEVUSER_E_ARGUMENT;
  TevBackupInfo answer{};
  int32_t s = call<Op::kBackupInfo>(r, None{}, &answer);
  if (s == TEVUSER_OK) std::memcpy(reinterpret_cast<void *>(arg2), &answer, TEV_BACKUP_INFO_SIZE);
  return s;
}

int32_t tev_get_number_repositories(int32_t /*reserved*/, int16_t *count) {
  if (count == nullptr) return TEVUSER_E_ARGUMENT;
  if (AttachToVIRAvizOdozeSharedMemory() != 0) return TEVUSER_E_STORE;
  int16_t n = 0;
  // The count goes to a local first, so *count keeps its value if the read fails.
  if (GetVIRAvizOdozeHeader(nullptr, nullptr, &n, nullptr, nullptr) != 0) return TEVUSER_E_STORE;
  *count = n;
  return TEVUSER_OK;
}

int32_t tev_get_rep_gbl(int32_t r, char *path, char *path2, int32_t *numpts, int32_t *queue_size,
                        float *threshold, int32_t *timespan, int32_t *cache, int32_t *insert_size,
                        int32_t *empty_filesets) {
  // Only path2 and empty_filesets may be null; the remaining pointers are checked before the
  // request is sent.
  if (path == nullptr || numpts == nullptr || queue_size == nullptr || threshold == nullptr ||
      timespan == nullptr || cache == nullptr || insert_size == nullptr)
    return TEVUSER_E_ARGUMENT;
  RepositoryAnswer a{};
  if (int32_t s = call<Op::kRepositoryValues>(r, None{}, &a); s != TEVUSER_OK) return s;
  RepositoryHeader &h = a.in_effect;
  // The terminators are set in the local answer, so both paths end within their fields whatever
  // arrived.
  h.current_path[sizeof h.current_path - 1] = '\0';
  h.current_backup_path[sizeof h.current_backup_path - 1] = '\0';
  // The whole field is copied, not just the string, so the caller's buffer must hold sizeof
  // current_path bytes even for a short path. The same holds for path2.
  std::memcpy(path, h.current_path, sizeof h.current_path);
  if (path2 != nullptr) std::memcpy(path2, h.current_backup_path, sizeof h.current_backup_path);
  *numpts = h.current_numpts;
  *queue_size = h.current_queue_size;
  *threshold = h.current_threshold;
  *timespan = h.current_timespan;
  *cache = h.current_cache;
  *insert_size = h.current_insert_size;
  if (empty_filesets != nullptr) *empty_filesets = h.current_empty_filesets;
  return TEVUSER_OK;
}

int32_t tev_get_rep_data(int32_t /*reserved*/, int32_t r, int32_t *numpts, int32_t *queue_size,
                         int32_t *future, int32_t *past, int32_t *cache, int32_t *insert_size,
                         int32_t *filesize, float *threshold, int32_t *timespan, int32_t *empty_filesets,
                         int32_t *fileset_count, int32_t *current_fileset, int32_t *queue_count,
                         int32_t *state) {
  RepositoryAnswer a{};
  if (int32_t s = call<Op::kRepositoryValues>(r, None{}, &a); s != TEVUSER_OK) return s;
  // Every output of this function is optional, and a null pointer skips its value.
  const auto out = [](auto *p, auto v) {
    if (p != nullptr) *p = v;
  };
  const RepositoryHeader &h = a.in_effect;
  out(numpts, h.current_numpts);
  out(queue_size, h.current_queue_size);
  out(future, h.future);
  out(past, h.past);
  out(cache, h.current_cache);
  out(insert_size, h.current_insert_size);
  out(filesize, h.filesize);
  out(threshold, h.current_threshold);
  out(timespan, h.current_timespan);
  out(empty_filesets, h.current_empty_filesets);
  out(fileset_count, a.fileset_count);
  out(current_fileset, a.current_fileset);
  out(queue_count, a.queue_count);
  out(state, a.state);
  return TEVUSER_OK;
}

int32_t tev_get_arc_gbl(int32_t r, int32_t f, int16_t *status, char *path, void *start, void *end,
                        int32_t *size, float *threshold, int32_t *timespan, float *status_value) {
  if (status == nullptr || path == nullptr || start == nullptr || end == nullptr || size == nullptr ||
      threshold == nullptr || timespan == nullptr)
    return TEVUSER_E_ARGUMENT;
  if (f < 0) return TEVUSER_E_NUMBER;
  const FilesetArgs args{f, 0};
  FilesetAnswer a{};
  if (int32_t s = call<Op::kFilesetValues>(r, args, &a); s != TEVUSER_OK) return s;
  a.path[sizeof a.path - 1] = '\0';
  *status = a.status;
  // Path, start and end are copied at full field size, so the caller's buffers must be at least
  // that large.
  std::memcpy(path, a.path, sizeof a.path);
  std::memcpy(start, a.start, sizeof a.start);
  std::memcpy(end, a.end, sizeof a.end);
  *size = a.size;
  *threshold = a.threshold;
  *timespan = a.timespan;
  if (status_value != nullptr) *status_value = a.fill_percent;
  return TEVUSER_OK;
}

int32_t tev_put_past_future(int32_t r, const int32_t *past, const int32_t *future) {
  // Each value travels with a flag saying whether it was given, which keeps a real 0 apart from an
  // absent one. A null past with future pointing to 600 sends false, 0, true, 600.
  const PastFutureArgs args{past != nullptr, past != nullptr ? *past : 0, future != nullptr,
                            future != nullptr ? *future : 0};
  return call<Op::kPutPastFuture>(r, args, nullptr);
}

int32_t tev_feed_values(int32_t r, const TevValue *values, int32_t count, int32_t *accepted) {
  return tev_feed_values_each(r, values, count, accepted, nullptr);
}

int32_t tev_feed_values_each(int32_t r, const TevValue *values, int32_t count, int32_t *accepted,
                             uint8_t *outcomes) {
  // Cleared before the argument check, so even a refused call reports 0 accepted.
  if (accepted != nullptr) *accepted = 0;
  if (count < 0 || count > kMaxFeedValues || (values == nullptr && count > 0)) return TEVUSER_E_ARGUMENT;
  // Presets every outcome, so this is what the caller reads if no usable answer comes back. It
  // must follow the range check, as count is the length written.
  if (outcomes != nullptr) std::memset(outcomes, TEVUSER_FEED_FULL, static_cast<size_t>(count));
  std::vector<char> payload(sizeof(FeedHead) + sizeof(TevValue) * static_cast<size_t>(count));
  const FeedHead head{static_cast<uint32_t>(count), outcomes != nullptr ? kFeedOutcomes : 0};
  std::memcpy(payload.data(), &head, sizeof head);
  if (count > 0)
    std::memcpy(payload.data() + sizeof head, values, sizeof(TevValue) * static_cast<size_t>(count));
  std::vector<char> answer;
  const int32_t s = request(r, Op::kFeed, payload.data(), payload.size(), &answer);
  FeedAnswer a{};
  // The answer is read whatever the status, so a failed feed can still report how many values were
  // accepted. For 5 values, an answer of the head plus 5 bytes supplies the outcomes; with any
  // other length, success marks all 5 as taken and failure leaves the preset.
  if (answer.size() >= sizeof a) {
    std::memcpy(&a, answer.data(), sizeof a);
    if (accepted != nullptr) *accepted = static_cast<int32_t>(a.accepted);
    if (outcomes != nullptr && answer.size() == sizeof a + static_cast<size_t>(count))
      std::memcpy(outcomes, answer.data() + sizeof a, static_cast<size_t>(count));
    else if (outcomes != nullptr && s == TEVUSER_OK)
      std::memset(outcomes, TEVUSER_FEED_TAKEN, static_cast<size_t>(count));
  }
  return s;
}

}  // extern "C"
