// All parameters of one repository at once: tev_get_parameters and
// tev_set_parameters in every version.  One reader and one writer do the
// work; the exports differ only in the arguments they carry and in the
// VersionUnits they pass.
#include <cstring>

#include "api/admin_paths.h"
#include "api/repository_lookup.h"
#include "api/version_units.h"
#include "mirror/permission_gate.h"
#include "mirror/repository_record_parameters.h"
#include "ports/quillbase.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"

namespace quill::api {
namespace {

constexpr int32_t kNameLimit = 32;  // a name is shorter than this
constexpr int32_t kChangeConfigured = 1;

// The caller's output buffers; a null member is skipped.
struct ParameterOutputs {
  char *name = nullptr;
  char *path = nullptr;
  char *backup_path = nullptr;
  int32_t *numpts = nullptr;
  int32_t *queue_size = nullptr;
  int32_t *future = nullptr;
  int32_t *past = nullptr;
  int32_t *filesize = nullptr;
  float *threshold = nullptr;
  int32_t *timespan = nullptr;
  int32_t *cache = nullptr;
  int32_t *insert_size = nullptr;
  int32_t *empty_filesets = nullptr;
};

// The caller's new values; a null member is left as it is.
struct ParameterInputs {
  const char *name = nullptr;
  char *path = nullptr;
  char *backup_path = nullptr;
  const int32_t *numpts = nullptr;
  const int32_t *queue_size = nullptr;
  const int32_t *future = nullptr;
  const int32_t *past = nullptr;
  const int32_t *filesize = nullptr;
  const float *threshold = nullptr;
  const int32_t *timespan = nullptr;
  const int32_t *cache = nullptr;
  const int32_t *insert_size = nullptr;
  const int32_t *empty_filesets = nullptr;
};

// Copies at most size - 1 characters of `from` and a terminator; the rest
// of `to` is zeroed.
void copy_text(char *to, const char *from, size_t size) {
  size_t n = strnlen(from, size - 1);
  std::memcpy(to, from, n);
  std::memset(to + n, 0, size - n);
}

// Normalises a stored path in the library's copy and hands it out.
void hand_out_path(PathField &stored, char *out) {
  fixHistoryFilePath(stored, static_cast<int32_t>(strnlen(stored, kPathLimit - 1)), 1);
  copy_text(out, stored, kPathLimit);
}

template <class T>
void put(T *out, T value) {
  if (out != nullptr) *out = value;
}

int32_t get_parameters(const VersionUnits &units, int32_t which, int32_t repository,
                       const ParameterOutputs &out) {
  RepositoryHeader h;
  if (int32_t status = find_repository(repository, nullptr, &h); status != TEV_OK) return status;
  const bool current = which == 0;
  if (out.name != nullptr) copy_text(out.name, h.name, sizeof h.name);
  if (out.path != nullptr) hand_out_path(current ? h.current_path : h.path, out.path);
  if (out.backup_path != nullptr)
    hand_out_path(current ? h.current_backup_path : h.backup_path, out.backup_path);
  put(out.numpts, current ? h.current_numpts : h.numpts);
  put(out.queue_size, current ? h.current_queue_size : h.queue_size);
  put(out.future, store_time_to_caller(units, h.future));
  put(out.past, store_time_to_caller(units, h.past));
  put(out.filesize, store_size_to_caller(units, h.filesize));
  put(out.threshold, current ? h.current_threshold : h.threshold);
  put(out.timespan, store_time_to_caller(units, current ? h.current_timespan : h.timespan));
  put(out.cache, current ? h.current_cache : h.cache);
  put(out.insert_size, current ? h.current_insert_size : h.insert_size);
  put(out.empty_filesets, current ? h.current_empty_filesets : h.empty_filesets);
  return TEV_OK;
}

// Normalises a given path in the caller's buffer and stores it; -10 when
// it has 256 characters or more.
int32_t take_path(char *given, PathField &field) {
  if (given == nullptr) return TEV_OK;
  if (int32_t status = normalise_caller_path(given); status != TEV_OK) return status;
  store_path(field, given);
  return TEV_OK;
}

int32_t take_texts(const ParameterInputs &in, RepositoryHeader &h) {
  if (in.name != nullptr) {
    if (length_below(in.name, kNameLimit) < 0) return TEV_E_ARGUMENT;
    copy_text(h.name, in.name, sizeof h.name);
  }
  if (int32_t status = take_path(in.path, h.path); status != TEV_OK) return status;
  return take_path(in.backup_path, h.backup_path);
}

// Stores to_store(*given) into field when it lies within [min, max], else
// returns `refusal`.  A null value is skipped.
template <class T, class Convert>
int32_t take(const T *given, Convert to_store, T min, T max, int32_t refusal, T &field) {
  if (given == nullptr) return TEV_OK;
  T value = to_store(*given);
  if (!within(value, min, max)) return refusal;
  field = value;
  return TEV_OK;
}

// A file size is compared in the caller's form, then stored encoded.
int32_t take_filesize(const VersionUnits &units, const TuningData &t, const int32_t *given,
                      RepositoryHeader &h) {
  if (given == nullptr) return TEV_OK;
  if (!within(*given, size_limit_for_caller(units, t.min_filesize),
              size_limit_for_caller(units, t.max_filesize)))
    return TEV_E_FILESIZE_RANGE;
  return encode_caller_size(units, *given, &h.filesize);
}

// Checks and stores every given value in argument order; the first refusal
// is returned.
int32_t take_values(const VersionUnits &u, const TuningData &t, const ParameterInputs &in,
                    RepositoryHeader &h) {
  auto as_given = [](auto v) { return v; };
  auto time = [&u](int32_t v) { return caller_time_to_store(u, v); };
  int32_t s = TEV_OK;
  if ((s = take(in.numpts, as_given, t.min_numpts, t.max_numpts, TEV_E_NUMPTS_RANGE, h.numpts))) return s;
  if ((s = take(in.queue_size, as_given, t.min_queue_size, t.max_queue_size, TEV_E_QUEUE_SIZE_RANGE,
                h.queue_size)))
    return s;
  if ((s = take(in.future, time, t.min_future, t.max_future, TEV_E_FUTURE_RANGE, h.future))) return s;
  if ((s = take(in.past, time, t.min_past, t.max_past, TEV_E_PAST_RANGE, h.past))) return s;
  if ((s = take_filesize(u, t, in.filesize, h))) return s;
  if ((s = take(in.threshold, as_given, t.min_threshold, t.max_threshold, TEV_E_THRESHOLD_RANGE,
                h.threshold)))
    return s;
  if ((s = take(in.timespan, time, t.min_timespan, t.max_timespan, TEV_E_TIMESPAN_RANGE, h.timespan)))
    return s;
  if ((s = take(in.cache, as_given, t.min_cache, t.max_cache, TEV_E_CACHE_RANGE, h.cache))) return s;
  if ((s = take(in.insert_size, as_given, t.min_insert_size, t.max_insert_size, TEV_E_INSERT_SIZE_RANGE,
                h.insert_size)))
    return s;
  return take(in.empty_filesets, as_given, t.min_empty_filesets, t.max_empty_filesets,
              TEV_E_EMPTY_FILESETS_RANGE, h.empty_filesets);
}

// A given time value in the record's unit, kept in `slot`; null stays null.
const int32_t *time_for_record(const VersionUnits &units, const int32_t *given, int32_t &slot) {
  if (given == nullptr) return nullptr;
  slot = caller_time_to_db(units, *given);
  return &slot;
}

// Hands the change to the record: name, path and values in the record's
// units, the file size as stored (encoded).
int32_t mirror_change(const VersionUnits &units, int32_t repository, const ParameterInputs &in,
                      const RepositoryHeader &h) {
  int32_t future = 0, past = 0, timespan = 0;
  mirror::RepositoryRecordChange change;
  change.name = in.name;
  change.path = in.path;
  change.numpts = in.numpts;
  change.queue_size = in.queue_size;
  change.future = time_for_record(units, in.future, future);
  change.past = time_for_record(units, in.past, past);
  change.filesize = in.filesize != nullptr ? &h.filesize : nullptr;
  change.threshold = in.threshold;
  change.timespan = time_for_record(units, in.timespan, timespan);
  change.cache = in.cache;
  change.insert_size = in.insert_size;
  return mirror::write_repository_parameters(repository, change);
}

int32_t set_parameters(const VersionUnits &units, int32_t repository, const ParameterInputs &in) {
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  TuningData tuning;
  if (int32_t status = GetVIRAvizOdozeTuningData(&tuning); status != TEV_OK) return status;
  int16_t index = 0;
  RepositoryHeader h;
  if (int32_t status = find_repository(repository, &index, &h); status != TEV_OK) return status;
  if (int32_t status = take_texts(in, h); status != TEV_OK) return status;
  if (int32_t status = take_values(units, tuning, in, h); status != TEV_OK) return status;
  if (int32_t status = UpdateVIRAvizOdozeOneRepositoryHeader(kChangeConfigured, index, &h); status != TEV_OK)
    return status;
  (void)mirror_change(units, repository, in, h);
  return TEV_OK;
}

}  // namespace
}  // namespace quill::api

using quill::api::get_parameters;
using quill::api::kVersion1;
using quill::api::kVersion2;
using quill::api::kVersion3;
using quill::api::kVersion4;
using quill::api::set_parameters;
using Outputs = quill::api::ParameterOutputs;
using Inputs = quill::api::ParameterInputs;

extern "C" {

int32_t tev_get_parameters(int32_t which, int32_t repository, char *name, char *path, int32_t *numpts,
                           int32_t *queue_size, int32_t *future, int32_t *past, int32_t *filesize,
                           float *threshold, int32_t *timespan, int32_t *cache, int32_t *insert_size) {
  return get_parameters(kVersion1, which, repository,
                        Outputs{name, path, nullptr, numpts, queue_size, future, past, filesize, threshold,
                                timespan, cache, insert_size, nullptr});
}

int32_t tev_get_parameters_V2(int32_t which, int32_t repository, char *name, char *path, int32_t *numpts,
                              int32_t *queue_size, int32_t *future, int32_t *past, int32_t *filesize,
                              float *threshold, int32_t *timespan, int32_t *cache, int32_t *insert_size) {
  return get_parameters(kVersion2, which, repository,
                        Outputs{name, path, nullptr, numpts, queue_size, future, past, filesize, threshold,
                                timespan, cache, insert_size, nullptr});
}

int32_t tev_get_parameters_V3(int32_t which, int32_t repository, char *name, char *path, char *backup_path,
                              int32_t *numpts, int32_t *queue_size, int32_t *future, int32_t *past,
                              int32_t *filesize, float *threshold, int32_t *timespan, int32_t *cache,
                              int32_t *insert_size) {
  return get_parameters(kVersion3, which, repository,
                        Outputs{name, path, backup_path, numpts, queue_size, future, past, filesize,
                                threshold, timespan, cache, insert_size, nullptr});
}

int32_t tev_get_parameters_V4(int32_t which, int32_t repository, char *name, char *path, char *backup_path,
                              int32_t *numpts, int32_t *queue_size, int32_t *future, int32_t *past,
                              int32_t *filesize, float *threshold, int32_t *timespan, int32_t *cache,
                              int32_t *insert_size, int32_t *empty_filesets) {
  return get_parameters(kVersion4, which, repository,
                        Outputs{name, path, backup_path, numpts, queue_size, future, past, filesize,
                                threshold, timespan, cache, insert_size, empty_filesets});
}

int32_t tev_set_parameters(int32_t repository, const char *name, char *path, const int32_t *numpts,
                           const int32_t *queue_size, const int32_t *future, const int32_t *past,
                           const int32_t *filesize, const float *threshold, const int32_t *timespan,
                           const int32_t *cache, const int32_t *insert_size) {
  return set_parameters(kVersion1, repository,
                        Inputs{name, path, nullptr, numpts, queue_size, future, past, filesize, threshold,
                               timespan, cache, insert_size, nullptr});
}

int32_t tev_set_parameters_V2(int32_t repository, const char *name, char *path, const int32_t *numpts,
                              const int32_t *queue_size, const int32_t *future, const int32_t *past,
                              const int32_t *filesize, const float *threshold, const int32_t *timespan,
                              const int32_t *cache, const int32_t *insert_size) {
  return set_parameters(kVersion2, repository,
                        Inputs{name, path, nullptr, numpts, queue_size, future, past, filesize, threshold,
                               timespan, cache, insert_size, nullptr});
}

int32_t tev_set_parameters_V3(int32_t repository, const char *name, char *path, char *backup_path,
                              const int32_t *numpts, const int32_t *queue_size, const int32_t *future,
                              const int32_t *past, const int32_t *filesize, const float *threshold,
                              const int32_t *timespan, const int32_t *cache, const int32_t *insert_size) {
  return set_parameters(kVersion3, repository,
                        Inputs{name, path, backup_path, numpts, queue_size, future, past, filesize, threshold,
                               timespan, cache, insert_size, nullptr});
}

int32_t tev_set_parameters_V4(int32_t repository, const char *name, char *path, char *backup_path,
                              const int32_t *numpts, const int32_t *queue_size, const int32_t *future,
                              const int32_t *past, const int32_t *filesize, const float *threshold,
                              const int32_t *timespan, const int32_t *cache, const int32_t *insert_size,
                              const int32_t *empty_filesets) {
  return set_parameters(kVersion4, repository,
                        Inputs{name, path, backup_path, numpts, queue_size, future, past, filesize, threshold,
                               timespan, cache, insert_size, empty_filesets});
}

}  // extern "C"
