/*
 * quillapi/fileset_parameters.h - reading and changing the fields of one
 * file set, all at once or one at a time.
 *
 * repository and fileset are the 16-bit repository number and the 16-bit
 * file set number within it, both 1-based.
 *
 * Readers take the admin store as the authority and pass no permission
 * gate.  Writers pass the gate (-81, event 17 logged), store the value as
 * the configured copy of the file set's entry in the admin store and then
 * mirror it into the configured field of the occurrence of the same number
 * of the repository's database record (file sets 1 to 113; above, only
 * the admin store changes).  Writers make no range check: any size,
 * threshold and time span is stored as given, converted by version.  The
 * mirror's outcome is not reported: when it fails (a path that another
 * occurrence in use holds, -76, among others) the call still returns 0,
 * with the admin store changed and the database as it was.  Copies in
 * effect are never written here; they change when the archive's values
 * are loaded.
 *
 * Units by version:
 *  - plain: time spans in tenths of the store unit (a value given is
 *    divided by 10, truncating toward zero; a stored value is multiplied
 *    by 10 on the way out, 2147483647 for a stored 214748365 or more);
 *    sizes in the internal size format.
 *  - _V2: time spans in the store unit.
 *  - _V3: as _V2, and sizes decoded (MiB): stored encoded; a size that
 *    cannot be encoded gives -101.
 *
 * Paths are handed out normalised ('/' separators, a trailing '/') into
 * buffers of 256 bytes; a path given is normalised in the caller's buffer,
 * which must be writable and 256 bytes long.  The record status and the
 * use-global flag are 16-bit here: a value given is stored sign-extended
 * and the low 16 bits are handed out.
 *
 * Statuses common to every function: 0; -3 no such repository or file
 * set; the admin store's status of a search, the read or the write.
 */
#ifndef QUILLAPI_FILESET_PARAMETERS_H
#define QUILLAPI_FILESET_PARAMETERS_H

#include "common.h"

QUILLAPI_BEGIN_DECLS

/* ---- All parameters at once ---------------------------------------------
 *
 * tev_get_fs_parameters*(which, ...): which 0 selects the copies in
 * effect, any other value the configured copies, of the path, size,
 * threshold and time span; status, record status, flag and status value
 * have one field.  Every output may be null (skipped).
 *
 * tev_set_fs_parameters*(...): every value may be null (left as it is).
 * In argument order: the record status; the path (256 characters or more
 * -10, normalised, then the admin store's check against the repository's
 * other file sets, whose refusal is returned); the flag; the size (-101,
 * _V3); the threshold; the time span.  The entry is written with change
 * flag 1 even with every pointer null; the occurrence's six configured
 * fields are then rewritten with what they held.
 * Returns 0, -81, -10, -101 or a common status. */
QUILLAPI_EXPORT int32_t tev_get_fs_parameters(int32_t which, int16_t repository, int16_t fileset,
                                              int16_t *status_out, int16_t *record_status_out, char *path_out,
                                              int16_t *use_global_flag_out, int32_t *size_out,
                                              float *threshold_out, int32_t *timespan_out,
                                              float *status_value_out);
QUILLAPI_EXPORT int32_t tev_get_fs_parameters_V2(int32_t which, int16_t repository, int16_t fileset,
                                                 int16_t *status_out, int16_t *record_status_out,
                                                 char *path_out, int16_t *use_global_flag_out,
                                                 int32_t *size_out, float *threshold_out,
                                                 int32_t *timespan_out, float *status_value_out);
QUILLAPI_EXPORT int32_t tev_get_fs_parameters_V3(int32_t which, int16_t repository, int16_t fileset,
                                                 int16_t *status_out, int16_t *record_status_out,
                                                 char *path_out, int16_t *use_global_flag_out,
                                                 int32_t *size_out, float *threshold_out,
                                                 int32_t *timespan_out, float *status_value_out);
QUILLAPI_EXPORT int32_t tev_set_fs_parameters(int16_t repository, int16_t fileset,
                                              const int16_t *record_status, char *path,
                                              const int16_t *use_global_flag, const int32_t *size,
                                              const float *threshold, const int32_t *timespan);
QUILLAPI_EXPORT int32_t tev_set_fs_parameters_V2(int16_t repository, int16_t fileset,
                                                 const int16_t *record_status, char *path,
                                                 const int16_t *use_global_flag, const int32_t *size,
                                                 const float *threshold, const int32_t *timespan);
QUILLAPI_EXPORT int32_t tev_set_fs_parameters_V3(int16_t repository, int16_t fileset,
                                                 const int16_t *record_status, char *path,
                                                 const int16_t *use_global_flag, const int32_t *size,
                                                 const float *threshold, const int32_t *timespan);

/* ---- One field at a time ------------------------------------------------
 *
 * Getters of a pair give the copy in effect first and the configured copy
 * second; either output may be null.  Setters take the value by pointer:
 * null rewrites the entry unchanged and leaves the database alone.  Each
 * setter returns 0, -81 or a common status; tev_set_fs_path also -10 and
 * the refusal of the admin store's path check, tev_set_fs_size_V3 -101.
 * Change flag of the entry's write: 0 for tev_set_fs_status, 1 for the
 * others. */

/* fs_status, the low 16 bits of the record status (1 in use, 2 deleted,
 * 3 as added), and the real status value. */
QUILLAPI_EXPORT int32_t tev_get_fs_status(int16_t repository, int16_t fileset, int16_t *status_out,
                                          int16_t *record_status_out, float *status_value_out);
/* fs_status, as the archive also reports it. */
QUILLAPI_EXPORT int32_t tev_set_fs_status(int16_t repository, int16_t fileset, const int16_t *status);
/* Any value, stored sign-extended: 2 marks the file set deleted as
 * tev_delfs would, without removing anything. */
QUILLAPI_EXPORT int32_t tev_set_fs_record_status(int16_t repository, int16_t fileset,
                                                 const int16_t *record_status);

/* Both paths, normalised, into 256-byte buffers. */
QUILLAPI_EXPORT int32_t tev_get_fs_path(int16_t repository, int16_t fileset, char *current_out,
                                        char *configured_out);
/* The configured path: 256 characters or more -10; normalised in the
 * caller's buffer; refused by the admin store when another file set of the
 * repository uses it. */
QUILLAPI_EXPORT int32_t tev_set_fs_path(int16_t repository, int16_t fileset, char *path);

/* The use-global flag: 0 when the file set was given the repository's
 * values, 1 when values of its own. */
QUILLAPI_EXPORT int32_t tev_get_fs_use_global_flag(int16_t repository, int16_t fileset, int16_t *flag_out);
QUILLAPI_EXPORT int32_t tev_set_fs_use_global_flag(int16_t repository, int16_t fileset, const int16_t *flag);

/* Sizes: internal size format (plain) or decoded MiB (_V3). */
QUILLAPI_EXPORT int32_t tev_get_fs_size(int16_t repository, int16_t fileset, int32_t *current_out,
                                        int32_t *configured_out);
QUILLAPI_EXPORT int32_t tev_get_fs_size_V3(int16_t repository, int16_t fileset, int32_t *current_out,
                                           int32_t *configured_out);
QUILLAPI_EXPORT int32_t tev_set_fs_size(int16_t repository, int16_t fileset, const int32_t *size);
QUILLAPI_EXPORT int32_t tev_set_fs_size_V3(int16_t repository, int16_t fileset, const int32_t *size);

QUILLAPI_EXPORT int32_t tev_get_fs_threshold(int16_t repository, int16_t fileset, float *current_out,
                                             float *configured_out);
QUILLAPI_EXPORT int32_t tev_set_fs_threshold(int16_t repository, int16_t fileset, const float *threshold);

/* Time spans: tenths (plain) or the store unit (_V2). */
QUILLAPI_EXPORT int32_t tev_get_fs_timespan(int16_t repository, int16_t fileset, int32_t *current_out,
                                            int32_t *configured_out);
QUILLAPI_EXPORT int32_t tev_get_fs_timespan_V2(int16_t repository, int16_t fileset, int32_t *current_out,
                                               int32_t *configured_out);
QUILLAPI_EXPORT int32_t tev_set_fs_timespan(int16_t repository, int16_t fileset, const int32_t *timespan);
QUILLAPI_EXPORT int32_t tev_set_fs_timespan_V2(int16_t repository, int16_t fileset, const int32_t *timespan);

/* The start and end time as the archive reports them: 8 bytes each in the
 * admin store's time form, copied as stored.  Each output given is zeroed
 * first, so it holds zeros when the call fails. */
QUILLAPI_EXPORT int32_t tev_get_fs_start_end_time(int16_t repository, int16_t fileset,
                                                  unsigned char *start_out, unsigned char *end_out);

QUILLAPI_END_DECLS

#endif /* QUILLAPI_FILESET_PARAMETERS_H */
