// history_commands.cc - the history of a repository: archive feed (CSV
// values in, nothing dropped unsaid), history read (values back out),
// archive backup list and archive restore (dated backup sets).
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "check.h"
#include "commands.h"
#include "csv_values.h"
#include "failure.h"
#include "library.h"
#include "repository.h"
#include "table.h"

namespace quillctl {
namespace {

constexpr size_t kFeedBatch = 8192;
constexpr int64_t kMaxLinesShown = 100;
constexpr int32_t kReadPage = 65536;

int64_t wall_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A time given on the command line: RFC 3339, seconds since 1970, or now.
int64_t parse_time_option(const std::string &text, const char *option) {
  TevHistoryValue v{};
  if (parse_value_line("1," + text + ",0", wall_us(), &v) != nullptr || text.empty())
    usage_error(std::string(option) + " " + text +
                " is not a time: give RFC 3339 (2027-01-02T03:04:05Z), seconds since 1970, or now");
  return v.time_us;
}

void report_lines(const char *what, int64_t line, const std::string &why, int64_t *shown) {
  if (++*shown <= kMaxLinesShown) std::cerr << "line " << line << ": " << what << ": " << why << "\n";
}

void run_feed(Globals &g, const std::string &which, double timeout_seconds) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  const auto timeout_ms = static_cast<int32_t>(std::min(timeout_seconds * 1000.0, 2147483647.0));
  std::vector<TevHistoryValue> batch;
  std::vector<int64_t> lines;
  std::vector<uint8_t> outcomes;
  int64_t accepted = 0, refused = 0, unread = 0, shown = 0;
  bool queue_full = false;
  const auto send = [&] {
    if (batch.empty() || queue_full) return;
    outcomes.assign(batch.size(), TEV_HISTORY_NOT_TAKEN);
    int32_t taken = 0;
    const int32_t s = tev_history_feed(repo.number, batch.data(), static_cast<int32_t>(batch.size()),
                                       timeout_ms, &taken, outcomes.data());
    accepted += taken;
    if (s == TEV_E_PERMISSION || s == TEV_E_ARCHIVE) {
      std::cout << "Fed " << accepted << " values to repository " << repo.name << ".\n";
      refuse(s, s == TEV_E_PERMISSION ? "user " + current_user() + " may not feed the archive"
                                      : "the archive of repository " + repo.name +
                                            " did not take the values: is it running? (quillctl archive status " +
                                            repo.name + ")");
    }
    for (size_t k = 0; k < batch.size(); ++k) {
      if (outcomes[k] == TEV_HISTORY_REFUSED) {
        ++refused;
        report_lines("refused by the archive", lines[k],
                     "point " + std::to_string(batch[k].point) + " above numpts, or time " +
                         rfc3339(batch[k].time_us) + " outside the past and future window",
                     &shown);
      } else if (outcomes[k] == TEV_HISTORY_NOT_TAKEN && !queue_full) {
        queue_full = true;
        std::cerr << "line " << lines[k] << " on: not fed, the archive's queue stayed full for "
                  << timeout_seconds << " s (is the archive paused? quillctl archive queue " << repo.name << ")\n";
      }
    }
    batch.clear();
    lines.clear();
  };
  CsvValues reader(
      [&](const TevHistoryValue &v, int64_t line) {
        batch.push_back(v);
        lines.push_back(line);
        if (batch.size() == kFeedBatch) send();
      },
      [&](int64_t line, std::string_view text, const char *why) {
        ++unread;
        report_lines("not read", line, "'" + std::string(text.substr(0, 80)) + "': " + why, &shown);
      });
  // Lines are read straight from standard input; whatever has arrived is
  // sent as soon as no more input is waiting, so that the values of a slow
  // producer (tail -f ...) reach the archive at once.
  std::string pending;
  std::vector<char> chunk(1 << 20);
  for (bool open = true; open && !queue_full;) {
    const ssize_t got = read(STDIN_FILENO, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) open = false;
    else pending.append(chunk.data(), static_cast<size_t>(got));
    pending.erase(0, reader.parse(pending, !open, wall_us()));
    pollfd more{STDIN_FILENO, POLLIN, 0};
    if (open && poll(&more, 1, 0) == 0) send();
  }
  send();
  if (shown > kMaxLinesShown) std::cerr << "... " << shown - kMaxLinesShown << " more lines not shown\n";
  std::cout << "Fed " << accepted << " values to repository " << repo.name;
  if (refused > 0) std::cout << "; " << refused << " refused (point or time out of range)";
  if (unread > 0) std::cout << "; " << unread << " lines not read";
  std::cout << ".\n";
  if (unread > 0) usage_error(std::to_string(unread) + " lines could not be read as point,time,value[,status] (see above)");
  if (queue_full) throw Failure(kExitRefused, "the archive's queue stayed full: the values from the line named above on were not fed");
  if (refused > 0) throw Failure(kExitRefused, std::to_string(refused) + " values were refused (see above)");
}

struct ReadOptions {
  std::vector<uint32_t> points;
  std::string from, to;
  bool csv = false;
};

void append_real(std::string *out, double v) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  out->append(text, ec == std::errc() ? static_cast<size_t>(end - text) : 0);
}

void run_read(Globals &g, const std::string &which, const ReadOptions &o) {
  Library library(g.home, Access::kRead);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  TevHistoryRange range{INT64_MIN, INT64_MAX, o.points.empty() ? nullptr : o.points.data(),
                        static_cast<int32_t>(o.points.size()), 0};
  if (!o.from.empty()) range.from_us = parse_time_option(o.from, "--from");
  if (!o.to.empty()) range.to_us = parse_time_option(o.to, "--to");
  if (range.to_us < range.from_us) usage_error("--to lies before --from");
  TevHistoryCursor cursor{};
  std::vector<TevHistoryValue> page(kReadPage);
  std::string out;
  int64_t total = 0;
  if (o.csv && !g.no_headers) out += "point,time,value,status\n";
  if (g.json) out += "[";
  const bool table = !g.json && !o.csv;
  // Columns: point right-aligned in 10, the time (27 characters), the
  // value right-aligned in 24, the status in 8.
  if (table && !g.no_headers)
    out += "     point  time" + std::string(23, ' ') + std::string(19, ' ') + "value  status\n";
  while (cursor.done == 0) {
    int32_t n = 0;
    check(tev_history_read(repo.number, &range, &cursor, page.data(), kReadPage, &n),
          "the values of repository " + repo.name + " could not be read");
    for (int32_t k = 0; k < n; ++k) {
      const TevHistoryValue &v = page[static_cast<size_t>(k)];
      const std::string point = std::to_string(v.point), time = rfc3339(v.time_us);
      if (g.json) {
        out += total++ == 0 ? "\n  " : ",\n  ";
        out += "{\"point\": " + point + ", \"time\": \"" + time + "\", \"value\": ";
        append_real(&out, v.value);
        out += ", \"status\": " + std::to_string(v.status) + "}";
      } else if (o.csv) {
        out += point + "," + time + ",";
        append_real(&out, v.value);
        out += "," + std::to_string(v.status) + "\n";
        ++total;
      } else {
        out += std::string(point.size() < 10 ? 10 - point.size() : 0, ' ') + point + "  " + time;
        std::string value;
        append_real(&value, v.value);
        out += std::string(value.size() < 24 ? 24 - value.size() : 1, ' ') + value;
        const std::string status = std::to_string(v.status);
        out += std::string(8 - status.size(), ' ') + status + "\n";
        ++total;
      }
      if (out.size() > (1 << 20)) {
        std::cout << out;
        out.clear();
      }
    }
  }
  if (g.json) out += total == 0 ? "]\n" : "\n]\n";
  std::cout << out;
  if (table) std::cerr << total << " values of repository " << repo.name << ".\n";
}

void run_backup_list(Globals &g, const std::string &which) {
  Library library(g.home, Access::kRead);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  int32_t count = 0;
  if (int32_t s = tev_history_list_backups(repo.number, nullptr, 0, &count); s != TEV_E_CAPACITY)
    check(s, "the backups could not be listed");
  std::vector<TevBackupSet> sets(static_cast<size_t>(count));
  if (count > 0) check(tev_history_list_backups(repo.number, sets.data(), count, &count), "the backups could not be listed");
  sets.resize(std::min(sets.size(), static_cast<size_t>(count)));
  if (g.json) {
    Json list = Json::array();
    for (const TevBackupSet &s : sets)
      list.push_back(Json{{"name", s.name}, {"time", rfc3339(s.time_us)}, {"filesets", s.filesets},
                          {"bytes", s.bytes}, {"complete", s.complete != 0}});
    print_json(list);
    return;
  }
  if (sets.empty()) {
    std::cout << "No backups of repository " << repo.name << " (quillctl archive backup start " << repo.name << ").\n";
    return;
  }
  Table t({"set", "time", "file sets", "bytes", "complete"});
  for (const TevBackupSet &s : sets)
    t.add({s.name, rfc3339(s.time_us).substr(0, 19) + "Z", std::to_string(s.filesets), std::to_string(s.bytes),
           s.complete != 0 ? "yes" : "no (stopped or failed)"});
  t.print(std::cout);
}

void run_restore(Globals &g, const std::string &which, const std::string &set) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  std::vector<TevRestoredFileset> results(4096);
  int32_t count = 0;
  const int32_t s =
      tev_history_restore(repo.number, set.c_str(), results.data(), static_cast<int32_t>(results.size()), &count);
  results.resize(std::min(results.size(), static_cast<size_t>(std::max(count, 0))));
  if (g.json) {
    Json list = Json::array();
    for (const TevRestoredFileset &r : results)
      list.push_back(Json{{"fileset", r.fileset}, {"check_status", r.check_status},
                          {"check", quill::check::check_status_text(r.check_status)}});
    if (s == TEV_OK || s == TEV_E_HISTORY_CHECK) print_json(Json{{"changed", true}, {"set", set}, {"filesets", list}});
  } else {
    for (const TevRestoredFileset &r : results)
      std::cout << "File set " << r.fileset << " restored from " << set << ": check "
                << (r.check_status == 0 ? "could not run" : quill::check::check_status_text(r.check_status)) << ".\n";
  }
  if (s == TEV_E_HISTORY_RUNNING)
    refuse(s, "stop the archive first: quillctl archive stop " + repo.name);
  if (s == TEV_E_NOT_FOUND || s == TEV_E_ARGUMENT)
    refuse(s, "no backup set '" + set + "' of repository " + repo.name + " (quillctl archive backup list " +
                  repo.name + ")");
  check(s, "the restore of " + set + " did not end well");
}

}  // namespace

void add_feed_command(CLI::App *archive, Globals &g) {
  auto name = std::make_shared<std::string>();
  auto timeout = std::make_shared<double>(60.0);
  CLI::App *feed = archive->add_subcommand(
      "feed", "Put values into the archive: CSV lines point,time,value[,status] on standard input.");
  feed->add_option("NAME|NUMBER", *name, "The repository: its number, or its name")->required();
  feed->add_option("--timeout", *timeout, "Seconds to wait while the archive's queue takes nothing (default 60)")
      ->check(CLI::Range(0.0, 2000000.0));
  feed->footer(
      "point: 1..numpts; time: 'now' (or empty), seconds since 1970-01-01 UTC (fractions allowed), or RFC 3339\n"
      "(2027-01-02T03:04:05.25Z, 2027-01-02 04:04:05+01:00); status: 0..255, kept beside the value.\n"
      "Spaces around fields, a header row, empty lines and lines starting with # are allowed.\n"
      "While the queue is full the feed waits (--timeout); nothing is dropped unsaid: each line that could\n"
      "not be read or that the archive refused is named on standard error. Exit 0: every value fed;\n"
      "1: values refused or not fed; 2: lines that could not be read.\n"
      "Example: printf 'point,time,value\\n1,now,20.5\\n1,2027-01-02T03:04:05Z,21\\n' | quillctl archive feed plant1");
  feed->callback([&g, name, timeout] { g.action = [&g, name, timeout] { run_feed(g, *name, *timeout); }; });
}

void add_backup_history_commands(CLI::App *archive, CLI::App *backup, Globals &g) {
  auto name = std::make_shared<std::string>();
  auto set = std::make_shared<std::string>();
  CLI::App *list = backup->add_subcommand("list", "List the dated backup sets under the backup path.");
  list->add_option("NAME|NUMBER", *name, "The repository: its number, or its name")->required();
  list->footer("Each backup is a set <backup path>/<UTC time>/<file set>/arc.*; 'complete' says it ended done.");
  add_json_flag(list, g);
  list->callback([&g, name] { g.action = [&g, name] { run_backup_list(g, *name); }; });

  CLI::App *restore = archive->add_subcommand(
      "restore", "Put a backup set's data files back into the file sets, with the archive stopped.");
  restore->add_option("NAME|NUMBER", *name, "The repository: its number, or its name")->required();
  restore->add_option("SET", *set, "The set, as 'archive backup list' names it")->required();
  restore->footer(
      "Each file set in the set gets its arc.dat, arc.byte and arc.key back (each file whole), then the check\n"
      "program checks it with its content check. File sets not in the set stay as they are.\n"
      "Example: quillctl archive stop plant1 && quillctl archive restore plant1 20270102T031500Z");
  add_json_result_flag(restore, g);
  restore->callback([&g, name, set] { g.action = [&g, name, set] { run_restore(g, *name, *set); }; });
}

void add_history_commands(CLI::App &app, Globals &g) {
  CLI::App *history = app.add_subcommand("history", "Read the values a repository's archive stored.");
  history->require_subcommand(1);
  auto name = std::make_shared<std::string>();
  auto o = std::make_shared<ReadOptions>();
  CLI::App *read = history->add_subcommand(
      "read", "The stored values by point and time, in time order, from the data files (no archive needed).");
  read->add_option("NAME|NUMBER", *name, "The repository: its number, or its name")->required();
  read->add_option("--point", o->points, "Only this point (repeat for more)")->check(CLI::Range(1u, UINT32_MAX));
  read->add_option("--from", o->from, "First time: RFC 3339, seconds since 1970, or now (default: the first)");
  read->add_option("--to", o->to, "Last time, included (default: the last)");
  read->add_flag("--csv", o->csv, "Print CSV point,time,value,status (what 'archive feed' reads)");
  add_json_flag(read, g);
  read->footer(
      "Times are printed in RFC 3339, UTC, with microseconds. --json prints an array of objects with\n"
      "point, time, value and status. Needs the read right.\n"
      "Example: quillctl history read plant1 --point 7 --from 2027-01-02T00:00:00Z --to now --csv");
  read->callback([&g, name, o] { g.action = [&g, name, o] { run_read(g, *name, *o); }; });
}

}  // namespace quillctl
