/*
 * mirtal_admin.h - administration of the record database: who holds which
 * permission bits, and what the event log holds.
 *
 * Permission model.  One row of permission bits per operating-system user
 * (uid), kept in mirtal_permissions.db beside the database: a file owned by
 * the owner of the data directory (the home's owner), mode 0640, which the
 * home's group may read and only the home's owner (and root) may write.
 * GETDBPERMIS answers the bits of the calling process's real uid
 * (getuid()); a user without a row holds no bits, and so does everyone
 * while the table file is missing, is not a regular file or belongs to
 * anyone but the home's owner, or the database cannot be opened.  The
 * table file is made only by a process of the home's owner or root, and
 * starts with every bit (-1) for the home's owner (or with the rows an
 * earlier version kept inside the database, when the home's owner owns that
 * file).  Making a new database file gives its maker no right.  The
 * configuration library asks for MIRTAL_PERM_CONFIGURE (both bits) before
 * it changes anything and for MIRTAL_PERM_READ before a guarded read.
 *
 * Who may grant and revoke: root (uid 0) and the home's owner, who keeps
 * this right after revoking every bit of its own; a holder of
 * MIRTAL_PERM_ADMIN only if the home's owner has made the table file
 * writable for it.  Every grant and revoke is written to the event log
 * (source MIRTAL_EVENT_SOURCE, events MIRTAL_EVENT_GRANT /
 * MIRTAL_EVENT_REVOKE, arg_1 the uid, arg_2 the bits asked for, arg_3 the
 * bits held afterwards).
 *
 * The database file is readable and writable by its owner and group only
 * (0660); the data directory the stores make has mode 3770, so that files
 * take its group and no member deletes or replaces another's.  The
 * database and its -wal and -shm files are not opened through a symbolic
 * link, and the database not when it belongs to anyone but the home's
 * owner or the caller.
 *
 * The listing callbacks run after the database lock is released, so they
 * may call any mirtal function.
 */
#ifndef QUILL_PLATFORM_MIRTAL_ADMIN_H
#define QUILL_PLATFORM_MIRTAL_ADMIN_H

#include "ports/mirtal_status.h"
#include "ports/port.h"

/* Permission bits. */
#define MIRTAL_PERM_READ 0x00000001      /* guarded reads */
#define MIRTAL_PERM_CONFIGURE 0x00010080 /* both bits: change the configuration */
#define MIRTAL_PERM_ADMIN 0x40000000     /* grant and revoke */
#define MIRTAL_PERM_ALL (-1)             /* every bit: the creator's start */

/* Events the database logs itself. */
#define MIRTAL_EVENT_SOURCE 77
#define MIRTAL_EVENT_GRANT 1
#define MIRTAL_EVENT_REVOKE 2

QUILL_PORT_BEGIN

/* One row of the permission table. */
typedef struct MirtalPermission {
  uint32_t uid;
  int32_t bits;
} MirtalPermission;

/* One entry of the event log.  time_us: microseconds since 1970-01-01 UTC;
 * process: the process name (/proc/self/comm), NUL-terminated.  count: how
 * many times the event came; a refusal (event 17) of the same user and
 * process with the same arguments within 60 s of the entry's first one,
 * with no other event between, is counted into the entry instead of making
 * one of its own (so a flood of refusals grows the log by one entry a
 * minute).  last_us: the time of the last one counted. */
typedef struct MirtalEvent {
  int64_t id;
  int64_t time_us;
  uint32_t uid;
  int32_t pid;
  char process[32];
  int32_t source;
  int32_t severity;
  int32_t event;
  int32_t args[5];
  int32_t count;
  int64_t last_us;
} MirtalEvent;

/* Called once per row or entry, in ascending uid / id order.  Return 0 to
 * go on, non-zero to stop early.  The pointer is valid during the call. */
typedef int (*MirtalPermissionFn)(const MirtalPermission *row, void *context);
typedef int (*MirtalEventFn)(const MirtalEvent *event, void *context);

/* Adds `bits` to the bits of user `uid` (a row is made when missing).
 * Returns 0; MIRTAL_E_PERMISSION when the caller may not grant (see above;
 * nothing changes); MIRTAL_E_OPEN, MIRTAL_E_FORMAT, MIRTAL_E_BUSY,
 * MIRTAL_E_DATABASE when the database cannot be used. */
QUILL_PORT_API int16_t mirtal_grant(uint32_t uid, int32_t bits);

/* Takes `bits` away from user `uid`; a user left with no bits loses its row.
 * Revoking from a user without a row changes nothing and returns 0.
 * Statuses as mirtal_grant. */
QUILL_PORT_API int16_t mirtal_revoke(uint32_t uid, int32_t bits);

/* *bits: the permission bits of user `uid` (0 without a row).  Any user
 * may ask.  Returns 0, MIRTAL_E_ARGUMENT for a null bits, or a database
 * status (then *bits is 0). */
QUILL_PORT_API int16_t mirtal_permission_of(uint32_t uid, int32_t *bits);

/* Calls fn for every row of the permission table.  Any user may list.
 * Returns 0, MIRTAL_E_ARGUMENT for a null fn, or a database status. */
QUILL_PORT_API int16_t mirtal_list_permissions(MirtalPermissionFn fn, void *context);

/* Calls fn for at most `max_events` entries of the event log whose id is
 * above `after_id` (0: from the start), oldest first.  Returns 0,
 * MIRTAL_E_ARGUMENT for a null fn or a max_events below 1, or a database
 * status. */
QUILL_PORT_API int16_t mirtal_list_events(int64_t after_id, int32_t max_events, MirtalEventFn fn,
                                          void *context);

/* Writes the path of the database file, NUL-terminated, into buffer.
 * Returns its length, or -1 when no data directory can be named or the
 * path does not fit in `size` bytes.  Opens nothing. */
QUILL_PORT_API int32_t mirtal_database_path(char *buffer, size_t size);

QUILL_PORT_END

#endif /* QUILL_PLATFORM_MIRTAL_ADMIN_H */
