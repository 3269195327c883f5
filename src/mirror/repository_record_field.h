// repository_record_field.h - mirroring a change of one parameter of a
// repository into its RepositoryDefinitionRecord.
#ifndef QUILL_MIRROR_REPOSITORY_RECORD_FIELD_H
#define QUILL_MIRROR_REPOSITORY_RECORD_FIELD_H

#include <cstdint>

#include "records/field_tags.h"

namespace quill::mirror {

// The configured header fields that a single-parameter change writes.
// empty_filesets has no field: it lives in the admin store only.
enum class RecordParameter : uint16_t {
  path = records::field::kPath,
  numpts = records::field::kNumpts,
  queue_size = records::field::kQueueSize,
  future = records::field::kFuture,
  past = records::field::kPast,
  filesize = records::field::kFilesize,
  threshold = records::field::kThreshold,
  timespan = records::field::kTimespan,
  cache = records::field::kCache,
  insert_size = records::field::kInsertSize,
};

// Writes one configured field of repository `repository`'s record (low 16
// bits, unsigned) in one call.  `value` points to the value in the record's
// unit: a NUL-terminated text for path (shorter than 256 characters), a
// float for threshold, an int32_t otherwise; time values in tenths.  A
// filesize is given in the internal size format and written decoded.
// The path is made a terminated, normalised string in a private copy
// before it is blank-padded; the caller's text is not changed.
// Returns 0, -3 (value null, or no record: nothing written; the null check
// comes before the permission gate), -81 (permission; event 17 logged),
// -10 (path of 256 characters or more) or the record database's status.
int32_t write_repository_parameter(int32_t repository, RecordParameter parameter, const void *value);

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_REPOSITORY_RECORD_FIELD_H
