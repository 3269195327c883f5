/*
 * tevuser.h - the archive user library, as the library calls it.
 *
 * Each repository that runs has one archive process.  Every function below
 * (but tev_get_number_repositories and tev_free_summary_local) sends one
 * request to the archive of the repository it names and waits for the
 * answer a bounded time (tev_user_set_timeout): an archive that does not
 * run, has stopped or hangs gives a failure, never a wait without end.
 *
 * Numbering: `r` is the repository number minus one (0-based) and `f` the
 * file set number minus one.  An r below 0 or above 32766, or an f below 0,
 * names nothing and is refused (TEVUSER_E_NUMBER) without a request.
 *
 * Results: 0 on success; any failure is one of the TEVUSER_E_ codes below,
 * all non-zero.  Outputs are written only on success, unless said.
 *
 * Who answers: before the first request on a connection the library reads
 * the credentials of the process that listens (SO_PEERCRED).  Only root,
 * the home's owner and a user that holds both configuration bits in the
 * record database are trusted; any other answers nothing and the request
 * fails with TEVUSER_E_PEER.  A member of the home's group that removed
 * the socket and serves its own there cannot pass for the archive.
 *
 * Connections: each process keeps one connection per repository open for
 * its next requests (threads take turns or open their own); a connection
 * the archive closed meanwhile is replaced without the request being sent
 * twice.
 *
 * Pass-through arguments are intptr_t: each is either a plain number or the
 * address of a caller-owned record or number of quillapi/archive_records.h,
 * as given beside each function.  An address argument of 0 skips that
 * output.
 */
#ifndef QUILL_PORTS_TEVUSER_H
#define QUILL_PORTS_TEVUSER_H

#include "ports/port.h"
#include "quillapi/archive_records.h"

#define TEVUSER_OK 0
#define TEVUSER_E_NOT_RUNNING (-1) /* no archive answers on the repository's socket */
#define TEVUSER_E_TIMEOUT (-2)     /* the archive did not answer in time */
#define TEVUSER_E_PROTOCOL (-3)    /* an answer that cannot be parsed */
#define TEVUSER_E_NUMBER (-4)      /* repository or file set number names nothing */
#define TEVUSER_E_ARGUMENT (-5)    /* a required address is 0, a size or flag is wrong */
#define TEVUSER_E_VERSION (-6)     /* the archive speaks another protocol version */
#define TEVUSER_E_UNKNOWN (-7)     /* the archive does not know the request */
#define TEVUSER_E_MALFORMED (-8)   /* the archive could not parse the request */
#define TEVUSER_E_PERMISSION (-9)  /* the archive refused the asking user */
#define TEVUSER_E_STATE (-10)      /* not now: a backup runs, no file set to move to, ... */
#define TEVUSER_E_NO_FILESET (-11) /* the archive has no such file set */
#define TEVUSER_E_QUEUE_FULL (-12) /* values refused: the queue is full */
#define TEVUSER_E_IO (-13)         /* a data or backup file could not be used */
#define TEVUSER_E_STORE (-14)      /* the admin store could not be read or written */
#define TEVUSER_E_NO_MEMORY (-15)  /* memory could not be allocated */
#define TEVUSER_E_VALUES (-16)     /* values refused: point or time out of range */
#define TEVUSER_E_PEER (-17)       /* the process at the socket is not trusted: neither root, the home's
                                      owner nor a holder of the configuration rights */

QUILL_PORT_BEGIN

/* Sets the bound of every later wait (connect, send, answer) in this
 * process, in milliseconds; 0 or less restores the default of 5000. */
QUILL_PORT_API void tev_user_set_timeout(int32_t milliseconds);

/* Writes the socket path of repository r's archive into buffer (at least
 * 256 bytes): "<data directory>/run/archive-<r + 1>.sock".  Returns its
 * length, or -1 when r names nothing or no data directory can be named. */
QUILL_PORT_API int32_t tev_user_socket_path(int32_t r, char *buffer, size_t size);

/* ---- requests that change something (the archive checks the asking user's
 * configuration rights) ---- */

/* Stops the archive: it stops taking requests, writes the whole queue
 * (also when paused), syncs, removes its socket and exits. */
QUILL_PORT_API int32_t tev_stop_local(int32_t r);
/* Stops writing; the queue goes on filling. */
QUILL_PORT_API int32_t tev_pause_local(int32_t r);
/* Resumes writing after a pause. */
QUILL_PORT_API int32_t tev_process_local(int32_t r);
/* Moves on to the next file set: the current one ends now, the next
 * mounted writable one (in number order, wrapping round) starts now, and
 * both times are written into the admin store.  A file set reused this way
 * loses its old data.  TEVUSER_E_STATE when there is no other file set. */
QUILL_PORT_API int32_t tev_shift_local(int32_t r);
/* Forgets the last backup's information (state idle, progress 0).
 * TEVUSER_E_STATE while a backup runs. */
QUILL_PORT_API int32_t tev_bclear_local(int32_t r);
/* Mounts file set f.  arg3: plain number, flags (TEV_MOUNT_READ_ONLY; other
 * bits refused).  arg4: address of an int32_t that receives the file set's
 * TEV_FS_ bits afterwards, or 0.  A mounted file set becomes current when
 * the archive has none. */
QUILL_PORT_API int32_t tev_mount_local(int32_t r, int32_t f, intptr_t arg3, intptr_t arg4);
/* Dismounts file set f: the archive no longer writes or reports it.
 * arg3: plain number, flags (TEV_DISMOUNT_FORCE; other bits refused);
 * without TEV_DISMOUNT_FORCE the current file set is refused with
 * TEVUSER_E_STATE, with it the archive shifts first. */
QUILL_PORT_API int32_t tev_dismount_local(int32_t r, int32_t f, intptr_t arg3);
/* Starts copying the data files of every mounted file set that holds
 * values into a new dated set, "<backup path>/<UTC time>/<file set
 * number>/", the backup path being the configured one of the admin store,
 * taken into effect now; earlier sets stay.  TEVUSER_E_STATE when a backup
 * runs already, TEVUSER_E_IO when the set cannot be made. */
QUILL_PORT_API int32_t tev_start_backup_local(int32_t r);
/* Stops a running backup (state TEV_BACKUP_STOPPED); 0 also when none
 * runs. */
QUILL_PORT_API int32_t tev_stop_backup_local(int32_t r);
/* Clears the shift flag and every file set's TEV_FS_CHANGED bit. */
QUILL_PORT_API int32_t tev_clear_change_flags_local(int32_t r);
/* Writes what the archive holds in its write cache into the data files and
 * syncs them to disk.  arg2: plain number, flags (TEV_SAVE_CACHE_QUEUE:
 * write the whole queue first, also when paused; other bits refused).
 * arg3: address of an int32_t that receives the number of values written
 * by this call, or 0. */
QUILL_PORT_API int32_t tev_save_cache_local(int32_t r, intptr_t arg2, intptr_t arg3);

/* ---- reads ---- */

/* The backup's progress (the archive checks the asking user's read right).
 * arg2: address of an int32_t receiving the percent copied, 0..100, or 0.
 * arg3: address of an int32_t receiving the TEV_BACKUP_ state, or 0. */
QUILL_PORT_API int32_t tev_backup_progress_local(int32_t r, intptr_t arg2, intptr_t arg3);
/* Whether the archive runs.  arg2: address of an int32_t receiving the
 * TEV_ARCHIVE_ state, or 0.  arg3: address of an int32_t receiving the
 * archive's process id, or 0. */
QUILL_PORT_API int32_t tev_get_arc_running_status(int32_t r, intptr_t arg2, intptr_t arg3);
/* arg2: address of a TevQueueSummary (required). */
QUILL_PORT_API int32_t tev_queue_summary_local(int32_t r, intptr_t arg2);
/* Fills bytes 8 to 215 of the TevSummaryRecord at `summary` (bytes 0 to 7
 * are left alone; nothing is written past byte 215) with file set f's
 * summary and its newest `count` values: the first ten in the record,
 * further ones (count is bounded by TEV_SUMMARY_MAX_COUNT) in a block of
 * this library whose address goes into `more`.  A count below 1 gives
 * TEVUSER_E_ARGUMENT. */
QUILL_PORT_API int32_t tev_summary_local(int32_t r, int32_t f, int32_t count, void *summary);
/* arg1: address of a TevSummaryRecord filled by tev_summary_local.  Frees
 * the block in its `more` when this library allocated it (and sets `more`
 * to null); never frees the record itself, nor an address it did not hand
 * out.  No request is sent.  TEVUSER_E_ARGUMENT when arg1 is 0. */
QUILL_PORT_API int32_t tev_free_summary_local(intptr_t arg1);
/* *flag: 1 when the archive moved to another file set since the change
 * flags were last cleared, else 0.  flag is required. */
QUILL_PORT_API int32_t tev_get_shift_flag_local(int32_t r, int32_t *flag);
/* arg2: address of a TevBackupInfo (required).  arg3: plain number, the
 * size in bytes of the caller's record; below TEV_BACKUP_INFO_SIZE is
 * refused; at most TEV_BACKUP_INFO_SIZE bytes are written. */
QUILL_PORT_API int32_t tev_get_backup_info_local(int32_t r, intptr_t arg2, intptr_t arg3);

/* ---- values in effect and limits ---- */

/* *count: the number of repositories of the admin store (no archive is
 * asked).  reserved: 0.  count is required. */
QUILL_PORT_API int32_t tev_get_number_repositories(int32_t reserved, int16_t *count);
/* The repository's values in effect: path (256 bytes), backup path (256
 * bytes, may be null), then numpts, queue_size, threshold, timespan (store
 * unit), cache, insert_size and empty_filesets (may be null).  Every
 * other output is required. */
QUILL_PORT_API int32_t tev_get_rep_gbl(int32_t r, char *path, char *path2, int32_t *numpts,
                                       int32_t *queue_size, float *threshold, int32_t *timespan,
                                       int32_t *cache, int32_t *insert_size, int32_t *empty_filesets);
/* The repository's values in effect, every output optional (null skips):
 * reserved 0; numpts, queue_size, future, past (store unit), cache,
 * insert_size; filesize (internal size format), threshold, timespan;
 * empty_filesets, the number of file sets the archive holds, the current
 * file set number (1-based, 0 none), the values waiting in the queue and
 * the TEV_ARCHIVE_ state. */
QUILL_PORT_API int32_t tev_get_rep_data(int32_t reserved, int32_t r, int32_t *numpts, int32_t *queue_size,
                                        int32_t *future, int32_t *past, int32_t *cache, int32_t *insert_size,
                                        int32_t *filesize, float *threshold, int32_t *timespan,
                                        int32_t *empty_filesets, int32_t *fileset_count,
                                        int32_t *current_fileset, int32_t *queue_count, int32_t *state);
/* File set f's values in effect: its TEV_FS_ bits, its path (256 bytes),
 * start and end time (8 bytes each, admin-store time form, all zero when
 * not set), size (internal size format), threshold, time span (store unit)
 * and the percent of its size filled (may be null).  Every other output is
 * required. */
QUILL_PORT_API int32_t tev_get_arc_gbl(int32_t r, int32_t f, int16_t *status, char *path, void *start,
                                       void *end, int32_t *size, float *threshold, int32_t *timespan,
                                       float *status_value);
/* The archive takes over new past and future limits (store unit); a null
 * pointer keeps that limit.  Values older than now - past or newer than
 * now + future are refused from then on. */
QUILL_PORT_API int32_t tev_put_past_future(int32_t r, const int32_t *past, const int32_t *future);

/* ---- values ---- */

/* One process value as it is fed to an archive. */
typedef struct TevValue {
  int64_t time_us; /*  0 microseconds since 1970-01-01 UTC */
  double value;    /*  8 */
  uint32_t point;  /* 16 point number, 1..numpts */
  uint32_t status; /* 20 quality byte kept beside the value (low 8 bits) */
} TevValue;

/* Puts `count` values into the archive's queue, in order.  *accepted (may
 * be null) receives how many were taken.  Values whose point or time is
 * out of range are refused (TEVUSER_E_VALUES), and so is everything beyond
 * a full queue (TEVUSER_E_QUEUE_FULL); the others are taken all the same.
 * At most 65536 values per call. */
QUILL_PORT_API int32_t tev_feed_values(int32_t r, const TevValue *values, int32_t count, int32_t *accepted);
/* What an accepted value is promised: it is in the archive's queue (a stop
 * writes it, a crash of the archive loses it); the archive writes it into
 * the data files as soon as its writer gets to it and syncs them at the
 * latest one sync interval (default 1 s, archive.sync_interval_ms) after
 * accepting it, while its writer keeps up (not paused, a file set to
 * write, room on the disk).  Only then does it survive a crash of the
 * machine.  A time outside the years 1 to 9999 is always refused. */

/* What became of one value of tev_feed_values_each. */
#define TEVUSER_FEED_TAKEN 0   /* in the queue */
#define TEVUSER_FEED_REFUSED 1 /* point or time out of range */
#define TEVUSER_FEED_FULL 2    /* the queue was full */

/* tev_feed_values, and outcomes[k] (count bytes, required when count > 0)
 * receives what became of value k.  An archive that does not report each
 * value marks every value it did not take TEVUSER_FEED_FULL. */
QUILL_PORT_API int32_t tev_feed_values_each(int32_t r, const TevValue *values, int32_t count, int32_t *accepted,
                                            uint8_t *outcomes);

QUILL_PORT_END

#endif /* QUILL_PORTS_TEVUSER_H */
