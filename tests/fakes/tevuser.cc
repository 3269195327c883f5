// tevuser.cc - the fake archive user library: every request is recorded
// with its arguments (addresses as integers) and answers 0, or the status
// fail() chose.  The control requests leave their outputs as they are, so
// that a test sees what the caller wrote before the call; the values in
// effect come from the archives of fakes.h.
#include <algorithm>
#include <cstring>
#include <map>

#include "fakes/fake_state.h"
#include "ports/tevuser.h"

using quill::fakes::detail::arg;
using quill::fakes::detail::enter;

namespace {

// Records the call through enter() and returns the status it forces, or 0 when it holds none.
// Requests that call this neither look up an archive nor write an output.
int32_t answer(const char *name, std::vector<quill::fakes::Arg> args) {
  return enter(name, std::move(args)).value_or(0);
}

// 1 when bytes [from, to) of `record` are all zero.
int64_t zero_between(const void *record, size_t from, size_t to) {
  const auto *p = static_cast<const unsigned char *>(record);
  // The range is half-open, so an empty one gives 1. The caller makes sure that `record` is not
  // null.
  for (size_t i = from; i < to; ++i)
    if (p[i] != 0) return 0;
  return 1;
}

// Keyed by the 1-based repository number, while the exported functions take a 0-based r. Inserting
// into a std::map does not move its elements, so a reference from archive() stays valid until
// reset_archives().
std::map<int16_t, quill::fakes::Archive> g_archives;
// A negative value means that no count was set; 0 is a real count.
int16_t g_count = -1;

// The archive of 0-based repository r, or nullptr.
quill::fakes::Archive *archive_of(int32_t r) {
  // Repository r = 0 is stored under number 1. The lookup never creates an entry, so nullptr tells
  // the callers that the repository is not running.
  return quill::fakes::running_archive(static_cast<int16_t>(r + 1));
}

// A text into a 256-byte buffer of the caller, cut to 255 characters.
void copy_text(const std::string &text, char *out) {
  const size_t n = std::min<size_t>(text.size(), 255);
  std::memcpy(out, text.data(), n);
  // For a text of 300 characters n is 255, and the terminator takes the last byte of the buffer.
  out[n] = '\0';
}

// Writes an output the caller may leave out. T is deduced from both arguments, so their types must
// match exactly; this is why a size or a constant is converted at the call.
template <class T>
void put(T *out, const T &v) {
  if (out != nullptr) *out = v;
}

}  // namespace

namespace quill::fakes {
namespace detail {
// Every pointer or reference handed out by archive() or running_archive() dangles after this.
void reset_archives() {
  g_archives.clear();
  g_count = -1;
}
}  // namespace detail

// The first use of a number creates its archive, and from then on the repository counts as
// running.
Archive &archive(int16_t number) { return g_archives[number]; }
Archive *running_archive(int16_t number) {
  auto it = g_archives.find(number);
  return it == g_archives.end() ? nullptr : &it->second;
}
// A negative count brings back the fallback to repository_count().
void set_archive_repository_count(int16_t count) { g_count = count; }

}  // namespace quill::fakes

extern "C" {

int32_t tev_get_number_repositories(int32_t reserved, int16_t *count) {
  // The call is recorded before its arguments are checked, so rejected calls are recorded too. The
  // test is for the presence of a status, not its value, and a forced status leaves the output
  // untouched.
  if (auto f = enter("tev_get_number_repositories", {arg(reserved)})) return *f;
  if (count == nullptr) return TEVUSER_E_ARGUMENT;
  *count = g_count >= 0 ? g_count : static_cast<int16_t>(quill::fakes::repository_count());
  return TEVUSER_OK;
}

int32_t tev_get_rep_gbl(int32_t r, char *path, char *path2, int32_t *numpts, int32_t *queue_size,
                        float *threshold, int32_t *timespan, int32_t *cache, int32_t *insert_size,
                        int32_t *empty_filesets) {
  if (auto f = enter("tev_get_rep_gbl", {arg(r), arg(path2 != nullptr), arg(empty_filesets != nullptr)}))
    return *f;
  const quill::fakes::Archive *a = archive_of(r);
  // Checked before the pointers: a null output for a repository without an archive still gives the
  // not-running status.
  if (a == nullptr) return TEVUSER_E_NOT_RUNNING;
  // All required outputs are checked before the first write, so an argument error leaves none of
  // them half filled. Only path2 and empty_filesets may be null.
  if (path == nullptr || numpts == nullptr || queue_size == nullptr || threshold == nullptr ||
      timespan == nullptr || cache == nullptr || insert_size == nullptr)
    return TEVUSER_E_ARGUMENT;
  copy_text(a->path, path);
  if (path2 != nullptr) copy_text(a->backup_path, path2);
  *numpts = a->numpts;
  *queue_size = a->queue_size;
  *threshold = a->threshold;
  *timespan = a->timespan;
  *cache = a->cache;
  *insert_size = a->insert_size;
  put(empty_filesets, a->empty_filesets);
  return TEVUSER_OK;
}

int32_t tev_get_rep_data(int32_t reserved, int32_t r, int32_t *numpts, int32_t *queue_size, int32_t *future,
                         int32_t *past, int32_t *cache, int32_t *insert_size, int32_t *filesize,
                         float *threshold, int32_t *timespan, int32_t *empty_filesets, int32_t *fileset_count,
                         int32_t *current_fileset, int32_t *queue_count, int32_t *state) {
  if (auto f = enter("tev_get_rep_data", {arg(reserved), arg(r)})) return *f;
  const quill::fakes::Archive *a = archive_of(r);
  if (a == nullptr) return TEVUSER_E_NOT_RUNNING;
  // Unlike in tev_get_rep_gbl, each output is optional here, and a null one is skipped.
  put(numpts, a->numpts);
  put(queue_size, a->queue_size);
  put(future, a->future);
  put(past, a->past);
  put(cache, a->cache);
  put(insert_size, a->insert_size);
  put(filesize, a->filesize);
  put(threshold, a->threshold);
  put(timespan, a->timespan);
  put(empty_filesets, a->empty_filesets);
  put(fileset_count, static_cast<int32_t>(a->filesets.size()));
  // With three file sets the count is 3 and the current one is 1; without file sets both are 0.
  put(current_fileset, a->filesets.empty() ? 0 : 1);
  put(queue_count, 0);
  put(state, int32_t{TEV_ARCHIVE_WRITING});
  return TEVUSER_OK;
}

int32_t tev_get_arc_gbl(int32_t r, int32_t f, int16_t *status, char *path, void *start, void *end,
                        int32_t *size, float *threshold, int32_t *timespan, float *status_value) {
  if (auto forced = enter("tev_get_arc_gbl", {arg(r), arg(f), arg(status_value != nullptr)})) return *forced;
  const quill::fakes::Archive *a = archive_of(r);
  if (a == nullptr) return TEVUSER_E_NOT_RUNNING;
  // f is a 0-based index: with two file sets, 0 and 1 are accepted and 2 is refused. The sign is
  // tested before the conversion to the unsigned size_t.
  if (f < 0 || static_cast<size_t>(f) >= a->filesets.size()) return TEVUSER_E_NO_FILESET;
  if (status == nullptr || path == nullptr || start == nullptr || end == nullptr || size == nullptr ||
      threshold == nullptr || timespan == nullptr)
    return TEVUSER_E_ARGUMENT;
  const quill::fakes::ArchiveFileSet &fs = a->filesets[static_cast<size_t>(f)];
  *status = fs.status;
  copy_text(fs.path, path);
  // The times go out as 8 raw bytes each, so start and end must each have room for 8.
  std::memcpy(start, fs.start_time.data(), 8);
  std::memcpy(end, fs.end_time.data(), 8);
  *size = fs.size;
  *threshold = fs.threshold;
  *timespan = fs.timespan;
  put(status_value, fs.status_value);
  return TEVUSER_OK;
}

// Recorded: r, then past and future (-1 for a null pointer).
int32_t tev_put_past_future(int32_t r, const int32_t *past, const int32_t *future) {
  if (auto f = enter("tev_put_past_future",
                     {arg(r), arg(past != nullptr ? *past : -1), arg(future != nullptr ? *future : -1)}))
    return *f;
  // Not const as in the getters: the new limits are stored in the archive, and a later
  // tev_get_rep_data returns them.
  quill::fakes::Archive *a = archive_of(r);
  if (a == nullptr) return TEVUSER_E_NOT_RUNNING;
  // A null pointer keeps the stored limit, so either one can be changed alone.
  if (past != nullptr) a->past = *past;
  if (future != nullptr) a->future = *future;
  return TEVUSER_OK;
}

int32_t tev_stop_local(int32_t r) { return answer("tev_stop_local", {arg(r)}); }
int32_t tev_pause_local(int32_t r) { return answer("tev_pause_local", {arg(r)}); }
int32_t tev_process_local(int32_t r) { return answer("tev_process_local", {arg(r)}); }
int32_t tev_shift_local(int32_t r) { return answer("tev_shift_local", {arg(r)}); }
int32_t tev_bclear_local(int32_t r) { return answer("tev_bclear_local", {arg(r)}); }
int32_t tev_start_backup_local(int32_t r) { return answer("tev_start_backup_local", {arg(r)}); }
int32_t tev_stop_backup_local(int32_t r) { return answer("tev_stop_backup_local", {arg(r)}); }
int32_t tev_clear_change_flags_local(int32_t r) { return answer("tev_clear_change_flags_local", {arg(r)}); }
int32_t tev_mount_local(int32_t r, int32_t f, intptr_t arg3, intptr_t arg4) {
  return answer("tev_mount_local", {arg(r), arg(f), arg(arg3), arg(arg4)});
}
int32_t tev_dismount_local(int32_t r, int32_t f, intptr_t arg3) {
  return answer("tev_dismount_local", {arg(r), arg(f), arg(arg3)});
}
int32_t tev_save_cache_local(int32_t r, intptr_t arg2, intptr_t arg3) {
  return answer("tev_save_cache_local", {arg(r), arg(arg2), arg(arg3)});
}
int32_t tev_backup_progress_local(int32_t r, intptr_t arg2, intptr_t arg3) {
  return answer("tev_backup_progress_local", {arg(r), arg(arg2), arg(arg3)});
}
int32_t tev_get_arc_running_status(int32_t r, intptr_t arg2, intptr_t arg3) {
  return answer("tev_get_arc_running_status", {arg(r), arg(arg2), arg(arg3)});
}
int32_t tev_queue_summary_local(int32_t r, intptr_t arg2) {
  return answer("tev_queue_summary_local", {arg(r), arg(arg2)});
}
// Recorded: r, f, count, the record's address, and 1 when bytes 8 to 215
// were zero at the call.
int32_t tev_summary_local(int32_t r, int32_t f, int32_t count, void *summary) {
  return answer("tev_summary_local", {arg(r), arg(f), arg(count), arg(reinterpret_cast<intptr_t>(summary)),
                                      arg(summary != nullptr ? zero_between(summary, 8, 216) : 0)});
}
int32_t tev_free_summary_local(intptr_t arg1) { return answer("tev_free_summary_local", {arg(arg1)}); }
// Recorded: r, the flag's address, and the flag's value at the call.
int32_t tev_get_shift_flag_local(int32_t r, int32_t *flag) {
  return answer("tev_get_shift_flag_local",
                {arg(r), arg(reinterpret_cast<intptr_t>(flag)), arg(flag != nullptr ? *flag : -1)});
}
int32_t tev_get_backup_info_local(int32_t r, intptr_t arg2, intptr_t arg3) {
  return answer("tev_get_backup_info_local", {arg(r), arg(arg2), arg(arg3)});
}
// Recorded: r and count; every value is taken unless fail() chose a status.
int32_t tev_feed_values_each(int32_t r, const TevValue *values, int32_t count, int32_t *accepted,
                             uint8_t *outcomes) {
  (void)values;
  const int32_t s = answer("tev_feed_values_each", {arg(r), arg(count)});
  if (outcomes != nullptr && count > 0)
    std::memset(outcomes, s == 0 ? TEVUSER_FEED_TAKEN : TEVUSER_FEED_FULL, static_cast<size_t>(count));
  if (accepted != nullptr) *accepted = s == 0 ? count : 0;
  return s;
}

}  // extern "C"
