/*
 * Both helpers bound a path by measuring it first: one refuses an overlong text before rewriting
 * it in place, the other copies it and zeroes the field's remaining bytes.
 */
#include "api/admin_paths.h"

#include <cstring>

#include "api/repository_lookup.h"
#include "ports/quillbase.h"
#include "quillapi/status.h"

namespace quill::api {

int32_t normalise_caller_path(char *path) {
  const int32_t length = length_below(path, records::kPathField);
  if (length < 0) return TEV_E_ARGUMENT;
  fixHistoryFilePath(path, length, 1);
  return TEV_OK;
}

void store_path(PathField &field, const char *path) {
  const size_t n = strnlen(path, records::kPathMaxChars);
  std::memcpy(field, path, n);
  std::memset(field + n, 0, sizeof field - n);
}

}  // namespace quill::api
