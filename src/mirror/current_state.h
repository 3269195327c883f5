// current_state.h - the values in effect in a repository's record, and the
// limits the record holds for its archive.  Everything here is in the
// record database's units: time values in tenths, sizes decoded, time
// stamps in the database's form.
#ifndef QUILL_MIRROR_CURRENT_STATE_H
#define QUILL_MIRROR_CURRENT_STATE_H

#include <array>
#include <cstdint>

#include "records/repository_parameters.h"

namespace quill::mirror {

// Writes the record's current copy of every parameter the archive reports
// in effect that has one of its own, from `values`, in the record's units,
// in one database
// call; a null member writes 0 and every other field is left as it is.
// Returns 0, -3 for a record id of 0 or less, or the database's status
// (nothing is then changed).
int32_t write_repository_in_effect(int32_t record_id, const records::RepositoryValues &values);

// The values in effect of one file set occurrence.
struct OccurrenceInEffect {
  int16_t fs_status = 0;
  std::array<uint8_t, 8> start_time{};  // database time stamps
  std::array<uint8_t, 8> end_time{};
  int32_t size = 0;  // decoded
  float threshold = 0;
  int32_t timespan = 0;  // tenths
  float status_value = 0;
};

// Writes fs_status, fs_start_time, fs_end_time, current_fs_size,
// current_fs_threshold, current_fs_timespan and fs_status_value of
// occurrence `fileset` of record `record_id` in one database call.
// Returns 0; -16 for a file set above 113 (checked first); -3 for a record
// id of 0 or less; or the database's status.
int32_t write_occurrence_in_effect(int32_t record_id, int16_t fileset, const OccurrenceInEffect &values);

// Reads the record's past and future limits (tenths) in one call.  Returns
// 0, or the database's status (outputs then not written).
int32_t read_past_future(int32_t record_id, int32_t *past, int32_t *future);

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_CURRENT_STATE_H
