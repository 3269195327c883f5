// fileset_occurrences.h - finding and placing the occurrences of a
// repository's record that describe its file sets.
//
// Occurrence k of the record's repeat area always describes file set k of
// the admin store: both stores number a repository's file sets 1..n and
// move later ones down when one is removed.
#ifndef QUILL_MIRROR_FILESET_OCCURRENCES_H
#define QUILL_MIRROR_FILESET_OCCURRENCES_H

#include <cstdint>

#include "mirror/fileset_occurrence.h"

namespace quill::mirror {

// Searches the occurrences of repository `repository`'s record (low 16
// bits, unsigned) for `path`, a NUL-terminated normalised path, leaving out
// occurrence `exclude` (0: none).  Paths compare byte for byte (letter case
// counts) against fs_path and current_fs_path, made C strings first.  All
// occurrences are read in one database call.
//
// The first occurrence in number order whose path matches decides: a
// record status other than 0 refuses the path with -76; one at 0 is given
// in *occurrence when exclude is 0 and passed over otherwise.  Without a
// match, the lowest empty occurrence (record status 0) is given, 0 when
// none; with exclude not 0, *occurrence is always 0.
//
// Returns 0; -3 when the repository has no record or occurrence is null;
// -76; or the record database's status of the count or the read.
// *occurrence is 0 on every failure.
int32_t find_fileset_occurrence(int32_t repository, int16_t exclude, const char *path, int16_t *occurrence);

// Writes `values` whole into occurrence `fileset` of the repository's
// record, first extending the repeat area with empty occurrences up to
// `fileset` when it is shorter.  When the write fails the area is put back
// to the count it had.
//
// Checks, in this order, each before anything is written:
//   -3   values or values->path null, or fileset below 1
//   -10  the path has 256 characters or more
//   -16  fileset above 113
//   -3   the repository has no record
// Otherwise returns the record database's status of the count, the
// extension or the write (0 on success).
int32_t append_fileset_occurrence(int32_t repository, int16_t fileset, const OccurrenceValues *values);

// A repository's record and the occurrences its repeat area holds, found
// once for the steps of one operation.
struct RepeatArea {
  int32_t record = 0;
  int16_t count = 0;
};

// Finds the repository's record and reads its count.  Returns 0, -3 (no
// record) or the record database's status of the count.
int32_t find_repeat_area(int32_t repository, RepeatArea *area);

// find_fileset_occurrence and append_fileset_occurrence on an area already
// found; the same results.
int32_t search_occurrences(const RepeatArea &area, int16_t exclude, const char *path, int16_t *occurrence);
int32_t place_occurrence(const RepeatArea &area, int16_t fileset, const OccurrenceValues *values);

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_FILESET_OCCURRENCES_H
