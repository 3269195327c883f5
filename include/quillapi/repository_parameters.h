/*
 * quillapi/repository_parameters.h - reading and changing the parameters of
 * one repository, all at once or one at a time.
 *
 * Readers take the admin store as the authority and pass no permission
 * gate.  Writers pass the gate (-81, event 17 logged), check every given
 * value against the tuning limits (both bounds inclusive), store it as the
 * configured copy in the admin store (change flag 1) and then mirror it
 * into the configured field of the repository's database record.  The
 * mirror's status is not reported: when it fails the call still returns
 * 0, with the admin store changed and the database as it was.  Current
 * copies (values in effect) are never written here.
 *
 * Units by version:
 *  - plain (version 1): future, past, timespan in tenths of the store unit
 *    (a value given is divided by 10, truncating toward zero, before it is
 *    checked and stored; a stored value is multiplied by 10 on the way out,
 *    2147483647 for a stored 214748365 or more); filesize in the internal
 *    size format, checked against the stored limits as a plain number.
 *  - _V2: durations in the store unit.
 *  - _V3: as _V2, and filesize decoded: checked against the decoded limits
 *    and stored encoded; a size that cannot be encoded gives -101.
 *  - _V4: as _V3, and empty_filesets.
 *
 * Statuses common to every function: the admin store's status of the
 * repository search, the header read, the tuning read (writers with
 * limits) and the header write; -3 when the repository number is not
 * found.  Range codes: -2045 numpts, -2046 queue_size, -2047 future,
 * -2048 past, -2049 filesize, -2050 threshold (NaN included), -2051
 * timespan, -2052 cache, -2053 insert_size, -2054 empty_filesets.  A
 * writer that fails a check has written nothing.
 */
#ifndef QUILLAPI_REPOSITORY_PARAMETERS_H
#define QUILLAPI_REPOSITORY_PARAMETERS_H

#include "common.h"
#include "records.h"

QUILLAPI_BEGIN_DECLS

/* ---- All parameters at once ---------------------------------------------
 *
 * tev_get_parameters*(which, repository, outputs...): which 0 selects the
 * current copies, any other value the configured copies; future, past and
 * filesize have one field that serves both.  name: a buffer of 32 bytes;
 * path, backup_path: 256 bytes each; paths are handed out normalised.
 * Every output may be null (skipped).  Returns 0 or a common status.
 *
 * tev_set_parameters*(repository, values...): every argument may be null
 * (left as it is).  Checks in argument order: name shorter than 32
 * characters, path and backup path shorter than 256 (else -10; paths are
 * normalised in the caller's buffer), then each value against its limits.
 * The database record receives name, path and the values in its units;
 * a name of 16 to 31 characters is stored in the admin store only, and
 * the database record is then left wholly unchanged.  Backup path and
 * empty_filesets exist in the admin store only.  With every pointer null
 * the header is rewritten unchanged and the record's fields are rewritten
 * with the values they held.
 * Returns 0, -81, -10, a range code, -101 (_V3, _V4) or a common status.
 */
QUILLAPI_EXPORT int32_t tev_get_parameters(int32_t which, int32_t repository, char *name, char *path,
                                           int32_t *numpts, int32_t *queue_size, int32_t *future,
                                           int32_t *past, int32_t *filesize, float *threshold,
                                           int32_t *timespan, int32_t *cache, int32_t *insert_size);
QUILLAPI_EXPORT int32_t tev_get_parameters_V2(int32_t which, int32_t repository, char *name, char *path,
                                              int32_t *numpts, int32_t *queue_size, int32_t *future,
                                              int32_t *past, int32_t *filesize, float *threshold,
                                              int32_t *timespan, int32_t *cache, int32_t *insert_size);
QUILLAPI_EXPORT int32_t tev_get_parameters_V3(int32_t which, int32_t repository, char *name, char *path,
                                              char *backup_path, int32_t *numpts, int32_t *queue_size,
                                              int32_t *future, int32_t *past, int32_t *filesize,
                                              float *threshold, int32_t *timespan, int32_t *cache,
                                              int32_t *insert_size);
QUILLAPI_EXPORT int32_t tev_get_parameters_V4(int32_t which, int32_t repository, char *name, char *path,
                                              char *backup_path, int32_t *numpts, int32_t *queue_size,
                                              int32_t *future, int32_t *past, int32_t *filesize,
                                              float *threshold, int32_t *timespan, int32_t *cache,
                                              int32_t *insert_size, int32_t *empty_filesets);

QUILLAPI_EXPORT int32_t tev_set_parameters(int32_t repository, const char *name, char *path,
                                           const int32_t *numpts, const int32_t *queue_size,
                                           const int32_t *future, const int32_t *past,
                                           const int32_t *filesize, const float *threshold,
                                           const int32_t *timespan, const int32_t *cache,
                                           const int32_t *insert_size);
QUILLAPI_EXPORT int32_t tev_set_parameters_V2(int32_t repository, const char *name, char *path,
                                              const int32_t *numpts, const int32_t *queue_size,
                                              const int32_t *future, const int32_t *past,
                                              const int32_t *filesize, const float *threshold,
                                              const int32_t *timespan, const int32_t *cache,
                                              const int32_t *insert_size);
QUILLAPI_EXPORT int32_t tev_set_parameters_V3(int32_t repository, const char *name, char *path,
                                              char *backup_path, const int32_t *numpts,
                                              const int32_t *queue_size, const int32_t *future,
                                              const int32_t *past, const int32_t *filesize,
                                              const float *threshold, const int32_t *timespan,
                                              const int32_t *cache, const int32_t *insert_size);
QUILLAPI_EXPORT int32_t tev_set_parameters_V4(int32_t repository, const char *name, char *path,
                                              char *backup_path, const int32_t *numpts,
                                              const int32_t *queue_size, const int32_t *future,
                                              const int32_t *past, const int32_t *filesize,
                                              const float *threshold, const int32_t *timespan,
                                              const int32_t *cache, const int32_t *insert_size,
                                              const int32_t *empty_filesets);

/* ---- One parameter at a time --------------------------------------------
 *
 * Getters tev_get_X(repository, configured, current): the first output
 * receives the configured copy, the second the copy in effect; for future,
 * past and filesize both receive the single field.  Either output may be
 * null (skipped).  Returns 0 or a common status (also with both null).
 *
 * Setters tev_set_X(repository, value): value may be null, which rewrites
 * the header unchanged and writes nothing to the database.  The record
 * receives the value in its units: durations in tenths (the plain setter
 * passes the caller's tenths undivided, _V2 ten times the value, 2147483647
 * for 214748365 or more), file sizes decoded.  Returns 0, -81, the
 * parameter's range code, -101 (tev_set_filesize_V3) or a common status.
 */

/* Paths: text buffers of 256 bytes, handed out normalised.  tev_set_path
 * takes a text shorter than 256 characters (else -10), normalises it in the
 * caller's buffer and checks no limits (and reads no tuning data). */
QUILLAPI_EXPORT int32_t tev_get_path(int32_t repository, char *path, char *current_path);
QUILLAPI_EXPORT int32_t tev_set_path(int32_t repository, char *path);

QUILLAPI_EXPORT int32_t tev_get_numpts(int32_t repository, int32_t *numpts, int32_t *current_numpts);
QUILLAPI_EXPORT int32_t tev_set_numpts(int32_t repository, const int32_t *numpts);

QUILLAPI_EXPORT int32_t tev_get_queue_size(int32_t repository, int32_t *queue_size,
                                           int32_t *current_queue_size);
QUILLAPI_EXPORT int32_t tev_set_queue_size(int32_t repository, const int32_t *queue_size);

/* future and past: tenths (plain) or the store unit (_V2). */
QUILLAPI_EXPORT int32_t tev_get_future(int32_t repository, int32_t *future, int32_t *future_again);
QUILLAPI_EXPORT int32_t tev_get_future_V2(int32_t repository, int32_t *future, int32_t *future_again);
QUILLAPI_EXPORT int32_t tev_set_future(int32_t repository, const int32_t *future);
QUILLAPI_EXPORT int32_t tev_set_future_V2(int32_t repository, const int32_t *future);

QUILLAPI_EXPORT int32_t tev_get_past(int32_t repository, int32_t *past, int32_t *past_again);
QUILLAPI_EXPORT int32_t tev_get_past_V2(int32_t repository, int32_t *past, int32_t *past_again);
QUILLAPI_EXPORT int32_t tev_set_past(int32_t repository, const int32_t *past);
QUILLAPI_EXPORT int32_t tev_set_past_V2(int32_t repository, const int32_t *past);

/* filesize: internal size format (plain) or decoded (_V3). */
QUILLAPI_EXPORT int32_t tev_get_filesize(int32_t repository, int32_t *filesize, int32_t *filesize_again);
QUILLAPI_EXPORT int32_t tev_get_filesize_V3(int32_t repository, int32_t *filesize, int32_t *filesize_again);
QUILLAPI_EXPORT int32_t tev_set_filesize(int32_t repository, const int32_t *filesize);
QUILLAPI_EXPORT int32_t tev_set_filesize_V3(int32_t repository, const int32_t *filesize);

/* threshold: a NaN is outside every range (-2050). */
QUILLAPI_EXPORT int32_t tev_get_threshold(int32_t repository, float *threshold, float *current_threshold);
QUILLAPI_EXPORT int32_t tev_set_threshold(int32_t repository, const float *threshold);

/* timespan: tenths (plain) or the store unit (_V2). */
QUILLAPI_EXPORT int32_t tev_get_timespan(int32_t repository, int32_t *timespan, int32_t *current_timespan);
QUILLAPI_EXPORT int32_t tev_get_timespan_V2(int32_t repository, int32_t *timespan, int32_t *current_timespan);
QUILLAPI_EXPORT int32_t tev_set_timespan(int32_t repository, const int32_t *timespan);
QUILLAPI_EXPORT int32_t tev_set_timespan_V2(int32_t repository, const int32_t *timespan);

QUILLAPI_EXPORT int32_t tev_get_cache(int32_t repository, int32_t *cache, int32_t *current_cache);
QUILLAPI_EXPORT int32_t tev_set_cache(int32_t repository, const int32_t *cache);

QUILLAPI_EXPORT int32_t tev_get_insert_size(int32_t repository, int32_t *insert_size,
                                            int32_t *current_insert_size);
QUILLAPI_EXPORT int32_t tev_set_insert_size(int32_t repository, const int32_t *insert_size);

/* empty_filesets: admin store only; the setter writes no database field. */
QUILLAPI_EXPORT int32_t tev_get_empty_filesets(int32_t repository, int32_t *empty_filesets,
                                               int32_t *current_empty_filesets);
QUILLAPI_EXPORT int32_t tev_set_empty_filesets(int32_t repository, const int32_t *empty_filesets);

QUILLAPI_END_DECLS

#endif /* QUILLAPI_REPOSITORY_PARAMETERS_H */
