/*
 * quillbase.h - path, size and string helpers of the configuration system.
 */
#ifndef QUILL_PORTS_QUILLBASE_H
#define QUILL_PORTS_QUILLBASE_H

#include "ports/port.h"

QUILL_PORT_BEGIN

/* Normalises a directory path in place into the one form in which paths
 * are stored, compared and returned: '/' separators ('\' is taken as one),
 * no doubled separators, a trailing '/' when not empty (mode 1), at most
 * 255 characters.  `path` must hold 256 bytes.  Returns the new length. */
QUILL_PORT_API int32_t fixHistoryFilePath(char *path, int32_t length, int32_t mode);

/* Turns a blank-padded field of `width` characters (no terminator) into a
 * NUL-terminated string in place without the padding.  The buffer must
 * hold width + 1 bytes.  Returns the string's length. */
QUILL_PORT_API int32_t makeStringTerminated(char *field, int32_t width);

/* Decoded file set size -> internal size format; 0 when the size cannot be
 * represented (0 and negative sizes included).  Sizes 1 to 2047 encode to
 * exactly size << 20. */
QUILL_PORT_API int32_t EncodeFileSetSizeToInternalFormat(int32_t decoded);
/* Internal size format -> decoded size; decoding an encoded size gives the
 * size back. */
QUILL_PORT_API int32_t DecodeFileSetSizeFromInternalFormat(int32_t encoded);

/* The data directory of the stores: $QUILL_HOME, else $XDG_DATA_HOME/quill,
 * else $HOME/.local/share/quill.  Writes at most `size` bytes including the
 * terminator; returns the length, or -1 when it does not fit or no
 * directory can be named. */
QUILL_PORT_API int32_t quill_data_home(char *buffer, size_t size);

QUILL_PORT_END

#endif /* QUILL_PORTS_QUILLBASE_H */
