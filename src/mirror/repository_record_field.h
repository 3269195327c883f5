// repository_record_field.h - mirroring a change of one parameter of a
// repository into its RepositoryDefinitionRecord.
#ifndef QUILL_MIRROR_REPOSITORY_RECORD_FIELD_H
#define QUILL_MIRROR_REPOSITORY_RECORD_FIELD_H

#include <cstdint>

#include "records/repository_parameters.h"

namespace quill::mirror {

// Writes one field of repository `repository`'s record (low 16 bits,
// unsigned) in one call: `field` is a parameter's db_configured field.
// `value` points to the value in the record's unit: a NUL-terminated text
// for a text field (shorter than 256 characters), a float for a real, an
// int32_t otherwise (time values in tenths, sizes decoded).  The path is
// made a terminated, normalised string in a private copy before it is
// blank-padded; the caller's text is not changed.
// Returns 0, -3 (value null, or no record: nothing written; the null check
// comes before the permission gate), -81 (permission; event 17 logged),
// -10 (path of 256 characters or more) or the record database's status.
int32_t write_repository_parameter(int32_t repository, records::DatabaseField field, const void *value);

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_REPOSITORY_RECORD_FIELD_H
