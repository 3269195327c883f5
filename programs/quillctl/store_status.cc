// store_status.cc - the stores' own status tables.
#include "store_status.h"

#include "viravizodoze_status.h"

namespace quillctl {

std::optional<StatusText> admin_store_status_text(int32_t status) {
  const char *name = VIRAvizOdozeStatusName(status);
  const char *text = VIRAvizOdozeStatusText(status);
  if (name == nullptr || text == nullptr || status == 0) return std::nullopt;
  return StatusText{name, std::string("admin store: ") + text};
}

std::optional<StatusText> record_database_status_text(int32_t) { return std::nullopt; }

}  // namespace quillctl
