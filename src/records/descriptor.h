// descriptor.h - the machinery every record description is written in.
//
// A record (a repository's parameters, a file set's fields) is described
// once, as a std::tuple of constexpr descriptors, one per value, in the
// order of the exports' arguments and checks.  Each descriptor names its
// unit, its fields in the admin store and in the record database, the rule
// by which the two stores agree, and the members that carry it through
// the values and outputs records.  Everything that walks a record walks
// that tuple with for_each_of / first_refusal_of / count_of, so that a
// list written by hand cannot fall out of step with the description.
//
// Adding a parameter (a repository parameter mirrored in the record
// database), file by file:
//   1. include/quillapi/repository_parameters.h and repository_create.h:
//      its accessor pair and the next version of the create, set-all and
//      get-all exports, which take it after the arguments of the latest
//      version.
//   2. include/quillapi/records.h and src/records/caller_records.h: its
//      minimum, maximum and default in TuningParameters (offsets checked).
//   3. include/quillapi/status.h: the status that refuses a value outside
//      its limits.
//   4. src/ports/formats/admin_records.h: its configured and current
//      members in the list of RepositoryHeader and its limits in the list
//      of TuningData, from the reserved space (offsets checked), named
//      name, current_name, min_name, max_name, default_name (checked
//      against step 6); the admin store's field tables and configuration
//      file follow from these lists.
//   5. src/ports/formats/field_tags.h and field_lists.h: the record fields
//      of both copies, in kRepositoryRecordHeaderFields, and of its limits,
//      in kHistoryParameterFields (both checked against step 6).
//   6. src/records/repository_parameters.h: one RepositoryParameter (name,
//      label, unit, option, unit kind, members, limits, the limits a new
//      home starts with, status, record fields, agreement, whether the
//      archive reports it in effect), its members in RepositoryValues and
//      RepositoryOutputs, and its place in kRepositoryParameters.
//   7. src/api/repository_accessors.cc: its two single accessors.
//   8. src/api/repository_create.cc and src/api/repository_parameters.cc:
//      the new export versions, thin wrappers that fill RepositoryValues /
//      RepositoryOutputs.
//   9. src/exports.map: the new exports.
//  10. The Python binding: its limits in the TuningParameters of
//      python/quillapi/tuning.py, and its argument in repositories.py when
//      the binding is to offer the new version.
// Everything else follows from step 6: creation and its checks, the set-
// and get-all exports' checks and copies, every record-database half (the
// record's definition, its header read and write, the replay from a
// record, the in-effect load and write, the comparison of the stores), the
// admin store's field tables and configuration file, quillctl's options,
// tables, JSON keys, init limits and units in its help, and the fake record
// database.  The archive takes the configured header into effect and
// answers it whole, so that only a value the archive reports in effect
// touches the archive library (its output of tev_get_rep_gbl, in
// src/ports/tevuser.h and platform/tevuser/requests.cc), and only one the
// archive itself uses touches programs/tevarchive.
// A file set field is added the same way in src/records/fileset_fields.h
// (its members in the list of FileSetEntry named fs_name, current_fs_name).
#ifndef QUILL_RECORDS_DESCRIPTOR_H
#define QUILL_RECORDS_DESCRIPTOR_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "ports/formats/admin_records.h"
#include "ports/formats/field_tags.h"
#include "records/units.h"

namespace quill::records {

// How a value is converted between the caller, the admin store and the
// record database.
enum class Unit : uint8_t {
  count,  // as given, everywhere
  word,   // 16-bit for the caller and in the record; a wider admin field
          // stores it sign-extended and hands out its low 16 bits
  time,   // store unit in the admin store, tenths in the record database,
          // tenths or store unit for the caller by version
  size,   // internal size format in the admin store, decoded in the record
          // database, either for the caller by version
  real,   // a 32-bit real, as given everywhere
  text,   // a path: normalised, shorter than kPathField
  stamp,  // 8 bytes of a time stamp, copied as they are
};

// Which values of the record agree with the admin store's value of a
// field, both in the record's units.  The comparison of the stores uses
// only this rule, so that whatever an export writes compares equal and
// whatever else the record holds is a difference.
enum class Agreement : uint8_t {
  same,        // the admin store's value converted, byte for byte
  truncating,  // or tenths that truncate to it: version 1 of the exports
               // hands the record the caller's tenths and the admin store
               // their whole units
};

// Whether `held` (the record's value) agrees with `wanted` (the admin
// store's value converted to the record's units) under rule `a`.
constexpr bool values_agree(Agreement a, int32_t wanted, int32_t held) {
  return held == wanted ||
         (a == Agreement::truncating && units::tenths_to_store(held) == units::tenths_to_store(wanted));
}

// One field of a record in the record database or of HistoryParameters:
// its field number and type code.  Field 0: the value has no such field.
struct DatabaseField {
  uint16_t field = 0;
  int16_t type = 0;
  constexpr bool exists() const { return field != 0; }
};

inline constexpr DatabaseField word_field(uint16_t n) { return {n, type::kInt16}; }
inline constexpr DatabaseField int_field(uint16_t n) { return {n, type::kInt32}; }
inline constexpr DatabaseField real_field(uint16_t n) { return {n, type::kReal}; }
inline constexpr DatabaseField text_field(uint16_t n) { return {n, type::kText}; }
inline constexpr DatabaseField stamp_field(uint16_t n) { return {n, type::kTimeStamp}; }

// The 8 bytes of a time stamp in an admin record.
using StampBytes = uint8_t[8];

// The caller's type of a value held in an admin field of type F, and the
// members of the values and outputs records that carry it.
template <class F>
struct Carried {
  using Value = F;
  using In = const F *;
  using Out = F *;
};
template <>
struct Carried<PathText> {
  using Value = char;
  using In = char *;
  using Out = char *;
};
template <>
struct Carried<StampBytes> {
  using Value = unsigned char;
  using In = const unsigned char *;
  using Out = unsigned char *;
};

// The admin field type and the caller's value type of a descriptor d:
// FieldOf<decltype(d)>, ValueOf<decltype(d)>.
template <class D>
using FieldOf = typename std::remove_cvref_t<D>::Field;
template <class D>
using ValueOf = typename std::remove_cvref_t<D>::Value;

// Calls fn(d) for every descriptor d of `list`, in order.
template <class List, class Fn>
constexpr void for_each_of(const List &list, Fn &&fn) {
  std::apply([&fn](const auto &...d) { (fn(d), ...); }, list);
}

// Calls fn(d) for every descriptor d of `list`, in order, until one
// returns a status other than 0; returns that status, or 0.
template <class List, class Fn>
constexpr int32_t first_refusal_of(const List &list, Fn &&fn) {
  int32_t status = 0;
  std::apply([&](const auto &...d) { (void)(((status = fn(d)) == 0) && ...); }, list);
  return status;
}

// The sum of count(d) over the descriptors of `list` (a bool counts 1
// when true).
template <class List, class Count>
constexpr size_t count_of(const List &list, Count count) {
  size_t n = 0;
  for_each_of(list, [&](const auto &d) { n += static_cast<size_t>(count(d)); });
  return n;
}

// Whether the layout names member `m` `prefix` followed by `name` (the
// name a description gives the value it carries).
constexpr bool names_member(const LayoutMember &m, std::string_view prefix, std::string_view name) {
  return m.name.size() == prefix.size() + name.size() && m.name.starts_with(prefix) &&
         m.name.substr(prefix.size()) == name;
}

}  // namespace quill::records

#endif  // QUILL_RECORDS_DESCRIPTOR_H
