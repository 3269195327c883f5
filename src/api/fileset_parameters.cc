// All parameters of one file set at once: tev_get_fs_parameters and
// tev_set_fs_parameters in three versions.  One reader and one writer walk
// the file set's field descriptors; the exports pass their version's units.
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

struct FileSetOutputs {
  int16_t *status;
  int16_t *record_status;
  char *path;
  int16_t *use_global_flag;
  int32_t *size;
  float *threshold;
  int32_t *timespan;
  float *status_value;
};

struct FileSetInputs {
  const int16_t *record_status;
  char *path;
  const int16_t *use_global_flag;
  const int32_t *size;
  const float *threshold;
  const int32_t *timespan;
};

int32_t get_parameters(const VersionUnits &u, int32_t which, int32_t repository, int16_t fileset,
                       const FileSetOutputs &out) {
  FoundFileSet fs;
  if (int32_t status = find_fileset(repository, fileset, false, &fs); status != TEV_OK) return status;
  const Copy c = which == 0 ? Copy::current : Copy::configured;
  emit_if(r::kFsStatus, u, fs.entry, c, out.status);
  emit_if(r::kFsRecordStatus, u, fs.entry, c, out.record_status);
  emit_if(r::kFsPath, u, fs.entry, c, out.path);
  emit_if(r::kFsUseGlobalFlag, u, fs.entry, c, out.use_global_flag);
  emit_if(r::kFsSize, u, fs.entry, c, out.size);
  emit_if(r::kFsThreshold, u, fs.entry, c, out.threshold);
  emit_if(r::kFsTimespan, u, fs.entry, c, out.timespan);
  emit_if(r::kFsStatusValue, u, fs.entry, c, out.status_value);
  return TEV_OK;
}

template <class V>
int32_t take_if(const FileSetField &f, const VersionUnits &u, const V *v, FileSetEntry &e) {
  return v == nullptr ? TEV_OK : take(f, u, v, e);
}

// A given path is normalised in the caller's buffer, stored, and checked
// by the admin store against the repository's other file sets.
int32_t take_path(const FoundFileSet &fs, char *path, FileSetEntry &e) {
  if (path == nullptr) return TEV_OK;
  if (int32_t status = normalise_caller_path(path); status != TEV_OK) return status;
  store_path(e.fs_path, path);
  return CheckVIRAvizOdozeAllFileSetsForAFilePath(fs.repository_index, fs.index, path, nullptr, nullptr);
}

// Pointers to the given values in the record's units; null stays null.
template <class V>
const V *for_db(const FileSetField &f, const VersionUnits &u, const FileSetEntry &e, const V *given,
                V &slot) {
  if (given == nullptr) return nullptr;
  slot = db_value(f, u, e, *given);
  return &slot;
}

int32_t set_parameters(const VersionUnits &u, int32_t repository, int16_t fileset, const FileSetInputs &in) {
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  FoundFileSet fs;
  if (int32_t status = find_fileset(repository, fileset, true, &fs); status != TEV_OK) return status;
  FileSetEntry &e = fs.entry;
  int32_t s = TEV_OK;
  if ((s = take_if(r::kFsRecordStatus, u, in.record_status, e))) return s;
  if ((s = take_path(fs, in.path, e))) return s;
  if ((s = take_if(r::kFsUseGlobalFlag, u, in.use_global_flag, e))) return s;
  if ((s = take_if(r::kFsSize, u, in.size, e))) return s;
  if ((s = take_if(r::kFsThreshold, u, in.threshold, e))) return s;
  if ((s = take_if(r::kFsTimespan, u, in.timespan, e))) return s;
  if ((s = UpdateVIRAvizOdozeOneFileSet(r::kChangeConfigured, fs.repository_index, fs.index, &e))) return s;
  if (fileset > r::kMaxFilesetOccurrence) return TEV_OK;

  int32_t size = 0, timespan = 0;
  mirror::FileSetRecordChange change;
  change.record_status = in.record_status;
  change.path = in.path;
  change.use_global_flag = in.use_global_flag;
  change.size = for_db(r::kFsSize, u, e, in.size, size);
  change.threshold = in.threshold;
  change.timespan = for_db(r::kFsTimespan, u, e, in.timespan, timespan);
  (void)mirror::mirror_fileset_parameters(repository, fileset, change);
  return TEV_OK;
}

}  // namespace
}  // namespace quill::api

using namespace quill::api;

extern "C" {

int32_t tev_get_fs_parameters(int32_t which, int16_t repository, int16_t fileset, int16_t *status_out,
                              int16_t *record_status_out, char *path_out, int16_t *use_global_flag_out,
                              int32_t *size_out, float *threshold_out, int32_t *timespan_out,
                              float *status_value_out) {
  return get_parameters(kVersion1, which, repository, fileset,
                        {status_out, record_status_out, path_out, use_global_flag_out, size_out,
                         threshold_out, timespan_out, status_value_out});
}
int32_t tev_get_fs_parameters_V2(int32_t which, int16_t repository, int16_t fileset, int16_t *status_out,
                                 int16_t *record_status_out, char *path_out, int16_t *use_global_flag_out,
                                 int32_t *size_out, float *threshold_out, int32_t *timespan_out,
                                 float *status_value_out) {
  return get_parameters(kVersion2, which, repository, fileset,
                        {status_out, record_status_out, path_out, use_global_flag_out, size_out,
                         threshold_out, timespan_out, status_value_out});
}
int32_t tev_get_fs_parameters_V3(int32_t which, int16_t repository, int16_t fileset, int16_t *status_out,
                                 int16_t *record_status_out, char *path_out, int16_t *use_global_flag_out,
                                 int32_t *size_out, float *threshold_out, int32_t *timespan_out,
                                 float *status_value_out) {
  return get_parameters(kVersion3, which, repository, fileset,
                        {status_out, record_status_out, path_out, use_global_flag_out, size_out,
                         threshold_out, timespan_out, status_value_out});
}

int32_t tev_set_fs_parameters(int16_t repository, int16_t fileset, const int16_t *record_status, char *path,
                              const int16_t *use_global_flag, const int32_t *size, const float *threshold,
                              const int32_t *timespan) {
  return set_parameters(kVersion1, repository, fileset,
                        {record_status, path, use_global_flag, size, threshold, timespan});
}
int32_t tev_set_fs_parameters_V2(int16_t repository, int16_t fileset, const int16_t *record_status,
                                 char *path, const int16_t *use_global_flag, const int32_t *size,
                                 const float *threshold, const int32_t *timespan) {
  return set_parameters(kVersion2, repository, fileset,
                        {record_status, path, use_global_flag, size, threshold, timespan});
}
int32_t tev_set_fs_parameters_V3(int16_t repository, int16_t fileset, const int16_t *record_status,
                                 char *path, const int16_t *use_global_flag, const int32_t *size,
                                 const float *threshold, const int32_t *timespan) {
  return set_parameters(kVersion3, repository, fileset,
                        {record_status, path, use_global_flag, size, threshold, timespan});
}

}  // extern "C"
