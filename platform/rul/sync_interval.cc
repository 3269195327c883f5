// How often an archive syncs its data files.  Contract in ports/rul.h.
#include "ports/rul.h"
#include "settings.h"

using namespace quill::rul;

extern "C" {

int32_t rul_archive_sync_interval(int32_t *milliseconds) {
  if (milliseconds == nullptr) return RUL_E_ARGUMENT;
  const Setting s = lookup_setting(RUL_SYNC_INTERVAL_ENV, "archive.sync_interval_ms");
  if (s.status != RUL_OK) return s.status;
  if (!s.value) return RUL_E_NOT_SET;
  const std::optional<int32_t> ms = parse_int32(*s.value);
  if (!ms || *ms < 0 || *ms > RUL_SYNC_INTERVAL_MAX_MS) return RUL_E_FORMAT;
  *milliseconds = *ms;
  return RUL_OK;
}

}  // extern "C"
