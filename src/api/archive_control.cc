// Archive control, summaries and backups: each request is one call of the
// archive user library with the numbers made 0-based; the backup-path
// functions work on the admin store.
#include <cstring>

#include "api/admin_paths.h"
#include "api/audit_trail.h"
#include "api/journal.h"
#include "api/repository_lookup.h"
#include "mirror/permission_gate.h"
#include "ports/archive_ops.h"
#include "ports/quillbase.h"
#include "ports/tevuser.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/limits.h"
#include "records/units.h"

namespace quill::api {
namespace {

using units::archive_repository;

// A file set number as the archive user library takes it: the low 16 bits
// as a signed value, minus one (the same rule as for repositories).
constexpr int32_t archive_fileset(int32_t fileset) { return archive_repository(fileset); }

// tev_backup_progress takes the whole 32-bit value minus one, wrapping
// (INT32_MIN gives INT32_MAX) rather than overflowing.
constexpr int32_t whole_minus_one(int32_t repository) {
  // The subtraction is done unsigned because signed overflow at INT32_MIN would be undefined; 0
  // comes out as -1.
  return static_cast<int32_t>(static_cast<uint32_t>(repository) - 1u);
}
// Shows that the high bits survive: under the 16-bit rule 65537 would first become 1 and then 0, a
// different repository.
static_assert(whole_minus_one(65537) == 65536);
static_assert(whole_minus_one(INT32_MIN) == INT32_MAX);

// Any failure of the archive user library becomes `failure`.
constexpr int32_t mapped(int32_t result, int32_t failure) { return result == 0 ? TEV_OK : failure; }

// The caller's right that request `op` needs, as the archive's table of
// requests names it; TEV_OK or the permission gate's refusal.
template <tev::Op op>
int32_t gate() {
  if constexpr (tev::right_of(op) == tev::Right::kConfigure) return mirror::check_configure_permission();
  if constexpr (tev::right_of(op) == tev::Right::kRead) return mirror::check_read_permission();
  return TEV_OK;
}

// A request to the archive: its gate, then the call, whose failure
// becomes `failure`.
template <tev::Op op, class Call>
int32_t gated(Call call, int32_t failure = TEV_E_ARCHIVE) {
  if (int32_t status = gate<op>(); status != TEV_OK) return status;
  return mapped(call(), failure);
}

// A request after which the archive may have written what the stores hold
// of the repository (a move to another file set writes the file sets'
// start and end times): the gate, then, under the journal lock so that no
// other change comes in between, the repository as the admin store holds
// it, the request, and once the archive acknowledged it one audit entry
// per field that changed, named after `exported`.  A refused or failed
// request appends none.  The request's status is returned: it took effect
// also when its entries could not be appended.
template <tev::Op op, class Call>
int32_t audited(const char *exported, int32_t repository, Call call) {
  static_assert(tev::right_of(op) == tev::Right::kConfigure);
  if (int32_t status = gate<op>(); status != TEV_OK) return status;
  if (int32_t status = LockVIRAvizOdozeJournal(); status != TEV_OK) return status;
  audit::begin(exported);
  audit::note_before(VIZ_INTENT_CHANGE, units::repository_key(repository));
  const int32_t status = mapped(call(), TEV_E_ARCHIVE);
  if (status == TEV_OK)
    (void)audit::record_request();
  else
    audit::forget();
  (void)UnlockVIRAvizOdozeJournal();
  return status;
}

// A normalised copy of a path field of the header, handed to the caller.
void copy_out_path(const char (&field)[records::kPathField], char *out) {
  // The field is const and normalising rewrites its buffer, so the work is done on a local copy.
  char path[records::kPathField];
  std::memcpy(path, field, sizeof path);
  // Without this, a field filled to its last byte would let strlen run past the copy.
  path[sizeof path - 1] = '\0';
  fixHistoryFilePath(path, static_cast<int32_t>(std::strlen(path)), 1);
  // The length is taken again because normalising may have changed it. `out` comes without a size,
  // so the caller must provide room for a whole path field.
  std::memcpy(out, path, std::strlen(path) + 1);
}

}  // namespace
}  // namespace quill::api

using namespace quill;
using api::archive_fileset;
using api::audited;
using api::gated;
using api::mapped;
using units::archive_repository;

extern "C" {

int32_t tev_stop(int32_t repository) {
  return gated<tev::Op::kStop>([&] { return tev_stop_local(archive_repository(repository)); });
}
int32_t tev_pause(int32_t repository) {
  return gated<tev::Op::kPause>([&] { return tev_pause_local(archive_repository(repository)); });
}
int32_t tev_process(int32_t repository) {
  return gated<tev::Op::kProcess>([&] { return tev_process_local(archive_repository(repository)); });
}
int32_t tev_shift(int32_t repository) {
  return audited<tev::Op::kShift>(__func__, repository,
                                  [&] { return tev_shift_local(archive_repository(repository)); });
}
int32_t tev_bclear(int32_t repository) {
  return gated<tev::Op::kBclear>([&] { return tev_bclear_local(archive_repository(repository)); });
}
int32_t tev_dismount(int32_t repository, int32_t fileset, intptr_t arg3) {
  return audited<tev::Op::kDismount>(__func__, repository, [&] {
    return tev_dismount_local(archive_repository(repository), archive_fileset(fileset), arg3);
  });
}
int32_t tev_mount(int32_t repository, int32_t fileset, intptr_t arg3, intptr_t arg4) {
  return audited<tev::Op::kMount>(__func__, repository, [&] {
    return tev_mount_local(archive_repository(repository), archive_fileset(fileset), arg3, arg4);
  });
}
int32_t tev_start_backup(int32_t repository) {
  return gated<tev::Op::kStartBackup>([&] { return tev_start_backup_local(archive_repository(repository)); });
}
int32_t tev_stop_backup(int32_t repository) {
  return gated<tev::Op::kStopBackup>([&] { return tev_stop_backup_local(archive_repository(repository)); });
}
int32_t tev_clear_change_flags(int32_t repository) {
  return gated<tev::Op::kClearChangeFlags>(
      [&] { return tev_clear_change_flags_local(archive_repository(repository)); });
}
int32_t tev_save_cache(int32_t repository, intptr_t arg2, intptr_t arg3) {
  return gated<tev::Op::kSaveCache>(
      [&] { return tev_save_cache_local(archive_repository(repository), arg2, arg3); });
}

int32_t tev_backup_progress(int32_t repository, intptr_t arg2, intptr_t arg3) {
  return gated<tev::Op::kBackupProgress>(
      [&] { return tev_backup_progress_local(api::whole_minus_one(repository), arg2, arg3); });
}

int32_t tev_get_archive_running_status(int32_t repository, intptr_t arg2, intptr_t arg3) {
  return gated<tev::Op::kRunningStatus>(
      [&] { return tev_get_arc_running_status(archive_repository(repository), arg2, arg3); },
      TEV_E_NOT_FOUND);
}

int32_t tev_get_queue_summary(int32_t repository, intptr_t arg2) {
  return gated<tev::Op::kQueueSummary>(
      [&] { return tev_queue_summary_local(archive_repository(repository), arg2); });
}

int32_t tev_get_summary(int32_t repository, int32_t fileset, int32_t count, TevSummaryRecord *summary) {
  if (summary == nullptr) return TEV_E_ARCHIVE;
  constexpr int32_t kDefaultCount = 10;
  std::memset(summary, 0, TEV_SUMMARY_RECORD_SIZE);
  summary->repository = units::widen(units::low16(repository));
  summary->fileset = units::widen(units::low16(fileset));
  return gated<tev::Op::kFilesetSummary>([&] {
    return tev_summary_local(archive_repository(repository), archive_fileset(fileset),
                             count < 1 ? kDefaultCount : count, summary);
  });
}

int32_t tev_free_summary(intptr_t arg1) { return mapped(tev_free_summary_local(arg1), TEV_E_ARCHIVE); }

int32_t tev_get_shift_flag(int32_t repository, int32_t *flag) {
  if (flag == nullptr) return TEV_E_SHIFT_FLAG_NULL;
  *flag = 0;
  return gated<tev::Op::kShiftFlag>(
      [&] { return tev_get_shift_flag_local(archive_repository(repository), flag); }, TEV_E_ARCHIVE_FLAG);
}

int32_t tev_get_backup_info(int32_t repository, intptr_t arg2, intptr_t arg3) {
  return gated<tev::Op::kBackupInfo>(
      [&] { return tev_get_backup_info_local(archive_repository(repository), arg2, arg3); },
      TEV_E_ARCHIVE_FLAG);
}

int32_t tev_backup(void) { return TEV_OK; }
int32_t tev_restore(void) { return TEV_OK; }

// Answered from the admin store without asking the archive. Either output may be null and is then
// skipped; both are left alone when the repository is not found.
int32_t tev_get_backup_path(int32_t repository, char *configured_out, char *current_out) {
  RepositoryHeader header{};
  if (int32_t status = api::find_repository(repository, nullptr, &header); status != TEV_OK) return status;
  if (configured_out != nullptr) api::copy_out_path(header.backup_path, configured_out);
  if (current_out != nullptr) api::copy_out_path(header.current_backup_path, current_out);
  return TEV_OK;
}

int32_t tev_set_backup_path(int32_t repository, char *path) {
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  // Journaled for its audit entry (the path has no record field).
  api::JournaledChange change(__func__);
  if (change.status() != TEV_OK) return change.status();
  RepositoryHeader header{};
  int16_t index = 0;
  if (int32_t status = api::find_repository(repository, &index, &header); status != TEV_OK) return status;
  if (path != nullptr) {
    if (int32_t status = api::normalise_caller_path(path); status != TEV_OK) return status;
    api::store_path(header.backup_path, path);
  }
  change.stage(VIZ_INTENT_CHANGE, units::repository_key(repository));
  if (int32_t status = UpdateVIRAvizOdozeOneRepositoryHeader(records::kChangeConfigured, index, &header);
      status != TEV_OK)
    return status;
  return change.finish(TEV_OK);
}

}  // extern "C"
