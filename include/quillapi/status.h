/*
 * quillapi/status.h - the status codes returned by every export, and their
 * names and sentences.
 *
 * A status is a signed 32-bit integer: 0 is success, negative values are
 * errors.  Statuses of the admin store, the record database and the archive
 * user library are passed through unchanged unless a function's contract
 * names a translation; record-database statuses are 16-bit and arrive
 * sign-extended.  The archive library's failures (-1 to -17) that a
 * function passes through keep their value, except -3, -7, -9, -10 and -16, which
 * are codes of the library or of the record database too and are reported
 * as -70.  The codes below are the library's own.  They do not
 * collide with the stores' own codes (admin store -5001..-5099, record
 * database -3101..-3199), except that the record database's "not found" is
 * -3, TEV_E_NOT_FOUND, with the same meaning.
 *
 * Bounded waits: every change that reaches both stores first takes the
 * admin store's journal lock, which any member of the home's group can
 * hold; another process's hold is waited for at most QUILL_LOCK_WAIT_MS
 * milliseconds (environment, 10000 by default), then the call returns the
 * admin store's VIZ_E_LOCK_TIMEOUT (-5031) and changes nothing.  Requests
 * to an archive wait at most 5 s for its answer.
 *
 * TEV_STATUS_TABLE is the one table of the library's codes: name, value and
 * the sentence tev_status_text gives.  A host may expand it itself
 * (X(name, value, text)).
 */
#ifndef QUILLAPI_STATUS_H
#define QUILLAPI_STATUS_H

#include "common.h"

#define TEV_STATUS_TABLE(X)                                                                                \
  X(TEV_OK, 0, "success")                                                                                  \
  X(TEV_E_NOT_FOUND, -3, "no such repository, file set or database record")                                \
  X(TEV_E_EXISTS, -7,                                                                                      \
    "the name is already in use by another repository (deleted ones included) or a database record")       \
  X(TEV_E_ARGUMENT, -10,                                                                                   \
    "a name or path is too long (names: at most 15 characters reach the database; paths: at most 255 "     \
    "characters) or a required value is missing (null pointer)")                                           \
  X(TEV_E_FILESET_RANGE, -16, "the file set number is above 113, the highest the database holds")          \
  X(TEV_E_ARCHIVE_FLAG, -68, "the archive library could not report its shift flag or backup information")  \
  X(TEV_E_ARCHIVE, -70, "the archive library refused the request, or the archive process was not started") \
  X(TEV_E_ARCHIVE_RUNS, -71, "an archive serves the repository already: no other was started")             \
  X(TEV_E_PATH_IN_USE, -76, "the path is already used by another file set of the repository")              \
  X(TEV_E_RECORD_UNUSABLE, -80,                                                                            \
    "the repository's database record could not be taken out of use; nothing was deleted")                 \
  X(TEV_E_PERMISSION, -81,                                                                                 \
    "permission denied: the caller lacks the configuration rights in the record database (event 17 "       \
    "is logged)")                                                                                          \
  X(TEV_E_RECORD_CREATE, -100,                                                                             \
    "the repository's database record could not be created (record database status -9); the "              \
    "repository was removed again")                                                                        \
  X(TEV_E_SIZE_ENCODING, -101, "the file size cannot be represented in the store's size format")           \
  X(TEV_E_NO_MEMORY, -2005, "out of memory: the memory for a listing could not be allocated")              \
  X(TEV_E_ARCHIVE_COUNT, -2018, "the archive's repository count could not be read")                        \
  X(TEV_E_PATH_NULL, -2037, "a path is required (the path pointer is null)")                               \
  X(TEV_E_NO_NEW_FILESET, -2040, "the admin store gave no new file set")                                   \
  X(TEV_E_CAPACITY, -2041, "the caller's array has less room than the number of entries to list")          \
  X(TEV_E_PROBE, -2042,                                                                                    \
    "a directory could not be probed, a path template has no number, or a data file could not be "         \
    "opened")                                                                                              \
  X(TEV_E_MKDIR, -2043,                                                                                    \
    "a directory could not be created, or a symbolic link of another user lies on its path (not followed)") \
  X(TEV_E_MAX_FILESETS, -2044,                                                                             \
    "the repository already has max_filesets file sets, the largest number the tuning allows")             \
  X(TEV_E_NUMPTS_RANGE, -2045, "the number of points is outside its tuning limits")                        \
  X(TEV_E_QUEUE_SIZE_RANGE, -2046, "the queue size is outside its tuning limits")                          \
  X(TEV_E_FUTURE_RANGE, -2047, "the future limit is outside its tuning limits")                            \
  X(TEV_E_PAST_RANGE, -2048, "the past limit is outside its tuning limits")                                \
  X(TEV_E_FILESIZE_RANGE, -2049,                                                                           \
    "the file size (of the repository or a file set) is outside its tuning limits")                        \
  X(TEV_E_THRESHOLD_RANGE, -2050,                                                                          \
    "the threshold (of the repository or a file set) is outside its tuning limits or is not a number")     \
  X(TEV_E_TIMESPAN_RANGE, -2051,                                                                           \
    "the time span (of the repository or a file set) is outside its tuning limits")                        \
  X(TEV_E_CACHE_RANGE, -2052, "the cache size is outside its tuning limits")                               \
  X(TEV_E_INSERT_SIZE_RANGE, -2053, "the insert size is outside its tuning limits")                        \
  X(TEV_E_EMPTY_FILESETS_RANGE, -2054, "the number of empty file sets is outside its tuning limits")       \
  X(TEV_E_TEMPLATE_DIGITS, -2055, "the number in the path template has more than 15 digits")               \
  X(TEV_E_SHIFT_FLAG_NULL, -2113, "the required shift-flag output is null")                                \
  X(TEV_E_ADMIN_STORE_EMPTY, -2120,                                                                        \
    "the admin store holds no repository while the record database holds repository records: reload the "  \
    "saved configuration rather than repair")                                                              \
  X(TEV_E_HISTORY_READ, -2160, "a data file or backup file could not be read or written")                  \
  X(TEV_E_HISTORY_REFUSED, -2161,                                                                          \
    "some values were refused for their content (point out of range, time outside the past and future "    \
    "window); the others were taken")                                                                      \
  X(TEV_E_HISTORY_QUEUE_FULL, -2162, "the archive's queue stayed full until the timeout; the rest was not taken") \
  X(TEV_E_HISTORY_RUNNING, -2163, "the archive of the repository runs: stop it first")                       \
  X(TEV_E_HISTORY_INCOMPLETE, -2164, "the backup set did not end done: nothing was restored")               \
  X(TEV_E_HISTORY_CHECK, -2165, "restored, but the check of a restored file set found something or did not run") \
  X(TEV_E_FILE_SIZE, -2999, "the size of a data file could not be read")

/* The constants: int32_t in C++17 and later, enumeration constants (int)
 * in C and in earlier C++. */
#if defined(__cplusplus) && __cplusplus >= 201703L
#define TEV_STATUS_CONSTANT_(name, value, text) inline constexpr int32_t name = (value);
TEV_STATUS_TABLE(TEV_STATUS_CONSTANT_)
#undef TEV_STATUS_CONSTANT_
#else
#define TEV_STATUS_CONSTANT_(name, value, text) name = (value),
enum { TEV_STATUS_TABLE(TEV_STATUS_CONSTANT_) };
#undef TEV_STATUS_CONSTANT_
#endif

QUILLAPI_BEGIN_DECLS

/* The name of `status` as a constant of this header or of the store that
 * gave it ("TEV_E_QUEUE_SIZE_RANGE", "VIZ_E_STALE", "MIRTAL_E_BUSY"), for
 * every code of the library, of the admin store, of the record database and
 * of the archive library that an export passes through;
 * "UNKNOWN" for any other value.  Never null; the string is static and must
 * not be freed.  Safe from any thread. */
QUILLAPI_EXPORT const char *tev_status_name(int32_t status);

/* A sentence that says what `status` means, for every code of which
 * tev_status_name knows the name; a store's sentence starts with the store
 * ("admin store: ...", "record database: ...").  Never null; must not be
 * freed.  A known code's sentence is static and never changes.  Any other
 * value gets "unknown status N (...)" with the number in it: that text is
 * formatted into a buffer of the calling thread and stays valid until the
 * same thread asks for the text of another unknown value, or ends.  Safe
 * from any thread. */
QUILLAPI_EXPORT const char *tev_status_text(int32_t status);

QUILLAPI_END_DECLS

#endif /* QUILLAPI_STATUS_H */
