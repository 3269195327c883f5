// One parameter of one repository at a time: a getter and a setter per
// parameter, with _V2 (time values in the store unit) and _V3 (decoded file
// sizes) twins.  Every export is one call of the one getter or the one
// setter below with the parameter's descriptor and its version's units.
#include <cstring>

#include "api/admin_paths.h"
#include "api/repository_lookup.h"
#include "api/repository_values.h"
#include "api/journal.h"
#include "api/version_units.h"
#include "mirror/permission_gate.h"
#include "mirror/repository_record_field.h"
#include "ports/quillbase.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/limits.h"

namespace quill::api {
namespace {

using records::PathText;
namespace param = records::parameter;

// ---- Values on the way out ------------------------------------------------

template <class F>
void emit(const RepositoryParameter<F> &p, const VersionUnits &units, F stored, F *out) {
  *out = to_caller(p, units, stored);
}

// A stored path is normalised in the library's copy, then copied out with
// its terminator.
void emit(const RepositoryParameter<PathText> &, const VersionUnits &, PathText &stored, char *out) {
  fixHistoryFilePath(stored, static_cast<int32_t>(strnlen(stored, records::kPathMaxChars)), 1);
  size_t n = strnlen(stored, records::kPathMaxChars);
  std::memcpy(out, stored, n);
  out[n] = '\0';
}

// ---- Values for the database record ---------------------------------------

// The record holds time values in tenths and sizes decoded.
int32_t mirror_value(const RepositoryParameter<int32_t> &p, const VersionUnits &units, int32_t repository,
                     const int32_t *value, const RepositoryHeader &h) {
  const int32_t for_record = to_database(p, units, *value, h);
  return mirror::write_repository_parameter(repository, p.db_configured, &for_record);
}

template <class F, class V>
int32_t mirror_value(const RepositoryParameter<F> &p, const VersionUnits &, int32_t repository,
                     const V *value, const RepositoryHeader &) {
  return mirror::write_repository_parameter(repository, p.db_configured, value);
}

// ---- The getter and the setter --------------------------------------------

// Finds the repository, reads its header and fills each output that is not
// null: `configured` from the configured copy, `current` from the copy in
// effect, in the caller's units.
template <class F, class Out>
int32_t get_parameter(const RepositoryParameter<F> &p, const VersionUnits &units, int32_t repository,
                      Out *configured, Out *current) {
  RepositoryHeader h;
  if (int32_t status = find_repository(repository, nullptr, &h); status != TEV_OK) return status;
  if (configured != nullptr) emit(p, units, h.*p.configured, configured);
  if (current != nullptr) emit(p, units, h.*p.current, current);
  return TEV_OK;
}

// Gate, tuning limits (parameters that have them), repository, check and
// store into the configured copy, header write, then the mirror (for a
// parameter with a record field), whose status is not reported.  A null
// value rewrites the header unchanged and writes nothing to the record.
template <class F, class In>
int32_t set_parameter(const RepositoryParameter<F> &p, const VersionUnits &units, int32_t repository,
                      In *value, const char *exported = __builtin_FUNCTION()) {
  const mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  JournaledChange change(exported);  // before the limits are read
  if (change.status() != TEV_OK) return change.status();
  TuningData tuning;
  if (p.has_limits()) {
    if (int32_t status = GetVIRAvizOdozeTuningData(&tuning); status != TEV_OK) return status;
  }
  int16_t index = 0;
  RepositoryHeader h;
  if (int32_t status = find_repository(repository, &index, &h); status != TEV_OK) return status;
  if (int32_t status = take(p, units, tuning, value, h, Copies::configured); status != TEV_OK) return status;
  const bool mirrors = p.has_record_field() && value != nullptr;
  // Staged also for a parameter only the admin store holds: its audit
  // entry is the change's record-database write.
  if (value != nullptr) change.stage(VIZ_INTENT_CHANGE, units::repository_key(repository));
  if (int32_t status = UpdateVIRAvizOdozeOneRepositoryHeader(records::kChangeConfigured, index, &h);
      status != TEV_OK)
    return status;
  if (mirrors) (void)mirror_value(p, units, repository, value, h);
  return change.finish(TEV_OK);
}

}  // namespace
}  // namespace quill::api

// The wrappers below name the descriptors and the versions.
using namespace quill::api;
namespace param = quill::records::parameter;

extern "C" {

int32_t tev_get_path(int32_t r, char *path, char *current) {
  return get_parameter(param::kPath, kVersion1, r, path, current);
}
int32_t tev_set_path(int32_t r, char *path) { return set_parameter(param::kPath, kVersion1, r, path); }

int32_t tev_get_numpts(int32_t r, int32_t *v, int32_t *cur) {
  return get_parameter(param::kNumpts, kVersion1, r, v, cur);
}
int32_t tev_set_numpts(int32_t r, const int32_t *v) { return set_parameter(param::kNumpts, kVersion1, r, v); }

int32_t tev_get_queue_size(int32_t r, int32_t *v, int32_t *cur) {
  return get_parameter(param::kQueueSize, kVersion1, r, v, cur);
}
int32_t tev_set_queue_size(int32_t r, const int32_t *v) {
  return set_parameter(param::kQueueSize, kVersion1, r, v);
}

int32_t tev_get_future(int32_t r, int32_t *v, int32_t *v2) {
  return get_parameter(param::kFuture, kVersion1, r, v, v2);
}
int32_t tev_get_future_V2(int32_t r, int32_t *v, int32_t *v2) {
  return get_parameter(param::kFuture, kVersion2, r, v, v2);
}
int32_t tev_set_future(int32_t r, const int32_t *v) { return set_parameter(param::kFuture, kVersion1, r, v); }
int32_t tev_set_future_V2(int32_t r, const int32_t *v) {
  return set_parameter(param::kFuture, kVersion2, r, v);
}

int32_t tev_get_past(int32_t r, int32_t *v, int32_t *v2) {
  return get_parameter(param::kPast, kVersion1, r, v, v2);
}
int32_t tev_get_past_V2(int32_t r, int32_t *v, int32_t *v2) {
  return get_parameter(param::kPast, kVersion2, r, v, v2);
}
int32_t tev_set_past(int32_t r, const int32_t *v) { return set_parameter(param::kPast, kVersion1, r, v); }
int32_t tev_set_past_V2(int32_t r, const int32_t *v) { return set_parameter(param::kPast, kVersion2, r, v); }

int32_t tev_get_filesize(int32_t r, int32_t *v, int32_t *v2) {
  return get_parameter(param::kFilesize, kVersion1, r, v, v2);
}
int32_t tev_get_filesize_V3(int32_t r, int32_t *v, int32_t *v2) {
  return get_parameter(param::kFilesize, kVersion3, r, v, v2);
}
int32_t tev_set_filesize(int32_t r, const int32_t *v) {
  return set_parameter(param::kFilesize, kVersion1, r, v);
}
int32_t tev_set_filesize_V3(int32_t r, const int32_t *v) {
  return set_parameter(param::kFilesize, kVersion3, r, v);
}

int32_t tev_get_threshold(int32_t r, float *v, float *cur) {
  return get_parameter(param::kThreshold, kVersion1, r, v, cur);
}
int32_t tev_set_threshold(int32_t r, const float *v) {
  return set_parameter(param::kThreshold, kVersion1, r, v);
}

int32_t tev_get_timespan(int32_t r, int32_t *v, int32_t *cur) {
  return get_parameter(param::kTimespan, kVersion1, r, v, cur);
}
int32_t tev_get_timespan_V2(int32_t r, int32_t *v, int32_t *cur) {
  return get_parameter(param::kTimespan, kVersion2, r, v, cur);
}
int32_t tev_set_timespan(int32_t r, const int32_t *v) {
  return set_parameter(param::kTimespan, kVersion1, r, v);
}
int32_t tev_set_timespan_V2(int32_t r, const int32_t *v) {
  return set_parameter(param::kTimespan, kVersion2, r, v);
}

int32_t tev_get_cache(int32_t r, int32_t *v, int32_t *cur) {
  return get_parameter(param::kCache, kVersion1, r, v, cur);
}
int32_t tev_set_cache(int32_t r, const int32_t *v) { return set_parameter(param::kCache, kVersion1, r, v); }

int32_t tev_get_insert_size(int32_t r, int32_t *v, int32_t *cur) {
  return get_parameter(param::kInsertSize, kVersion1, r, v, cur);
}
int32_t tev_set_insert_size(int32_t r, const int32_t *v) {
  return set_parameter(param::kInsertSize, kVersion1, r, v);
}

int32_t tev_get_empty_filesets(int32_t r, int32_t *v, int32_t *cur) {
  return get_parameter(param::kEmptyFilesets, kVersion1, r, v, cur);
}
int32_t tev_set_empty_filesets(int32_t r, const int32_t *v) {
  return set_parameter(param::kEmptyFilesets, kVersion1, r, v);
}

}  // extern "C"
