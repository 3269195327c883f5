// fileset_occurrence.h - writing one file set occurrence of a repository's
// record whole.
#ifndef QUILL_MIRROR_FILESET_OCCURRENCE_H
#define QUILL_MIRROR_FILESET_OCCURRENCE_H

#include <array>
#include <cstdint>

namespace quill::mirror {

// A time stamp field that holds no time yet: first 32-bit word -1, second 0.
inline constexpr std::array<uint8_t, 8> kUnsetTimeStamp{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};

// The values of one FileSetOccurrence, in the record's units.
struct OccurrenceValues {
  int16_t fs_status = 0;
  int16_t fs_record_status = 0;
  const char *path = nullptr;                           // written to fs_path and current_fs_path
  std::array<uint8_t, 8> start_time = kUnsetTimeStamp;  // database time stamps,
  std::array<uint8_t, 8> end_time = kUnsetTimeStamp;    // copied as given
  int16_t fs_use_global_flag = 0;
  int32_t size = 0;      // decoded size, both size fields
  float threshold = 0;   // both threshold fields
  int32_t timespan = 0;  // tenths, both time span fields
  float fs_status_value = 0;
};

// Writes all 18 fields of occurrence `fileset_number` of the record of
// repository `repository_number` (low 16 bits, unsigned) in one database
// call.  The auxiliary fields get status 0 and the unset time stamp.
//
// Checks, in this order:
//   -16  fileset_number above 113 (the database is not consulted)
//   -3   the repository has no record (RepositoryRecid 0 or less)
//   -3   values or values->path is null
//   -10  the path has 256 characters or more
// Otherwise returns the status of the write: 0, or the database's status
// (the database then changes nothing).
int32_t write_fileset_occurrence(int32_t repository_number, int16_t fileset_number,
                                 const OccurrenceValues *values);

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_FILESET_OCCURRENCE_H
