// repository_record_parameters.h - mirroring a change of all parameters of
// a repository into its RepositoryDefinitionRecord.
#ifndef QUILL_MIRROR_REPOSITORY_RECORD_PARAMETERS_H
#define QUILL_MIRROR_REPOSITORY_RECORD_PARAMETERS_H

#include <array>
#include <cstddef>

#include "ports/formats/field_tags.h"
#include "ports/formats/packing.h"
#include "records/repository_parameters.h"

namespace quill::mirror {

// The configured header fields read and written together: the configured
// name, then the configured field of every parameter that has one, in
// the description's order.
inline constexpr auto kConfiguredHeaderFields = [] {
  constexpr size_t n = 1 + records::count_of(records::kRepositoryParameters,
                                             [](const auto &p) { return p.has_record_field(); });
  std::array<uint16_t, n> fields{records::field::kName};
  std::array<int16_t, n> types{records::type::kName};
  size_t k = 1;
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    if (!p.has_record_field()) return;
    fields[k] = p.db_configured.field;
    types[k++] = p.db_configured.type;
  });
  return records::FieldList<n>{fields, types};
}();

static_assert(kConfiguredHeaderFields.count() == 11);
static_assert(kConfiguredHeaderFields.size == 308);
static_assert(kConfiguredHeaderFields.offset_of_field(records::field::kPath) == 16);

// Writes the given values into the configured fields of repository
// `repository`'s record (low 16 bits, unsigned): passes the permission
// gate, reads the 11 fields in one call, replaces the given values and
// writes the 11 fields back in one call.  `change` is in the record's
// units (time values in tenths, sizes decoded); a null member leaves its
// field as it is, and members without a record field are ignored.  The
// path is made a terminated, normalised string in a private copy before
// it is blank-padded; no range is checked.
// Returns 0, -81 (permission; event 17 logged), -3 (no record), -10 (name
// of more than 15 or path of more than 255 characters; nothing written),
// or the record database's status of the read or the write.
int32_t write_repository_parameters(int32_t repository, const records::RepositoryValues &change);

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_REPOSITORY_RECORD_PARAMETERS_H
