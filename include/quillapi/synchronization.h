/*
 * quillapi/synchronization.h - bringing the configuration stores and the
 * running archives into step, and creating a repository from a record of
 * the record database.
 *
 * Values in effect come only from the running archives: the load functions
 * ask each repository's archive for them and store them as the current
 * copies, the functions ending in New in the admin store, the others in
 * the repository's record of the record database.  No configured value is
 * changed.  The write functions send the configured future and past limits
 * to the archives, which take them over.
 *
 * Numbers: repositories and file sets are 1-based; only the low 16 bits of
 * a repository number count.  The admin-store side takes the repositories
 * to be 1 to N, N the repository count the archive library reports.
 *
 * Units of the values in effect: the archive and the admin store hold time
 * values in the store unit, the record database tenths (a time span of
 * 214748365 or more is stored there as 2147483647); sizes reach the admin
 * store in the internal size format and the record database decoded.
 *
 * The paths the archive delivers are stored nowhere: no load changes a
 * stored path.  A repository's two paths are cut to 255 characters and
 * normalised; a file set's path is only cut to 255 characters.
 *
 * A file set whose values in effect are unusable (size -1, threshold 0 or
 * less, or time span 0 or less) takes its repository's file size,
 * threshold and time span instead: those the archive reports for the
 * admin store, those of the repository's record for the database.
 *
 * Every function passes the permission gate first: a caller without the
 * configuration rights gets -81, the record database logs event 17 once
 * for the call, and nothing is loaded, written or sent.
 *
 * Failures of the archive library (TEVUSER_E_NOT_RUNNING -1, a timeout -2,
 * ...; tev_status_name names them) are passed through as they are, except
 * those whose value is also a code of the library or of the record
 * database (-3, -7, -9, -10, -16), which are reported as -70.  Where a
 * function's status is a 16-bit value (loadOneReposCurrent,
 * writeOneReposCurrent), an archive failure whose low 16 bits are 0 is
 * reported as -70 too, never as success.
 */
#ifndef QUILLAPI_SYNCHRONIZATION_H
#define QUILLAPI_SYNCHRONIZATION_H

#include "common.h"

QUILLAPI_BEGIN_DECLS

/* Loads the values in effect of repositories 1 to N into the admin store
 * (loadOneReposCurrentNew), then into the record database
 * (loadAllReposCurrent).  A repository or file set that fails is left as
 * it was and the others are loaded.
 * Statuses: 0 once the count was read; -81; -2018 the archive library
 * could not report the repository count (nothing is loaded). */
QUILLAPI_EXPORT int32_t loadAllReposCurrentNew(void);

/* Loads the values in effect of one repository and of each of its file
 * sets into the admin store: the repository's numpts, queue_size,
 * threshold, timespan, cache, insert_size and empty_filesets into the
 * current copies of its header, each checked against the tuning limits
 * first; then for file sets 1 to the repository's count in the admin
 * store (no upper bound) their status, start and end time, the current
 * size, threshold and time span, and the status value.  A file set that
 * fails is left as it was and the others are loaded.
 * Statuses: 0; -81; the archive library's status of the repository's
 * values; -2045 numpts, -2046 queue_size, -2050 threshold, -2051
 * timespan, -2052 cache, -2053 insert_size outside the tuning limits,
 * -2054 empty_filesets above its maximum: the header and the file sets are
 * then left as they were; -3 the repository is not in the admin store;
 * the admin store's status of a read or of the header's write (then no
 * file set is loaded). */
QUILLAPI_EXPORT int32_t loadOneReposCurrentNew(int32_t repository);

/* Loads the values in effect into the record database for every
 * repository record whose status is 1 or 2 (loadOneReposCurrent); other
 * records, and records whose status or number cannot be read, are
 * skipped, and a repository that fails does not stop the others.
 * Statuses: 0; -81; the record database's status of the list of
 * repository records. */
QUILLAPI_EXPORT int32_t loadAllReposCurrent(void);

/* Loads the values in effect of one repository into its record: the
 * current numpts, queue_size, threshold, timespan (tenths), cache and
 * insert_size; then for the record's occurrences 1 to its count (at most
 * 113) their status, start and end time (database time stamps), current
 * size (decoded), threshold and time span (tenths), and the status value,
 * which is taken from the admin store's file set.  An occurrence that
 * fails is left as it was and the others are loaded.
 * Statuses, as 16-bit values: 0; -81; -3 the repository has no record;
 * the archive library's status of the repository's values (-70 when it
 * reads as 0 in 16 bits); the record database's status of the write or
 * of the occurrence count. */
QUILLAPI_EXPORT int32_t loadOneReposCurrent(int32_t repository);

/* Sends the configured past and future limits (store unit) of
 * repositories 1 to N from the admin store to their archives.  A
 * repository that cannot be read or whose archive refuses is skipped.
 * Statuses: 0 once the count was read; -81; -2018 as loadAllReposCurrentNew. */
QUILLAPI_EXPORT int32_t writeAllReposCurrentNew(void);

/* Sends the past and future limits of every repository record whose status
 * is 1 or 2 to its archive (writeOneReposCurrent), with the skip rules of
 * loadAllReposCurrent.
 * Statuses: 0; -81; the record database's status of the list. */
QUILLAPI_EXPORT int32_t writeAllReposCurrent(void);

/* Sends the past and future limits of record `record_id` (tenths there,
 * divided by 10 truncating toward zero: 36005 goes as 3600, -15 as -1) to
 * the archive of `repository`.
 * Statuses, as 16-bit values: 0; -81; the record database's status of the
 * read; the archive library's status (-70 when it reads as 0 in 16
 * bits). */
QUILLAPI_EXPORT int32_t writeOneReposCurrent(int32_t record_id, int32_t repository);

/* Creates the repository and its file sets that the repository record
 * `record_name` describes, with the record's configured values: the
 * repository with its path, numpts, queue_size, future, past, filesize,
 * threshold, timespan, cache and insert_size, then its occurrences 1 to
 * its fileset_count, in order, each with its path (its directory is
 * created when missing), size, threshold and time span.  A file set
 * recorded with use-global flag 0 takes the repository's values again,
 * one recorded with any other flag its own.  The repository is named as
 * the record.  All checks, rights and database writes are those of
 * tev_add_repository and tev_addfs_with_auto_create_dir (version 1) or
 * tev_add_repository_V3 and tev_addfs_with_auto_create_dir_V3 (_V3).
 *
 *   record_name        required: the name of an existing record.
 *   repository_number  required output: set to 0 once the record is found,
 *                      then the new repository's number.
 *
 * Version 1 passes the record's time values as they are (tenths) and its
 * sizes shifted left by 20 bits; _V3 passes the time values divided by 10
 * (store unit, truncating toward zero), its sizes as they are and the
 * backup path "<path>/backup" (none for an empty path).
 *
 * Statuses: 0; -10 a null argument, or a record path whose backup path
 * "<path>/backup" would be longer than 255 characters; -3 no record of
 * that name (the number output is left as it was); the record database's
 * status of a read of the header or of an occurrence; -101 (version 1) the
 * record's filesize or a file set's size is 2048 or more (or below -2048),
 * whose shift does not fit in 32 bits.  These return before anything is
 * created.  Then the status of the repository's creation (nothing
 * created), or of the first file set that could not be created: the
 * repository and the file sets created before it remain. */
QUILLAPI_EXPORT int32_t tev_create_repository_from_obx_record(const char *record_name,
                                                             int32_t *repository_number);
QUILLAPI_EXPORT int32_t tev_create_repository_from_obx_record_V3(const char *record_name,
                                                                int32_t *repository_number);

QUILLAPI_END_DECLS

#endif /* QUILLAPI_SYNCHRONIZATION_H */
