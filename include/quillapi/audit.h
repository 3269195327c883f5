/*
 * quillapi/audit.h - the audit trail: who changed the configuration, when,
 * and each changed field from what to what, in a record that cannot be
 * edited unnoticed.
 *
 * Every export that changes the configuration through the journal - the
 * repository, file set and tuning exports, their creation, deletion and
 * restoration, the backup path (tev_set_backup_path), the name a
 * repository's record goes by (tev_set_name: field "name in the record"),
 * the synchronisation loads that change the copies in effect and the
 * configuration's reload - appends one entry per field it changed (also
 * of a file set the record database holds no occurrence of), in the same
 * record-database transaction as the change itself: an entry exists
 * exactly when its change took effect, also when a change interrupted
 * between its two commits is finished by the next change or attach.  So
 * do, each in one
 * record-database transaction of its own, a change of the rights (field
 * "rights of uid N", the bits in hex), the configuration's save (field
 * "configuration file") and the archive requests after which the archive
 * stored something (tev_shift, and tev_mount or tev_dismount when they
 * move the archive to another file set: the file sets' end and start
 * times, appended once the archive acknowledged the request; the archive
 * commits its own writes).  A refused change appends nothing (its refusal
 * is event 17 of the event log, as before).
 *
 * Each entry carries the SHA-256 (lower-case hex) of its content and of
 * the previous entry's hash (64 zeros before the first entry): its
 * members in the order of TevAuditEntry, numbers as decimal text each
 * followed by a newline, texts as their length, a colon and their bytes,
 * then the previous hash.  tev_audit_verify recomputes the chain; an
 * entry changed, removed or inserted behind the library's back breaks it
 * at that entry or the one after it.
 *
 * The tail anchor: the chain alone cannot show its newest entries removed,
 * so the admin store keeps the id and hash of the newest entry the record
 * database had committed, refreshed in the admin-store commit that clears
 * the intents the record database has applied (the first commit of every
 * change; no flush of its own) and never moved back.  tev_audit_verify
 * reports a trail that ends before the anchor, or whose entry at the
 * anchor's id has another hash, as broken.  It does not cover entries
 * newer than the anchor (those of the latest change, until the next change
 * anchors them), nor someone who can write both stores and rewrites chain
 * and anchor together.  The chain has no key: it shows edits, not who may
 * make them (whoever can write the database files can also write a new
 * chain; keep their rights narrow).
 *
 * Rights: both functions need the read right (-81 and event 17 without
 * it).  Times are microseconds since 1970-01-01 00:00:00 UTC.
 */
#ifndef QUILLAPI_AUDIT_H
#define QUILLAPI_AUDIT_H

#include "common.h"

QUILLAPI_BEGIN_DECLS

/* One entry.  Texts are NUL-terminated.  Values are in the units of the
 * latest (_V4) exports: times in the store unit, file sizes decoded; a
 * value that did not exist before (a creation) is "". */
typedef struct TevAuditEntry {
  int64_t id;                 /* 1, 2, ... in the order of the changes */
  int64_t time_us;            /* when the change was made */
  int32_t uid;                /* the operating-system user who made it */
  int32_t pid;                /* its process */
  int32_t repository_number;  /* 0: the tuning data */
  int32_t fileset_number;     /* 0: a field of the repository itself */
  char user[64];              /* the user's name (its uid when it has none) */
  char program[64];           /* the program's short name */
  char export_name[64];       /* the export the caller called, e.g. "tev_set_parameters_V4"
                               * (a creation from a record names its own export for the
                               * file sets it adds; "mirtal_grant" or "mirtal_revoke" for
                               * a change of rights) */
  char repository_name[32];
  char fileset_name[256];     /* the file set's configured directory */
  char field[64];             /* e.g. "numpts", "numpts in effect", "numpts maximum",
                               * "file sets" (the repository's count of them) */
  char before[256];
  char after[256];
  char hash[72];              /* 64 hex digits */
} TevAuditEntry;

/* Which entries a read gives; a member left 0 (or "") does not filter. */
typedef struct TevAuditQuery {
  int64_t since_us;           /* entries at or after this time */
  int64_t until_us;           /* entries before this time; 0: no end */
  int32_t repository_number;  /* entries of this repository */
  int32_t uid_given;          /* non-zero: only entries of uid */
  int32_t uid;
  char user[64];              /* only entries of this user name */
} TevAuditQuery;

/* Up to `capacity` entries that pass `query` with an id above `after_id`,
 * in id order, into entries[0 .. capacity - 1]; *count receives how many.
 * To read everything, start with after_id 0 and go on with the last id
 * read until *count is below capacity.  Returns 0, -81 (no read right),
 * -10 (a null query or count, a negative capacity, null entries with a
 * capacity) or the record database's status. */
QUILLAPI_EXPORT int32_t tev_audit_read(const TevAuditQuery *query, int64_t after_id, int32_t capacity,
                                       TevAuditEntry *entries, int32_t *count);

/* Checks the whole chain and its tail against the admin store's anchor.
 * *checked receives the number of entries read, *first_bad the id of the
 * first entry whose number or hash does not follow from the entries before
 * it, or of the anchored entry when its hash is not the anchor's, or
 * *checked + 1 when the trail ends before the anchored entry (the first
 * entry missing); 0 when the trail is intact.  Returns 0, -81, -10 (a null
 * output), the admin store's status (its anchor cannot be read) or the
 * record database's status. */
QUILLAPI_EXPORT int32_t tev_audit_verify(int64_t *checked, int64_t *first_bad);

QUILLAPI_END_DECLS

#endif /* QUILLAPI_AUDIT_H */
