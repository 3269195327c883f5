/*
 * viravizodoze_status.h - every status the admin store returns.
 *
 * 0 is success.  The store's own failures lie in the block -5001..-5099,
 * clear of the library's codes (include/quillapi/status.h), so a status
 * passed through the library unchanged still says which component failed.
 *
 * VIRAVIZODOZE_STATUS_TABLE is the one table of them: name, value and a
 * one-line meaning.  VIRAvizOdozeStatusName and VIRAvizOdozeStatusText read
 * the same table, so a tool can print any status the store gave it.
 */
#ifndef QUILL_VIRAVIZODOZE_STATUS_H
#define QUILL_VIRAVIZODOZE_STATUS_H

#include "ports/port.h"

#define VIRAVIZODOZE_STATUS_TABLE(X)                                                                       \
  X(VIZ_OK, 0, "success")                                                                                  \
  X(VIZ_E_NOT_ATTACHED, -5001,                                                                             \
    "the store is not attached in this process (AttachToVIRAvizOdozeSharedMemory first)")                  \
  X(VIZ_E_DATA_HOME, -5002,                                                                                \
    "the data directory cannot be named (QUILL_HOME, XDG_DATA_HOME, HOME) or created")                     \
  X(VIZ_E_OPEN, -5003, "the store file cannot be opened or created (no access)")                           \
  X(VIZ_E_FORMAT, -5004,                                                                                   \
    "the store file is not a store of this system, or has a layout this version does not know")            \
  X(VIZ_E_ARGUMENT, -5005,                                                                                 \
    "argument refused: required pointer null, name empty or over 31 characters, path over 255")            \
  X(VIZ_E_BAD_RECORD, -5006, "a text field of the record given has no terminator within its width")        \
  X(VIZ_E_NOT_FOUND, -5007, "no repository or file set at this index or number")                           \
  X(VIZ_E_NOT_OF_REPOSITORY, -5008, "the file set index belongs to another repository")                    \
  X(VIZ_E_ROOM, -5009, "the caller's room is too small; the count output gives the number needed")         \
  X(VIZ_E_STALE, -5010,                                                                                    \
    "the record changed since it was read (lost-update guard); nothing written, read it again")            \
  X(VIZ_E_NAME_EXISTS, -5011, "another repository already has this name")                                  \
  X(VIZ_E_PATH_IN_USE, -5012, "an active file set of the repository already uses this path")               \
  X(VIZ_E_LIMIT, -5013, "limit reached: 32767 repositories, repository numbers or file sets in the store") \
  X(VIZ_E_CONFIG_MISSING, -5014, "the configuration file is missing or cannot be read")                    \
  X(VIZ_E_CONFIG_CORRUPT, -5015, "the configuration file is not well-formed JSON (truncated or damaged)")  \
  X(VIZ_E_CONFIG_INVALID, -5016,                                                                           \
    "the configuration file has a missing field, a wrong type, a value out of range or meaning, an "       \
    "over-long string, a duplicate, nesting too deep, or is over 256 MiB")                                 \
  X(VIZ_E_CONFIG_WRITE, -5017, "the configuration file cannot be written")                                 \
  X(VIZ_E_STORE, -5018, "the store file failed (I/O error, store full, too many readers)")                 \
  X(VIZ_E_DAMAGED, -5019,                                                                                  \
    "the store file is damaged: shorter than its own metadata says, or its meta pages are unreadable; "    \
    "nothing was read from it")                                                                            \
  X(VIZ_E_RECORD_DAMAGED, -5020,                                                                           \
    "a stored record failed its checksum: the store file is damaged there; the record was not handed out") \
  X(VIZ_E_UNSAFE, -5021,                                                                                   \
    "a store file is a symbolic link or not a regular file, or belongs to a user other than the home's "   \
    "owner and the caller; it was not opened")                                                            \
  X(VIZ_E_CONFIG_UNTRUSTED, -5030,                                                                         \
    "the configuration file is not loaded: it is a link or no regular file, belongs to neither root, the " \
    "home's owner nor the caller, or others may write it (chmod go-w)")                                   \
  X(VIZ_E_LOCK_TIMEOUT, -5031,                                                                             \
    "the journal lock (admin_store.mdb-journal) was held by another process for longer than the bound "    \
    "(QUILL_LOCK_WAIT_MS, 10 s by default); nothing was changed: try again, and if it stays held, "        \
    "'fuser -v admin_store.mdb-journal' in the home names the process that holds it")

/* The constants: int32_t in C++17 and later, enumeration constants (int)
 * in C and in earlier C++. */
#if defined(__cplusplus) && __cplusplus >= 201703L
#define VIZ_STATUS_CONSTANT_(name, value, text) inline constexpr int32_t name = (value);
VIRAVIZODOZE_STATUS_TABLE(VIZ_STATUS_CONSTANT_)
#undef VIZ_STATUS_CONSTANT_
#else
#define VIZ_STATUS_CONSTANT_(name, value, text) name = (value),
enum { VIRAVIZODOZE_STATUS_TABLE(VIZ_STATUS_CONSTANT_) };
#undef VIZ_STATUS_CONSTANT_
#endif

QUILL_PORT_BEGIN

/* The name of a status ("VIZ_E_STALE"), or null for a value not in the
 * table. */
QUILL_PORT_API const char *VIRAvizOdozeStatusName(int32_t status);

/* The one-line meaning of a status, or null for a value not in the table.
 * The text is static and never changes. */
QUILL_PORT_API const char *VIRAvizOdozeStatusText(int32_t status);

QUILL_PORT_END

#endif /* QUILL_VIRAVIZODOZE_STATUS_H */
