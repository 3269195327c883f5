/*
 * mirtal_time.h - the two 8-byte time forms that XUST2XTS, XTS2XUST and
 * USTS2ASCII convert between.
 *
 * Admin-store time form (MirtalAdminTime): the form the admin store and the
 * archive keep, e.g. a file set's start and end time.
 *   bytes 0-3  int32 seconds since 1970-01-01 00:00:00 UTC
 *   bytes 4-7  int32 microseconds within that second, 0..999999
 *   All 8 bytes zero mean "no time yet" (a new admin-store entry holds
 *   them); that stamp has no text and converts to the unset database stamp.
 *
 * Database time stamp (MirtalDbTime): the form of type-code -8 fields.
 *   bytes 0-3  int32 seconds since 1970-01-01 00:00:00 UTC
 *   bytes 4-7  int32 nanoseconds within that second, 0..999999999
 *   The unset stamp is seconds -1 and nanoseconds 0 (the first 32-bit word
 *   all bits set, the second 0); it converts to the all-zero admin stamp.
 *
 * Consequently the instants 1970-01-01 00:00:00.000000 (admin form) and
 * 1969-12-31 23:59:59.000000 cannot be carried through a conversion:
 * XUST2XTS refuses the second one, since its database form would read as
 * unset.  Sub-microsecond digits are cut (toward the earlier time) by
 * XTS2XUST.
 *
 * Both are little-endian, as every value of this system.
 */
#ifndef QUILL_PLATFORM_MIRTAL_TIME_H
#define QUILL_PLATFORM_MIRTAL_TIME_H

#include <stdint.h>

typedef struct MirtalAdminTime {
  int32_t seconds;
  int32_t microseconds;
} MirtalAdminTime;

typedef struct MirtalDbTime {
  int32_t seconds;
  int32_t nanoseconds;
} MirtalDbTime;

/* The unset database stamp. */
#define MIRTAL_DB_TIME_UNSET_SECONDS (-1)

#ifdef __cplusplus
static_assert(sizeof(MirtalAdminTime) == 8, "admin time form is 8 bytes");
static_assert(sizeof(MirtalDbTime) == 8, "database time stamp is 8 bytes");
#endif

#endif /* QUILL_PLATFORM_MIRTAL_TIME_H */
