// record_definition.h - the configured values of a repository record, as
// a repository and its file sets are created again from them.  All values
// are in the record's units: time values in tenths, sizes decoded.
#ifndef QUILL_MIRROR_RECORD_DEFINITION_H
#define QUILL_MIRROR_RECORD_DEFINITION_H

#include <cstdint>

#include "ports/formats/limits.h"
#include "records/repository_parameters.h"

namespace quill::mirror {

struct RecordDefinition {
  // The configured value of every parameter the record holds, in its
  // configured member; the path terminated and normalised.
  RepositoryHeader values{};
  int16_t fileset_count = 0;
};

struct OccurrenceDefinition {
  records::PathText path = {};  // terminated and normalised
  int16_t use_global_flag = 0;
  int32_t size = 0;
  float threshold = 0;
  int32_t timespan = 0;
};

// Reads the configured field of every parameter the record holds and the
// file set count of record `record_id` in one call.  Returns 0 or the database's status (*out then
// unspecified).
int32_t read_record_definition(int32_t record_id, RecordDefinition *out);

// Reads fs_path, fs_use_global_flag, fs_size, fs_threshold and fs_timespan
// of occurrence `fileset` in one call.  Returns 0, -16 for a file set
// above 113, or the database's status.
int32_t read_occurrence_definition(int32_t record_id, int16_t fileset, OccurrenceDefinition *out);

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_RECORD_DEFINITION_H
