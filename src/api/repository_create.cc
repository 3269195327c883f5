// Repository creation exports: the admin-store half, then the database
// half (mirror/repository_record_create.h) with the number the admin store
// assigned.  One implementation takes the version's units; the exports are
// thin wrappers.
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "api/repository_create.h"

#include "api/admin_paths.h"
#include "api/repository_lookup.h"
#include "api/repository_values.h"
#include "api/journal.h"
#include "api/version_units.h"
#include "mirror/permission_gate.h"
#include "mirror/repository_record_create.h"
#include "mirror/repository_record_image.h"
#include "ports/mirtal.h"
#include "ports/quillbase.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/admin_records.h"
#include "ports/formats/limits.h"
#include "records/repository_parameters.h"

namespace quill::api {
namespace {

// The database status of a record that could not be created, and what the
// caller is told instead.
constexpr int32_t kDbCreateFailed = -9;

using records::RepositoryValues;

// A new header: zero, status 3, both copies of every value at its default.
RepositoryHeader new_header(const TuningData &td) {
  RepositoryHeader h{};
  h.repository_status = REPOSITORY_CREATED;
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    if constexpr (!std::is_same_v<records::FieldOf<decltype(p)>, PathText>) {
      h.*p.configured = td.*p.default_value;
      h.*p.current = td.*p.default_value;
    }
  });
  return h;
}

// The backup path derived from a normalised path: "<path>/backup",
// normalised.  TEV_E_ARGUMENT when it would not fit in a path field; it is
// never cut.
int32_t derive_backup_path(const char *normalised, PathField &backup) {
  char formed[2 * records::kPathField];
  const int n = std::snprintf(formed, sizeof formed, "%s/backup", normalised);
  // The normalised path ends with its separator, so normalising the formed
  // path only merges the doubled separator and adds the final one: it keeps
  // its length, and one that does not fit a path field is refused here.
  if (n < 0 || n >= records::kPathField) return TEV_E_ARGUMENT;
  fixHistoryFilePath(formed, n, 1);
  store_path(backup, formed);
  return TEV_OK;
}

// Name, path and backup paths into the header.  The caller's path and
// backup path buffers hold their normalised forms afterwards.
int32_t apply_texts(const VersionUnits &v, const RepositoryValues &a, RepositoryHeader *h) {
  if (length_below(a.name, records::kNameField) < 0) return TEV_E_ARGUMENT;
  std::memcpy(h->name, a.name, std::strlen(a.name) + 1);
  if (a.path != nullptr) {
    if (int32_t s = normalise_caller_path(a.path); s != TEV_OK) return s;
    store_path(h->current_path, a.path);
    store_path(h->path, a.path);
    // An empty path names no directory, so no backup directory is derived
    // from it (it would name "/backup/" at the root).
    if (!v.backup_path && a.path[0] != '\0') {
      if (int32_t s = derive_backup_path(a.path, h->current_backup_path); s != TEV_OK) return s;
      store_path(h->backup_path, h->current_backup_path);
    }
  }
  if (v.backup_path && a.backup_path != nullptr) {
    if (int32_t s = normalise_caller_path(a.backup_path); s != TEV_OK) return s;
    store_path(h->current_backup_path, a.backup_path);
    store_path(h->backup_path, a.backup_path);
  }
  return TEV_OK;
}

// Every given value but the paths, converted to the store's units,
// checked against the tuning limits in argument order and stored into
// both copies; the first refusal is returned.  A version without
// empty_filesets passes it null.
int32_t apply_values(const VersionUnits &v, const RepositoryValues &a, const TuningData &td,
                     RepositoryHeader *h) {
  return records::first_refusal_of(records::kRepositoryParameters, [&](const auto &p) -> int32_t {
    if (p.kind == Unit::text) return TEV_OK;
    return take(p, v, td, a.*p.given, *h, Copies::both);
  });
}

// The admin store's refusal of a name its other repository holds.
constexpr int32_t kAdminNameExists = -5011;

// Undoes a creation whose record could not be made.  The store's delete
// marks the header deleted, which would leave a repository that was never
// created standing as restorable and blocking its name; the header is then
// released (status 0), so that the next creation of that name takes it
// over.  Returns whether it was released.
bool undo_creation(int16_t index) {
  (void)DeleteVIRAvizOdozeOneRepository(index);
  RepositoryHeader h{};
  if (GetVIRAvizOdozeOneRepository(index, &h) != TEV_OK) return false;
  h.repository_status = REPOSITORY_NOT_IN_USE;
  return UpdateVIRAvizOdozeOneRepositoryHeader(records::kChangeNew, index, &h) == TEV_OK;
}

}  // namespace

int32_t add_repository(const VersionUnits &v, int32_t *number_out, const RepositoryValues &a,
                       const char *exported) {
  if (number_out != nullptr) *number_out = 0;
  const mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t s = mirror::check_configure_permission(); s != TEV_OK) return s;
  TuningData td{};
  // The journal lock is taken before the tuning data is read, so that the
  // defaults of the header and those the record takes from
  // HistoryParameters come from the same tuning data.
  JournaledChange change(exported);
  if (change.status() != TEV_OK) return change.status();
  if (int32_t s = GetVIRAvizOdozeTuningData(&td); s != TEV_OK) return s;
  if (number_out == nullptr || a.name == nullptr) return TEV_E_ARGUMENT;
  RepositoryHeader h = new_header(td);
  if (int32_t s = apply_texts(v, a, &h); s != TEV_OK) return s;
  if (int32_t s = apply_values(v, a, td, &h); s != TEV_OK) return s;

  // The header goes in whole, with its creation intent, in one durable
  // commit; a free header of the name is taken over.
  int16_t index = 0, number = 0;
  if (int32_t s = CreateVIRAvizOdozeOneRepository(&h, &index, &number); s != TEV_OK)
    return s == kAdminNameExists ? TEV_E_EXISTS : s;
  change.created(number);
  (void)OBXFolderSettings(a.path);

  const DatabaseValues for_record(v, a, h);
  if (int32_t s = mirror::create_repository_record(units::repository_key(number), for_record.values());
      s != TEV_OK) {
    // Nothing of the creation stays in either store.
    (void)undo_creation(index);
    change.abort();
    return s == kDbCreateFailed ? TEV_E_RECORD_CREATE : s;
  }
  if (int32_t s = change.commit(); s != TEV_OK) return s;
  *number_out = units::widen(number);
  return TEV_OK;
}

}  // namespace quill::api

extern "C" {

int32_t tev_add_repository(int32_t *repository_number, const char *name, char *path, const int32_t *numpts,
                           const int32_t *queue_size, const int32_t *future, const int32_t *past,
                           const int32_t *filesize, const float *threshold, const int32_t *timespan,
                           const int32_t *cache, const int32_t *insert_size) {
  return quill::api::add_repository(quill::api::kVersion1, repository_number,
                                    {name, path, nullptr, numpts, queue_size, future, past, filesize,
                                     threshold, timespan, cache, insert_size, nullptr});
}

int32_t tev_add_repository_V2(int32_t *repository_number, const char *name, char *path, const int32_t *numpts,
                              const int32_t *queue_size, const int32_t *future, const int32_t *past,
                              const int32_t *filesize, const float *threshold, const int32_t *timespan,
                              const int32_t *cache, const int32_t *insert_size) {
  return quill::api::add_repository(quill::api::kVersion2, repository_number,
                                    {name, path, nullptr, numpts, queue_size, future, past, filesize,
                                     threshold, timespan, cache, insert_size, nullptr});
}

int32_t tev_add_repository_V3(int32_t *repository_number, const char *name, char *path, char *backup_path,
                              const int32_t *numpts, const int32_t *queue_size, const int32_t *future,
                              const int32_t *past, const int32_t *filesize, const float *threshold,
                              const int32_t *timespan, const int32_t *cache, const int32_t *insert_size) {
  return quill::api::add_repository(quill::api::kVersion3, repository_number,
                                    {name, path, backup_path, numpts, queue_size, future, past, filesize,
                                     threshold, timespan, cache, insert_size, nullptr});
}

int32_t tev_add_repository_V4(int32_t *repository_number, const char *name, char *path, char *backup_path,
                              const int32_t *numpts, const int32_t *queue_size, const int32_t *future,
                              const int32_t *past, const int32_t *filesize, const float *threshold,
                              const int32_t *timespan, const int32_t *cache, const int32_t *insert_size,
                              const int32_t *empty_filesets) {
  return quill::api::add_repository(quill::api::kVersion4, repository_number,
                                    {name, path, backup_path, numpts, queue_size, future, past, filesize,
                                     threshold, timespan, cache, insert_size, empty_filesets});
}

}  // extern "C"
