// Adding file sets: one with an existing directory, one with its directory
// created, and numbered runs, each in three versions.  One implementation
// of each does the work with the version's units.
#include <cstring>
#include <type_traits>

#include "api/admin_paths.h"
#include "api/fileset_template.h"
#include "api/fileset_values.h"
#include "api/repository_lookup.h"
#include "api/version_units.h"
#include "mirror/fileset_record_lifecycle.h"
#include "mirror/permission_gate.h"
#include "ports/os.h"
#include "ports/quillbase.h"
#include "api/journal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "records/fileset_fields.h"
#include "ports/formats/limits.h"

namespace quill::api {
namespace {

constexpr int32_t kAddedRecordStatus = 3;
constexpr int16_t kUseGlobal = 1;

// What distinguishes the versions of adding: the units, and whether the
// repository's copies in effect seed the new file set's copies in effect
// (version 1 seeds both copies from the configured values).
struct AddVersion {
  const VersionUnits &units;
  bool current_from_current;
};
constexpr AddVersion kAdd1{kVersion1, false};
constexpr AddVersion kAdd2{kVersion2, true};
constexpr AddVersion kAdd3{kVersion3, true};

// The caller's values of one file set; the path is the caller's buffer.
struct FileSetRequest {
  char *path;
  int16_t use_global;
  int32_t size;
  float threshold;
  int32_t timespan;

  // The size, threshold and time span as the description carries them.
  records::FileSetValues values() const {
    records::FileSetValues v;
    v.size = &size;
    v.threshold = &threshold;
    v.timespan = &timespan;
    return v;
  }
};

FileSetEntry new_entry(const char *path) {
  FileSetEntry e;
  std::memset(&e, 0, sizeof e);
  e.fs_record_status = kAddedRecordStatus;
  store_path(e.current_fs_path, path);
  store_path(e.fs_path, path);
  return e;
}

// Calls fn(f) for the fields an added file set takes from the repository
// or from the caller: those with tuning limits.
template <class Fn>
void for_each_added_value(Fn &&fn) {
  records::for_each_of(records::kFileSetFields, [&](const auto &f) {
    using F = records::FieldOf<decltype(f)>;
    if constexpr (std::is_same_v<F, int32_t> || std::is_same_v<F, float>) {
      if (f.has_limits()) fn(f);
    }
  });
}

// The repository's values (use_global 1), with no range check.
void take_repository_values(const AddVersion &v, const RepositoryHeader &h, FileSetEntry &e) {
  e.fs_use_global_flag = 0;
  for_each_added_value([&](const auto &f) {
    e.*f.configured = h.*f.repository;
    e.*f.current = v.current_from_current ? h.*f.repository_current : h.*f.repository;
  });
}

// The caller's values, each checked against its tuning limits in argument
// order, then stored in both copies; a size's encoding is checked last.
int32_t take_own_values(const VersionUnits &u, const TuningData &t, const FileSetRequest &r,
                        FileSetEntry &e) {
  const records::FileSetValues given = r.values();
  int32_t refused = TEV_OK;
  for_each_added_value([&](const auto &f) {
    if (refused == TEV_OK && !within_limits(f, u, t, *(given.*f.given))) refused = f.out_of_range;
  });
  if (refused != TEV_OK) return refused;
  for_each_added_value([&](const auto &f) {
    if (refused == TEV_OK) refused = take(f, u, given.*f.given, e);
    e.*f.current = e.*f.configured;
  });
  if (refused != TEV_OK) return refused;
  e.fs_use_global_flag = 1;
  return TEV_OK;
}

// An entry the store allocated for this call is removed again when the
// call cannot complete, so that no half-made file set remains.
void drop_new_fileset(int16_t repository_index, int16_t number) {
  if (number > 0) (void)DeleteVIRAvizOdozeOneFileSetForOneRepository(repository_index, number);
}

// The admin store half: the entry is found or allocated and written whole.
// *number is the file set's number on success.
int32_t store_fileset(int16_t repository_index, const FileSetEntry &e, int16_t *number) {
  int16_t index = 0, offered = 0;
  if (int32_t status =
          CheckVIRAvizOdozeAllFileSetsForAFilePath(repository_index, 0, e.fs_path, &index, &offered);
      status != TEV_OK)
    return status;
  const bool taken_over = offered > 0;
  if (!taken_over) {
    offered = index = 0;
    if (int32_t status = AddVIRAvizOdozeOneFileSet(repository_index, &offered, &index); status != TEV_OK)
      return status;
    if (offered <= 0 || index <= 0) {
      drop_new_fileset(repository_index, offered);
      return TEV_E_NO_NEW_FILESET;
    }
  }
  if (int32_t status = UpdateVIRAvizOdozeOneFileSet(records::kChangeNew, repository_index, index, &e);
      status != TEV_OK) {
    if (!taken_over) drop_new_fileset(repository_index, offered);
    return status;
  }
  *number = offered;
  return TEV_OK;
}

// Hands the new file set to the record database in its units; the
// database's status (not reported to the caller).
int32_t mirror_fileset(const VersionUnits &u, int32_t repository, int16_t number, const FileSetRequest &r) {
  mirror::AddedFileSet added;
  added.fileset = number;
  added.path = r.path;
  added.use_global = r.use_global;
  added.size = units::store_size_to_db(caller_size_to_store(u, r.size));
  added.threshold = r.threshold;
  added.timespan = caller_time_to_db(u, r.timespan);
  return mirror::mirror_added_fileset(repository, added);
}

// Adds one file set after the gate was passed.  *fileset_out is 0 unless
// the call succeeds.
int32_t add_gated(const AddVersion &v, int32_t repository, int16_t *fileset_out, const FileSetRequest &r,
                  const char *exported) {
  if (r.path == nullptr) return TEV_E_PATH_NULL;
  JournaledChange change(exported);  // before the repository is read
  if (change.status() != TEV_OK) return change.status();
  int16_t repository_index = 0;
  RepositoryHeader h;
  if (int32_t status = find_repository(repository, &repository_index, &h); status != TEV_OK) return status;
  TuningData t;
  if (int32_t status = GetVIRAvizOdozeTuningData(&t); status != TEV_OK) return status;
  if (h.fileset_count >= t.max_filesets) return TEV_E_MAX_FILESETS;
  if (int32_t status = normalise_caller_path(r.path); status != TEV_OK) return status;

  FileSetEntry e = new_entry(r.path);
  if (r.use_global == kUseGlobal) {
    take_repository_values(v, h, e);
  } else if (int32_t status = take_own_values(v.units, t, r, e); status != TEV_OK) {
    return status;
  }
  int16_t number = 0;
  // The intent goes in with the first admin-store write of the file set.
  change.stage(VIZ_INTENT_CHANGE, units::repository_key(repository));
  if (int32_t status = store_fileset(repository_index, e, &number); status != TEV_OK) return status;
  if (number <= records::kMaxFilesetOccurrence) (void)mirror_fileset(v.units, repository, number, r);
  if (int32_t status = change.commit(); status != TEV_OK) return status;
  *fileset_out = number;
  return TEV_OK;
}

int32_t add_fileset(const AddVersion &v, int32_t repository, int16_t *fileset_out, const FileSetRequest &r,
                    const char *exported = __builtin_FUNCTION()) {
  if (fileset_out == nullptr) return TEV_E_ARGUMENT;
  *fileset_out = 0;
  const mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  return add_gated(v, repository, fileset_out, r, exported);
}

// A directory that is missing is created when `create` holds, else -2042.
int32_t ensure_directory(const char *path, bool create) {
  int32_t is_directory = 0;
  if (quill_os_probe_directory(path, &is_directory) != QUILL_OS_OK) return TEV_E_PROBE;
  if (is_directory != 0) return TEV_OK;
  if (!create) return TEV_E_PROBE;
  return quill_os_make_directory(path) == QUILL_OS_OK ? TEV_OK : TEV_E_MKDIR;
}

// The gate and the path's checks come before anything touches the disk,
// and the directory is the one the stored path names.
int32_t add_fileset_creating(const AddVersion &v, int32_t repository, int16_t *fileset_out,
                             const FileSetRequest &r, const char *exported = __builtin_FUNCTION()) {
  if (fileset_out == nullptr) return TEV_E_ARGUMENT;
  *fileset_out = 0;
  const mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  if (r.path == nullptr) return TEV_E_PATH_NULL;
  if (int32_t status = normalise_caller_path(r.path); status != TEV_OK) return status;
  if (int32_t status = ensure_directory(r.path, true); status != TEV_OK) return status;
  return add_gated(v, repository, fileset_out, r, exported);
}

int32_t add_run(const AddVersion &v, int32_t repository, char *template_path, int16_t count,
                int16_t create_dirs, const FileSetRequest &values, const char *exported = __builtin_FUNCTION()) {
  const mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  if (template_path == nullptr) return TEV_E_PATH_NULL;
  if (int32_t status = normalise_caller_path(template_path); status != TEV_OK) return status;
  NumberedPath run;
  if (int32_t status = split_numbered_path(template_path, &run); status != TEV_OK) return status;
  RepositoryHeader h;
  if (int32_t status = find_repository(repository, nullptr, &h); status != TEV_OK) return status;
  TuningData t;
  if (int32_t status = GetVIRAvizOdozeTuningData(&t); status != TEV_OK) return status;
  if (h.fileset_count + count > t.max_filesets) return TEV_E_MAX_FILESETS;
  // Only a run that may be added is checked whole: an unknown repository
  // (-3) or a full one (-2044) says so whatever the run's numbers.
  if (int32_t status = check_run(run, count); status != TEV_OK) return status;

  for (int32_t i = 0; i < count; ++i) {
    PathField path;
    if (int32_t status = numbered_path(run, static_cast<int32_t>(run.start + i), path); status != TEV_OK)
      return status;
    if (int32_t status = ensure_directory(path, create_dirs == 1); status != TEV_OK) return status;
    FileSetRequest r = values;
    r.path = path;
    int16_t number = 0;
    if (int32_t status = add_gated(v, repository, &number, r, exported); status != TEV_OK) return status;
  }
  return TEV_OK;
}

}  // namespace
}  // namespace quill::api

using namespace quill::api;

extern "C" {

int32_t tev_addfs(int16_t repository, int16_t *fileset_out, char *path, int16_t use_global, int32_t size,
                  float threshold, int32_t timespan) {
  return add_fileset(kAdd1, repository, fileset_out, {path, use_global, size, threshold, timespan});
}
int32_t tev_addfs_V2(int16_t repository, int16_t *fileset_out, char *path, int16_t use_global, int32_t size,
                     float threshold, int32_t timespan) {
  return add_fileset(kAdd2, repository, fileset_out, {path, use_global, size, threshold, timespan});
}
int32_t tev_addfs_V3(int16_t repository, int16_t *fileset_out, char *path, int16_t use_global, int32_t size,
                     float threshold, int32_t timespan) {
  return add_fileset(kAdd3, repository, fileset_out, {path, use_global, size, threshold, timespan});
}

int32_t tev_addfs_with_auto_create_dir(int16_t repository, int16_t *fileset_out, char *path,
                                       int16_t use_global, int32_t size, float threshold, int32_t timespan) {
  return add_fileset_creating(kAdd1, repository, fileset_out, {path, use_global, size, threshold, timespan});
}
int32_t tev_addfs_with_auto_create_dir_V2(int16_t repository, int16_t *fileset_out, char *path,
                                          int16_t use_global, int32_t size, float threshold,
                                          int32_t timespan) {
  return add_fileset_creating(kAdd2, repository, fileset_out, {path, use_global, size, threshold, timespan});
}
int32_t tev_addfs_with_auto_create_dir_V3(int16_t repository, int16_t *fileset_out, char *path,
                                          int16_t use_global, int32_t size, float threshold,
                                          int32_t timespan) {
  return add_fileset_creating(kAdd3, repository, fileset_out, {path, use_global, size, threshold, timespan});
}

int32_t tev_addfs_multiple(int16_t repository, char *template_path, int16_t count, int16_t create_dirs,
                           int16_t use_global, int32_t size, float threshold, int32_t timespan) {
  return add_run(kAdd1, repository, template_path, count, create_dirs,
                 {nullptr, use_global, size, threshold, timespan});
}
int32_t tev_addfs_multiple_V2(int16_t repository, char *template_path, int16_t count, int16_t create_dirs,
                              int16_t use_global, int32_t size, float threshold, int32_t timespan) {
  return add_run(kAdd2, repository, template_path, count, create_dirs,
                 {nullptr, use_global, size, threshold, timespan});
}
int32_t tev_addfs_multiple_V3(int16_t repository, char *template_path, int16_t count, int16_t create_dirs,
                              int16_t use_global, int32_t size, float threshold, int32_t timespan) {
  return add_run(kAdd3, repository, template_path, count, create_dirs,
                 {nullptr, use_global, size, threshold, timespan});
}

}  // extern "C"
