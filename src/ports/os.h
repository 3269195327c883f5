/*
 * os.h - the operating-system services of the file set functions: the
 * directory probe, single-level directory creation and the size of a data
 * file.
 *
 * Every function returns a status: QUILL_OS_OK (0) or one of the negative
 * codes below.  errno is left as the failing system call set it.
 */
#ifndef QUILL_PORTS_OS_H
#define QUILL_PORTS_OS_H

#include "ports/port.h"

#define QUILL_OS_OK 0
#define QUILL_OS_E_ARGUMENT (-6001)    /* null or empty path; a relative file name */
#define QUILL_OS_E_PROBE (-6002)       /* the path cannot be examined */
#define QUILL_OS_E_CREATE (-6003)      /* the directory cannot be created */
#define QUILL_OS_E_OPEN (-6004)        /* the file is missing or cannot be opened */
#define QUILL_OS_E_NOT_REGULAR (-6005) /* the file is not a regular file (never opened) */
#define QUILL_OS_E_SIZE (-6006)        /* the size of the opened file cannot be read */
#define QUILL_OS_E_LINK (-6010)        /* a symbolic link of another user lies on the path */

QUILL_PORT_BEGIN

/* Examines `path` (symbolic links followed).  *is_directory receives 1 when
 * it names a directory and 0 when it names something else, does not exist,
 * or one of its parent directories does not exist (or is no directory).
 * Returns QUILL_OS_OK, QUILL_OS_E_ARGUMENT (path or is_directory null) or
 * QUILL_OS_E_PROBE for any other failure (no search right on a parent, a
 * name too long, a loop of links, an I/O error); *is_directory is then 0. */
QUILL_PORT_API int32_t quill_os_probe_directory(const char *path, int32_t *is_directory);

/* Creates the last component of `path` as a directory (mode 0777 less the
 * umask); parent directories are not created.  A directory of that name
 * that exists when the call returns, because another process created it
 * first, counts as created; a symbolic link of that name does not (it is
 * not followed).  Nothing is created where a symbolic link owned by
 * neither root nor the caller lies on the way: another user could point it
 * anywhere the caller may write.  Returns QUILL_OS_OK, QUILL_OS_E_ARGUMENT
 * (null or empty path), QUILL_OS_E_LINK (such a link; nothing created) or
 * QUILL_OS_E_CREATE (a missing parent, a file or link of that name, no
 * right to write the parent, ...). */
QUILL_PORT_API int32_t quill_os_make_directory(const char *path);

/* The size in bytes of the regular file `path` (symbolic links followed)
 * into *size.  The file is opened for reading only once it is known to be
 * a regular file, without blocking, so a FIFO or a device never blocks or
 * disturbs the call.  Returns QUILL_OS_OK, QUILL_OS_E_ARGUMENT (path or
 * size null, empty, or not absolute: a relative name would depend on the
 * caller's working directory), QUILL_OS_E_OPEN, QUILL_OS_E_NOT_REGULAR or
 * QUILL_OS_E_SIZE; *size is written only on success. */
QUILL_PORT_API int32_t quill_os_file_size(const char *path, int64_t *size);

QUILL_PORT_END

#endif /* QUILL_PORTS_OS_H */
