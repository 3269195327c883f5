// serve_model.cc - the reads behind every page, document and metric of
// quillctl serve.
#include "serve_model.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <sstream>

#include "../db_admin.h"
#include "../failure.h"
#include "../fileset_view.h"
#include "../parameters.h"
#include "../repository.h"
#include "../status_text.h"
#include "../time_text.h"
#include "quillapi/quillapi.h"

namespace quillctl::serve {
namespace {

// Zero stands for "no time": last_backup starts its search at 0 and ends there when it finds no
// complete set.
Json rfc3339_or_null(int64_t us) { return us == 0 ? Json(nullptr) : Json(time_text(us, false)); }

// The file set's three data files in bytes; nothing when they cannot be
// read (a file set not yet written has none).
std::optional<int64_t> used_bytes(int16_t repo, int16_t fs) {
  int64_t dat = 0, byte = 0, key = 0;
  if (tev_get_actual_file_sizes(repo, fs, &dat, &byte, &key) != TEV_OK) return std::nullopt;
  return dat + byte + key;
}

// Sizes that cannot be read become null and not 0, so the pages can show a dash and the metrics
// can skip the sample. The keys are present in either case, as the readers use them without a
// test.
Json fileset_json(int16_t repo, const FileSetSummary &s) {
  Json f{{"number", s.fileset_number},
         {"record_status", record_status_text(s.fs_record_status)},
         {"path", s.current_fs_path},
         {"start", time_json(listed_time(s.fs_start_time))},
         {"end", time_json(listed_time(s.fs_end_time))}};
  const std::optional<int64_t> used = used_bytes(repo, s.fileset_number);
  f["bytes_used"] = used ? Json(*used) : Json(nullptr);
  // The call fills both sizes, but just the one in effect is reported as the capacity.
  int32_t current_mib = 0, configured_mib = 0;
  // The size is widened to 64 bits before the multiplication: 2048 MiB is 2147483648 bytes, one
  // more than an int32_t can hold.
  if (tev_get_fs_size_V3(repo, s.fileset_number, &current_mib, &configured_mib) == TEV_OK)
    f["capacity_bytes"] = static_cast<int64_t>(current_mib) * 1048576;
  else
    f["capacity_bytes"] = nullptr;
  return f;
}

// Asks twice: first with no buffer to learn the count, then with a buffer of that size. Null comes
// back when there are no sets, when either call fails, or when none of the sets is complete.
Json last_backup(int32_t number) {
  int32_t count = 0;
  // With a capacity of 0, TEV_E_CAPACITY is the expected answer when there are sets to list; any
  // other status ends the search.
  if (tev_history_list_backups(number, nullptr, 0, &count) != TEV_E_CAPACITY || count <= 0) return nullptr;
  std::vector<TevBackupSet> sets(static_cast<size_t>(count));
  if (tev_history_list_backups(number, sets.data(), count, &count) != TEV_OK) return nullptr;
  int64_t newest = 0;
  // The second call writes count again, so the loop is also bounded by the buffer's size. Taking
  // the maximum makes the order of the sets irrelevant.
  for (int32_t k = 0; k < count && k < static_cast<int32_t>(sets.size()); ++k)
    if (sets[static_cast<size_t>(k)].complete != 0) newest = std::max(newest, sets[static_cast<size_t>(k)].time_us);
  return rfc3339_or_null(newest);
}

// Builds the part that the overview and the single repository share. Readers must expect "queue",
// "filesets" and "error" to be absent, depending on the archive's state, the flag and the outcome
// of the reads.
Json summary(const ListedRepository &r, bool filesets) {
  Json j{{"number", r.number}, {"name", r.name}, {"status", r.status}, {"status_text", repository_status_text(r.status)}};
  Json archive;
  describe_archive(r.number, &archive);
  j["archive"] = archive;
  // When the archive is not running or its queue cannot be read, the "queue" key is left out
  // altogether; metrics_text and the pages test for the key, not for null.
  if (archive.value("running", false)) {
    TevQueueSummary q{};
    // The call takes the address of q as an integer and fills the structure through it.
    if (tev_get_queue_summary(r.number, reinterpret_cast<intptr_t>(&q)) == TEV_OK)
      j["queue"] = Json{{"size", q.size},         {"count", q.count},     {"high_water", q.high_water},
                        {"received", q.received}, {"written", q.written}, {"refused", q.refused}};
  }
  j["last_backup"] = last_backup(r.number);
  if (!filesets) return j;
  Json list = Json::array();
  // A Failure ends the listing but not the summary: the file sets gathered before it are kept and
  // the reason is stored beside them.
  try {
    for (const FileSetSummary &s : list_filesets(static_cast<int16_t>(r.number)))
      list.push_back(fileset_json(static_cast<int16_t>(r.number), s));
  } catch (const Failure &f) {
    j["error"] = f.what();
  }
  j["filesets"] = list;
  return j;
}

}  // namespace

Json store_agreement(int max_age_seconds) {
  using Clock = std::chrono::steady_clock;
  // These statics live as long as the process and are shared by all callers, so a call with a
  // short maximum age also renews the result for the others.
  static std::optional<Clock::time_point> when;
  static Json cached;
  const Clock::time_point now = Clock::now();
  // The steady clock measures the age, so setting the system time does not disturb it. With a
  // maximum of 30, a result from second 100 is still returned at 129 and is read anew at 130.
  if (!when || now - *when >= std::chrono::seconds(max_age_seconds)) {
    const int32_t d = store_differences();
    const int64_t now_us = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
    // A negative result is a status code, not a count; zero means that the stores agree.
    if (d < 0)
      cached = Json{{"error", format_status(d)}, {"checked", time_text(now_us, false)}};
    else
      cached = Json{{"agree", d == 0}, {"differences", d}, {"checked", time_text(now_us, false)}};
    // Set after an error too, so a failing comparison is not repeated on every call. The time is
    // the one taken before the comparison, whose duration therefore counts towards the age.
    when = now;
  }
  return cached;
}

Json overview_json(bool filesets) {
  Json repositories = Json::array();
  for (const ListedRepository &r : list_repositories()) repositories.push_back(summary(r, filesets));
  // A negative count signals failure and is passed on as null, which keeps it distinct from zero
  // pending changes.
  const int32_t pending = pending_changes();
  return Json{{"pending_changes", pending >= 0 ? Json(pending) : Json(nullptr)},
              {"agreement", store_agreement(30)},
              {"repositories", repositories}};
}

std::optional<Json> repository_json(const std::string &which, bool parameters) {
  for (const ListedRepository &r : list_repositories()) {
    // The number is compared as decimal text, so "7" finds repository 7 but "07" does not. The
    // first match in list order wins, whether by name or by number.
    if (r.name != which && std::to_string(r.number) != which) continue;
    Json j = summary(r, true);
    if (!parameters) return j;
    Json list = Json::array();
    // Both sets of values are read before the first row is added, so a Failure from reading them
    // leaves "parameters" an empty array next to the error.
    try {
      for (const ParameterRow &p : parameter_rows(read_values(1, r.number), read_values(0, r.number)))
        list.push_back(Json{{"key", p.key}, {"unit", p.unit}, {"configured", p.configured},
                            {"in_effect", p.in_effect}, {"pending", p.pending}});
    } catch (const Failure &f) {
      j["error"] = f.what();
    }
    j["parameters"] = list;
    return j;
  }
  return std::nullopt;
}

Json history_json(int32_t repository, const std::vector<uint32_t> &points, int64_t from_us, int64_t to_us,
                  size_t limit) {
  // The range points into the caller's vector and does not copy it, so points must stay unchanged
  // until the loop ends. A null pointer with count 0 selects all points.
  TevHistoryRange range{from_us, to_us, points.empty() ? nullptr : points.data(),
                        static_cast<int32_t>(points.size()), 0};
  TevHistoryCursor cursor{};
  // One buffer of 1024 values serves every round, while the cursor carries the position from one
  // call to the next.
  std::vector<TevHistoryValue> page(1024);
  Json values = Json::array();
  bool truncated = false;
  while (cursor.done == 0) {
    int32_t n = 0;
    check(tev_history_read(repository, &range, &cursor, page.data(), static_cast<int32_t>(page.size()), &n),
          "the values could not be read");
    for (int32_t k = 0; k < n; ++k) {
      // The limit is tested when a further value is at hand, so truncated means that more exist:
      // with a limit of 1000, exactly 1000 values give false and 1001 give true.
      if (values.size() >= limit) {
        truncated = true;
        break;
      }
      const TevHistoryValue &v = page[static_cast<size_t>(k)];
      values.push_back(Json{{"point", v.point}, {"time", time_text(v.time_us)}, {"time_us", v.time_us},
                            {"value", v.value}, {"status", v.status}});
    }
    // The break above leaves just the inner loop; this one stops further pages from being read.
    if (truncated) break;
  }
  // INT64_MIN and INT64_MAX mark an open end of the range and are shown as null, not as a date.
  return Json{{"repository", repository},
              {"points", points},
              {"from", from_us == INT64_MIN ? Json(nullptr) : Json(time_text(from_us))},
              {"to", to_us == INT64_MAX ? Json(nullptr) : Json(time_text(to_us))},
              {"values", values},
              {"truncated", truncated}};
}

Json events_json(int32_t limit) {
  Json list = Json::array();
  std::vector<EventEntry> events = list_events(limit);
  // Walks the list from its end, so the last entry that list_events returned comes first.
  for (auto e = events.rbegin(); e != events.rend(); ++e)
    list.push_back(Json{{"time", e->time}, {"user", e->user}, {"process", e->process}, {"pid", e->pid},
                        {"source", e->source}, {"severity", e->severity}, {"event", e->event},
                        {"count", e->count}});
  return list;
}

}  // namespace quillctl::serve
