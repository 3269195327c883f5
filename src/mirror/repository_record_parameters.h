// repository_record_parameters.h - mirroring a change of all parameters of
// a repository into its RepositoryDefinitionRecord.
#ifndef QUILL_MIRROR_REPOSITORY_RECORD_PARAMETERS_H
#define QUILL_MIRROR_REPOSITORY_RECORD_PARAMETERS_H

#include <cstdint>

#include "records/field_tags.h"
#include "records/packing.h"

namespace quill::mirror {

// The 11 configured header fields, read and written together, in
// value-buffer order.
inline constexpr records::FieldList<11> kConfiguredHeaderFields{
    {records::field::kName, records::field::kPath, records::field::kNumpts, records::field::kQueueSize,
     records::field::kFuture, records::field::kPast, records::field::kFilesize, records::field::kThreshold,
     records::field::kTimespan, records::field::kCache, records::field::kInsertSize},
    {records::type::kName, records::type::kText, records::type::kInt32, records::type::kInt32,
     records::type::kInt32, records::type::kInt32, records::type::kInt32, records::type::kReal,
     records::type::kInt32, records::type::kInt32, records::type::kInt32}};

static_assert(kConfiguredHeaderFields.size == 308);
static_assert(kConfiguredHeaderFields.offset_of_field(records::field::kPath) == 16);

// The values to put into the configured fields.  A null member leaves its
// field as it is.  future, past and timespan are in tenths, the record's
// unit; filesize is in the internal size format and is decoded on the way
// in; every other value is written as given.
struct RepositoryRecordChange {
  const char *name = nullptr;
  const char *path = nullptr;
  const int32_t *numpts = nullptr;
  const int32_t *queue_size = nullptr;
  const int32_t *future = nullptr;
  const int32_t *past = nullptr;
  const int32_t *filesize = nullptr;
  const float *threshold = nullptr;
  const int32_t *timespan = nullptr;
  const int32_t *cache = nullptr;
  const int32_t *insert_size = nullptr;
};

// Writes `change` into the configured fields of repository `repository`'s
// record (low 16 bits, unsigned): passes the permission gate, reads the 11
// fields in one call, replaces the given values and writes the 11 fields
// back in one call.  The path is made a terminated, normalised string in a
// private copy before it is blank-padded; no range is checked.
// Returns 0, -81 (permission; event 17 logged), -3 (no record), -10 (name
// of more than 15 or path of more than 255 characters; nothing written),
// or the record database's status of the read or the write.
int32_t write_repository_parameters(int32_t repository, const RepositoryRecordChange &change);

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_REPOSITORY_RECORD_PARAMETERS_H
