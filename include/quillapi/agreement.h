/*
 * quillapi/agreement.h - whether the admin store and the record database
 * agree, and bringing the record database back in line.
 *
 * The admin store is the authority.  For every repository it holds, the
 * record database must hold one usable record with the same number,
 * status, both copies of every parameter that has a record field (in the
 * record's units: time values in tenths, sizes decoded) and one file set
 * occurrence per file set (at most 113) with the file set's record status,
 * path, use-global flag, size, threshold and time span (the configured
 * copies, and the copies in effect of path, size, threshold and time
 * span); a repository record whose repository the admin store does not
 * hold, or holds free (status 0), must be released; HistoryParameters must
 * match the tuning data.
 *
 * What agrees is exactly what the exports write without a fault:
 *  - a time value agrees when the record's tenths are the admin store's
 *    value times ten or truncate to it (version 1 of the exports hands the
 *    record the caller's tenths, the admin store their whole units);
 *  - a file set's copy in effect of its threshold and time span agrees
 *    with the entry's copy in effect or with its configured copy (an add
 *    taking the repository's values seeds the record's copy from the
 *    repository's configured value, the _V2 and _V3 adds the entry's from
 *    the repository's copy in effect; only the load writes both alike);
 *  - the record's name agrees when its own name, or its configured name
 *    (which a rename writes; the record keeps its own name), is the
 *    repository's name.
 * Anything else (a value written directly, a write lost to a kill or a
 * full disk) is a difference.  A change that did not reach the record
 * database (its process died between the two stores' commits) leaves an
 * intent in the admin store that carries its record writes, which the next
 * change or attach carries out; until then its difference is reported like
 * any other.  A write the record database refused is not repeated: its
 * difference stays until a repair.
 */
#ifndef QUILLAPI_AGREEMENT_H
#define QUILLAPI_AGREEMENT_H

#include "common.h"

QUILLAPI_BEGIN_DECLS

/* What a difference is. */
#define TEV_DIFFERENCE_RECORD_MISSING 1 /* the repository has no record */
#define TEV_DIFFERENCE_RECORD_ORPHAN 2  /* a record in use for a repository the admin store lacks */
#define TEV_DIFFERENCE_FIELD 3          /* a field of the record differs */
#define TEV_DIFFERENCE_TUNING 4         /* HistoryParameters differs from the tuning data */
#define TEV_DIFFERENCE_ADMIN_EMPTY 6    /* the admin store is empty, the record database is not */

/* One difference between the stores. */
typedef struct TevStoreDifference {
  int32_t kind;              /* TEV_DIFFERENCE_* */
  int32_t repository_number; /* 0 for tuning and the whole store */
  int32_t record_id;         /* the record concerned, 0 for none */
  char name[32];             /* the repository's name, "" when unknown */
  char field[32];            /* the field ("numpts", "current_cache", "file sets", ...) or "" */
  char admin_value[256];     /* what the admin store gives, in the record's units */
  char record_value[256];    /* what the record database holds */
} TevStoreDifference;

/* Compares both stores repository by repository and reports every
 * difference into differences[0 .. capacity) (may be null with capacity
 * 0); *count receives the number found, also beyond capacity.  With repair
 * non-zero the record database is then brought in line with the admin
 * store: missing records created, orphaned records released (their names
 * free again), differing values written again, HistoryParameters written
 * from the tuning data; the differences reported
 * are those found before the repair.  An admin store that holds no
 * repository while the record database holds repository records in use is
 * never repaired (that is a lost admin store, not a new one): it is
 * reported as TEV_DIFFERENCE_ADMIN_EMPTY and the call gives
 * TEV_E_ADMIN_STORE_EMPTY.
 * Comparing without repair is a read: it needs the read right only and
 * changes nothing.
 * Returns 0 (the stores were compared; with repair, and differences,
 * repaired), -10 for a null count, -81 (event 17 logged) without the read
 * right, or when repair is asked without the configuration rights,
 * TEV_E_ADMIN_STORE_EMPTY, or the status of the store that failed. */
QUILLAPI_EXPORT int32_t tev_compare_stores(int32_t repair, TevStoreDifference *differences, int32_t capacity,
                                           int32_t *count);

/* What an intent set aside named. */
#define TEV_INTENT_REPOSITORY 1 /* a repository (repository_number) */
#define TEV_INTENT_TUNING 3     /* the tuning data */
#define TEV_INTENT_ALL 4        /* the whole store */

/* A change whose record-database writes could not be carried out again at
 * recovery: its intent was damaged, or the record database refused the
 * writes.  It was set aside, so that it holds up no other change, and what
 * it named was brought in line with the admin store instead. */
typedef struct TevSetAsideIntent {
  int32_t kind;              /* TEV_INTENT_* */
  int32_t repository_number; /* TEV_INTENT_REPOSITORY: the repository; else 0 */
  uint32_t number;           /* increases with each intent set aside */
} TevSetAsideIntent;

/* Lists the intents set aside into intents[0 .. capacity) (may be null
 * with capacity 0); *count receives their number, also beyond capacity.
 * Returns 0, -10 for a null count, or the admin store's status. */
QUILLAPI_EXPORT int32_t tev_get_set_aside_intents(TevSetAsideIntent *intents, int32_t capacity,
                                                  int32_t *count);

/* The number of changes whose record-database writes are still to be
 * carried out: their process died between the two stores' commits, or the
 * record database could not be used.  The next change or attach of any
 * process carries them out.  A read: it needs no right and changes
 * nothing.  *count receives the number (0 when the stores are settled).
 * Returns 0, -10 for a null count, or the failing store's status. */
QUILLAPI_EXPORT int32_t tev_get_pending_changes(int32_t *count);

QUILLAPI_END_DECLS

#endif /* QUILLAPI_AGREEMENT_H */
