// One field of one file set at a time: a getter and a setter per field,
// with _V2 (time spans in the store unit) and _V3 (decoded sizes) twins.
// Every export is one call of the one getter or the one setter below with
// the field's descriptor and its version's units.
#include <cstring>

#include "api/admin_paths.h"
#include "api/fileset_lookup.h"
#include "api/fileset_values.h"
#include "mirror/fileset_record_fields.h"
#include "mirror/permission_gate.h"
#include "api/journal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/limits.h"

namespace quill::api {
namespace {

namespace fs = records::fileset;

// Gives the copy in effect first and the configured copy second.
template <class F, class I, class Out>
int32_t get_pair(const FileSetField<F, I> &f, const VersionUnits &u, int32_t repository, int16_t fileset,
                 Out *current, Out *configured) {
  FoundFileSet found;
  if (int32_t status = find_fileset(repository, fileset, false, &found); status != TEV_OK) return status;
  emit_if(f, u, found.entry, Copy::current, current);
  emit_if(f, u, found.entry, Copy::configured, configured);
  return TEV_OK;
}

// Gate, repository and file set, the value into the configured copy, the
// entry written whole with the field's change flag, then the record's
// field (file sets 1 to 113), whose outcome is not reported.  A null value
// rewrites the entry unchanged and leaves the record alone.
template <class F, class I>
int32_t set_one(const FileSetField<F, I> &f, const VersionUnits &u, int32_t repository, int16_t fileset,
                const I *value, const char *exported = __builtin_FUNCTION()) {
  const mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  JournaledChange change(exported);  // before the file set is read
  if (change.status() != TEV_OK) return change.status();
  FoundFileSet found;
  if (int32_t status = find_fileset(repository, fileset, true, &found); status != TEV_OK) return status;
  if (value != nullptr) {
    if (int32_t status = take(f, u, value, found.entry); status != TEV_OK) return status;
  }
  // Every change is staged, for its audit entries; only an occurrence the
  // record holds is mirrored.
  const bool mirrors = value != nullptr && fileset <= records::kMaxFilesetOccurrence;
  if (value != nullptr) change.stage(VIZ_INTENT_CHANGE, units::repository_key(repository), fileset);
  if (int32_t status =
          UpdateVIRAvizOdozeOneFileSet(f.change_flag, found.repository_index, found.index, &found.entry);
      status != TEV_OK)
    return status;
  if (mirrors) {
    const I for_db = to_database(f, u, *value, found.entry);
    (void)mirror::write_fileset_field(repository, fileset, f.db_configured, &for_db);
  }
  return change.finish(TEV_OK);
}

// The path is checked by the admin store against the repository's other
// file sets; the record's half checks it against the other occurrences.
int32_t set_path(int32_t repository, int16_t fileset, char *path, const char *exported = __builtin_FUNCTION()) {
  const mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  JournaledChange change(exported);
  if (change.status() != TEV_OK) return change.status();
  FoundFileSet found;
  if (int32_t status = find_fileset(repository, fileset, true, &found); status != TEV_OK) return status;
  if (path != nullptr) {
    if (int32_t status = take(fs::kPath, kVersion1, path, found.entry); status != TEV_OK) return status;
    if (int32_t status = CheckVIRAvizOdozeAllFileSetsForAFilePath(found.repository_index, found.index, path,
                                                                  nullptr, nullptr);
        status != TEV_OK)
      return status;
  }
  const bool mirrors = path != nullptr && fileset <= records::kMaxFilesetOccurrence;
  if (path != nullptr) change.stage(VIZ_INTENT_CHANGE, units::repository_key(repository), fileset);
  if (int32_t status = UpdateVIRAvizOdozeOneFileSet(fs::kPath.change_flag, found.repository_index,
                                                    found.index, &found.entry);
      status != TEV_OK)
    return status;
  if (mirrors) (void)mirror::write_fileset_path(repository, fileset, path);
  return change.finish(TEV_OK);
}

}  // namespace
}  // namespace quill::api

using namespace quill::api;
namespace fs = quill::records::fileset;

extern "C" {

int32_t tev_get_fs_status(int16_t repository, int16_t fileset, int16_t *status_out,
                          int16_t *record_status_out, float *status_value_out) {
  FoundFileSet found;
  if (int32_t status = find_fileset(repository, fileset, false, &found); status != TEV_OK) return status;
  emit_if(fs::kStatus, kVersion1, found.entry, Copy::configured, status_out);
  emit_if(fs::kRecordStatus, kVersion1, found.entry, Copy::configured, record_status_out);
  emit_if(fs::kStatusValue, kVersion1, found.entry, Copy::configured, status_value_out);
  return TEV_OK;
}
int32_t tev_set_fs_status(int16_t repository, int16_t fileset, const int16_t *status) {
  return set_one(fs::kStatus, kVersion1, repository, fileset, status);
}
int32_t tev_set_fs_record_status(int16_t repository, int16_t fileset, const int16_t *record_status) {
  return set_one(fs::kRecordStatus, kVersion1, repository, fileset, record_status);
}

int32_t tev_get_fs_path(int16_t repository, int16_t fileset, char *current_out, char *configured_out) {
  return get_pair(fs::kPath, kVersion1, repository, fileset, current_out, configured_out);
}
int32_t tev_set_fs_path(int16_t repository, int16_t fileset, char *path) {
  return set_path(repository, fileset, path);
}

int32_t tev_get_fs_use_global_flag(int16_t repository, int16_t fileset, int16_t *flag_out) {
  return get_pair(fs::kUseGlobalFlag, kVersion1, repository, fileset, static_cast<int16_t *>(nullptr),
                  flag_out);
}
int32_t tev_set_fs_use_global_flag(int16_t repository, int16_t fileset, const int16_t *flag) {
  return set_one(fs::kUseGlobalFlag, kVersion1, repository, fileset, flag);
}

int32_t tev_get_fs_size(int16_t repository, int16_t fileset, int32_t *current_out, int32_t *configured_out) {
  return get_pair(fs::kSize, kVersion1, repository, fileset, current_out, configured_out);
}
int32_t tev_get_fs_size_V3(int16_t repository, int16_t fileset, int32_t *current_out,
                           int32_t *configured_out) {
  return get_pair(fs::kSize, kVersion3, repository, fileset, current_out, configured_out);
}
int32_t tev_set_fs_size(int16_t repository, int16_t fileset, const int32_t *size) {
  return set_one(fs::kSize, kVersion1, repository, fileset, size);
}
int32_t tev_set_fs_size_V3(int16_t repository, int16_t fileset, const int32_t *size) {
  return set_one(fs::kSize, kVersion3, repository, fileset, size);
}

int32_t tev_get_fs_threshold(int16_t repository, int16_t fileset, float *current_out, float *configured_out) {
  return get_pair(fs::kThreshold, kVersion1, repository, fileset, current_out, configured_out);
}
int32_t tev_set_fs_threshold(int16_t repository, int16_t fileset, const float *threshold) {
  return set_one(fs::kThreshold, kVersion1, repository, fileset, threshold);
}

int32_t tev_get_fs_timespan(int16_t repository, int16_t fileset, int32_t *current_out,
                            int32_t *configured_out) {
  return get_pair(fs::kTimespan, kVersion1, repository, fileset, current_out, configured_out);
}
int32_t tev_get_fs_timespan_V2(int16_t repository, int16_t fileset, int32_t *current_out,
                               int32_t *configured_out) {
  return get_pair(fs::kTimespan, kVersion2, repository, fileset, current_out, configured_out);
}
int32_t tev_set_fs_timespan(int16_t repository, int16_t fileset, const int32_t *timespan) {
  return set_one(fs::kTimespan, kVersion1, repository, fileset, timespan);
}
int32_t tev_set_fs_timespan_V2(int16_t repository, int16_t fileset, const int32_t *timespan) {
  return set_one(fs::kTimespan, kVersion2, repository, fileset, timespan);
}

// Each output is zeroed first, so that it holds zeros when the call fails.
int32_t tev_get_fs_start_end_time(int16_t repository, int16_t fileset, unsigned char *start_out,
                                  unsigned char *end_out) {
  if (start_out != nullptr) std::memset(start_out, 0, sizeof(quill::records::StampBytes));
  if (end_out != nullptr) std::memset(end_out, 0, sizeof(quill::records::StampBytes));
  FoundFileSet found;
  if (int32_t status = find_fileset(repository, fileset, false, &found); status != TEV_OK) return status;
  emit_if(fs::kStartTime, kVersion1, found.entry, Copy::configured, start_out);
  emit_if(fs::kEndTime, kVersion1, found.entry, Copy::configured, end_out);
  return TEV_OK;
}

}  // extern "C"
