/*
 * quillapi/history.h - the history itself: feeding values to the running
 * archive of a repository without losing any, reading the stored values
 * back, and the dated backups of the data files and their restoration.
 *
 * repository is the 16-bit repository number, 1-based (the low 16 bits of
 * the argument, unsigned, as the admin store takes it).  Times are
 * microseconds since 1970-01-01 00:00:00 UTC; points are 1-based.
 *
 * A value is
 *   - accepted once the archive has put it into its queue (tev_history_feed
 *     returns only after that, or says which values were not);
 *   - stored once the archive has written it into the current file set's
 *     data files: from then on tev_history_read finds it;
 *   - durable once those files are synced: the archive syncs them within
 *     its sync interval, and on save cache, shift, backup and stop.
 *
 * Reading needs no archive: the values come from the data files of the
 * repository's file sets (arc.dat, arc.byte, arc.key, in the format of
 * the archive user library's README), opened read-only and never through
 * a symbolic link.  Only records that a key entry covers are read, so a
 * batch that a running archive is writing is never seen half written;
 * a file set reused (cut back) while it is read is read again.
 *
 * Rights: tev_history_read and tev_history_list_backups need the read
 * right (-81 and event 17 without it); tev_history_feed and
 * tev_history_restore pass the permission gate (both configuration bits).
 * The data files themselves are read and written with the caller's own
 * file permissions.
 */
#ifndef QUILLAPI_HISTORY_H
#define QUILLAPI_HISTORY_H

#include "common.h"

QUILLAPI_BEGIN_DECLS

/* One stored (or fed) value; the same 24-byte layout as a record of
 * arc.dat with its quality byte. */
typedef struct TevHistoryValue {
  int64_t time_us; /*  0 microseconds since 1970-01-01 UTC */
  double value;    /*  8 */
  uint32_t point;  /* 16 point number, 1-based */
  uint32_t status; /* 20 quality byte, 0 to 255 */
} TevHistoryValue;

/* What a read asks for.  Both bounds are included; a bound of INT64_MIN
 * or INT64_MAX leaves that side open. */
typedef struct TevHistoryRange {
  int64_t from_us;        /* first time wanted */
  int64_t to_us;          /* last time wanted, not before from_us */
  const uint32_t *points; /* the points wanted, in any order; null (with point_count 0): every point */
  int32_t point_count;    /* entries in points, 0 to TEV_HISTORY_MAX_POINTS */
  int32_t reserved;       /* 0 */
} TevHistoryRange;

#define TEV_HISTORY_MAX_POINTS 65536

/* Where a read goes on.  Set it to zero before the first call of a read
 * and hand the same cursor (and the same range) to every further call;
 * nothing else of a read is kept between calls (what the process keeps of
 * the data files, see tev_history_read, only saves work). */
typedef struct TevHistoryCursor {
  int64_t next_us;  /* the time the next call starts at */
  int64_t skip;     /* values at next_us handed out already */
  int32_t started;  /* 0 before the first call */
  int32_t done;     /* 1 once every value of the range was handed out */
} TevHistoryCursor;

/* Reads the next values of the range in time order into values[0 ..
 * capacity - 1]; *count receives how many.  Values of equal time come in
 * file set number order, then in the order they were written.  The file
 * sets read are the repository's active ones, in their configured
 * directories; a file set without data files, or with files of another
 * format, holds no values.
 * Cost: a call costs what its range needs, not the length of the
 * history.  When a file set's batches follow each other in time (as a
 * live feed writes them), the first batch of the range is found by binary
 * search over arc.key (about log2(batches) reads of one 32-byte entry),
 * and then only the entries and records of the batches the page needs
 * are read; the entries used are read once more at the end.  When they
 * do not, every key entry is read and every batch whose time range meets
 * the range.  Which key entries are whole, and whether their batches
 * follow each other in time, is checked once per process for each file
 * set (one pass over arc.key) and from then on only for the entries
 * appended since; a file set cut back, rewritten or replaced is checked
 * anew.  The process keeps that for the last 256 file sets read, under
 * 200 bytes each; the reading threads of a process share it.
 * Returns 0 (cursor->done is 1 when the range holds no further value),
 * -81 (no read right), -3 (no such repository), the admin store's status,
 * -10 (range, cursor, values or count null; capacity below 1; to_us before
 * from_us; point_count outside 0 to TEV_HISTORY_MAX_POINTS or points null
 * with a count), -2005 (out of memory) or TEV_E_HISTORY_READ (a data
 * file could not be read). */
QUILLAPI_EXPORT int32_t tev_history_read(int32_t repository, const TevHistoryRange *range,
                                         TevHistoryCursor *cursor, TevHistoryValue *values,
                                         int32_t capacity, int32_t *count);

/* What became of one fed value (outcomes of tev_history_feed). */
#define TEV_HISTORY_TAKEN 0      /* in the archive's queue */
#define TEV_HISTORY_REFUSED 1    /* refused for its content: point above numpts or 0, time outside the
                                    archive's past and future window */
#define TEV_HISTORY_NOT_TAKEN 2  /* not sent or not taken: the queue stayed full until the timeout, or
                                    the archive failed */

/* Feeds `count` values (0 to 65536) to the repository's running archive,
 * in order.  While the archive's queue is full the call waits and sends
 * the rest again: it gives up once the queue has taken none of them for
 * timeout_ms milliseconds (0: no waiting; each single request is bounded
 * as every archive request is).
 * *accepted (may be null) receives how many values the archive took;
 * outcomes (may be null) count bytes, one TEV_HISTORY_ outcome per value.
 * Returns 0 (every value taken), -81, -10 (values null with a count,
 * count outside 0 to 65536), TEV_E_HISTORY_REFUSED (some values refused
 * for their content, every other one taken), TEV_E_HISTORY_QUEUE_FULL
 * (the queue stayed full: the values from the first one not taken on were
 * not taken) or -70 (no archive runs, or it failed the request). */
QUILLAPI_EXPORT int32_t tev_history_feed(int32_t repository, const TevHistoryValue *values, int32_t count,
                                         int32_t timeout_ms, int32_t *accepted, uint8_t *outcomes);

/* One dated backup set: "<backup path>/<name>/<file set number>/arc.*",
 * made by one tev_start_backup. */
typedef struct TevBackupSet {
  char name[32];      /*   0 the set's directory name, its UTC start time: "20270102T031500Z" (a
                            second set of the same second gets "-2", "-3", ...) */
  int64_t time_us;    /*  32 the time the name gives */
  int64_t bytes;      /*  40 bytes of data files in the set */
  int32_t filesets;   /*  48 file sets in the set */
  int32_t complete;   /*  52 1 when the backup ended done (every file copied whole), else 0 */
} TevBackupSet;       /* 56 bytes */

/* Lists the dated backup sets under the repository's configured backup
 * path, oldest first, into sets[0 .. capacity - 1]; *count receives how
 * many there are (also when that is more than capacity).  A path that
 * does not exist holds none.
 * Returns 0, -81 (no read right), -3, the admin store's status, -10 (sets
 * null with a capacity, capacity below 0, count null), -2041 (more sets
 * than capacity: the first capacity are filled) or TEV_E_HISTORY_READ. */
QUILLAPI_EXPORT int32_t tev_history_list_backups(int32_t repository, TevBackupSet *sets, int32_t capacity,
                                                 int32_t *count);

/* The outcome of one restored file set. */
typedef struct TevRestoredFileset {
  int32_t fileset;      /* file set number, 1-based */
  int32_t check_status; /* the check's result as recorded: 1 passed, a negative finding code, 0 the
                           check could not run */
} TevRestoredFileset;

/* Restores the dated backup set `name` (as tev_history_list_backups gives
 * it): each file set in it gets its data files back in its configured
 * directory (each file through a synced temporary file that is renamed
 * over the old one, so a file is old or new, never mixed), and each is
 * then checked by the archive check program with the content check; the
 * results go into results[0 .. capacity - 1] (may be null with capacity
 * 0) and *count (may be null).  File sets not in the set are left as they
 * are.  The archive must not run: the restore holds the archive's lock
 * while it works, so none can start meanwhile.
 * Returns 0 (restored, every check passed), -81, -3 (no such repository
 * or set, or the set names a file set the repository does not have), -10
 * (name null or not a set's name), TEV_E_HISTORY_RUNNING (the archive
 * runs: nothing restored), TEV_E_HISTORY_INCOMPLETE (the set did not end
 * done: nothing restored), TEV_E_HISTORY_CHECK (restored, a check found
 * something or could not run) or TEV_E_HISTORY_READ (a file of the set
 * is missing: nothing restored; or a file could not be copied: the file
 * sets before it are restored). */
QUILLAPI_EXPORT int32_t tev_history_restore(int32_t repository, const char *name, TevRestoredFileset *results,
                                            int32_t capacity, int32_t *count);

QUILLAPI_END_DECLS

#endif /* QUILLAPI_HISTORY_H */
