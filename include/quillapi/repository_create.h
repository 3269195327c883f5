/*
 * quillapi/repository_create.h - adding a history repository.
 *
 * A repository is created in the admin store first (its RepositoryHeader,
 * built from the tuning defaults and the caller's values, repository_status
 * 3, both copies of every value equal) and then in the record database
 * (its RepositoryDefinitionRecord, which carries the same number, so the
 * two stores always name the repository alike).  When the database half
 * fails the repository is deleted from the admin store again and its header
 * released (repository_status 0): it stays in the store and is counted and
 * listed with status 0, and the next creation of the name takes it over
 * with its number.
 *
 * Arguments common to every version:
 *   repository_number  required output; the new repository's number, or 0
 *                      on every failure.
 *   name               required; shorter than 32 characters for the admin
 *                      store and at most 15 for the record database.
 *   path               optional directory, shorter than 256 characters;
 *                      normalised in the caller's buffer (256 bytes,
 *                      writable).  Null: empty paths.
 *   numpts ... insert_size
 *                      optional values; null takes the tuning default.
 *                      future, past and timespan are in tenths of the store
 *                      unit in version 1 and in the store unit from version
 *                      2; filesize is in the internal size format in
 *                      versions 1 and 2 and decoded from version 3.  Every
 *                      value given is checked against the tuning limits
 *                      (both bounds inclusive; a NaN threshold is refused).
 *
 * Statuses common to every version:
 *   0      created; *repository_number holds its number.
 *   -81    the caller lacks the configuration rights (event 17 logged).
 *   -10    repository_number or name null, name of 32 characters or more,
 *          a path of 256 characters or more, or (versions 1 and 2) a path
 *          whose derived backup path "<path>/backup" would be longer than
 *          255 characters.
 *   -2045 numpts, -2046 queue_size, -2047 future, -2048 past,
 *   -2049 filesize, -2050 threshold, -2051 timespan, -2052 cache,
 *   -2053 insert_size, -2054 empty_filesets (version 4): outside the
 *          tuning limits, checked in this order.
 *   -101   version 3 and 4: the file size cannot be encoded.
 *   -7     the name belongs to a repository that is not free (deleted ones
 *          included), or to a record of the record database that is not a
 *          free repository record (in use, or no repository record at all).
 *   -100   the database record could not be created (database status -9).
 *   the admin store's status of reading the tuning data or of the search,
 *   add, read or update of the header; the record database's status of the
 *   database half (a name of 16 to 31 characters there gives -10).
 * Argument and range errors of the admin store, and -81, return before
 * anything is written.  A failure of the database half deletes the
 * repository from the admin store again and releases its header, as above;
 * the record database keeps what its failed step had created.  A refused
 * update of the header is undone the same way.  A refused search, add or
 * read of the header is returned as it is: nothing was claimed yet.
 */
#ifndef QUILLAPI_REPOSITORY_CREATE_H
#define QUILLAPI_REPOSITORY_CREATE_H

#include "common.h"
#include "records.h"

QUILLAPI_BEGIN_DECLS

/* Version 1: durations in tenths, filesize in the internal size format.
 * The backup path is derived: "<normalised path>/backup", normalised; an
 * empty path derives none. */
QUILLAPI_EXPORT int32_t tev_add_repository(int32_t *repository_number, const char *name, char *path,
                                           const int32_t *numpts, const int32_t *queue_size,
                                           const int32_t *future, const int32_t *past,
                                           const int32_t *filesize, const float *threshold,
                                           const int32_t *timespan, const int32_t *cache,
                                           const int32_t *insert_size);

/* Version 2: as version 1 with future, past and timespan in the store
 * unit. */
QUILLAPI_EXPORT int32_t tev_add_repository_V2(int32_t *repository_number, const char *name, char *path,
                                              const int32_t *numpts, const int32_t *queue_size,
                                              const int32_t *future, const int32_t *past,
                                              const int32_t *filesize, const float *threshold,
                                              const int32_t *timespan, const int32_t *cache,
                                              const int32_t *insert_size);

/* Version 3: as version 2 with a decoded filesize and the backup path given
 * rather than derived: optional, shorter than 256 characters (else -10),
 * normalised in the caller's buffer; null leaves both backup paths
 * empty. */
QUILLAPI_EXPORT int32_t tev_add_repository_V3(int32_t *repository_number, const char *name, char *path,
                                              char *backup_path, const int32_t *numpts,
                                              const int32_t *queue_size, const int32_t *future,
                                              const int32_t *past, const int32_t *filesize,
                                              const float *threshold, const int32_t *timespan,
                                              const int32_t *cache, const int32_t *insert_size);

/* Version 4: as version 3, and empty_filesets (optional; admin store only)
 * checked after insert_size and stored in both copies. */
QUILLAPI_EXPORT int32_t tev_add_repository_V4(int32_t *repository_number, const char *name, char *path,
                                              char *backup_path, const int32_t *numpts,
                                              const int32_t *queue_size, const int32_t *future,
                                              const int32_t *past, const int32_t *filesize,
                                              const float *threshold, const int32_t *timespan,
                                              const int32_t *cache, const int32_t *insert_size,
                                              const int32_t *empty_filesets);

QUILLAPI_END_DECLS

#endif /* QUILLAPI_REPOSITORY_CREATE_H */
