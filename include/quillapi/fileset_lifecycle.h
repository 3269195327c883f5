/*
 * quillapi/fileset_lifecycle.h - deleting, restoring, counting, listing
 * and inspecting the file sets of a repository.
 *
 * repository and fileset are the 16-bit repository number and file set
 * number, both 1-based.  Only tev_delfs and tev_undelfs change anything
 * and pass the permission gate (-81, event 17 logged); they act on the
 * admin store first and then on the occurrence of the same number of the
 * repository's database record (file sets 1 to 113), whose outcome is not
 * reported.  The admin store's record status decides for both stores.
 */
#ifndef QUILLAPI_FILESET_LIFECYCLE_H
#define QUILLAPI_FILESET_LIFECYCLE_H

#include "common.h"
#include "records.h"

/* The buffer a check time text needs: TEV_CHECK_TIME_TEXT_SIZE - 1
 * characters, always exactly that many, and a terminator. */
#define TEV_CHECK_TIME_TEXT_SIZE 24

QUILLAPI_BEGIN_DECLS

/* Deletes a file set.  One just added and never used (record status 3) is
 * removed: later file sets of the repository move down one number, in
 * both stores, and it cannot be restored.  Any other is marked deleted
 * (record status 2, change flag 1) in both stores.
 * Returns 0 (also for a file set already deleted), -81, -3 (no such
 * repository or file set) or the admin store's status. */
QUILLAPI_EXPORT int32_t tev_delfs(int16_t repository, int16_t fileset);

/* Restores a deleted file set: record status 2 becomes 1 (in use) in both
 * stores; any other status is left as it is in both, and is no error.
 * Returns 0, -81, -3 or the admin store's status. */
QUILLAPI_EXPORT int32_t tev_undelfs(int16_t repository, int16_t fileset);

/* The repository's number of file sets into *count_out when it is not
 * null.  Returns 0, -3 or the admin store's status. */
QUILLAPI_EXPORT int32_t tev_get_fsnum(int16_t repository, int16_t *count_out);

/* Lists the repository's file sets into entries[0 .. *count_out), in
 * number order (entry k describes file set k + 1): its number, status,
 * start and end time as text (23 characters and a terminator; 23 '?' when
 * a time cannot be converted) and as 8 bytes, status value, the path in
 * effect as stored, and the low 16 bits of the record status.
 * *capacity is the number of entries the caller's array holds; capacity
 * and entries may be null only when the repository has no file set.
 * *count_out is 0 first, then the number the admin store delivered.  A
 * temporary block is used for the store's answer and freed on every path.
 * Returns 0 (also without file sets, writing nothing), -10 (count_out
 * null, or capacity or entries null with file sets present), -3, -2005
 * (no memory for the block), -2041 (more file sets than *capacity:
 * *count_out holds the number needed and entries is untouched), or the
 * admin store's status. */
QUILLAPI_EXPORT int32_t tev_get_all_filesets(int16_t repository, const int16_t *capacity,
                                             FileSetSummary *entries, int16_t *count_out);

/* 1 when the repository has an active file set (record status neither 0
 * nor 2), else 0; also 0 when the repository cannot be found.  Not a
 * status. */
QUILLAPI_EXPORT int32_t tev_check_active_filesets(int16_t repository);

/* The number of the file set the archive is writing, 0 when none or when
 * the repository cannot be found.  Not a status. */
QUILLAPI_EXPORT int16_t tev_get_current_fileset(int16_t repository);

/* The two archive-check statuses of a file set (low 16 bits) and the time
 * of each as text, in UTC: "YYYY-MM-DD hh:mm:ss UTC", always
 * TEV_CHECK_TIME_TEXT_SIZE - 1 characters and a terminator, never more
 * than TEV_CHECK_TIME_TEXT_SIZE bytes.  Every output may be null.
 * Returns 0, -3 or the admin store's status. */
QUILLAPI_EXPORT int32_t tev_get_archive_ck_status(int16_t repository, int16_t fileset, int16_t *status_1_out,
                                                  char *time_1_text_out, int16_t *status_2_out,
                                                  char *time_2_text_out);

/* The sizes in bytes of the file set's three data files, "arc.dat",
 * "arc.byte" and "arc.key" in its directory in effect, in that order.
 * Each output may be null; they are stored file by file, so a failure on a
 * later file leaves the earlier outputs set.  Only regular files are
 * read: a FIFO or device never blocks the call.
 * Returns 0, -3, the admin store's status, -2042 (a file is missing, is
 * no regular file, cannot be opened, or the directory is empty or not
 * absolute) or -2999 (its size cannot be read). */
QUILLAPI_EXPORT int32_t tev_get_actual_file_sizes(int16_t repository, int16_t fileset, int64_t *dat_size_out,
                                                  int64_t *byte_size_out, int64_t *key_size_out);

QUILLAPI_END_DECLS

#endif /* QUILLAPI_FILESET_LIFECYCLE_H */
