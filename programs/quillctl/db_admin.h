// db_admin.h - the record database's own administration interface as
// quillctl uses it: the permission table and the event log.
#ifndef QUILLCTL_DB_ADMIN_H
#define QUILLCTL_DB_ADMIN_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quillctl {

struct PermissionEntry {
  std::string user;
  uint32_t bits = 0;
};

struct EventEntry {
  int64_t id = 0;
  std::string time;   // as the database records it
  std::string user;
  int64_t process = 0;
  int32_t source = 0, severity = 0, event = 0;
  std::array<int32_t, 5> args{};
};

// Every user with permission bits, by name.  Stops with exit code 1 when
// the database refuses.
std::vector<PermissionEntry> list_permissions();

// Adds / removes `bits` for `user`.  Stops with exit code 1 when refused.
void grant_permissions(const std::string &user, uint32_t bits);
void revoke_permissions(const std::string &user, uint32_t bits);

// The newest `limit` events (0: all), oldest first.
std::vector<EventEntry> list_events(int32_t limit);

}  // namespace quillctl

#endif  // QUILLCTL_DB_ADMIN_H
