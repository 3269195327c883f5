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
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "records/limits.h"

namespace quill::api {
namespace {

namespace r = records;

// Gives the copy in effect first and the configured copy second.
template <class Out>
int32_t get_pair(const FileSetField &f, const VersionUnits &u, int32_t repository, int16_t fileset,
                 Out *current, Out *configured) {
  FoundFileSet fs;
  if (int32_t status = find_fileset(repository, fileset, false, &fs); status != TEV_OK) return status;
  emit_if(f, u, fs.entry, Copy::current, current);
  emit_if(f, u, fs.entry, Copy::configured, configured);
  return TEV_OK;
}

// Gate, repository and file set, the value into the configured copy, the
// entry written whole with the field's change flag, then the record's
// field (file sets 1 to 113), whose outcome is not reported.  A null value
// rewrites the entry unchanged and leaves the record alone.
template <class V>
int32_t set_one(const FileSetField &f, const VersionUnits &u, int32_t repository, int16_t fileset,
                const V *value) {
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  FoundFileSet fs;
  if (int32_t status = find_fileset(repository, fileset, true, &fs); status != TEV_OK) return status;
  if (value != nullptr) {
    if (int32_t status = take(f, u, value, fs.entry); status != TEV_OK) return status;
  }
  if (int32_t status = UpdateVIRAvizOdozeOneFileSet(f.change_flag, fs.repository_index, fs.index, &fs.entry);
      status != TEV_OK)
    return status;
  if (value != nullptr && fileset <= r::kMaxFilesetOccurrence) {
    const V for_db = db_value(f, u, fs.entry, *value);
    (void)mirror::write_fileset_field(repository, fileset, f, &for_db);
  }
  return TEV_OK;
}

int32_t set_path(int32_t repository, int16_t fileset, char *path) {
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  FoundFileSet fs;
  if (int32_t status = find_fileset(repository, fileset, true, &fs); status != TEV_OK) return status;
  if (path != nullptr) {
    if (int32_t status = normalise_caller_path(path); status != TEV_OK) return status;
    store_path(fs.entry.fs_path, path);
    if (int32_t status =
            CheckVIRAvizOdozeAllFileSetsForAFilePath(fs.repository_index, fs.index, path, nullptr, nullptr);
        status != TEV_OK)
      return status;
  }
  if (int32_t status =
          UpdateVIRAvizOdozeOneFileSet(r::kFsPath.change_flag, fs.repository_index, fs.index, &fs.entry);
      status != TEV_OK)
    return status;
  if (path != nullptr && fileset <= r::kMaxFilesetOccurrence)
    (void)mirror::write_fileset_path(repository, fileset, path);
  return TEV_OK;
}

}  // namespace
}  // namespace quill::api

using namespace quill::api;
namespace r = quill::records;

extern "C" {

int32_t tev_get_fs_status(int16_t repository, int16_t fileset, int16_t *status_out,
                          int16_t *record_status_out, float *status_value_out) {
  FoundFileSet fs;
  if (int32_t status = find_fileset(repository, fileset, false, &fs); status != TEV_OK) return status;
  emit_if(r::kFsStatus, kVersion1, fs.entry, Copy::configured, status_out);
  emit_if(r::kFsRecordStatus, kVersion1, fs.entry, Copy::configured, record_status_out);
  emit_if(r::kFsStatusValue, kVersion1, fs.entry, Copy::configured, status_value_out);
  return TEV_OK;
}
int32_t tev_set_fs_status(int16_t repository, int16_t fileset, const int16_t *status) {
  return set_one(r::kFsStatus, kVersion1, repository, fileset, status);
}
int32_t tev_set_fs_record_status(int16_t repository, int16_t fileset, const int16_t *record_status) {
  return set_one(r::kFsRecordStatus, kVersion1, repository, fileset, record_status);
}

int32_t tev_get_fs_path(int16_t repository, int16_t fileset, char *current_out, char *configured_out) {
  return get_pair(r::kFsPath, kVersion1, repository, fileset, current_out, configured_out);
}
int32_t tev_set_fs_path(int16_t repository, int16_t fileset, char *path) {
  return set_path(repository, fileset, path);
}

int32_t tev_get_fs_use_global_flag(int16_t repository, int16_t fileset, int16_t *flag_out) {
  return get_pair<int16_t>(r::kFsUseGlobalFlag, kVersion1, repository, fileset, nullptr, flag_out);
}
int32_t tev_set_fs_use_global_flag(int16_t repository, int16_t fileset, const int16_t *flag) {
  return set_one(r::kFsUseGlobalFlag, kVersion1, repository, fileset, flag);
}

int32_t tev_get_fs_size(int16_t repository, int16_t fileset, int32_t *current_out, int32_t *configured_out) {
  return get_pair(r::kFsSize, kVersion1, repository, fileset, current_out, configured_out);
}
int32_t tev_get_fs_size_V3(int16_t repository, int16_t fileset, int32_t *current_out,
                           int32_t *configured_out) {
  return get_pair(r::kFsSize, kVersion3, repository, fileset, current_out, configured_out);
}
int32_t tev_set_fs_size(int16_t repository, int16_t fileset, const int32_t *size) {
  return set_one(r::kFsSize, kVersion1, repository, fileset, size);
}
int32_t tev_set_fs_size_V3(int16_t repository, int16_t fileset, const int32_t *size) {
  return set_one(r::kFsSize, kVersion3, repository, fileset, size);
}

int32_t tev_get_fs_threshold(int16_t repository, int16_t fileset, float *current_out, float *configured_out) {
  return get_pair(r::kFsThreshold, kVersion1, repository, fileset, current_out, configured_out);
}
int32_t tev_set_fs_threshold(int16_t repository, int16_t fileset, const float *threshold) {
  return set_one(r::kFsThreshold, kVersion1, repository, fileset, threshold);
}

int32_t tev_get_fs_timespan(int16_t repository, int16_t fileset, int32_t *current_out,
                            int32_t *configured_out) {
  return get_pair(r::kFsTimespan, kVersion1, repository, fileset, current_out, configured_out);
}
int32_t tev_get_fs_timespan_V2(int16_t repository, int16_t fileset, int32_t *current_out,
                               int32_t *configured_out) {
  return get_pair(r::kFsTimespan, kVersion2, repository, fileset, current_out, configured_out);
}
int32_t tev_set_fs_timespan(int16_t repository, int16_t fileset, const int32_t *timespan) {
  return set_one(r::kFsTimespan, kVersion1, repository, fileset, timespan);
}
int32_t tev_set_fs_timespan_V2(int16_t repository, int16_t fileset, const int32_t *timespan) {
  return set_one(r::kFsTimespan, kVersion2, repository, fileset, timespan);
}

// Each output is zeroed first, so that it holds zeros when the call fails.
int32_t tev_get_fs_start_end_time(int16_t repository, int16_t fileset, unsigned char *start_out,
                                  unsigned char *end_out) {
  if (start_out != nullptr) std::memset(start_out, 0, r::kFsStartTime.width);
  if (end_out != nullptr) std::memset(end_out, 0, r::kFsEndTime.width);
  FoundFileSet fs;
  if (int32_t status = find_fileset(repository, fileset, false, &fs); status != TEV_OK) return status;
  emit_if(r::kFsStartTime, kVersion1, fs.entry, Copy::configured, start_out);
  emit_if(r::kFsEndTime, kVersion1, fs.entry, Copy::configured, end_out);
  return TEV_OK;
}

}  // extern "C"
