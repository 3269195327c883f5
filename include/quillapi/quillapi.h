/*
 * quillapi.h - the configuration and control library of the disk history.
 *
 * A flat C interface: every export takes plain values and pointers to
 * caller-owned buffers and returns a signed 32-bit status (0 success,
 * negative error, see quillapi/status.h).  The library keeps no state
 * between calls; every call works on the admin store, the record database
 * and the running archive processes.
 *
 * Conventions shared by every family:
 *  - Repository numbers are 16-bit and 1-based; only the low 16 bits of a
 *    32-bit argument count.  File set numbers are signed 16-bit, 1-based.
 *  - A null pointer for an optional input leaves that value unchanged; a
 *    null optional output is skipped; a null required pointer is an
 *    argument error with the code the function gives.
 *  - Strings are NUL-terminated.  Repository names are shorter than 32
 *    characters (at most 15 reach the record database); paths are shorter
 *    than 256 characters.  Paths given by the caller are normalised in the
 *    caller's buffer, which must therefore be writable and 256 bytes long.
 *  - Version-1 entry points exchange future, past and timespan in tenths of
 *    the store unit and file sizes in the internal size format; _V2 and up
 *    use the store unit, _V3 and up decoded file sizes, _V4 adds the
 *    empty_filesets values.
 *  - Every function that changes something first passes the permission
 *    gate: a caller without the configuration rights gets -81 and the
 *    record database logs event 17.
 */
#ifndef QUILLAPI_QUILLAPI_H
#define QUILLAPI_QUILLAPI_H

#include "common.h"
#include "status.h"
#include "version.h"
#include "records.h"
#include "lifecycle.h"
#include "tuning.h"
#include "repository_create.h"
#include "repository_parameters.h"
#include "repository_lifecycle.h"
#include "fileset_create.h"
#include "fileset_parameters.h"
#include "fileset_lifecycle.h"
#include "archive_launch.h"
#include "archive_control.h"
#include "synchronization.h"
#include "agreement.h"
#include "history.h"
#include "audit.h"

#endif /* QUILLAPI_QUILLAPI_H */
