// db_admin.cc - placeholder until the record database's admin header exists.
#include "db_admin.h"

#include "failure.h"

namespace quillctl {
std::vector<PermissionEntry> list_permissions() { return {}; }
void grant_permissions(const std::string &, uint32_t) {}
void revoke_permissions(const std::string &, uint32_t) {}
std::vector<EventEntry> list_events(int32_t) { return {}; }
}  // namespace quillctl
