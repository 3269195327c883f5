// fileset_record_fields.h - mirroring changes of a file set into its
// occurrence of the repository's record.  Values are given in the record's
// units: sizes decoded, time spans in tenths, 16-bit words as 16 bits.
//
// Each writer passes the permission gate itself (-81, event 17 logged;
// within an export's PermissionCall it takes that call's decision) and
// writes only configured fields or the single fields; none writes a copy
// in effect but write_fileset_currents.  The comparisons are reads and
// pass no gate.
#ifndef QUILL_MIRROR_FILESET_RECORD_FIELDS_H
#define QUILL_MIRROR_FILESET_RECORD_FIELDS_H

#include <cstdint>

#include <vector>

#include "mirror/repository_record_image.h"
#include "records/fileset_fields.h"

namespace quill::mirror {

// Writes `field` (a file set field's db_configured: a 16-bit word, a
// 32-bit integer or a real) of occurrence `fileset` of repository
// `repository`'s record (low 16 bits, unsigned) in one call.  `value`
// points to the value in the record's units: an int16_t, an int32_t (a
// size decoded, a time span in tenths) or a float.  Not for the path
// (write_fileset_path).
// Returns 0, -3 (value null, checked before the gate; or no record), -81,
// -16 (fileset above 113), or the record database's status.
int32_t write_fileset_field(int32_t repository, int16_t fileset, records::DatabaseField field,
                            const void *value);

// Writes `path` into fs_path of occurrence `fileset`: made a C string of
// at most 255 characters and normalised in a private copy, refused when
// another occurrence in use holds it, then blank-padded.
// Returns 0, -3 (path null, or no record), -81, -10 (256 characters or
// more), -16, -76 (another occurrence uses the path) or the record
// database's status.
int32_t write_fileset_path(int32_t repository, int16_t fileset, const char *path);

// Reads the configured fields of every file set field that the set
// exports carry (record status, path, use-global flag, size, threshold,
// time span) of occurrence `fileset` in one call, replaces the values
// given in `change` (in the record's units: size decoded, time span in
// tenths; a path as write_fileset_path treats it; null members are kept)
// and writes them back in one call.  With every member null the fields
// are rewritten with the values read.
// Returns 0, -3 (no record), -81, -16, -10, -76, or the record database's
// status of the read or the write (the occurrence is then unchanged).
int32_t mirror_fileset_parameters(int32_t repository, int16_t fileset, const records::FileSetValues &change);

// Compares the configured fields that the set exports carry of occurrence
// `fileset` with `wanted` (as mirror_fileset_parameters would write it:
// every member given, in the record's units) and appends each that does
// not agree under its field's rule ("file set 2 path", the value wanted,
// the value held).  A read: no gate.  Returns 0, or the statuses of
// mirror_fileset_parameters before its write but -81 (-76: another
// occurrence in use has the wanted path).
// The copies in effect of a file set's path, size (decoded), threshold and
// time span (tenths).
struct FileSetCurrents {
  const char *path = "";
  int32_t size = 0;
  float threshold = 0;
  int32_t timespan = 0;
};

// Writes the copies in effect of occurrence `fileset` in one call (the
// path normalised and blank-padded, not checked against other
// occurrences).  Returns 0, -3 (no record), -81, -16, or the record
// database's status.
int32_t write_fileset_currents(int32_t repository, int16_t fileset, const FileSetCurrents &currents);

// Compares the copies in effect of occurrence `fileset` with `currents`
// (the entry's copies in effect) under each field's rule of agreement;
// `seeded` are the entry's configured copies, which a field whose rule
// allows it may hold as well.  A read: no gate.  Returns 0, -3 (no
// record), -16, or the record database's status.
int32_t compare_fileset_currents(int32_t repository, int16_t fileset, const FileSetCurrents &currents,
                                 const FileSetCurrents &seeded, std::vector<FieldDifference> *differences);

int32_t compare_fileset_parameters(int32_t repository, int16_t fileset, const records::FileSetValues &wanted,
                                   std::vector<FieldDifference> *differences);

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_FILESET_RECORD_FIELDS_H
