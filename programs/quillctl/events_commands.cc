// events_commands.cc - events: the record database's event log, oldest
// first, filtered by count and time.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "db_admin.h"
#include "failure.h"
#include "library.h"
#include "mirtal_admin.h"
#include "table.h"
#include "time_text.h"
#include "usage.h"

namespace quillctl {
namespace {

// Lists the record database's event log as JSON or as a table, with a readable text beside the
// numeric event code. The command's callback only stores an action that holds the parsed options.
// When it runs, it checks the --since time, then the stores, reads the events through
// list_events(), drops those that are too old and prints the rest in the order received.
std::string event_text(const EventEntry &e) {
  if (e.source == MIRTAL_EVENT_SOURCE && e.event == MIRTAL_EVENT_GRANT) return "rights granted";
  if (e.source == MIRTAL_EVENT_SOURCE && e.event == MIRTAL_EVENT_REVOKE) return "rights revoked";
  // Tested without regard to the source, unlike the two above, so event 17 gets this text from any
  // source.
  if (e.event == 17) return "permission denied";
  return "event " + std::to_string(e.event);
}

void run_events(Globals &g, int32_t limit, const std::string &since) {
  // Optional, so that a missing --since differs from time 0, which is a valid start.
  std::optional<int64_t> from;
  if (!since.empty() && !(from = parse_time(since)))
    usage_error("--since " + since + " is not a time: give RFC 3339 (2026-01-02T03:04:05Z) or seconds since 1970");
  // Comes after the check of --since, so a malformed time is reported as a usage error even
  // without a usable home.
  require_stores(g.home);
  std::vector<EventEntry> events = list_events(limit);
  // Works on what the limit left over. With --limit 5 and two of those five older than the given
  // time, three are shown, and no older events are fetched to fill up. An event exactly at that
  // time stays.
  if (from) std::erase_if(events, [&](const EventEntry &e) { return e.time_us < *from; });
  if (g.json) {
    Json list = Json::array();
    for (const EventEntry &e : events)
      list.push_back(Json{{"id", e.id},
                          {"time", e.time},
                          {"time_us", e.time_us},
                          {"uid", e.uid},
                          {"user", e.user},
                          {"pid", e.pid},
                          {"process", e.process},
                          {"source", e.source},
                          {"severity", e.severity},
                          {"event", e.event},
                          {"event_text", event_text(e)},
                          {"args", e.args},
                          {"count", e.count},
                          {"last_time", e.last_time}});
    print_json(Json{{"events", list}});
    return;
  }
  if (events.empty()) {
    std::cout << "The event log is empty.\n";
    return;
  }
  Table table({"id", "time", "user", "process", "event", "arguments"});
  for (const EventEntry &e : events) {
    std::string args;
    for (int32_t a : e.args) args += (args.empty() ? "" : " ") + std::to_string(a);
    std::string what = std::to_string(e.event) + " " + event_text(e);
    // An entry that stands for repeated refusals shows their number and the last time; a count of
    // 1 adds nothing.
    if (e.count > 1) what += " (" + std::to_string(e.count) + " times, the last at " + e.last_time + ")";
    table.add({std::to_string(e.id), e.time, e.user, e.process + "[" + std::to_string(e.pid) + "]", what, args});
  }
  table.print(std::cout);
}

}  // namespace

void add_events_commands(CLI::App &app, Globals &g) {
  // The default 0 is passed on unchanged and means no limit in list_events().
  auto limit = std::make_shared<int32_t>(0);
  CLI::App *events =
      app.add_subcommand("events",
                         "Show the record database's event log (event 17: a change refused for want of "
                         "permission), oldest first.");
  events->add_option("--limit", *limit, "Show only the newest N events (default: all)")
      ->transform(whole_number(0, INT32_MAX));
  // Held by shared pointer like the limit, since the action reads both after this function has
  // returned.
  auto since = std::make_shared<std::string>();
  events->add_option("--since", *since, "Only the events from this time on: RFC 3339 or seconds since 1970")
      ->type_name("TIME");
  add_json_flag(events, g);
  events->footer("Example: quillctl events --limit 20 --json; quillctl events --since 2026-01-02T00:00:00Z");
  events->callback([&g, limit, since] { g.action = [&g, limit, since] { run_events(g, *limit, *since); }; });
}

}  // namespace quillctl
