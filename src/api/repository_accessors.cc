// One parameter of one repository at a time: a getter and a setter per
// parameter, with _V2 (time values in the store unit) and _V3 (decoded file
// sizes) twins.  Every export is one call of the one getter or the one
// setter below with the parameter's descriptor and its version's units.
#include <cstring>

#include "api/admin_paths.h"
#include "api/repository_lookup.h"
#include "api/version_units.h"
#include "mirror/permission_gate.h"
#include "mirror/repository_record_field.h"
#include "ports/quillbase.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"

namespace quill::api {
namespace {

constexpr int32_t kChangeConfigured = 1;

using Path = PathField;

// How a parameter's value is exchanged with the caller.
enum class ValueKind {
  plain,  // as stored
  time,   // future, past, timespan: tenths or store unit by version
  size,   // filesize: internal size format or decoded by version
  real,   // threshold: a float, as stored
  path,   // a text, normalised
};

// What the getter and the setter need to know of one parameter.  F is the
// type of its RepositoryHeader fields.  A single-field parameter names the
// same field as configured and current copy.
template <class F>
struct Parameter {
  ValueKind kind;
  F RepositoryHeader::*configured;
  F RepositoryHeader::*current;
  F TuningData::*min;  // null: no limits (path)
  F TuningData::*max;
  int32_t out_of_range;
  bool mirrored;  // has a configured field in the database record
  mirror::RecordParameter record_field;
};

using mirror::RecordParameter;
using H = RepositoryHeader;
using T = TuningData;

constexpr Parameter<Path> kPath{ValueKind::path, &H::path, &H::current_path,     nullptr, nullptr,
                                TEV_E_ARGUMENT,  true,     RecordParameter::path};
constexpr Parameter<int32_t> kNumpts{
    ValueKind::plain,   &H::numpts, &H::current_numpts,     &T::min_numpts, &T::max_numpts,
    TEV_E_NUMPTS_RANGE, true,       RecordParameter::numpts};
constexpr Parameter<int32_t> kQueueSize{ValueKind::plain,
                                        &H::queue_size,
                                        &H::current_queue_size,
                                        &T::min_queue_size,
                                        &T::max_queue_size,
                                        TEV_E_QUEUE_SIZE_RANGE,
                                        true,
                                        RecordParameter::queue_size};
constexpr Parameter<int32_t> kFuture{
    ValueKind::time, &H::future,         &H::future, &T::min_future,
    &T::max_future,  TEV_E_FUTURE_RANGE, true,       RecordParameter::future};
constexpr Parameter<int32_t> kPast{ValueKind::time, &H::past,         &H::past, &T::min_past,
                                   &T::max_past,    TEV_E_PAST_RANGE, true,     RecordParameter::past};
constexpr Parameter<int32_t> kFilesize{
    ValueKind::size,  &H::filesize,         &H::filesize, &T::min_filesize,
    &T::max_filesize, TEV_E_FILESIZE_RANGE, true,         RecordParameter::filesize};
constexpr Parameter<float> kThreshold{
    ValueKind::real,       &H::threshold, &H::current_threshold,     &T::min_threshold, &T::max_threshold,
    TEV_E_THRESHOLD_RANGE, true,          RecordParameter::threshold};
constexpr Parameter<int32_t> kTimespan{
    ValueKind::time,      &H::timespan, &H::current_timespan,     &T::min_timespan, &T::max_timespan,
    TEV_E_TIMESPAN_RANGE, true,         RecordParameter::timespan};
constexpr Parameter<int32_t> kCache{
    ValueKind::plain,  &H::cache, &H::current_cache,     &T::min_cache, &T::max_cache,
    TEV_E_CACHE_RANGE, true,      RecordParameter::cache};
constexpr Parameter<int32_t> kInsertSize{ValueKind::plain,
                                         &H::insert_size,
                                         &H::current_insert_size,
                                         &T::min_insert_size,
                                         &T::max_insert_size,
                                         TEV_E_INSERT_SIZE_RANGE,
                                         true,
                                         RecordParameter::insert_size};
constexpr Parameter<int32_t> kEmptyFilesets{ValueKind::plain,
                                            &H::empty_filesets,
                                            &H::current_empty_filesets,
                                            &T::min_empty_filesets,
                                            &T::max_empty_filesets,
                                            TEV_E_EMPTY_FILESETS_RANGE,
                                            false,
                                            RecordParameter{}};

// ---- Values on the way out ------------------------------------------------

void emit(const Parameter<int32_t> &p, const VersionUnits &units, int32_t stored, int32_t *out) {
  switch (p.kind) {
    case ValueKind::time: *out = store_time_to_caller(units, stored); break;
    case ValueKind::size: *out = store_size_to_caller(units, stored); break;
    default: *out = stored; break;
  }
}

void emit(const Parameter<float> &, const VersionUnits &, float stored, float *out) { *out = stored; }

// A stored path is normalised in the library's copy, then copied out with
// its terminator.
void emit(const Parameter<Path> &, const VersionUnits &, Path &stored, char *out) {
  fixHistoryFilePath(stored, static_cast<int32_t>(strnlen(stored, kPathLimit - 1)), 1);
  size_t n = strnlen(stored, kPathLimit - 1);
  std::memcpy(out, stored, n);
  out[n] = '\0';
}

// ---- Values on the way in -------------------------------------------------

// A caller's number in the store's form, into *stored, when it lies within
// the limits: a time value is converted to the store unit and then
// compared; a size is compared in the caller's form and then encoded (-101
// when it cannot be).
int32_t checked(const Parameter<int32_t> &p, const VersionUnits &units, const TuningData &t, int32_t value,
                int32_t *stored) {
  if (p.kind == ValueKind::size) {
    if (!within(value, size_limit_for_caller(units, t.*p.min), size_limit_for_caller(units, t.*p.max)))
      return p.out_of_range;
    return encode_caller_size(units, value, stored);
  }
  int32_t in_store = p.kind == ValueKind::time ? caller_time_to_store(units, value) : value;
  if (!within(in_store, t.*p.min, t.*p.max)) return p.out_of_range;
  *stored = in_store;
  return TEV_OK;
}

int32_t take(const Parameter<int32_t> &p, const VersionUnits &units, const TuningData &t,
             const int32_t *value, RepositoryHeader &h) {
  return checked(p, units, t, *value, &(h.*p.configured));
}

int32_t take(const Parameter<float> &p, const VersionUnits &, const TuningData &t, const float *value,
             RepositoryHeader &h) {
  if (!within(*value, t.*p.min, t.*p.max)) return p.out_of_range;
  h.*p.configured = *value;
  return TEV_OK;
}

// A path of 256 characters or more is refused; otherwise it is normalised
// in the caller's buffer and stored.
int32_t take(const Parameter<Path> &p, const VersionUnits &, const TuningData &, char *value,
             RepositoryHeader &h) {
  if (normalise_caller_path(value) != TEV_OK) return p.out_of_range;
  store_path(h.*p.configured, value);
  return TEV_OK;
}

// ---- Values for the database record ---------------------------------------

// The record holds time values in tenths and sizes decoded; the writer
// decodes, so a size is handed over encoded.
int32_t mirror_value(const Parameter<int32_t> &p, const VersionUnits &units, int32_t repository,
                     const int32_t *value) {
  if (value == nullptr) return mirror::write_repository_parameter(repository, p.record_field, nullptr);
  int32_t for_record = *value;
  if (p.kind == ValueKind::time) for_record = caller_time_to_db(units, *value);
  if (p.kind == ValueKind::size) for_record = caller_size_to_store(units, *value);
  return mirror::write_repository_parameter(repository, p.record_field, &for_record);
}

template <class F, class V>
int32_t mirror_value(const Parameter<F> &p, const VersionUnits &, int32_t repository, const V *value) {
  return mirror::write_repository_parameter(repository, p.record_field, value);
}

// ---- The getter and the setter --------------------------------------------

// Finds the repository, reads its header and fills each output that is not
// null: `configured` from the configured copy, `current` from the copy in
// effect, in the caller's units.
template <class F, class Out>
int32_t get_parameter(const Parameter<F> &p, const VersionUnits &units, int32_t repository, Out *configured,
                      Out *current) {
  RepositoryHeader h;
  if (int32_t status = find_repository(repository, nullptr, &h); status != TEV_OK) return status;
  if (configured != nullptr) emit(p, units, h.*p.configured, configured);
  if (current != nullptr) emit(p, units, h.*p.current, current);
  return TEV_OK;
}

// Gate, tuning limits (parameters that have them), repository, check and
// store into the configured copy, header write, then the mirror, whose
// status is not reported.  A null value rewrites the header unchanged and
// writes nothing to the record.
template <class F, class In>
int32_t set_parameter(const Parameter<F> &p, const VersionUnits &units, int32_t repository, In *value) {
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  TuningData tuning;
  if (p.min != nullptr) {
    if (int32_t status = GetVIRAvizOdozeTuningData(&tuning); status != TEV_OK) return status;
  }
  int16_t index = 0;
  RepositoryHeader h;
  if (int32_t status = find_repository(repository, &index, &h); status != TEV_OK) return status;
  if (value != nullptr) {
    if (int32_t status = take(p, units, tuning, value, h); status != TEV_OK) return status;
  }
  if (int32_t status = UpdateVIRAvizOdozeOneRepositoryHeader(kChangeConfigured, index, &h); status != TEV_OK)
    return status;
  if (p.mirrored) (void)mirror_value(p, units, repository, value);
  return TEV_OK;
}

}  // namespace
}  // namespace quill::api

// The wrappers below name the descriptors and the versions.
using namespace quill::api;

extern "C" {

int32_t tev_get_path(int32_t r, char *path, char *current) {
  return get_parameter(kPath, kVersion1, r, path, current);
}
int32_t tev_set_path(int32_t r, char *path) { return set_parameter(kPath, kVersion1, r, path); }

int32_t tev_get_numpts(int32_t r, int32_t *v, int32_t *cur) {
  return get_parameter(kNumpts, kVersion1, r, v, cur);
}
int32_t tev_set_numpts(int32_t r, const int32_t *v) { return set_parameter(kNumpts, kVersion1, r, v); }

int32_t tev_get_queue_size(int32_t r, int32_t *v, int32_t *cur) {
  return get_parameter(kQueueSize, kVersion1, r, v, cur);
}
int32_t tev_set_queue_size(int32_t r, const int32_t *v) { return set_parameter(kQueueSize, kVersion1, r, v); }

int32_t tev_get_future(int32_t r, int32_t *v, int32_t *v2) {
  return get_parameter(kFuture, kVersion1, r, v, v2);
}
int32_t tev_get_future_V2(int32_t r, int32_t *v, int32_t *v2) {
  return get_parameter(kFuture, kVersion2, r, v, v2);
}
int32_t tev_set_future(int32_t r, const int32_t *v) { return set_parameter(kFuture, kVersion1, r, v); }
int32_t tev_set_future_V2(int32_t r, const int32_t *v) { return set_parameter(kFuture, kVersion2, r, v); }

int32_t tev_get_past(int32_t r, int32_t *v, int32_t *v2) { return get_parameter(kPast, kVersion1, r, v, v2); }
int32_t tev_get_past_V2(int32_t r, int32_t *v, int32_t *v2) {
  return get_parameter(kPast, kVersion2, r, v, v2);
}
int32_t tev_set_past(int32_t r, const int32_t *v) { return set_parameter(kPast, kVersion1, r, v); }
int32_t tev_set_past_V2(int32_t r, const int32_t *v) { return set_parameter(kPast, kVersion2, r, v); }

int32_t tev_get_filesize(int32_t r, int32_t *v, int32_t *v2) {
  return get_parameter(kFilesize, kVersion1, r, v, v2);
}
int32_t tev_get_filesize_V3(int32_t r, int32_t *v, int32_t *v2) {
  return get_parameter(kFilesize, kVersion3, r, v, v2);
}
int32_t tev_set_filesize(int32_t r, const int32_t *v) { return set_parameter(kFilesize, kVersion1, r, v); }
int32_t tev_set_filesize_V3(int32_t r, const int32_t *v) { return set_parameter(kFilesize, kVersion3, r, v); }

int32_t tev_get_threshold(int32_t r, float *v, float *cur) {
  return get_parameter(kThreshold, kVersion1, r, v, cur);
}
int32_t tev_set_threshold(int32_t r, const float *v) { return set_parameter(kThreshold, kVersion1, r, v); }

int32_t tev_get_timespan(int32_t r, int32_t *v, int32_t *cur) {
  return get_parameter(kTimespan, kVersion1, r, v, cur);
}
int32_t tev_get_timespan_V2(int32_t r, int32_t *v, int32_t *cur) {
  return get_parameter(kTimespan, kVersion2, r, v, cur);
}
int32_t tev_set_timespan(int32_t r, const int32_t *v) { return set_parameter(kTimespan, kVersion1, r, v); }
int32_t tev_set_timespan_V2(int32_t r, const int32_t *v) { return set_parameter(kTimespan, kVersion2, r, v); }

int32_t tev_get_cache(int32_t r, int32_t *v, int32_t *cur) {
  return get_parameter(kCache, kVersion1, r, v, cur);
}
int32_t tev_set_cache(int32_t r, const int32_t *v) { return set_parameter(kCache, kVersion1, r, v); }

int32_t tev_get_insert_size(int32_t r, int32_t *v, int32_t *cur) {
  return get_parameter(kInsertSize, kVersion1, r, v, cur);
}
int32_t tev_set_insert_size(int32_t r, const int32_t *v) {
  return set_parameter(kInsertSize, kVersion1, r, v);
}

int32_t tev_get_empty_filesets(int32_t r, int32_t *v, int32_t *cur) {
  return get_parameter(kEmptyFilesets, kVersion1, r, v, cur);
}
int32_t tev_set_empty_filesets(int32_t r, const int32_t *v) {
  return set_parameter(kEmptyFilesets, kVersion1, r, v);
}

}  // extern "C"
