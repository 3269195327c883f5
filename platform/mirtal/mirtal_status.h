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
 *  value  name                        meaning
 *      0  MIRTAL_OK                   success
 *      1  MIRTAL_S_NOT_OPEN           status word only: this process has not
 *                                     opened the database yet
 *     -3  MIRTAL_E_NOT_FOUND          no such record, definition, name or
 *                                     repository record
 *     -9  MIRTAL_E_RECORD_EXISTS      CREATEREC: the record id or the record
 *                                     name is already in use
 *  -3101  MIRTAL_E_ARGUMENT           null pointer, negative count, empty or
 *                                     over-long name, id of 0 or less, bad mode
 *  -3102  MIRTAL_E_FIELD              RDBVALS/WDBVALS/DELOCCS: a field was
 *                                     refused; the per-field error says why
 *  -3103  MIRTAL_E_FIELD_UNDECLARED   per field: the record's definition does
 *                                     not declare the field
 *  -3104  MIRTAL_E_FIELD_TYPE         per field: the type code differs from
 *                                     the declared type
 *  -3105  MIRTAL_E_FIELD_OCCURRENCE   per field: occurrence outside the repeat
 *                                     area in use, or an occurrence on a
 *                                     header field
 *  -3106  MIRTAL_E_FIELD_READ_ONLY    per field: the field cannot be written
 *                                     (0x1002 record_name)
 *  -3107  MIRTAL_E_NO_REPEAT_AREA     the record's definition has no repeat
 *                                     area
 *  -3108  MIRTAL_E_RANGE              a count or occurrence number out of
 *                                     range (setNumFilesets, DELOCCS)
 *  -3109  MIRTAL_E_IN_USE             DELETREC: the record is usable, or is a
 *                                     definition that still has instances
 *  -3110  MIRTAL_E_PERMISSION         the caller may not grant or revoke
 *  -3111  MIRTAL_E_TIME               a time stamp cannot be converted
 *  -3120  MIRTAL_E_OPEN               the data directory or the database file
 *                                     cannot be created or opened
 *  -3121  MIRTAL_E_FORMAT             the file is not a record database of a
 *                                     format this library knows
 *  -3122  MIRTAL_E_BUSY               the database stayed locked by another
 *                                     process beyond the busy timeout
 *  -3123  MIRTAL_E_DATABASE           the database reported an error (I/O,
 *                                     corruption, full disk, read-only file)
 *  -3124  MIRTAL_E_NO_MEMORY          out of memory
 */
#ifndef QUILL_PLATFORM_MIRTAL_STATUS_H
#define QUILL_PLATFORM_MIRTAL_STATUS_H

#include "ports/port.h"

#define MIRTAL_OK 0
#define MIRTAL_S_NOT_OPEN 1
#define MIRTAL_E_NOT_FOUND (-3)
#define MIRTAL_E_RECORD_EXISTS (-9)
#define MIRTAL_E_ARGUMENT (-3101)
#define MIRTAL_E_FIELD (-3102)
#define MIRTAL_E_FIELD_UNDECLARED (-3103)
#define MIRTAL_E_FIELD_TYPE (-3104)
#define MIRTAL_E_FIELD_OCCURRENCE (-3105)
#define MIRTAL_E_FIELD_READ_ONLY (-3106)
#define MIRTAL_E_NO_REPEAT_AREA (-3107)
#define MIRTAL_E_RANGE (-3108)
#define MIRTAL_E_IN_USE (-3109)
#define MIRTAL_E_PERMISSION (-3110)
#define MIRTAL_E_TIME (-3111)
#define MIRTAL_E_OPEN (-3120)
#define MIRTAL_E_FORMAT (-3121)
#define MIRTAL_E_BUSY (-3122)
#define MIRTAL_E_DATABASE (-3123)
#define MIRTAL_E_NO_MEMORY (-3124)

QUILL_PORT_BEGIN

/* The one-line meaning of a status of the table above (the text shown
 * there), or "unknown record database status" for any other value.  The
 * text is static and must not be freed. */
QUILL_PORT_API const char *mirtal_status_text(int16_t status);

QUILL_PORT_END

#endif /* QUILL_PLATFORM_MIRTAL_STATUS_H */
