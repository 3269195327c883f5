// tevuser.cc - the fake archive user library: every request is recorded
// with its arguments (addresses as integers) and answers 0, or the status
// fail() chose.  Outputs are left as they are, so that a test sees what
// the caller wrote before the call.
#include <cstring>

#include "fakes/fake_state.h"
#include "ports/tevuser.h"

using quill::fakes::detail::arg;
using quill::fakes::detail::enter;

namespace {

int32_t answer(const char *name, std::vector<quill::fakes::Arg> args) {
  return enter(name, std::move(args)).value_or(0);
}

// 1 when bytes [from, to) of `record` are all zero.
int64_t zero_between(const void *record, size_t from, size_t to) {
  const auto *p = static_cast<const unsigned char *>(record);
  for (size_t i = from; i < to; ++i)
    if (p[i] != 0) return 0;
  return 1;
}

}  // namespace

extern "C" {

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

}  // extern "C"
