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
  uint32_t uid = 0;
  std::string user;  // the user's name, or the uid when it has none
  uint32_t bits = 0;
};

struct EventEntry {
  int64_t id = 0;
  int64_t time_us = 0;  // microseconds since 1970-01-01 UTC
  std::string time;     // the same as "2026-01-31T23:59:59.123456Z"
  uint32_t uid = 0;
  std::string user;
  int32_t pid = 0;
  std::string process;
  int32_t source = 0, severity = 0, event = 0;
  std::array<int32_t, 5> args{};
  int32_t count = 1;         // repeated refusals counted into this entry
  std::string last_time;     // the time of the last of them
};

// The uid of a user given by name or as a number.  Stops with exit code 2
// when there is no such user.
uint32_t user_id(const std::string &user);

// The name of a uid, or the uid in decimal when it has none.
std::string user_name(uint32_t uid);

// Every user with permission bits, by uid.  Stops with exit code 1 when
// the database refuses.
std::vector<PermissionEntry> list_permissions();

// The bits `uid` holds (0 without a row).
uint32_t permissions_of(uint32_t uid);

// Adds / removes `bits` for `uid`.  Stops with exit code 1 when refused.
void grant_permissions(uint32_t uid, uint32_t bits);
void revoke_permissions(uint32_t uid, uint32_t bits);

// The newest `limit` events (0: all), oldest first.
std::vector<EventEntry> list_events(int32_t limit);

}  // namespace quillctl

#endif  // QUILLCTL_DB_ADMIN_H
