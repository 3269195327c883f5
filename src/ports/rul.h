/*
 * rul.h - the common runtime library, as the library calls it.
 */
#ifndef QUILL_PORTS_RUL_H
#define QUILL_PORTS_RUL_H

#include "ports/port.h"

/* The length of every text rul_ctime gives, and the buffer that holds it
 * with its terminator. */
#define RUL_CTIME_LENGTH 23
#define RUL_CTIME_SIZE (RUL_CTIME_LENGTH + 1)

QUILL_PORT_BEGIN

/* The time `*seconds` (seconds since 1970-01-01 00:00:00 UTC, negative
 * before it) as text in UTC: "YYYY-MM-DD hh:mm:ss UTC", always exactly
 * RUL_CTIME_LENGTH characters and a terminator.  A null pointer gives 23
 * '?'.  Never returns null.  The text lies in a buffer of the calling
 * thread that the next call from that thread overwrites. */
QUILL_PORT_API const char *rul_ctime(const int32_t *seconds);

QUILL_PORT_END

#endif /* QUILL_PORTS_RUL_H */
