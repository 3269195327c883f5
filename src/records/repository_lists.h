// repository_lists.h - the lists derived from the description of a
// repository's parameters (the exports' positional arguments, the values
// the archive reports in effect, the configured values taken into effect),
// each following kRepositoryParameters so that a new parameter needs no
// list of its own; and the compile-time checks that the layouts and field
// lists shared with the stores agree with the description, so that a
// parameter added to one and not the other does not compile.
#ifndef QUILL_RECORDS_REPOSITORY_LISTS_H
#define QUILL_RECORDS_REPOSITORY_LISTS_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <utility>

#include "ports/formats/field_lists.h"
#include "records/repository_parameters.h"

namespace quill::records {

// The members of `v` (each parameter's given value) and of `o` (each
// parameter's buffer), in the description's order: the arguments of the
// latest create, set-all and get-all exports after the repository and its
// name, to be passed with std::apply.
inline auto given_arguments(const RepositoryValues &v) {
  return std::apply([&v](const auto &...p) { return std::tuple{v.*p.given...}; }, kRepositoryParameters);
}
inline auto output_arguments(const RepositoryOutputs &o) {
  return std::apply([&o](const auto &...p) { return std::tuple{o.*p.out...}; }, kRepositoryParameters);
}

// The header fields of a repository's record that the description
// implies: the record's own name, the configured name and the status,
// both copies of every parameter the record holds (its configured field,
// then its current field when it has one of its own), the file set count
// and the repository number.  The record database declares the shared
// list kRepositoryRecordHeaderFields; the two must be equal.
namespace detail {
inline constexpr auto kDescribedRecordHeaderFields = [] {
  constexpr size_t n = 5 + count_of(kRepositoryParameters, [](const auto &p) {
                         return size_t{p.has_record_field()} + size_t{p.has_record_current()};
                       });
  std::array<DatabaseField, n> fields{};
  size_t k = 0;
  fields[k++] = {field::kRecordName, type::kName};
  fields[k++] = {field::kName, type::kName};
  fields[k++] = {field::kRepositoryStatus, type::kInt16};
  for_each_of(kRepositoryParameters, [&](const auto &p) {
    if (p.has_record_field()) fields[k++] = p.db_configured;
    if (p.has_record_current()) fields[k++] = p.db_current;
  });
  fields[k++] = {field::kFilesetCount, type::kInt16};
  fields[k++] = {field::kRepositoryNumber, type::kInt16};
  return fields;
}();

template <size_t N, size_t M>
constexpr bool same_fields(const std::array<DatabaseField, N> &described, const FieldList<M> &shared) {
  if (N != M) return false;
  for (size_t i = 0; i < N; ++i)
    if (described[i].field != field_of(shared.tags[i]) || described[i].type != shared.types[i]) return false;
  return true;
}

// Whether HistoryParameters holds the maximum, minimum and default of `p`
// (in that order, the order of TuningParameters), in the type of its
// record fields; or `p` has no limits in the record database.
template <class P>
constexpr bool history_limits_agree(const P &p) {
  if (!p.has_limits() || !p.has_record_field()) return p.db_default == 0;
  const auto &hp = kHistoryParameterFields;
  for (size_t i = 2; i < hp.count(); ++i) {
    if (field_of(hp.tags[i]) != p.db_default) continue;
    const int16_t t = p.db_configured.type;
    return hp.types[i] == t && hp.types[i - 1] == t && hp.types[i - 2] == t;
  }
  return false;
}
}  // namespace detail
static_assert(detail::same_fields(detail::kDescribedRecordHeaderFields, kRepositoryRecordHeaderFields),
              "the repository record's header fields differ from the description's");
static_assert(count_of(kRepositoryParameters,
                       [](const auto &p) { return !detail::history_limits_agree(p); }) == 0,
              "HistoryParameters lacks the limits of a parameter the record holds");

// The description and the layouts agree: each parameter's members are
// named in RepositoryHeader and TuningData as the configuration file and
// the JSON keys name the parameter (path, current_path, min_path, ...);
// every byte of RepositoryHeader the store does not keep is the name, the
// status or a parameter's; and every limit TuningData holds for a
// parameter is the description's.
namespace detail {
template <class P>
constexpr bool members_agree(const P &p) {
  const bool configured = names_member(member_of(p.configured), "", p.name);
  const bool current = p.current == p.configured || names_member(member_of(p.current), "current_", p.name);
  const bool limits = p.has_limits() ? names_member(member_of(p.min), "min_", p.name) &&
                                           names_member(member_of(p.max), "max_", p.name) &&
                                           names_member(member_of(p.default_value), "default_", p.name)
                                     : p.max == nullptr && p.default_value == nullptr;
  return configured && current && limits;
}
constexpr bool is_limit_of_a_parameter(const LayoutMember &m) {
  return count_of(kRepositoryParameters, [&m](const auto &p) {
           return p.has_limits() && (names_member(m, "min_", p.name) || names_member(m, "max_", p.name) ||
                                     names_member(m, "default_", p.name));
         }) != 0;
}
template <size_t N>
constexpr size_t store_bytes(const std::array<LayoutMember, N> &list) {
  size_t n = 0;
  for (const LayoutMember &m : list) n += m.kind == MemberKind::store ? m.width : 0;
  return n;
}
}  // namespace detail
static_assert(count_of(kRepositoryParameters, [](const auto &p) { return !detail::members_agree(p); }) == 0,
              "a parameter's member is not named after it in RepositoryHeader or TuningData");
static_assert(member_of(&RepositoryHeader::name).width +
                      member_of(&RepositoryHeader::repository_status).width +
                      count_of(kRepositoryParameters,
                               [](const auto &p) {
                                 return sizeof(FieldOf<decltype(p)>) * (p.configured != p.current ? 2 : 1);
                               }) +
                      detail::store_bytes(kRepositoryHeaderMembers) ==
                  sizeof(RepositoryHeader),
              "a member of RepositoryHeader is neither the store's nor a parameter's");
static_assert(std::count_if(kTuningDataMembers.begin(), kTuningDataMembers.end(),
                            detail::is_limit_of_a_parameter) ==
                  3 * count_of(kRepositoryParameters, [](const auto &p) { return p.has_limits(); }),
              "TuningData holds a limit the description does not name");

namespace detail {
template <size_t I>
auto in_effect_output(RepositoryHeader &h) {
  constexpr const auto &p = std::get<I>(kRepositoryParameters);
  if constexpr (p.in_effect != InEffect::none)
    return std::tuple{&(h.*p.current)};
  else
    return std::tuple<>{};
}
}  // namespace detail

// Pointers to the current member in `h` of every parameter the archive
// reports in effect, in order: the outputs of tev_get_rep_gbl after its
// two paths.
inline auto in_effect_outputs(RepositoryHeader &h) {
  return [&h]<size_t... I>(std::index_sequence<I...>) {
    return std::tuple_cat(detail::in_effect_output<I>(h)...);
  }
  (std::make_index_sequence<kRepositoryParameterCount>{});
}

// The configured values of `h` as values in effect: a header whose
// current member of every parameter is a copy of the configured member of
// `h` (a parameter with a single member keeps it), and whose every other
// member is zero; what a process that takes the configured values into
// effect runs with, and all it reports of them.
inline RepositoryHeader taken_into_effect(const RepositoryHeader &h) {
  RepositoryHeader out{};
  for_each_of(kRepositoryParameters, [&](const auto &p) {
    std::memcpy(&(out.*p.current), &(h.*p.configured), sizeof(out.*p.current));
  });
  return out;
}

}  // namespace quill::records

#endif  // QUILL_RECORDS_REPOSITORY_LISTS_H
