// history_commands.cc - history read: the values a repository's archive
// stored, back out by point and time.
#include <charconv>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "csv_values.h"
#include "failure.h"
#include "library.h"
#include "repository.h"
#include "table.h"
#include "time_text.h"

namespace quillctl {
namespace {

// Prints a repository's stored values as a table, CSV or JSON. The subcommand's callback puts
// run_read into g.action; run_read turns the options into one range and then asks tev_history_read
// for page after page, with the cursor carrying the position between calls. Rows gather in one
// string that is written out whenever it grows past a limit, so memory use does not grow with the
// number of values. The JSON is put together by hand for the same reason.
constexpr int32_t kReadPage = 65536;

// A time given on the command line: RFC 3339, seconds since 1970, or now.
int64_t parse_time_option(const std::string &text, const char *option) {
  // The text is set into a made-up CSV line as its time field, for example "1,now,0", so that the
  // option takes the same time forms as the value lines do. Empty text is refused separately,
  // whatever the line parser makes of an empty field.
  TevHistoryValue v{};
  if (parse_value_line("1," + text + ",0", wall_us(), &v) != nullptr || text.empty())
    usage_error(std::string(option) + " " + text +
                " is not a time: give RFC 3339 (2027-01-02T03:04:05Z), seconds since 1970, or now");
  return v.time_us;
}

// An empty from or to leaves that end of the range open, and an empty points list passes a null
// pointer with count 0.
struct ReadOptions {
  std::vector<uint32_t> points;
  std::string from, to;
  bool csv = false;
};

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// 0.1 stays 0.1. That takes at most 24 characters, which the buffer of 32 holds.
void append_real(std::string *out, double v) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  out->append(text, ec == std::errc() ? static_cast<size_t>(end - text) : 0);
}

void run_read(Globals &g, const std::string &which, const ReadOptions &o) {
  Library library(g.home, Access::kRead);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  // The range borrows the storage of o.points, so the options must stay alive and unchanged until
  // the last page is read.
  TevHistoryRange range{INT64_MIN, INT64_MAX, o.points.empty() ? nullptr : o.points.data(),
                        static_cast<int32_t>(o.points.size()), 0};
  if (!o.from.empty()) range.from_us = parse_time_option(o.from, "--from");
  if (!o.to.empty()) range.to_us = parse_time_option(o.to, "--to");
  // Equal ends pass, because the last time is included and the range then covers a single instant.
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
  // The cursor's done mark ends the loop, not the row count, so a page with no rows does not stop
  // the reading.
  while (cursor.done == 0) {
    int32_t n = 0;
    check(tev_history_read(repo.number, &range, &cursor, page.data(), kReadPage, &n),
          "the values of repository " + repo.name + " could not be read");
    for (int32_t k = 0; k < n; ++k) {
      const TevHistoryValue &v = page[static_cast<size_t>(k)];
      const std::string point = std::to_string(v.point), time = rfc3339(v.time_us);
      if (g.json) {
        // The comma goes in front of each element except the first, since it is not known in
        // advance which value is the last.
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
        // A value of 3.5 gets 21 blanks in front. One of 24 characters or more still gets one
        // blank, which keeps it apart from the time.
        out += std::string(value.size() < 24 ? 24 - value.size() : 1, ' ') + value;
        const std::string status = std::to_string(v.status);
        out += std::string(8 - status.size(), ' ') + status + "\n";
        ++total;
      }
      // Checked after each row, so the string passes 1 MiB (1048576 bytes) by no more than about
      // one row before it is written.
      if (out.size() > (1 << 20)) {
        std::cout << out;
        out.clear();
      }
    }
  }
  // With no values the opening bracket is closed at once, giving "[]".
  if (g.json) out += total == 0 ? "]\n" : "\n]\n";
  std::cout << out;
  // The count goes to standard error so that redirected standard output holds the table alone.
  if (table) std::cerr << total << " values of repository " << repo.name << ".\n";
}

}  // namespace

// The name and options are held by shared pointers because the parser writes into them after this
// function has returned, and the stored action reads them later still. Each lambda keeps its own
// reference.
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
