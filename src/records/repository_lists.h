// repository_lists.h - the lists derived from the description of a
// repository's parameters: the exports' positional arguments, the header
// fields of a repository's record, the values the archive reports in
// effect and the configured values taken into effect.  Each follows
// kRepositoryParameters, so that a new parameter needs no list of its own.
#ifndef QUILL_RECORDS_REPOSITORY_LISTS_H
#define QUILL_RECORDS_REPOSITORY_LISTS_H

#include <array>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <utility>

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

// Every header field of a repository's record, as its definition declares
// them: the record's own name, the configured name and the status, both
// copies of every parameter the record holds (its configured field, then
// its current field when it has one of its own), the file set count and
// the repository number.
inline constexpr auto kRepositoryRecordHeaderFields = [] {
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
static_assert(kRepositoryRecordHeaderFields.size() == 22);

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
