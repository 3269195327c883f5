// Repository creation exports: the admin-store half, then the database
// half (mirror/repository_record_create.h) with the number the admin store
// assigned.  One implementation takes the version's units; the exports are
// thin wrappers.
#include <cstdio>
#include <cstring>

#include "api/admin_paths.h"
#include "api/repository_lookup.h"
#include "api/version_units.h"
#include "mirror/permission_gate.h"
#include "mirror/repository_record_create.h"
#include "ports/mirtal.h"
#include "ports/quillbase.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "records/admin_records.h"

namespace quill::api {
namespace {

// Names shorter than these many characters fit their field.
constexpr int32_t kNameField = 32;

// The database status of a record that could not be created, and what the
// caller is told instead.
constexpr int32_t kDbCreateFailed = -9;

// The arguments of every version; those a version lacks are null.
struct AddArguments {
  int32_t *number;
  const char *name;
  char *path;
  char *backup_path;
  const int32_t *numpts;
  const int32_t *queue_size;
  const int32_t *future;
  const int32_t *past;
  const int32_t *filesize;
  const float *threshold;
  const int32_t *timespan;
  const int32_t *cache;
  const int32_t *insert_size;
  const int32_t *empty_filesets;
};

// A new header: zero, status 3, both copies of every value at its default.
RepositoryHeader new_header(const TuningData &td) {
  RepositoryHeader h{};
  h.repository_status = REPOSITORY_CREATED;
  h.current_numpts = h.numpts = td.default_numpts;
  h.current_queue_size = h.queue_size = td.default_queue_size;
  h.filesize = td.default_filesize;
  h.current_threshold = h.threshold = td.default_threshold;
  h.current_timespan = h.timespan = td.default_timespan;
  h.future = td.default_future;
  h.past = td.default_past;
  h.current_cache = h.cache = td.default_cache;
  h.current_insert_size = h.insert_size = td.default_insert_size;
  h.current_empty_filesets = h.empty_filesets = td.default_empty_filesets;
  return h;
}

// The backup path derived from a normalised path: "<path>/backup",
// normalised.  TEV_E_ARGUMENT when it would not fit in a path field; it is
// never cut.
int32_t derive_backup_path(const char *normalised, PathField &backup) {
  char formed[2 * kPathLimit];
  const int n = std::snprintf(formed, sizeof formed, "%s/backup", normalised);
  // The normalised path ends with its separator, so normalising the formed
  // path only merges the doubled separator and adds the final one: it keeps
  // its length, and one that does not fit a path field is refused here.
  if (n < 0 || n >= kPathLimit) return TEV_E_ARGUMENT;
  fixHistoryFilePath(formed, n, 1);
  store_path(backup, formed);
  return TEV_OK;
}

// Name, path and backup paths into the header.  The caller's path and
// backup path buffers hold their normalised forms afterwards.
int32_t apply_texts(const VersionUnits &v, const AddArguments &a, RepositoryHeader *h) {
  if (length_below(a.name, kNameField) < 0) return TEV_E_ARGUMENT;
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

// Stores a given value (already in the store's units) into each target
// when min <= value <= max; else returns `refusal` (a NaN real is refused).
// A null value leaves the targets alone.
template <class T, class... Target>
int32_t take(const T *given, T value, T min, T max, int32_t refusal, Target *...targets) {
  if (given == nullptr) return TEV_OK;
  if (!within(value, min, max)) return refusal;
  ((*targets = value), ...);
  return TEV_OK;
}

template <class T>
T value_or_zero(const T *given) {
  return given != nullptr ? *given : T{};
}

// The file size, checked in the caller's form against the limits in that
// form, stored in the internal size format.
int32_t take_filesize(const VersionUnits &v, const AddArguments &a, const TuningData &td,
                      RepositoryHeader *h) {
  if (a.filesize == nullptr) return TEV_OK;
  if (!within(*a.filesize, size_limit_for_caller(v, td.min_filesize),
              size_limit_for_caller(v, td.max_filesize)))
    return TEV_E_FILESIZE_RANGE;
  return encode_caller_size(v, *a.filesize, &h->filesize);
}

// Every given value, converted to the store's units, checked against the
// tuning limits in argument order and stored; the first refusal is
// returned.
int32_t apply_values(const VersionUnits &v, const AddArguments &a, const TuningData &td,
                     RepositoryHeader *h) {
  auto time = [&v](const int32_t *t) { return caller_time_to_store(v, value_or_zero(t)); };
  int32_t s = take(a.numpts, value_or_zero(a.numpts), td.min_numpts, td.max_numpts, TEV_E_NUMPTS_RANGE,
                   &h->current_numpts, &h->numpts);
  if (s == TEV_OK)
    s = take(a.queue_size, value_or_zero(a.queue_size), td.min_queue_size, td.max_queue_size,
             TEV_E_QUEUE_SIZE_RANGE, &h->current_queue_size, &h->queue_size);
  if (s == TEV_OK)
    s = take(a.future, time(a.future), td.min_future, td.max_future, TEV_E_FUTURE_RANGE, &h->future);
  if (s == TEV_OK) s = take(a.past, time(a.past), td.min_past, td.max_past, TEV_E_PAST_RANGE, &h->past);
  if (s == TEV_OK) s = take_filesize(v, a, td, h);
  if (s == TEV_OK)
    s = take(a.threshold, value_or_zero(a.threshold), td.min_threshold, td.max_threshold,
             TEV_E_THRESHOLD_RANGE, &h->current_threshold, &h->threshold);
  if (s == TEV_OK)
    s = take(a.timespan, time(a.timespan), td.min_timespan, td.max_timespan, TEV_E_TIMESPAN_RANGE,
             &h->current_timespan, &h->timespan);
  if (s == TEV_OK)
    s = take(a.cache, value_or_zero(a.cache), td.min_cache, td.max_cache, TEV_E_CACHE_RANGE,
             &h->current_cache, &h->cache);
  if (s == TEV_OK)
    s = take(a.insert_size, value_or_zero(a.insert_size), td.min_insert_size, td.max_insert_size,
             TEV_E_INSERT_SIZE_RANGE, &h->current_insert_size, &h->insert_size);
  if (s == TEV_OK && v.empty_filesets)
    s = take(a.empty_filesets, value_or_zero(a.empty_filesets), td.min_empty_filesets, td.max_empty_filesets,
             TEV_E_EMPTY_FILESETS_RANGE, &h->current_empty_filesets, &h->empty_filesets);
  return s;
}

// The header the new repository goes into: a new one, or a free (status 0)
// header of the same name, which is taken over with its index and number.
// Returns 0, -7 when the name's header is not free, or the admin store's
// status.
int32_t claim_header(const char *name, int16_t *index, int16_t *number) {
  int16_t found = 0, found_number = 0;
  if (int32_t s = SearchVIRAvizOdozeRepositoryByName(name, &found, &found_number); s != TEV_OK) return s;
  if (found <= 0) return AddVIRAvizOdozeOneRepository(name, REPOSITORY_CREATED, index, number);
  RepositoryHeader existing{};
  if (int32_t s = GetVIRAvizOdozeOneRepository(found, &existing); s != TEV_OK) return s;
  if (existing.repository_status != REPOSITORY_NOT_IN_USE) return TEV_E_EXISTS;
  *index = found;
  *number = found_number;
  return TEV_OK;
}

// The caller's values in the database half's units: durations in tenths
// (version 1 passes the caller's tenths), the file size in the internal
// size format.  Holds the converted values the pointers refer to.
struct DatabaseValues {
  int32_t future, past, timespan, filesize;
  mirror::RepositoryRecordValues values;
};

void to_database(const VersionUnits &v, const AddArguments &a, const RepositoryHeader &h, DatabaseValues *d) {
  auto time = [&v](const int32_t *t, int32_t *out) -> const int32_t * {
    if (t == nullptr) return nullptr;
    *out = caller_time_to_db(v, *t);
    return out;
  };
  d->filesize = h.filesize;
  d->values = {a.name,
               a.path,
               a.numpts,
               a.queue_size,
               time(a.future, &d->future),
               time(a.past, &d->past),
               a.filesize != nullptr ? &d->filesize : nullptr,
               a.threshold,
               time(a.timespan, &d->timespan),
               a.cache,
               a.insert_size};
}

// Undoes a creation that failed after its header was claimed.  The store's delete
// marks the header deleted, which would leave a repository that was never
// created standing as restorable and blocking its name; the header is then
// released (status 0), so that the next creation of that name takes it
// over.  Failures are not reported: the creation's own status is.
void undo_creation(int16_t index) {
  (void)DeleteVIRAvizOdozeOneRepository(index);
  RepositoryHeader h{};
  if (GetVIRAvizOdozeOneRepository(index, &h) != TEV_OK) return;
  h.repository_status = REPOSITORY_NOT_IN_USE;
  (void)UpdateVIRAvizOdozeOneRepositoryHeader(0, index, &h);
}

int32_t add_repository(const VersionUnits &v, const AddArguments &a) {
  if (a.number != nullptr) *a.number = 0;
  if (int32_t s = mirror::check_configure_permission(); s != TEV_OK) return s;
  TuningData td{};
  if (int32_t s = GetVIRAvizOdozeTuningData(&td); s != TEV_OK) return s;
  if (a.number == nullptr || a.name == nullptr) return TEV_E_ARGUMENT;
  RepositoryHeader h = new_header(td);
  if (int32_t s = apply_texts(v, a, &h); s != TEV_OK) return s;
  if (int32_t s = apply_values(v, a, td, &h); s != TEV_OK) return s;

  int16_t index = 0, number = 0;
  if (int32_t s = claim_header(a.name, &index, &number); s != TEV_OK) return s;
  if (int32_t s = UpdateVIRAvizOdozeOneRepositoryHeader(0, index, &h); s != TEV_OK) {
    undo_creation(index);
    return s;
  }
  (void)OBXFolderSettings(a.path);

  DatabaseValues d{};
  to_database(v, a, h, &d);
  if (int32_t s = mirror::create_repository_record(units::repository_key(number), d.values); s != TEV_OK) {
    undo_creation(index);
    return s == kDbCreateFailed ? TEV_E_RECORD_CREATE : s;
  }
  *a.number = units::widen(number);
  return TEV_OK;
}

}  // namespace
}  // namespace quill::api

extern "C" {

int32_t tev_add_repository(int32_t *repository_number, const char *name, char *path, const int32_t *numpts,
                           const int32_t *queue_size, const int32_t *future, const int32_t *past,
                           const int32_t *filesize, const float *threshold, const int32_t *timespan,
                           const int32_t *cache, const int32_t *insert_size) {
  return quill::api::add_repository(quill::api::kVersion1,
                                    {repository_number, name, path, nullptr, numpts, queue_size, future, past,
                                     filesize, threshold, timespan, cache, insert_size, nullptr});
}

int32_t tev_add_repository_V2(int32_t *repository_number, const char *name, char *path, const int32_t *numpts,
                              const int32_t *queue_size, const int32_t *future, const int32_t *past,
                              const int32_t *filesize, const float *threshold, const int32_t *timespan,
                              const int32_t *cache, const int32_t *insert_size) {
  return quill::api::add_repository(quill::api::kVersion2,
                                    {repository_number, name, path, nullptr, numpts, queue_size, future, past,
                                     filesize, threshold, timespan, cache, insert_size, nullptr});
}

int32_t tev_add_repository_V3(int32_t *repository_number, const char *name, char *path, char *backup_path,
                              const int32_t *numpts, const int32_t *queue_size, const int32_t *future,
                              const int32_t *past, const int32_t *filesize, const float *threshold,
                              const int32_t *timespan, const int32_t *cache, const int32_t *insert_size) {
  return quill::api::add_repository(
      quill::api::kVersion3, {repository_number, name, path, backup_path, numpts, queue_size, future, past,
                              filesize, threshold, timespan, cache, insert_size, nullptr});
}

int32_t tev_add_repository_V4(int32_t *repository_number, const char *name, char *path, char *backup_path,
                              const int32_t *numpts, const int32_t *queue_size, const int32_t *future,
                              const int32_t *past, const int32_t *filesize, const float *threshold,
                              const int32_t *timespan, const int32_t *cache, const int32_t *insert_size,
                              const int32_t *empty_filesets) {
  return quill::api::add_repository(
      quill::api::kVersion4, {repository_number, name, path, backup_path, numpts, queue_size, future, past,
                              filesize, threshold, timespan, cache, insert_size, empty_filesets});
}

}  // extern "C"
