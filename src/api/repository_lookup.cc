/*
 * Resolves a repository number to its admin store index, through which the header is then read,
 * and measures caller strings within a bound.
 */
#include "api/repository_lookup.h"

#include <cstring>

#include "ports/viravizodoze.h"
#include "quillapi/status.h"
#include "records/units.h"

namespace quill::api {

int32_t find_repository(int32_t repository, int16_t *index, RepositoryHeader *header) {
  int16_t found = 0;
  if (int32_t s = SearchVIRAvizOdozeRepositoryByNumber(units::repository_key(repository), &found); s != 0)
    return s;
  if (found <= 0) return TEV_E_NOT_FOUND;
  if (header != nullptr) {
    if (int32_t s = GetVIRAvizOdozeOneRepository(found, header); s != 0) return s;
  }
  // Set last, so a failed header read leaves the caller's index untouched.
  if (index != nullptr) *index = found;
  return TEV_OK;
}

int32_t length_below(const char *s, int32_t limit) {
  size_t n = strnlen(s, static_cast<size_t>(limit));
  // With limit 32, 31 characters give 31, but 32 or more give -1.
  return n < static_cast<size_t>(limit) ? static_cast<int32_t>(n) : -1;
}

}  // namespace quill::api
