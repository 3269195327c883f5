/*
 * mirtal_status.h - every status the record database returns.
 *
 * Statuses are signed 16-bit.  0 is success; the status word of the
 * database's status area (MIRTAL_DB_PNTR, byte 44) uses 0, MIRTAL_S_NOT_OPEN
 * and the open and database errors below.  The record database's own error
 * codes lie in -3101..-3199 so that they never collide with the codes the
 * configuration library adds itself; -3 and -9 keep the meaning its callers
 * rely on.
 *
 * MIRTAL_STATUS_TABLE is the one table of them: name, value and a one-line
 * meaning (X(name, value, text)).  mirtal_status_text reads it, and so does
 * any program that names a status the database gave it.
 */
#ifndef QUILL_PLATFORM_MIRTAL_STATUS_H
#define QUILL_PLATFORM_MIRTAL_STATUS_H

#include "ports/port.h"

#define MIRTAL_STATUS_TABLE(X)                                                                               \
  X(MIRTAL_OK, 0, "success")                                                                                 \
  X(MIRTAL_S_NOT_OPEN, 1, "this process has not opened the database yet (status word only)")                 \
  X(MIRTAL_E_NOT_FOUND, -3, "no such record, definition, name or repository record")                         \
  X(MIRTAL_E_RECORD_EXISTS, -9, "record not created: the record id or the record name is already in use")    \
  X(MIRTAL_E_ARGUMENT, -3101,                                                                                \
    "argument error: null pointer, negative count, empty or over-long name, id of 0 or less, bad mode")      \
  X(MIRTAL_E_FIELD, -3102, "a field was refused (RDBVALS, WDBVALS, DELOCCS); the per-field error says why")  \
  X(MIRTAL_E_FIELD_UNDECLARED, -3103, "per field: the record's definition does not declare the field")       \
  X(MIRTAL_E_FIELD_TYPE, -3104, "per field: the type code differs from the field's declared type")           \
  X(MIRTAL_E_FIELD_OCCURRENCE, -3105,                                                                        \
    "per field: occurrence outside the repeat area in use, or an occurrence on a header field")              \
  X(MIRTAL_E_FIELD_READ_ONLY, -3106, "per field: the field cannot be written (0x1002 record_name)")          \
  X(MIRTAL_E_NO_REPEAT_AREA, -3107, "the record's definition has no repeat area")                            \
  X(MIRTAL_E_RANGE, -3108, "a count or occurrence number out of range (setNumFilesets, DELOCCS)")            \
  X(MIRTAL_E_IN_USE, -3109,                                                                                  \
    "record not deleted (DELETREC): it is usable, or is a definition that still has instances")              \
  X(MIRTAL_E_PERMISSION, -3110, "the caller may not grant or revoke permissions")                            \
  X(MIRTAL_E_TIME, -3111, "a time stamp cannot be converted")                                                \
  X(MIRTAL_E_OPEN, -3120, "the data directory or the database file cannot be created or opened")             \
  X(MIRTAL_E_FORMAT, -3121, "the file is not a record database of a format this library knows")              \
  X(MIRTAL_E_BUSY, -3122, "the database stayed locked by another process beyond the busy timeout")           \
  X(MIRTAL_E_DATABASE, -3123, "the database reported an error (I/O, corruption, full disk, read-only file)") \
  X(MIRTAL_E_NO_MEMORY, -3124, "out of memory")

/* The constants: int32_t in C++17 and later, enumeration constants (int)
 * in C and in earlier C++. */
#if defined(__cplusplus) && __cplusplus >= 201703L
#define MIRTAL_STATUS_CONSTANT_(name, value, text) inline constexpr int32_t name = (value);
MIRTAL_STATUS_TABLE(MIRTAL_STATUS_CONSTANT_)
#undef MIRTAL_STATUS_CONSTANT_
#else
#define MIRTAL_STATUS_CONSTANT_(name, value, text) name = (value),
enum { MIRTAL_STATUS_TABLE(MIRTAL_STATUS_CONSTANT_) };
#undef MIRTAL_STATUS_CONSTANT_
#endif

QUILL_PORT_BEGIN

/* The one-line meaning of a status of MIRTAL_STATUS_TABLE, or "unknown
 * record database status" for any other value.  The text is static and
 * must not be freed. */
QUILL_PORT_API const char *mirtal_status_text(int16_t status);

QUILL_PORT_END

#endif /* QUILL_PLATFORM_MIRTAL_STATUS_H */
