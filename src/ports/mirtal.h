/*
 * mirtal.h - the record database, as the library calls it.
 *
 * Records have a 32-bit id (0 or less: none), a name of at most 15
 * characters, the definition they are an instance of and a usable flag.
 * Fields are addressed by 32-bit field tag and exchanged through parallel
 * arrays of tags, 16-bit type codes and one packed value buffer (see
 * ports/formats/packing.h).  Status outputs are 16-bit; callers preset them to -3
 * ("not found") and treat 0 as success.
 */
#ifndef QUILL_PORTS_MIRTAL_H
#define QUILL_PORTS_MIRTAL_H

#include "ports/port.h"

QUILL_PORT_BEGIN

/* Reads / writes `count` fields of one record in one transaction.
 * errors[i] receives the error of field i (0: none); *status 0 on success.
 * A failed write changes nothing. */
QUILL_PORT_API void RDBVALS(int32_t record_id, int16_t count, const int32_t *tags, const int16_t *types,
                            void *values, int16_t *errors, int16_t *status);
QUILL_PORT_API void WDBVALS(int32_t record_id, int16_t count, const int32_t *tags, const int16_t *types,
                            const void *values, int16_t *errors, int16_t *status);

/* The record whose repository_number is the number given; 0 or less: none. */
QUILL_PORT_API int32_t RepositoryRecid(uint16_t repository_number);
/* The record of that name (name need not be terminated within length). */
QUILL_PORT_API int32_t NAME2RECID(const char *name, int16_t length);
QUILL_PORT_API int32_t RECORD_ID(const char *name, int16_t length);
/* *status 0: the record exists (*record_id its id); -3: none; else error. */
QUILL_PORT_API void DECODNAM(const char *name, int16_t length, int32_t *record_id, int16_t *status);

/* *repository_status: the record's repository_status (non-zero: in use).
 * Returns 0 or an error. */
QUILL_PORT_API int16_t getReposStatus(int32_t record_id, int16_t *repository_status);
/* The highest repository_number of any repository record (0: none). */
QUILL_PORT_API int16_t GetMaxRepositoryNumber(void);

/* *record_id in: where to start looking (1); out: a free id, 0 when none. */
QUILL_PORT_API void NXTFREE(int16_t reserved, int32_t *record_id);
/* Creates record `record_id` named `name` (blank-padded to `length`) as an
 * instance of the definition `definition_id`. */
QUILL_PORT_API void CREATEREC(int32_t record_id, int32_t definition_id, const char *name, int16_t length,
                              int16_t *status);
/* Links the record to HistoryParameters.  Returns 0 or an error. */
QUILL_PORT_API int16_t SetHistoryParamID(int32_t record_id);
QUILL_PORT_API void MAKUSABL(int32_t record_id, int16_t *status);
QUILL_PORT_API void MAKUNUSA(int32_t record_id, int16_t *status);
/* Non-zero: the record is usable. */
QUILL_PORT_API int16_t VALIDUSA(int32_t record_id);
QUILL_PORT_API void DELETREC(int32_t record_id, int16_t *status);

/* Removes `count` occurrences of the repeat area that holds field `tag`,
 * starting at occurrence `occurrence`. */
QUILL_PORT_API void DELOCCS(int32_t record_id, int32_t tag, int16_t count, int16_t occurrence, int16_t *error,
                            int16_t *status);

/* Lists records.  The library's one query is
 * GETRECORDLIST(1, -18, 0, 1, 0, 0, 1, 0, ids, ...): scope 1 (the whole
 * database), record class -18 (definition records), from id 0, usable
 * records only, no field filter, at most 1 id, list empty so far; it finds
 * the definition of repository records.  ids must hold max_ids entries. */
QUILL_PORT_API void GETRECORDLIST(int16_t scope, int16_t record_class, int32_t from_id, int16_t usable_only,
                                  int32_t filter_tag, int32_t filter_value, int16_t max_ids, int16_t count,
                                  int32_t *ids, int16_t *reserved_1, int16_t *reserved_2, int16_t *status,
                                  int16_t *found);

/* Occurrences in use of the record's repeat area.  Return 0 or an error. */
QUILL_PORT_API int16_t getNumFilesets(int32_t record_id, int16_t *count);
QUILL_PORT_API int16_t setNumFilesets(int32_t record_id, int16_t count);

/* *list receives a malloc'ed array of *count repository record ids, which
 * the caller releases with free(), also when the call fails. */
QUILL_PORT_API int16_t getReposList(int32_t **list, int32_t *count);
/* The repository number of a repository record. */
QUILL_PORT_API int16_t searchReposListForID(int32_t record_id, int16_t *repository_number);

/* target = source blank-padded to `width`; a null source or a length of 0
 * gives all blanks.  No terminator is written. */
QUILL_PORT_API void MOVESPFILL(const char *source, int16_t length, char *target, int16_t width);

/* Admin-store time form <-> database time stamp, 8 bytes each.
 * Return 0 or an error. */
QUILL_PORT_API int16_t XUST2XTS(const void *admin_time, void *db_time);
QUILL_PORT_API int16_t XTS2XUST(const void *db_time, void *admin_time);
/* Writes `length` characters of text for an admin-store time stamp (no
 * terminator); *error non-zero when the stamp cannot be converted. */
QUILL_PORT_API void USTS2ASCII(const void *admin_time, char *text, int16_t length, int16_t *error);

/* Called once after a repository is created; path may be null. */
QUILL_PORT_API int16_t OBXFolderSettings(const char *path);

/* *bits: the calling user's permission bits.  Other outputs unused. */
QUILL_PORT_API void GETDBPERMIS(int32_t request, int32_t *reserved_1, int32_t *bits, int32_t *reserved_3);
/* Appends an event to the event log with the time, the user and the process. */
QUILL_PORT_API void LogOBXEvent(int32_t source, int32_t severity, int32_t event, int32_t arg_1, int32_t arg_2,
                                int32_t arg_3, int32_t arg_4, int32_t arg_5);

/* Commits a change of the database's own (a counter), so that a commit a
 * killed process left written but unpublished can no longer surface later.
 * Returns 0 or an error. */
QUILL_PORT_API int16_t SettleWriteAheadLog(void);

/* A batch: the calling thread's calls up to EndMirtalBatch run in one
 * transaction (each call still changes nothing when it fails), which no
 * other thread or process sees before it commits.  Nested begins count;
 * only the outermost end acts.  EndMirtalBatch with commit non-zero
 * records `sequence` as the sequence of the last applied admin-store
 * intent in the same transaction and commits it (flushed before 0 is
 * returned); with 0 it rolls everything back.  Return 0 or an error. */
QUILL_PORT_API int16_t BeginMirtalBatch(void);
QUILL_PORT_API int16_t EndMirtalBatch(int32_t commit, uint32_t sequence);
/* The sequence the last committed batch recorded (0: none yet). */
QUILL_PORT_API int16_t GetMirtalAppliedSequence(uint32_t *sequence);

/* Reloads the database (mode 0).  Returns 0 or an error (MIRTAL_E_ARGUMENT
 * inside the calling thread's batch, which a reload would lose). */
QUILL_PORT_API int16_t load_from_file(int32_t mode);

/* Points to the database's status area; its 16-bit status word lies at
 * byte MIRTAL_STATUS_WORD_OFFSET. */
#define MIRTAL_STATUS_WORD_OFFSET 44
QUILL_PORT_API extern void *MIRTAL_DB_PNTR;

/* The audit trail: one entry per field an accepted change changed.  Text
 * members are NUL-terminated.  Entries are numbered 1, 2, ... in the order
 * they are appended; each entry's hash is the SHA-256 (lower-case hex) of
 * its content and the previous entry's hash (ports/formats/audit_entry.h). */
typedef struct MirtalAuditEntry {
  int64_t id;                /* assigned by the append */
  int64_t time_us;           /* UTC, microseconds since 1970 */
  int32_t uid;
  int32_t pid;
  int32_t repository_number; /* 0: none (tuning, the whole store) */
  int32_t fileset_number;    /* 0: none */
  char user[64];
  char program[64];
  char export_name[64];
  char repository_name[32];
  char fileset_name[256];
  char field[64];
  char before[256];
  char after[256];
  char hash[72];             /* assigned by the append */
} MirtalAuditEntry;

/* Which entries a read gives; a zero member does not filter. */
typedef struct MirtalAuditFilter {
  int64_t since_us;          /* entries at or after */
  int64_t until_us;          /* entries before; 0: no end */
  int32_t repository_number;
  int32_t uid_given;         /* non-zero: only entries of uid */
  int32_t uid;
  char user[64];             /* "": any user name */
} MirtalAuditFilter;

/* Appends an entry (in the caller's batch when one is open), numbering
 * and chaining it.  Returns 0 or an error. */
QUILL_PORT_API int16_t AppendMirtalAuditEntry(const MirtalAuditEntry *entry);
/* Up to `capacity` entries with an id above `after_id` that pass the
 * filter, in id order, into entries; *count their number.  0 or an error. */
QUILL_PORT_API int16_t ReadMirtalAuditLog(const MirtalAuditFilter *filter, int64_t after_id, int32_t capacity,
                                          MirtalAuditEntry *entries, int32_t *count);
/* Checks the whole chain: *checked the entries read, *first_bad the id of
 * the first entry whose hash or number does not follow (0: intact).
 * Returns 0 or an error. */
QUILL_PORT_API int16_t VerifyMirtalAuditLog(int64_t *checked, int64_t *first_bad);
/* The newest entry's id and hash (hash[72], NUL-terminated): id 0 and ""
 * for an empty trail.  Inside the caller's batch, as the batch sees it.
 * Returns 0 or an error. */
QUILL_PORT_API int16_t GetMirtalAuditTail(int64_t *id, char *hash);

QUILL_PORT_END

#endif /* QUILL_PORTS_MIRTAL_H */
