// fileset_record_lifecycle.h - the database halves of adding, deleting and
// restoring a file set.
//
// The admin store decides; the occurrence follows.  Occurrence k is the
// mirror of the admin store's file set k, so every writer here addresses
// the occurrence by the file set's number.
#ifndef QUILL_MIRROR_FILESET_RECORD_LIFECYCLE_H
#define QUILL_MIRROR_FILESET_RECORD_LIFECYCLE_H

#include <cstdint>

namespace quill::mirror {

// What an added file set hands to its occurrence, in the record's units.
struct AddedFileSet {
  int16_t fileset = 0;         // the number the admin store gave
  const char *path = nullptr;  // NUL-terminated
  int16_t use_global = 0;      // the caller's argument: 1 takes the repository's values
  int32_t size = 0;            // decoded
  float threshold = 0;
  int32_t timespan = 0;  // tenths
};

// Writes the occurrence of a file set just added: fs_status 0, record
// status 3, the path (made a C string of at most 255 characters and
// normalised in a private copy) in both path fields, no start or end time,
// status value 0, and in both copies either the repository's configured
// file size, threshold and time span as its record holds them (use_global
// 1; flag 0) or the values given after a check against HistoryParameters,
// both bounds inclusive, a NaN threshold outside (flag 1).  The occurrence
// written is added.fileset, the repeat area extended up to it when shorter.
//
// Returns 0, or the first refusal: -3 (path null, no record, or the
// repository's values could not be read), -16 (file set above 113: it has
// no occurrence), -81, -2049 / -2050 / -2051 (size, threshold, time span
// outside the limits), -76 (another occurrence in use has the path), or
// the record database's status.  Nothing is written on a refusal.
int32_t mirror_added_fileset(int32_t repository, const AddedFileSet &added);

// Removes occurrence `fileset` from the repeat area; later occurrences
// move down, as the admin store renumbers the file sets above a removed
// one.  Returns 0, -81, -3 (no record), -16, or the record database's
// status.
int32_t remove_fileset_occurrence(int32_t repository, int16_t fileset);

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_FILESET_RECORD_LIFECYCLE_H
