// All parameters of one file set at once: tev_get_fs_parameters and
// tev_set_fs_parameters in three versions.  One reader and one writer walk
// the file set's field descriptors; the exports pass their version's units.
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
using records::FileSetOutputs;
using records::FileSetValues;

int32_t get_parameters(const VersionUnits &u, int32_t which, int32_t repository, int16_t fileset,
                       const FileSetOutputs &out) {
  FoundFileSet found;
  if (int32_t status = find_fileset(repository, fileset, false, &found); status != TEV_OK) return status;
  const Copy c = which == 0 ? Copy::current : Copy::configured;
  records::for_each_of(records::kFileSetFields, [&](const auto &f) {
    if (f.out != nullptr) emit_if(f, u, found.entry, c, out.*f.out);
  });
  return TEV_OK;
}

// Every value given, in argument order, into the configured copy; a path
// is then checked by the admin store against the repository's other file
// sets.  The first refusal is returned.
int32_t take_values(const VersionUnits &u, const FoundFileSet &found, const FileSetValues &in,
                    FileSetEntry &e) {
  return records::first_refusal_of(records::kFileSetFields, [&](const auto &f) -> int32_t {
    if (f.given == nullptr || in.*f.given == nullptr) return TEV_OK;
    if (int32_t status = take(f, u, in.*f.given, e); status != TEV_OK) return status;
    if (f.kind != records::Unit::text) return TEV_OK;
    return CheckVIRAvizOdozeAllFileSetsForAFilePath(found.repository_index, found.index, e.fs_path, nullptr,
                                                    nullptr);
  });
}

// The values given, in the record database's units, for its half.  It
// holds the converted numbers the record points to.
class DatabaseChange {
 public:
  // Starts as a copy of the caller's pointers, then redirects size and time span to converted
  // numbers held here. The entry must already have taken the values, because the size is decoded
  // from it and not from the caller's number.
  DatabaseChange(const VersionUnits &u, const FileSetValues &in, const FileSetEntry &e) : values_(in) {
    if (in.size != nullptr) {
      size_ = to_database(fs::kSize, u, *in.size, e);
      values_.size = &size_;
    }
    if (in.timespan != nullptr) {
      timespan_ = to_database(fs::kTimespan, u, *in.timespan, e);
      values_.timespan = &timespan_;
    }
  }
  // A copied object's values_ would still point to the size_ and timespan_ of the object it was
  // copied from.
  DatabaseChange(const DatabaseChange &) = delete;
  DatabaseChange &operator=(const DatabaseChange &) = delete;
  const FileSetValues &values() const { return values_; }

 private:
  FileSetValues values_;
  int32_t size_ = 0;
  int32_t timespan_ = 0;
};

int32_t set_parameters(const VersionUnits &u, int32_t repository, int16_t fileset, const FileSetValues &in,
                       const char *exported = __builtin_FUNCTION()) {
  const mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  JournaledChange change(exported);  // before the file set is read
  if (change.status() != TEV_OK) return change.status();
  FoundFileSet found;
  if (int32_t status = find_fileset(repository, fileset, true, &found); status != TEV_OK) return status;
  FileSetEntry &e = found.entry;
  if (int32_t status = take_values(u, found, in, e); status != TEV_OK) return status;
  const bool mirrors = fileset <= records::kMaxFilesetOccurrence;  // staged either way, for the audit trail
  change.stage(VIZ_INTENT_CHANGE, units::repository_key(repository), fileset);
  if (int32_t status =
          UpdateVIRAvizOdozeOneFileSet(records::kChangeConfigured, found.repository_index, found.index, &e);
      status != TEV_OK)
    return status;
  if (!mirrors) return change.finish(TEV_OK);
  const DatabaseChange for_record(u, in, e);
  (void)mirror::mirror_fileset_parameters(repository, fileset, for_record.values());
  return change.finish(TEV_OK);
}

}  // namespace
}  // namespace quill::api

using namespace quill::api;
using Outputs = quill::records::FileSetOutputs;
using Values = quill::records::FileSetValues;

extern "C" {

// A repository number above 32767 arrives negative: 40000 comes as -25536, and the lookup's low 16
// bits give 40000 again.
int32_t tev_get_fs_parameters(int32_t which, int16_t repository, int16_t fileset, int16_t *status_out,
                              int16_t *record_status_out, char *path_out, int16_t *use_global_flag_out,
                              int32_t *size_out, float *threshold_out, int32_t *timespan_out,
                              float *status_value_out) {
  // The outputs are matched by position. Swapping two of the same type, such as size and time
  // span, would still compile and deliver each value to the wrong pointer.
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

// A null pointer leaves its value unchanged. The path buffer must be writable, because the path is
// normalised in place.
int32_t tev_set_fs_parameters(int16_t repository, int16_t fileset, const int16_t *record_status, char *path,
                              const int16_t *use_global_flag, const int32_t *size, const float *threshold,
                              const int32_t *timespan) {
  return set_parameters(kVersion1, repository, fileset,
                        Values{record_status, path, use_global_flag, size, threshold, timespan});
}
int32_t tev_set_fs_parameters_V2(int16_t repository, int16_t fileset, const int16_t *record_status,
                                 char *path, const int16_t *use_global_flag, const int32_t *size,
                                 const float *threshold, const int32_t *timespan) {
  return set_parameters(kVersion2, repository, fileset,
                        Values{record_status, path, use_global_flag, size, threshold, timespan});
}
// Differs from the other two setters only in the units by which size and time span are read.
int32_t tev_set_fs_parameters_V3(int16_t repository, int16_t fileset, const int16_t *record_status,
                                 char *path, const int16_t *use_global_flag, const int32_t *size,
                                 const float *threshold, const int32_t *timespan) {
  return set_parameters(kVersion3, repository, fileset,
                        Values{record_status, path, use_global_flag, size, threshold, timespan});
}

}  // extern "C"
