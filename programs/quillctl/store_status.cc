// store_status.cc - placeholder until the stores' status headers exist.
#include "store_status.h"

namespace quillctl {
std::optional<StatusText> admin_store_status_text(int32_t) { return std::nullopt; }
std::optional<StatusText> record_database_status_text(int32_t) { return std::nullopt; }
}  // namespace quillctl
