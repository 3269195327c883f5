/*
 * quillapi/version.h - the version of the library and its headers.
 *
 * The macros give the version of the headers a host was compiled with;
 * tev_library_version() gives that of the library the host has loaded.
 * Both follow semantic versioning: a host compiled with version X.Y.Z runs
 * with any library of the same major version and the same or a later
 * minor version.  The library's soname carries the major version
 * (libquillapi.so.0).
 *
 * tev_history_version() (quillapi/lifecycle.h) is unrelated: it keeps
 * returning 0, as hosts written for it expect.
 */
#ifndef QUILLAPI_VERSION_H
#define QUILLAPI_VERSION_H

#include "common.h"

#define QUILLAPI_VERSION_MAJOR 0
#define QUILLAPI_VERSION_MINOR 1
#define QUILLAPI_VERSION_PATCH 0
#define QUILLAPI_VERSION_STRING "0.1.0"

QUILLAPI_BEGIN_DECLS

/* Returns the version of the loaded library as "MAJOR.MINOR.PATCH", a
 * static NUL-terminated text that stays valid while the library is loaded.
 * Never null; needs no tev_initialize. */
QUILLAPI_EXPORT const char *tev_library_version(void);

QUILLAPI_END_DECLS

#endif /* QUILLAPI_VERSION_H */
