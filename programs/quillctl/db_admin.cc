// db_admin.cc - the permission table and the event log through mirtal_admin.h.
#include "db_admin.h"

#include <pwd.h>

#include <charconv>
#include <cstring>
#include <ctime>
#include <deque>

#include "failure.h"
#include "mirtal_admin.h"
#include "time_text.h"

namespace quillctl {
namespace {

// Wraps the mirtal_* administration calls, which report rows through a C callback, as functions
// that return plain vectors. Each list call passes a collector function together with the
// container it fills as its untyped context, and the collector copies the fields it needs out of
// the row. User ids are turned into names through the system's user database on the way. The
// status of each mirtal_* call goes through check() with a message for the user.
std::string iso_time(int64_t time_us) { return time_text(time_us); }

int collect_permission(const MirtalPermission *row, void *context) {
  static_cast<std::vector<PermissionEntry> *>(context)->push_back(
      {row->uid, user_name(row->uid), static_cast<uint32_t>(row->bits)});
  return 0;
}

// The newest events seen so far, with the earliest delivered at the front. A limit of 0 keeps all
// of them.
struct EventSink {
  std::deque<EventEntry> events;
  std::size_t limit;
};

int collect_event(const MirtalEvent *e, void *context) {
  auto *sink = static_cast<EventSink *>(context);
  EventEntry entry;
  entry.id = e->id;
  entry.time_us = e->time_us;
  entry.time = iso_time(e->time_us);
  entry.uid = e->uid;
  entry.user = user_name(e->uid);
  entry.pid = e->pid;
  // The process name is a fixed-size array that may fill up without a terminating NUL, so the
  // length is bounded by the array's size.
  entry.process.assign(e->process, strnlen(e->process, sizeof e->process));
  entry.source = e->source;
  entry.severity = e->severity;
  entry.event = e->event;
  for (std::size_t k = 0; k < entry.args.size(); ++k) entry.args[k] = e->args[k];
  entry.count = e->count;
  entry.last_time = iso_time(e->last_us);
  sink->events.push_back(std::move(entry));
  // Drops from the front as rows arrive, so memory stays bounded by the limit. With limit 3 and
  // events 1 to 5, the fourth push drops 1, the fifth drops 2, and 3, 4, 5 remain.
  if (sink->limit > 0 && sink->events.size() > sink->limit) sink->events.pop_front();
  return 0;
}

}  // namespace

uint32_t user_id(const std::string &user) {
  uint32_t uid = 0;
  auto [end, ec] = std::from_chars(user.data(), user.data() + user.size(), uid);
  // A number counts only when the whole string is digits that fit 32 bits, and it is returned
  // without a lookup. "12ab" and "4294967296" both fall through to the lookup by name.
  if (!user.empty() && ec == std::errc() && end == user.data() + user.size()) return uid;
  if (const passwd *pw = getpwnam(user.c_str()); pw != nullptr) return pw->pw_uid;
  usage_error("there is no user '" + user + "' on this machine");
}

std::string user_name(uint32_t uid) {
  if (const passwd *pw = getpwuid(uid); pw != nullptr) return pw->pw_name;
  return std::to_string(uid);
}

std::vector<PermissionEntry> list_permissions() {
  std::vector<PermissionEntry> rows;
  check(mirtal_list_permissions(collect_permission, &rows), "the permission table could not be read");
  return rows;
}

uint32_t permissions_of(uint32_t uid) {
  // Reads the whole table on each call.
  for (const PermissionEntry &e : list_permissions())
    if (e.uid == uid) return e.bits;
  return 0;
}

void grant_permissions(uint32_t uid, uint32_t bits) {
  check(mirtal_grant(uid, static_cast<int32_t>(bits)),
        "only root, the owner of the database file or a user holding the admin right may grant");
}

void revoke_permissions(uint32_t uid, uint32_t bits) {
  check(mirtal_revoke(uid, static_cast<int32_t>(bits)),
        "only root, the owner of the database file or a user holding the admin right may revoke");
}

std::vector<EventEntry> list_events(int32_t limit) {
  // A negative limit is treated like 0 and keeps all events. The limit is applied by the sink, not
  // by the library call.
  EventSink sink{{}, limit > 0 ? static_cast<std::size_t>(limit) : 0};
  check(mirtal_list_events(0, INT32_MAX, collect_event, &sink), "the event log could not be read");
  return {sink.events.begin(), sink.events.end()};
}

}  // namespace quillctl
