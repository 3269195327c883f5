/*
 * Turns a file set number into its admin store index and then into its entry, and hands stored
 * paths out through a local copy, so that normalising never touches the entry.
 */
#include "api/fileset_lookup.h"

#include <cstring>

#include "api/admin_paths.h"
#include "api/repository_lookup.h"
#include "ports/quillbase.h"
#include "ports/viravizodoze.h"
#include "quillapi/status.h"
#include "records/units.h"

namespace quill::api {

int32_t find_fileset(int32_t repository, int16_t fileset, bool with_repository, FoundFileSet *found) {
  if (with_repository) {
    if (int32_t status = find_repository(repository, &found->repository_index, nullptr); status != TEV_OK)
      return status;
  }
  int16_t index = 0;
  if (int32_t status = SearchVIRAvizOdozeFileSetByNumber(units::repository_key(repository), fileset, &index);
      status != TEV_OK)
    return status;
  // The index starts at 0, so a search that succeeds without a hit ends here.
  if (index <= 0) return TEV_E_NOT_FOUND;
  if (int32_t status = GetVIRAvizOdozeOneFileSet(index, &found->entry); status != TEV_OK) return status;
  found->index = index;
  return TEV_OK;
}

void hand_out_fileset_path(const records::PathText &stored, char *out) {
  PathField copy;
  // The length is bounded, so a stored path that lacks a terminator is cut at the limit.
  const size_t n = strnlen(stored, records::kPathMaxChars);
  std::memcpy(copy, stored, n);
  copy[n] = '\0';
  const int32_t length = fixHistoryFilePath(copy, static_cast<int32_t>(n), 1);
  std::memcpy(out, copy, static_cast<size_t>(length) + 1);
}

}  // namespace quill::api
