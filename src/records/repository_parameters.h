// repository_parameters.h - the one description of a repository's
// parameters.
//
// For each parameter it names, once: the configured and the current copy
// in the admin store's RepositoryHeader; its minimum, maximum and default
// in the admin store's TuningData and in the caller's TuningParameters,
// and the ones a new home starts with; the status that refuses a value
// outside those limits; its unit kind; the fields of both copies in the
// repository's record and of its default in HistoryParameters; whether
// the archive reports its value in effect; the members that carry it in
// the values record and the outputs record; and how a person reads it
// (name, label, unit, command-line option).  Creation, the set-all and
// get-all exports, the single accessors, every record-database half, the
// admin store's field tables and quillctl are driven by
// kRepositoryParameters, in its order, which is the order of the exports'
// arguments and of their checks (repository_lists.h derives the lists).
// How to add a parameter: records/descriptor.h.
#ifndef QUILL_RECORDS_REPOSITORY_PARAMETERS_H
#define QUILL_RECORDS_REPOSITORY_PARAMETERS_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "quillapi/records.h"
#include "ports/formats/admin_records.h"
#include "records/descriptor.h"
#include "ports/formats/field_tags.h"
#include "ports/formats/limits.h"
#include "records/status_codes.h"
#include "records/units.h"

namespace quill::records {

// The values of one repository on their way into the stores.  A null
// member is not given.  Each function that takes the record says in which
// units its members are: the caller's (an export's arguments) or the
// record database's (the record-database halves).  Paths are normalised
// in the caller's buffer, hence not const.
struct RepositoryValues {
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

// The caller's buffers for one copy of a repository's values; a null
// member is skipped.
struct RepositoryOutputs {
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

// Whether the archive reports a parameter's value in effect (the outputs
// of tev_get_rep_gbl after its two paths, in the description's order),
// and how a load checks it before taking it into the current copies.
enum class InEffect : uint8_t {
  none,           // not reported
  within_limits,  // refused outside its tuning minimum and maximum
  at_most_max,    // refused above its tuning maximum only
};

// One parameter.  F is the type of its RepositoryHeader fields: int32_t,
// float or PathText.  A parameter with a single header field (future,
// past, filesize) names it as both copies; one with a single database
// field names it as both database copies.  Limits are null for a text.
template <class F>
struct RepositoryParameter {
  using Field = F;
  using Value = typename Carried<F>::Value;

  std::string_view name;    // "queue_size": JSON key, tuning field suffix
  std::string_view label;   // "queue size": as a sentence names it
  std::string_view unit;    // "entries": in the units of the _V4 exports
  std::string_view option;  // "--queue-size"
  Unit kind;
  F RepositoryHeader::*configured;
  F RepositoryHeader::*current;
  F TuningData::*min = nullptr;
  F TuningData::*max = nullptr;
  F TuningData::*default_value = nullptr;
  F TuningParameters::*caller_min = nullptr;
  F TuningParameters::*caller_max = nullptr;
  F TuningParameters::*caller_default = nullptr;
  // The limits a new home starts with (quillctl init), in the units of the
  // _V4 exports: minimum, maximum, default.
  double init_min = 0, init_max = 0, init_default = 0;
  int32_t out_of_range;              // the status that refuses a value
  DatabaseField db_configured = {};  // in the repository's record
  DatabaseField db_current = {};
  uint16_t db_default = 0;  // HistoryParameters field of the default
  // Which record values agree with either copy (the record's copies in
  // effect are written by the creation and the load alone, each from the
  // same copy of the admin store, so they follow the same rule).
  Agreement agreement = Agreement::same;
  InEffect in_effect = InEffect::none;
  typename Carried<F>::In RepositoryValues::*given;
  typename Carried<F>::Out RepositoryOutputs::*out;

  constexpr bool has_limits() const { return min != nullptr; }
  constexpr bool has_record_field() const { return db_configured.exists(); }
  // The record has a current field of its own (not the configured one).
  constexpr bool has_record_current() const {
    return db_current.exists() && db_current.field != db_configured.field;
  }
};

// The repository's name: the record keeps its own name for life (a
// rename is recorded in the record's configured name field), so the
// record agrees with the admin store's name when its own name is that
// name, or its configured name is (a rename the record has been told of).
inline bool names_agree(std::string_view header_name, std::string_view record_name,
                        std::string_view configured_name) {
  return record_name == header_name || (!configured_name.empty() && configured_name == header_name);
}

// The header's text fields are the bounds of limits.h.
static_assert(sizeof(RepositoryHeader::name) == kNameField);
static_assert(sizeof(RepositoryHeader::path) == kPathField);
static_assert(sizeof(RepositoryHeader::backup_path) == kPathField);

namespace parameter {

using H = RepositoryHeader;
using T = TuningData;
using C = TuningParameters;
using V = RepositoryValues;
using O = RepositoryOutputs;
namespace f = field;

inline constexpr std::string_view kTimeUnit = "time units";

inline constexpr RepositoryParameter<PathText> kPath{.name = "path",
                                                     .label = "path",
                                                     .unit = "",
                                                     .option = "--path",
                                                     .kind = Unit::text,
                                                     .configured = &H::path,
                                                     .current = &H::current_path,
                                                     .out_of_range = TEV_E_ARGUMENT,
                                                     .db_configured = text_field(f::kPath),
                                                     .db_current = text_field(f::kCurrentPath),
                                                     .given = &V::path,
                                                     .out = &O::path};

// The backup path lives in the admin store only.
inline constexpr RepositoryParameter<PathText> kBackupPath{.name = "backup_path",
                                                           .label = "backup path",
                                                           .unit = "",
                                                           .option = "--backup-path",
                                                           .kind = Unit::text,
                                                           .configured = &H::backup_path,
                                                           .current = &H::current_backup_path,
                                                           .out_of_range = TEV_E_ARGUMENT,
                                                           .given = &V::backup_path,
                                                           .out = &O::backup_path};

inline constexpr RepositoryParameter<int32_t> kNumpts{.name = "numpts",
                                                      .label = "number of points",
                                                      .unit = "points",
                                                      .option = "--numpts",
                                                      .kind = Unit::count,
                                                      .configured = &H::numpts,
                                                      .current = &H::current_numpts,
                                                      .min = &T::min_numpts,
                                                      .max = &T::max_numpts,
                                                      .default_value = &T::default_numpts,
                                                      .caller_min = &C::min_numpts,
                                                      .caller_max = &C::max_numpts,
                                                      .caller_default = &C::default_numpts,
                                                      // points per repository
                                                      .init_min = 1,
                                                      .init_max = 1000000,
                                                      .init_default = 10000,
                                                      .out_of_range = TEV_E_NUMPTS_RANGE,
                                                      .db_configured = int_field(f::kNumpts),
                                                      .db_current = int_field(f::kCurrentNumpts),
                                                      .db_default = f::kDefaultNumpts,
                                                      .in_effect = InEffect::within_limits,
                                                      .given = &V::numpts,
                                                      .out = &O::numpts};

inline constexpr RepositoryParameter<int32_t> kQueueSize{.name = "queue_size",
                                                         .label = "queue size",
                                                         .unit = "entries",
                                                         .option = "--queue-size",
                                                         .kind = Unit::count,
                                                         .configured = &H::queue_size,
                                                         .current = &H::current_queue_size,
                                                         .min = &T::min_queue_size,
                                                         .max = &T::max_queue_size,
                                                         .default_value = &T::default_queue_size,
                                                         .caller_min = &C::min_queue_size,
                                                         .caller_max = &C::max_queue_size,
                                                         .caller_default = &C::default_queue_size,
                                                         .init_min = 100,
                                                         .init_max = 100000,
                                                         .init_default = 1000,
                                                         .out_of_range = TEV_E_QUEUE_SIZE_RANGE,
                                                         .db_configured = int_field(f::kQueueSize),
                                                         .db_current = int_field(f::kCurrentQueueSize),
                                                         .db_default = f::kDefaultQueueSize,
                                                         .in_effect = InEffect::within_limits,
                                                         .given = &V::queue_size,
                                                         .out = &O::queue_size};

inline constexpr RepositoryParameter<int32_t> kFuture{.name = "future",
                                                      .label = "future limit",
                                                      .unit = kTimeUnit,
                                                      .option = "--future",
                                                      .kind = Unit::time,
                                                      .configured = &H::future,
                                                      .current = &H::future,
                                                      .min = &T::min_future,
                                                      .max = &T::max_future,
                                                      .default_value = &T::default_future,
                                                      .caller_min = &C::min_future,
                                                      .caller_max = &C::max_future,
                                                      .caller_default = &C::default_future,
                                                      .init_min = 0,
                                                      .init_max = 86400,
                                                      .init_default = 600,
                                                      .out_of_range = TEV_E_FUTURE_RANGE,
                                                      .db_configured = int_field(f::kFuture),
                                                      .db_current = int_field(f::kFuture),
                                                      .db_default = f::kDefaultFuture,
                                                      .agreement = Agreement::truncating,
                                                      .given = &V::future,
                                                      .out = &O::future};

inline constexpr RepositoryParameter<int32_t> kPast{.name = "past",
                                                    .label = "past limit",
                                                    .unit = kTimeUnit,
                                                    .option = "--past",
                                                    .kind = Unit::time,
                                                    .configured = &H::past,
                                                    .current = &H::past,
                                                    .min = &T::min_past,
                                                    .max = &T::max_past,
                                                    .default_value = &T::default_past,
                                                    .caller_min = &C::min_past,
                                                    .caller_max = &C::max_past,
                                                    .caller_default = &C::default_past,
                                                    .init_min = 0,
                                                    .init_max = 31536000,
                                                    .init_default = 86400,
                                                    .out_of_range = TEV_E_PAST_RANGE,
                                                    .db_configured = int_field(f::kPast),
                                                    .db_current = int_field(f::kPast),
                                                    .db_default = f::kDefaultPast,
                                                    .agreement = Agreement::truncating,
                                                    .given = &V::past,
                                                    .out = &O::past};

inline constexpr RepositoryParameter<int32_t> kFilesize{.name = "filesize",
                                                        .label = "file size",
                                                        .unit = "MiB",
                                                        .option = "--filesize",
                                                        .kind = Unit::size,
                                                        .configured = &H::filesize,
                                                        .current = &H::filesize,
                                                        .min = &T::min_filesize,
                                                        .max = &T::max_filesize,
                                                        .default_value = &T::default_filesize,
                                                        .caller_min = &C::min_filesize,
                                                        .caller_max = &C::max_filesize,
                                                        .caller_default = &C::default_filesize,
                                                        // sizes up to 2047 MiB keep the plain size format
                                                        .init_min = 1,
                                                        .init_max = 2047,
                                                        .init_default = 64,
                                                        .out_of_range = TEV_E_FILESIZE_RANGE,
                                                        .db_configured = int_field(f::kFilesize),
                                                        .db_current = int_field(f::kFilesize),
                                                        .db_default = f::kDefaultFilesize,
                                                        .given = &V::filesize,
                                                        .out = &O::filesize};

inline constexpr RepositoryParameter<float> kThreshold{.name = "threshold",
                                                       .label = "threshold",
                                                       .unit = "real",
                                                       .option = "--threshold",
                                                       .kind = Unit::real,
                                                       .configured = &H::threshold,
                                                       .current = &H::current_threshold,
                                                       .min = &T::min_threshold,
                                                       .max = &T::max_threshold,
                                                       .default_value = &T::default_threshold,
                                                       .caller_min = &C::min_threshold,
                                                       .caller_max = &C::max_threshold,
                                                       .caller_default = &C::default_threshold,
                                                       .init_min = 0.0,
                                                       .init_max = 100.0,
                                                       .init_default = 80.0,
                                                       .out_of_range = TEV_E_THRESHOLD_RANGE,
                                                       .db_configured = real_field(f::kThreshold),
                                                       .db_current = real_field(f::kCurrentThreshold),
                                                       .db_default = f::kDefaultThreshold,
                                                       .in_effect = InEffect::within_limits,
                                                       .given = &V::threshold,
                                                       .out = &O::threshold};

inline constexpr RepositoryParameter<int32_t> kTimespan{.name = "timespan",
                                                        .label = "time span",
                                                        .unit = kTimeUnit,
                                                        .option = "--timespan",
                                                        .kind = Unit::time,
                                                        .configured = &H::timespan,
                                                        .current = &H::current_timespan,
                                                        .min = &T::min_timespan,
                                                        .max = &T::max_timespan,
                                                        .default_value = &T::default_timespan,
                                                        .caller_min = &C::min_timespan,
                                                        .caller_max = &C::max_timespan,
                                                        .caller_default = &C::default_timespan,
                                                        // 365 days when the unit is the second
                                                        .init_min = 60,
                                                        .init_max = 31536000,
                                                        .init_default = 86400,
                                                        .out_of_range = TEV_E_TIMESPAN_RANGE,
                                                        .db_configured = int_field(f::kTimespan),
                                                        .db_current = int_field(f::kCurrentTimespan),
                                                        .db_default = f::kDefaultTimespan,
                                                        .agreement = Agreement::truncating,
                                                        .in_effect = InEffect::within_limits,
                                                        .given = &V::timespan,
                                                        .out = &O::timespan};

inline constexpr RepositoryParameter<int32_t> kCache{.name = "cache",
                                                     .label = "cache size",
                                                     .unit = "entries",
                                                     .option = "--cache",
                                                     .kind = Unit::count,
                                                     .configured = &H::cache,
                                                     .current = &H::current_cache,
                                                     .min = &T::min_cache,
                                                     .max = &T::max_cache,
                                                     .default_value = &T::default_cache,
                                                     .caller_min = &C::min_cache,
                                                     .caller_max = &C::max_cache,
                                                     .caller_default = &C::default_cache,
                                                     .init_min = 0,
                                                     .init_max = 100000,
                                                     .init_default = 1000,
                                                     .out_of_range = TEV_E_CACHE_RANGE,
                                                     .db_configured = int_field(f::kCache),
                                                     .db_current = int_field(f::kCurrentCache),
                                                     .db_default = f::kDefaultCache,
                                                     .in_effect = InEffect::within_limits,
                                                     .given = &V::cache,
                                                     .out = &O::cache};

inline constexpr RepositoryParameter<int32_t> kInsertSize{.name = "insert_size",
                                                          .label = "insert size",
                                                          .unit = "entries",
                                                          .option = "--insert-size",
                                                          .kind = Unit::count,
                                                          .configured = &H::insert_size,
                                                          .current = &H::current_insert_size,
                                                          .min = &T::min_insert_size,
                                                          .max = &T::max_insert_size,
                                                          .default_value = &T::default_insert_size,
                                                          .caller_min = &C::min_insert_size,
                                                          .caller_max = &C::max_insert_size,
                                                          .caller_default = &C::default_insert_size,
                                                          .init_min = 1,
                                                          .init_max = 10000,
                                                          .init_default = 100,
                                                          .out_of_range = TEV_E_INSERT_SIZE_RANGE,
                                                          .db_configured = int_field(f::kInsertSize),
                                                          .db_current = int_field(f::kCurrentInsertSize),
                                                          .db_default = f::kDefaultInsertSize,
                                                          .in_effect = InEffect::within_limits,
                                                          .given = &V::insert_size,
                                                          .out = &O::insert_size};

// The number of empty file sets lives in the admin store only.
inline constexpr RepositoryParameter<int32_t> kEmptyFilesets{.name = "empty_filesets",
                                                             .label = "number of empty file sets",
                                                             .unit = "file sets",
                                                             .option = "--empty-filesets",
                                                             .kind = Unit::count,
                                                             .configured = &H::empty_filesets,
                                                             .current = &H::current_empty_filesets,
                                                             .min = &T::min_empty_filesets,
                                                             .max = &T::max_empty_filesets,
                                                             .default_value = &T::default_empty_filesets,
                                                             .caller_min = &C::min_empty_filesets,
                                                             .caller_max = &C::max_empty_filesets,
                                                             .caller_default = &C::default_empty_filesets,
                                                             // file sets kept empty ahead of the current one
                                                             .init_min = 0,
                                                             .init_max = 10,
                                                             .init_default = 1,
                                                             .out_of_range = TEV_E_EMPTY_FILESETS_RANGE,
                                                             .in_effect = InEffect::at_most_max,
                                                             .given = &V::empty_filesets,
                                                             .out = &O::empty_filesets};

}  // namespace parameter

// Every parameter, in the order of the exports' arguments and checks.
inline constexpr std::tuple kRepositoryParameters{
    parameter::kPath,     parameter::kBackupPath, parameter::kNumpts,     parameter::kQueueSize,
    parameter::kFuture,   parameter::kPast,       parameter::kFilesize,   parameter::kThreshold,
    parameter::kTimespan, parameter::kCache,      parameter::kInsertSize, parameter::kEmptyFilesets};

inline constexpr size_t kRepositoryParameterCount = std::tuple_size_v<decltype(kRepositoryParameters)>;

}  // namespace quill::records

#endif  // QUILL_RECORDS_REPOSITORY_PARAMETERS_H
