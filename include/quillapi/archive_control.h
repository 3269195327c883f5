/*
 * quillapi/archive_control.h - requests to the running archive of a
 * repository, its summaries and backups, and the repository's backup path.
 *
 * Each archive request is one call of the archive user library, which
 * sends it to the archive process of the repository and waits a bounded
 * time for the answer: an archive that does not run, has stopped or hangs
 * gives the request's failure status, never a wait without end.
 *
 * repository is the 16-bit repository number, 1-based; fileset the file
 * set number, 1-based.  Both are taken from the low 16 bits of the
 * argument, as signed values, and handed to the archive 0-based (number
 * minus 1: repository 1 becomes 0, a value whose low 16 bits are 0 becomes
 * -1, which names no repository and fails).  tev_backup_progress alone
 * takes the whole 32-bit value minus 1 (INT32_MIN gives INT32_MAX).
 *
 * Arguments named argN are passed to the archive user library unchanged.
 * Each is either a plain number or the address (intptr_t, the width of a
 * pointer) of a caller-owned record or number of quillapi/archive_records.h,
 * as each function says; an address of 0 skips an optional output.
 *
 * Rights: requests that change something pass the permission gate (-81
 * and event 17 when the caller lacks the configuration rights, and nothing
 * reaches the archive); tev_backup_progress needs the read right; the
 * other reads need none.  The archive checks the asking user again on its
 * socket.
 *
 * The archive user library's own failure code is never passed on: every
 * failure becomes the code each function names (-70 unless said).
 */
#ifndef QUILLAPI_ARCHIVE_CONTROL_H
#define QUILLAPI_ARCHIVE_CONTROL_H

#include "common.h"
#include "archive_records.h"

QUILLAPI_BEGIN_DECLS

/* Stops the archive: it writes its whole queue, removes its socket and
 * exits.  Returns 0, -81 or -70. */
QUILLAPI_EXPORT int32_t tev_stop(int32_t repository);

/* Stops writing; the queue goes on filling.  Returns 0, -81 or -70. */
QUILLAPI_EXPORT int32_t tev_pause(int32_t repository);

/* Resumes writing after tev_pause.  Returns 0, -81 or -70. */
QUILLAPI_EXPORT int32_t tev_process(int32_t repository);

/* Moves the archive on to its next file set: the current one ends now and
 * the next mounted, writable one (in number order, wrapping round) starts
 * now; both times are written into the admin store.  A file set reused
 * this way loses its old values.  Once the archive acknowledged it, each
 * time it stored is an audit entry (<quillapi/audit.h>); the request is
 * made under the journal lock, so no other change comes in between.
 * Returns 0, -81, -70 (also when there is no other file set) or the
 * journal lock's status (nothing is asked). */
QUILLAPI_EXPORT int32_t tev_shift(int32_t repository);

/* Forgets the information of the last backup (state TEV_BACKUP_IDLE,
 * progress 0).  Returns 0, -81 or -70 (also while a backup runs). */
QUILLAPI_EXPORT int32_t tev_bclear(int32_t repository);

/* Dismounts the file set: the archive neither writes nor reports it.
 * arg3: plain number, flags: TEV_DISMOUNT_FORCE also dismounts the current
 * file set (the archive moves on first); other bits are refused.  The
 * times a move to another file set stores are audit entries, as for
 * tev_shift.  Returns 0, -81, -70 (no such mounted file set, the current
 * one without TEV_DISMOUNT_FORCE) or the journal lock's status. */
QUILLAPI_EXPORT int32_t tev_dismount(int32_t repository, int32_t fileset, intptr_t arg3);

/* Mounts the file set (also one added after the archive started); it
 * becomes current when the archive writes none (its start time, stored
 * then, is an audit entry as for tev_shift).  arg3: plain number, flags:
 * TEV_MOUNT_READ_ONLY mounts it for reading only; other bits are refused.
 * arg4: address of an int32_t that receives the file set's TEV_FS_ bits
 * afterwards, or 0.  Returns 0, -81 or -70 (no such active file set, its
 * data files cannot be used, an unknown flag, or the current file set asked
 * for read-only), or the journal lock's status. */
QUILLAPI_EXPORT int32_t tev_mount(int32_t repository, int32_t fileset, intptr_t arg3, intptr_t arg4);

/* Starts a backup: the data files of every mounted file set that holds
 * values, as they are now, are copied into a new dated set, "<backup
 * path>/<UTC time>/<file set number>/" (the configured backup path, see
 * tev_set_backup_path; earlier sets stay), each file whole or not at all.
 * Follow it with tev_backup_progress; tev_history_list_backups and
 * tev_history_restore (quillapi/history.h) list and restore the sets.
 * Returns 0, -81 or -70 (a backup runs already, no backup path, the set
 * cannot be made). */
QUILLAPI_EXPORT int32_t tev_start_backup(int32_t repository);

/* Stops a running backup (state TEV_BACKUP_STOPPED); 0 also when none
 * runs.  Returns 0, -81 or -70. */
QUILLAPI_EXPORT int32_t tev_stop_backup(int32_t repository);

/* Clears the shift flag and the TEV_FS_CHANGED bit of every file set.
 * Returns 0, -81 or -70. */
QUILLAPI_EXPORT int32_t tev_clear_change_flags(int32_t repository);

/* Writes what the archive holds in its write cache into the data files
 * and syncs them to disk.  arg2: plain number, flags: TEV_SAVE_CACHE_QUEUE
 * writes the whole queue first, also while paused; other bits are refused.
 * arg3: address of an int32_t that receives the number of values written
 * by this call, or 0.  Returns 0, -81 or -70. */
QUILLAPI_EXPORT int32_t tev_save_cache(int32_t repository, intptr_t arg2, intptr_t arg3);

/* The backup's progress.  Needs the read right (-81 and event 17
 * without).  arg2: address of an int32_t that receives the percent copied,
 * 0 to 100, or 0.  arg3: address of an int32_t that receives the
 * TEV_BACKUP_ state, or 0.  Returns 0, -81 or -70. */
QUILLAPI_EXPORT int32_t tev_backup_progress(int32_t repository, intptr_t arg2, intptr_t arg3);

/* Whether the repository's archive runs.  arg2: address of an int32_t
 * that receives the TEV_ARCHIVE_ state, or 0.  arg3: address of an
 * int32_t that receives the archive's process id, or 0.
 * Returns 0, or -3 when no archive answers. */
QUILLAPI_EXPORT int32_t tev_get_archive_running_status(int32_t repository, intptr_t arg2, intptr_t arg3);

/* arg2: address of a TevQueueSummary that receives the archive's queue
 * (required).  Returns 0 or -70. */
QUILLAPI_EXPORT int32_t tev_get_queue_summary(int32_t repository, intptr_t arg2);

/* Fills the caller's summary record (216 bytes, TevSummaryRecord): the
 * whole record is set to zero, repository and fileset as given go into its
 * first two fields (sign-extended from 16 bits), and the archive fills the
 * rest with the file set's summary and its newest `count` values (a count
 * below 1 asks for 10).  Values beyond the ten that the record holds (up
 * to TEV_SUMMARY_MAX_COUNT) are handed out in `more`, a block that
 * tev_free_summary releases; release it before the record is used again.
 * Nothing is written past byte 215.
 * Returns 0, or -70 (summary null, or the archive failed). */
QUILLAPI_EXPORT int32_t tev_get_summary(int32_t repository, int32_t fileset, int32_t count,
                                        TevSummaryRecord *summary);

/* arg1: address of a TevSummaryRecord filled by tev_get_summary.  Frees
 * the block in its `more`, when the archive user library handed it out,
 * and sets `more` to null; the record itself is never freed.
 * Returns 0, or -70 (arg1 is 0). */
QUILLAPI_EXPORT int32_t tev_free_summary(intptr_t arg1);

/* *flag: 1 when the archive moved to another file set since the change
 * flags were last cleared, else 0.  *flag is set to 0 before the archive is
 * asked.  Returns 0, -2113 (flag null; nothing is asked) or -68. */
QUILLAPI_EXPORT int32_t tev_get_shift_flag(int32_t repository, int32_t *flag);

/* arg2: address of a TevBackupInfo that receives the state of the current
 * or last backup (required).  arg3: plain number, the size in bytes of the
 * caller's record, at least TEV_BACKUP_INFO_SIZE; the first
 * TEV_BACKUP_INFO_SIZE bytes are written.  Returns 0 or -68. */
QUILLAPI_EXPORT int32_t tev_get_backup_info(int32_t repository, intptr_t arg2, intptr_t arg3);

/* Do nothing; return 0. */
QUILLAPI_EXPORT int32_t tev_backup(void);
QUILLAPI_EXPORT int32_t tev_restore(void);

/* Copies the repository's configured backup path into configured_out and
 * the header's second copy into current_out (256 bytes each, normalised;
 * a null buffer is skipped).  That second copy is written only when the
 * repository is created (the backup path given or derived then): neither
 * tev_set_backup_path nor a load of the values in effect changes it, so it
 * is not the path the running archive uses.  No gate.  Returns 0, -3 (no
 * such repository) or the admin store's status. */
QUILLAPI_EXPORT int32_t tev_get_backup_path(int32_t repository, char *configured_out, char *current_out);

/* Sets the repository's configured backup path, normalised in the caller's
 * buffer (256 bytes, writable), taken into effect by the archive's next
 * backup; a journaled change with its audit entry.  A null path rewrites
 * the header unchanged.  Returns 0, -81, -3, -10 (path of 256 characters or
 * more), the journal lock's or the admin store's status. */
QUILLAPI_EXPORT int32_t tev_set_backup_path(int32_t repository, char *path);

QUILLAPI_END_DECLS

#endif /* QUILLAPI_ARCHIVE_CONTROL_H */
