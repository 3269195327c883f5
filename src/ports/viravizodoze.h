/*
 * viravizodoze.h - the admin store, as the library calls it.
 *
 * The admin store is the authoritative configuration: repositories
 * (RepositoryHeader), their file sets (FileSetEntry) and the tuning data
 * (TuningData), shared between processes.  Every operation returns a
 * 32-bit status, 0 on success; the library passes a non-zero status on
 * unchanged.  Indexes and numbers are 16-bit; an index of 0 or less means
 * "not found".  Repository numbers are taken as unsigned 16-bit.
 *
 * Change flag: 1 when configured values change, else 0.
 */
#ifndef QUILL_PORTS_VIRAVIZODOZE_H
#define QUILL_PORTS_VIRAVIZODOZE_H

#include "ports/port.h"
#include "ports/formats/admin_records.h"

QUILL_PORT_BEGIN

/* Opens the store in the data directory, creating an empty one. */
QUILL_PORT_API int32_t AttachToVIRAvizOdozeSharedMemory(void);
/* Closes the store.  Harmless when nothing is attached. */
QUILL_PORT_API int32_t DetachFromVIRAvizOdozeSharedMemory(void);

/* Reads the store's header.  Only repository_count (third output) is part
 * of the interface; every output may be null. */
QUILL_PORT_API int32_t GetVIRAvizOdozeHeader(void *reserved_1, void *reserved_2, int16_t *repository_count,
                                             void *reserved_4, void *reserved_5);

QUILL_PORT_API int32_t GetVIRAvizOdozeTuningData(TuningData *tuning);
QUILL_PORT_API int32_t PutVIRAvizOdozeTuningData(const TuningData *tuning);

/* *index <= 0: no such repository. */
QUILL_PORT_API int32_t SearchVIRAvizOdozeRepositoryByNumber(uint16_t repository_number, int16_t *index);
/* *index <= 0: name absent; else its index and number. */
QUILL_PORT_API int32_t SearchVIRAvizOdozeRepositoryByName(const char *name, int16_t *index,
                                                          int16_t *repository_number);
/* Adds a repository with the given initial repository_status and gives its
 * new index and number. */
QUILL_PORT_API int32_t AddVIRAvizOdozeOneRepository(const char *name, int32_t initial_status, int16_t *index,
                                                    int16_t *repository_number);
QUILL_PORT_API int32_t GetVIRAvizOdozeOneRepository(int16_t index, RepositoryHeader *header);
/* Fills at most `capacity` headers at a stride of sizeof(RepositoryHeader). */
QUILL_PORT_API int32_t GetVIRAvizOdozeAllRepositories(int16_t capacity, RepositoryHeader *headers,
                                                      int16_t *count);
/* Stores the header whole; repository_number and fileset_count are kept by
 * the store whatever the caller passes. */
QUILL_PORT_API int32_t UpdateVIRAvizOdozeOneRepositoryHeader(int32_t change_flag, int16_t index,
                                                             const RepositoryHeader *header);
/* Marks the repository deleted (repository_status 2); it stays findable. */
QUILL_PORT_API int32_t DeleteVIRAvizOdozeOneRepository(int16_t index);

QUILL_PORT_API int32_t SaveVIRAvizOdozeToConfig(void);
QUILL_PORT_API int32_t LoadFromConfigIntoVIRAvizOdoze(void);

/* *fileset_index <= 0: no such file set. */
QUILL_PORT_API int32_t SearchVIRAvizOdozeFileSetByNumber(uint16_t repository_number, int16_t fileset_number,
                                                         int16_t *fileset_index);
QUILL_PORT_API int32_t GetVIRAvizOdozeOneFileSet(int16_t fileset_index, FileSetEntry *entry);
QUILL_PORT_API int32_t UpdateVIRAvizOdozeOneFileSet(int32_t change_flag, int16_t repository_index,
                                                    int16_t fileset_index, const FileSetEntry *entry);
/* Non-zero: the path may not be used by the repository (a file set other
 * than exclude_fileset_index uses it).  With 0, *fileset_number above 0
 * names an entry that may be taken over. */
QUILL_PORT_API int32_t CheckVIRAvizOdozeAllFileSetsForAFilePath(int16_t repository_index,
                                                                int16_t exclude_fileset_index,
                                                                const char *path, int16_t *fileset_index,
                                                                int16_t *fileset_number);
QUILL_PORT_API int32_t AddVIRAvizOdozeOneFileSet(int16_t repository_index, int16_t *fileset_number,
                                                 int16_t *fileset_index);
QUILL_PORT_API int32_t DeleteVIRAvizOdozeOneFileSetForOneRepository(int16_t repository_index,
                                                                    int16_t fileset_number);
/* Fills at most `capacity` entries at a stride of sizeof(FileSetEntry), in
 * file set number order: position k is file set k + 1. */
QUILL_PORT_API int32_t GetVIRAvizOdozeAllFileSetsForOneRepository(int16_t repository_index, int16_t capacity,
                                                                  FileSetEntry *entries, int16_t *count);
/* Returns the repository's current file set number. */
QUILL_PORT_API int16_t GetVIRAvizOdozeCurrentFileSetForOneRepository(int16_t repository_index);
/* Returns 1 when the repository has an active file set, else 0. */
QUILL_PORT_API int32_t RepositoryHasOneActiveFileSet(int16_t repository_index);

/* The tuning data with its change counter, which changes with every write
 * of the tuning data (as a header's counter does). */
QUILL_PORT_API int32_t GetVIRAvizOdozeTuningDataCounted(TuningData *tuning, uint32_t *change_counter);
/* Stores the whole TuningData when change_counter is 0 or the counter the
 * store holds now; else VIZ_E_STALE and nothing is written. */
QUILL_PORT_API int32_t PutVIRAvizOdozeTuningDataCounted(const TuningData *tuning, uint32_t change_counter);

/* Creates a repository from a whole header in one durable commit: a free
 * (status 0) header of the same name is taken over with its index and
 * number, a used one gives VIZ_E_NAME_EXISTS, otherwise a new header is
 * added.  A VIZ_INTENT_CREATION intent for the repository is committed
 * with it. */
QUILL_PORT_API int32_t CreateVIRAvizOdozeOneRepository(const RepositoryHeader *header, int16_t *index,
                                                       int16_t *repository_number);

/* The listing's view of one repository, without the rest of its header. */
typedef struct VizRepositorySummary {
  int16_t index;
  int16_t repository_number;
  int32_t repository_status;
  char name[32];
} VizRepositorySummary;
/* Fills at most `capacity` summaries in index order; VIZ_E_ROOM as
 * GetVIRAvizOdozeAllRepositories. */
QUILL_PORT_API int32_t GetVIRAvizOdozeRepositorySummaries(int16_t capacity, VizRepositorySummary *summaries,
                                                          int16_t *count);

/* The journal of changes that reach both stores.  An intent says which
 * part of the record database must be made to match the admin store; it
 * is committed with the admin-store change it belongs to and cleared once
 * the record database holds that change. */
#define VIZ_INTENT_CHANGE 1   /* the repository's record must match its header and file sets */
#define VIZ_INTENT_CREATION 2 /* a creation: kept when its record is whole, else released */
#define VIZ_INTENT_TUNING 3   /* HistoryParameters must match the tuning data */
#define VIZ_INTENT_ALL 4      /* every record must match (the content was replaced) */

typedef struct VizIntent {
  int32_t kind;              /* VIZ_INTENT_* */
  int32_t repository_number; /* CHANGE, CREATION: the repository; else 0 */
  int32_t fileset_number;    /* the file set changed, 0 for none */
  uint32_t sequence;         /* given by the store: later intents have higher ones */
} VizIntent;

/* The journal lock orders the changes that reach both stores, over every
 * process of the data directory: who holds it may change both stores and
 * clear intents; an intent found while holding it was left behind by a
 * change that did not finish.  It is released when its process dies.
 * Taking it again in the thread that holds it nests.  Another process's
 * hold is waited for at most QUILL_LOCK_WAIT_MS milliseconds (10 s by
 * default), then VIZ_E_LOCK_TIMEOUT: members of the home's group can open
 * the lock file, so none of them can make a change wait without end. */
QUILL_PORT_API int32_t LockVIRAvizOdozeJournal(void);
QUILL_PORT_API int32_t UnlockVIRAvizOdozeJournal(void);
/* The calling thread's next write (any write operation of this store)
 * commits `intent` in its own transaction; the store gives its sequence.
 * A failed write drops it.  A CHANGE over a pending CREATION of the same
 * repository keeps the CREATION. */
QUILL_PORT_API int32_t StageVIRAvizOdozeIntent(const VizIntent *intent);
/* The calling thread's next write that commits also removes the pending
 * intent under the key of `intent` when it still has intent->sequence, so
 * that clearing an intent costs no commit of its own. */
QUILL_PORT_API int32_t StageVIRAvizOdozeIntentClear(const VizIntent *intent);
/* The intent the calling thread's last committed write put (kind 0: none),
 * with its sequence. */
QUILL_PORT_API int32_t GetVIRAvizOdozeLastIntent(VizIntent *intent);
/* Commits `intent` on its own, durably: for a change whose first step is
 * in the record database. */
QUILL_PORT_API int32_t PutVIRAvizOdozeIntent(const VizIntent *intent);
/* Removes the pending intent of the same kind key (repository, tuning or
 * whole store), in a durable commit. */
QUILL_PORT_API int32_t ClearVIRAvizOdozeIntent(const VizIntent *intent);
/* Every pending intent that passes its seal, in sequence order; VIZ_E_ROOM
 * as the listings. */
QUILL_PORT_API int32_t GetVIRAvizOdozeIntents(int16_t capacity, VizIntent *intents, int16_t *count);

/* The change transaction of the calling thread: from Begin to End, every
 * operation of the thread runs in one write transaction (a refused one
 * still changes nothing), which no other reader sees and nothing makes
 * durable before End commits it.  Nested calls count; only the outermost
 * End acts: commit non-zero commits it with the staged intent and clears
 * in one durable commit, 0 drops all of it. */
QUILL_PORT_API int32_t BeginVIRAvizOdozeChange(void);
QUILL_PORT_API int32_t EndVIRAvizOdozeChange(int32_t commit);
/* As StageVIRAvizOdozeIntent, with `size` bytes of plan (the record-
 * database writes the intent stands for) sealed with it. */
QUILL_PORT_API int32_t StageVIRAvizOdozeIntentPlan(const VizIntent *intent, const void *plan, uint32_t size);
/* The plan of the pending intent under the key of `intent` when it still
 * has intent->sequence; *size its length (0: none).  VIZ_E_NOT_FOUND,
 * VIZ_E_RECORD_DAMAGED (fails its seal), VIZ_E_ROOM (*size the room
 * needed). */
QUILL_PORT_API int32_t GetVIRAvizOdozeIntentPlan(const VizIntent *intent, void *plan, uint32_t capacity,
                                                 uint32_t *size);
/* aside 0: the pending intents that fail their seal; aside non-zero: the
 * intents set aside.  Kind and repository number from the key; sequence 0
 * for a damaged one, the set-aside number for one set aside.  VIZ_E_ROOM
 * as the listings. */
QUILL_PORT_API int32_t GetVIRAvizOdozeDamagedIntents(int32_t aside, int16_t capacity, VizIntent *intents,
                                                     int16_t *count);
/* Moves whatever is pending under the key of `intent` (damaged or not) to
 * the intents set aside, which nothing replays.  None pending: 0. */
QUILL_PORT_API int32_t SetAsideVIRAvizOdozeIntent(const VizIntent *intent);

/* The tail anchor of the record database's audit trail: the id and hash of
 * the newest entry that database had committed when the anchor was staged.
 * Kept in this store so that entries removed from the end of the trail,
 * which its hash chain cannot show, are seen.  The calling thread's next
 * write that commits stores a staged anchor, unless the store holds one
 * with a higher id already (an anchor never moves back); a failed write
 * keeps it staged.  hash: 64 hex digits, NUL-terminated. */
typedef struct VizAuditAnchor {
  int64_t id;      /* 0: no anchor */
  char hash[72];
} VizAuditAnchor;
/* VIZ_E_ARGUMENT for a null anchor, a negative id or a hash without its
 * terminator. */
QUILL_PORT_API int32_t StageVIRAvizOdozeAuditAnchor(const VizAuditAnchor *anchor);
/* The anchor stored (id 0 and "" when none was).  VIZ_E_ARGUMENT for a
 * null output, VIZ_E_NOT_ATTACHED before attach, VIZ_E_RECORD_DAMAGED when
 * it fails its seal. */
QUILL_PORT_API int32_t GetVIRAvizOdozeAuditAnchor(VizAuditAnchor *anchor);

QUILL_PORT_END

#endif /* QUILL_PORTS_VIRAVIZODOZE_H */
