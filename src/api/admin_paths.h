// admin_paths.h - a caller's path on its way into a path field of the
// admin store.
#ifndef QUILL_API_ADMIN_PATHS_H
#define QUILL_API_ADMIN_PATHS_H

#include <cstdint>

#include "ports/formats/limits.h"

namespace quill::api {

// A path field of the admin store holds fewer than records::kPathField
// characters and its terminator.
using PathField = records::PathText;

// Normalises the caller's path in the caller's own buffer, which then holds
// the normalised text.  Returns 0, or TEV_E_ARGUMENT when the path has 256
// characters or more (the buffer is then not changed).
int32_t normalise_caller_path(char *path);

// Copies a path of fewer than records::kPathField characters into `field`; the rest
// of the field is zeroed.
void store_path(PathField &field, const char *path);

}  // namespace quill::api

#endif  // QUILL_API_ADMIN_PATHS_H
