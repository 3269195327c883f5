// fileset_fields.h - the one description of the fields of a file set.
//
// For each field it names, once: the configured and the current copy in
// the admin store's FileSetEntry (the same member when the field is
// single); the limits in TuningData that an added file set's value is
// checked against and the status that refuses it; its unit kind; the
// fields of both copies in the file set's occurrence of the repository's
// record; the change flag of its one-field setter; the members that carry
// it in the values and outputs records; and how a person reads it (name,
// label, unit, command-line option).  Every version of the file set
// exports, the record-database halves and quillctl's fs commands are
// driven by kFileSetFields, in its order, which is the order of the
// exports' arguments.
//
// Adding a field: its member in the list of FileSetEntry (admin_records.h,
// named fs_name and current_fs_name), its field number (field_tags.h) and
// its place in kOccurrenceFields (field_lists.h), one descriptor here with
// its place in kFileSetFields, and a member in FileSetValues /
// FileSetOutputs when the all-at-once exports carry it.  The members and
// the record fields are checked against the descriptor at compile time.
#ifndef QUILL_RECORDS_FILESET_FIELDS_H
#define QUILL_RECORDS_FILESET_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "ports/formats/admin_records.h"
#include "records/descriptor.h"
#include "ports/formats/field_lists.h"
#include "ports/formats/field_tags.h"
#include "ports/formats/limits.h"
#include "records/repository_parameters.h"
#include "records/status_codes.h"

namespace quill::records {

// The values of one file set on their way into the stores.  A null member
// is not given.  Each function that takes the record says in which units
// its members are: the caller's or the record database's.  The path is
// normalised in the caller's buffer, hence not const.
struct FileSetValues {
  const int16_t *record_status = nullptr;
  char *path = nullptr;
  const int16_t *use_global_flag = nullptr;
  const int32_t *size = nullptr;
  const float *threshold = nullptr;
  const int32_t *timespan = nullptr;
};

// The caller's buffers for one copy of a file set's values; a null member
// is skipped.
struct FileSetOutputs {
  int16_t *status = nullptr;
  int16_t *record_status = nullptr;
  char *path = nullptr;
  int16_t *use_global_flag = nullptr;
  int32_t *size = nullptr;
  float *threshold = nullptr;
  int32_t *timespan = nullptr;
  float *status_value = nullptr;
  unsigned char *start_time = nullptr;
  unsigned char *end_time = nullptr;
};

// Which of the entry's copies the occurrence's copy in effect of a paired
// field agrees with.
enum class CurrentAgreement : uint8_t {
  current,  // the entry's copy in effect
  // that, or the entry's configured copy: an add taking the repository's
  // values seeds the occurrence's copy in effect from the repository's
  // configured value, while the _V2 and _V3 adds seed the entry's from the
  // repository's copy in effect; only the load writes both copies alike,
  // and no setter writes either
  current_or_seeded,
};

// One field.  F is the type of its FileSetEntry members; I the type the
// caller and the record exchange (int16_t for a 32-bit word field).
template <class F, class I = typename Carried<F>::Value>
struct FileSetField {
  using Field = F;
  using Value = I;
  using In = std::conditional_t<std::is_same_v<F, PathText>, char *, const I *>;
  using Out = I *;

  std::string_view name;         // "use_global_flag": JSON key
  std::string_view label;        // "use-global flag": as a sentence names it
  std::string_view unit;         // in the units of the latest exports, "" when none
  std::string_view option;       // quillctl's option that sets it, "" when none
  std::string_view values = {};  // what its values mean, for a person; "" when plain
  Unit kind;
  F FileSetEntry::*configured;
  F FileSetEntry::*current;
  F TuningData::*min = nullptr;  // limits of an added file set's own value
  F TuningData::*max = nullptr;
  // The repository's values an added file set takes when it takes the
  // repository's (null: none): configured and in effect.
  F RepositoryHeader::*repository = nullptr;
  F RepositoryHeader::*repository_current = nullptr;
  int32_t out_of_range = TEV_OK;
  DatabaseField db_configured = {};  // in the file set's occurrence
  DatabaseField db_current = {};
  int32_t change_flag = kChangeConfigured;  // of the one-field setter
  // Which record values agree with the entry's (either copy), and which
  // copy of the entry the occurrence's copy in effect agrees with.
  Agreement agreement = Agreement::same;
  CurrentAgreement current_agreement = CurrentAgreement::current;
  In FileSetValues::*given = nullptr;  // null: the set exports do not carry it
  Out FileSetOutputs::*out = nullptr;

  constexpr bool has_limits() const { return min != nullptr; }
  constexpr bool paired() const { return configured != current; }
};

namespace fileset {

using E = FileSetEntry;
using T = TuningData;
using H = RepositoryHeader;
using V = FileSetValues;
using O = FileSetOutputs;
namespace f = field;

inline constexpr FileSetField<int16_t> kStatus{.name = "status",
                                               .label = "status",
                                               .unit = "",
                                               .option = "--status",
                                               .values = "as the archive reports it",
                                               .kind = Unit::word,
                                               .configured = &E::fs_status,
                                               .current = &E::fs_status,
                                               .db_configured = word_field(f::kFsStatus),
                                               .db_current = word_field(f::kFsStatus),
                                               .change_flag = kChangeNew,
                                               .out = &O::status};

inline constexpr FileSetField<int32_t, int16_t> kRecordStatus{.name = "record_status",
                                                              .label = "record status",
                                                              .unit = "",
                                                              .option = "--record-status",
                                                              .values = "1 in use, 2 deleted, 3 added",
                                                              .kind = Unit::word,
                                                              .configured = &E::fs_record_status,
                                                              .current = &E::fs_record_status,
                                                              .db_configured = word_field(f::kFsRecordStatus),
                                                              .db_current = word_field(f::kFsRecordStatus),
                                                              .given = &V::record_status,
                                                              .out = &O::record_status};

inline constexpr FileSetField<PathText> kPath{.name = "path",
                                              .label = "path",
                                              .unit = "",
                                              .option = "--path",
                                              .kind = Unit::text,
                                              .configured = &E::fs_path,
                                              .current = &E::current_fs_path,
                                              .out_of_range = TEV_E_ARGUMENT,
                                              .db_configured = text_field(f::kFsPath),
                                              .db_current = text_field(f::kCurrentFsPath),
                                              .given = &V::path,
                                              .out = &O::path};

inline constexpr FileSetField<int32_t, int16_t> kUseGlobalFlag{
    .name = "use_global_flag",
    .label = "use-global flag",
    .unit = "",
    .option = "--use-global-flag",
    .values = "0 given the repository's values, 1 values of its own",
    .kind = Unit::word,
    .configured = &E::fs_use_global_flag,
    .current = &E::fs_use_global_flag,
    .db_configured = word_field(f::kFsUseGlobalFlag),
    .db_current = word_field(f::kFsUseGlobalFlag),
    .given = &V::use_global_flag,
    .out = &O::use_global_flag};

inline constexpr FileSetField<int32_t> kSize{.name = "size",
                                             .label = "size",
                                             .unit = "MiB",
                                             .option = "--size",
                                             .kind = Unit::size,
                                             .configured = &E::fs_size,
                                             .current = &E::current_fs_size,
                                             .min = &T::min_filesize,
                                             .max = &T::max_filesize,
                                             .repository = &H::filesize,
                                             .repository_current = &H::filesize,
                                             .out_of_range = TEV_E_FILESIZE_RANGE,
                                             .db_configured = int_field(f::kFsSize),
                                             .db_current = int_field(f::kCurrentFsSize),
                                             .given = &V::size,
                                             .out = &O::size};

inline constexpr FileSetField<float> kThreshold{.name = "threshold",
                                                .label = "threshold",
                                                .unit = "real",
                                                .option = "--threshold",
                                                .kind = Unit::real,
                                                .configured = &E::fs_threshold,
                                                .current = &E::current_fs_threshold,
                                                .min = &T::min_threshold,
                                                .max = &T::max_threshold,
                                                .repository = &H::threshold,
                                                .repository_current = &H::current_threshold,
                                                .out_of_range = TEV_E_THRESHOLD_RANGE,
                                                .db_configured = real_field(f::kFsThreshold),
                                                .db_current = real_field(f::kCurrentFsThreshold),
                                                .current_agreement = CurrentAgreement::current_or_seeded,
                                                .given = &V::threshold,
                                                .out = &O::threshold};

inline constexpr FileSetField<int32_t> kTimespan{.name = "timespan",
                                                 .label = "time span",
                                                 .unit = "time units",
                                                 .option = "--timespan",
                                                 .kind = Unit::time,
                                                 .configured = &E::fs_timespan,
                                                 .current = &E::current_fs_timespan,
                                                 .min = &T::min_timespan,
                                                 .max = &T::max_timespan,
                                                 .repository = &H::timespan,
                                                 .repository_current = &H::current_timespan,
                                                 .out_of_range = TEV_E_TIMESPAN_RANGE,
                                                 .db_configured = int_field(f::kFsTimespan),
                                                 .db_current = int_field(f::kCurrentFsTimespan),
                                                 .agreement = Agreement::truncating,
                                                 .current_agreement = CurrentAgreement::current_or_seeded,
                                                 .given = &V::timespan,
                                                 .out = &O::timespan};

// Written by the archive's values only: no setter carries it.
inline constexpr FileSetField<float> kStatusValue{.name = "status_value",
                                                  .label = "status value",
                                                  .unit = "real",
                                                  .option = "",
                                                  .kind = Unit::real,
                                                  .configured = &E::fs_status_value,
                                                  .current = &E::fs_status_value,
                                                  .db_configured = real_field(f::kFsStatusValue),
                                                  .db_current = real_field(f::kFsStatusValue),
                                                  .out = &O::status_value};

inline constexpr FileSetField<StampBytes> kStartTime{.name = "start_time",
                                                     .label = "start time",
                                                     .unit = "",
                                                     .option = "",
                                                     .kind = Unit::stamp,
                                                     .configured = &E::fs_start_time,
                                                     .current = &E::fs_start_time,
                                                     .db_configured = stamp_field(f::kFsStartTime),
                                                     .db_current = stamp_field(f::kFsStartTime),
                                                     .out = &O::start_time};

inline constexpr FileSetField<StampBytes> kEndTime{.name = "end_time",
                                                   .label = "end time",
                                                   .unit = "",
                                                   .option = "",
                                                   .kind = Unit::stamp,
                                                   .configured = &E::fs_end_time,
                                                   .current = &E::fs_end_time,
                                                   .db_configured = stamp_field(f::kFsEndTime),
                                                   .db_current = stamp_field(f::kFsEndTime),
                                                   .out = &O::end_time};

}  // namespace fileset

// Every field, in the order of the exports' arguments and checks.
inline constexpr std::tuple kFileSetFields{
    fileset::kStatus,    fileset::kRecordStatus, fileset::kPath,     fileset::kUseGlobalFlag,
    fileset::kSize,      fileset::kThreshold,    fileset::kTimespan, fileset::kStatusValue,
    fileset::kStartTime, fileset::kEndTime};

inline constexpr size_t kFileSetFieldCount = std::tuple_size_v<decltype(kFileSetFields)>;

// The fields that the set exports carry.
inline constexpr size_t kConfiguredFileSetFieldCount =
    count_of(kFileSetFields, [](const auto &f) { return f.given != nullptr; });
static_assert(kConfiguredFileSetFieldCount == 6);

// A word as the caller receives it: the low 16 bits of the stored value.
template <class F, class I>
constexpr I word_out(const FileSetField<F, I> &, F stored) {
  return static_cast<I>(static_cast<uint16_t>(static_cast<uint32_t>(stored) & 0xFFFFu));
}

// The description and the layouts agree: each field's members are named
// in FileSetEntry after it (fs_path, current_fs_path), its limits are a
// minimum and a maximum of the same value in TuningData, and the
// repository's values it takes are members of RepositoryHeader.
namespace detail {
template <class D>
constexpr bool fileset_members_agree(const D &d) {
  const bool configured = names_member(member_of(d.configured), "fs_", d.name);
  const bool current = !d.paired() || names_member(member_of(d.current), "current_fs_", d.name);
  const std::string_view min = member_of(d.min).name, max = member_of(d.max).name;
  const bool limits =
      d.has_limits() ? min.starts_with("min_") && max.starts_with("max_") && min.substr(4) == max.substr(4)
                     : d.max == nullptr;
  const bool repository = (d.repository == nullptr) == (d.repository_current == nullptr) &&
                          (d.repository == nullptr || (!member_of(d.repository).name.empty() &&
                                                       !member_of(d.repository_current).name.empty()));
  return configured && current && limits && repository;
}
// Whether a file set's occurrence holds `f` in its type.
constexpr bool in_occurrence(DatabaseField f) {
  for (size_t i = 0; i < kOccurrenceFields.count(); ++i)
    if (field_of(kOccurrenceFields.tags[i]) == f.field) return kOccurrenceFields.types[i] == f.type;
  return false;
}
}  // namespace detail
static_assert(count_of(kFileSetFields, [](const auto &d) { return !detail::fileset_members_agree(d); }) == 0,
              "a file set field's member is not named after it in FileSetEntry");
static_assert(count_of(kFileSetFields,
                       [](const auto &d) {
                         return !detail::in_occurrence(d.db_configured) ||
                                !detail::in_occurrence(d.db_current);
                       }) == 0,
              "a file set field's record field is not in the occurrence, or has another type there");

static_assert(sizeof(FileSetEntry::fs_path) == kPathField);
static_assert(fileset::kSize.paired() && !fileset::kStatus.paired());
static_assert(kFileSetFieldCount == 10);

}  // namespace quill::records

#endif  // QUILL_RECORDS_FILESET_FIELDS_H
