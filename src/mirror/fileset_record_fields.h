// fileset_record_fields.h - mirroring changes of a file set into its
// occurrence of the repository's record.  Values are given in the record's
// units: sizes decoded, time spans in tenths, 16-bit words as 16 bits.
//
// Each writer passes the permission gate itself (-81, event 17 logged) and
// writes only configured fields or the single fields; none writes a copy
// in effect.
#ifndef QUILL_MIRROR_FILESET_RECORD_FIELDS_H
#define QUILL_MIRROR_FILESET_RECORD_FIELDS_H

#include <cstdint>

#include "records/fileset_fields.h"

namespace quill::mirror {

// Writes the configured field of `field` of occurrence `fileset` of
// repository `repository`'s record (low 16 bits, unsigned) in one call.
// `value` points to an int16_t (word fields), an int32_t (size, decoded;
// time span, tenths) or a float.  Not for the path (write_fileset_path).
// Returns 0, -3 (value null, checked before the gate; or no record), -81,
// -16 (fileset above 113), or the record database's status.
int32_t write_fileset_field(int32_t repository, int16_t fileset, const records::FileSetField &field,
                            const void *value);

// Writes `path` into fs_path of occurrence `fileset`: made a C string of
// at most 255 characters and normalised in a private copy, refused when
// another occurrence in use holds it, then blank-padded.
// Returns 0, -3 (path null, or no record), -81, -10 (256 characters or
// more), -16, -76 (another occurrence uses the path) or the record
// database's status.
int32_t write_fileset_path(int32_t repository, int16_t fileset, const char *path);

// The configured values of one change of all parameters; a null member is
// left as the record holds it.
struct FileSetRecordChange {
  const int16_t *record_status = nullptr;
  const char *path = nullptr;
  const int16_t *use_global_flag = nullptr;
  const int32_t *size = nullptr;  // decoded
  const float *threshold = nullptr;
  const int32_t *timespan = nullptr;  // tenths
};

// Reads fs_record_status, fs_path, fs_use_global_flag, fs_size,
// fs_threshold and fs_timespan of occurrence `fileset` in one call,
// replaces the values given (a path as write_fileset_path treats it) and
// writes the six back in one call.  With every member null the six fields
// are rewritten with the values read.
// Returns 0, -3 (no record), -81, -16, -10, -76, or the record database's
// status of the read or the write (the occurrence is then unchanged).
int32_t mirror_fileset_parameters(int32_t repository, int16_t fileset, const FileSetRecordChange &change);

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_FILESET_RECORD_FIELDS_H
