// archive_feed_commands.cc - archive feed: CSV values from standard input
// into the archive, nothing dropped unsaid.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "csv_values.h"
#include "failure.h"
#include "library.h"
#include "repository.h"
#include "time_text.h"
#include "usage.h"

namespace quillctl {
namespace {

constexpr size_t kFeedBatch = 8192;
constexpr int64_t kMaxLinesShown = 100;

// Names a line on standard error (the first kMaxLinesShown of them) and
// keeps its number for --json.
void report_lines(const char *what, int64_t line, const std::string &why, int64_t *shown,
                  std::vector<int64_t> *numbers) {
  // shown goes on counting past the limit, which lets run_feed say how many lines it left out: 130
  // reports print 100 lines and leave 30. It counts refused and unread lines together, while
  // numbers is limited for each kind on its own.
  if (++*shown <= kMaxLinesShown) std::cerr << "line " << line << ": " << what << ": " << why << "\n";
  if (numbers->size() < static_cast<size_t>(kMaxLinesShown)) numbers->push_back(line);
}

// Input gathers in pending and goes to reader, which calls back for a value or an unreadable line.
// Values collect in batch, with their line numbers at the same index in lines, and send passes
// them on and sorts out the outcomes. A queue that stays full ends the reading early.
void run_feed(Globals &g, const std::string &which, double timeout_seconds) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  // The library takes milliseconds, so 60.0 becomes 60000. The cap keeps the conversion inside
  // int32_t; the command line allows at most 2000000 s, which is 2000000000 ms and still below it.
  const auto timeout_ms = static_cast<int32_t>(std::min(timeout_seconds * 1000.0, 2147483647.0));
  std::vector<TevHistoryValue> batch;
  std::vector<int64_t> lines;
  std::vector<uint8_t> outcomes;
  int64_t accepted = 0, refused = 0, unread = 0, shown = 0, first_not_fed = 0;
  std::vector<int64_t> refused_lines, unread_lines;
  bool queue_full = false;
  const auto send = [&] {
    // Once the queue has stayed full nothing more may be sent, though reader can still call back
    // within the same parse. Later values would otherwise go in after the gap, and first_not_fed
    // would no longer mark the line from which the input has to be fed again.
    if (batch.empty() || queue_full) return;
    // Preset so that a value the call does not reach counts as not taken, and no outcome of the
    // batch before is read as one of this batch.
    outcomes.assign(batch.size(), TEV_HISTORY_NOT_TAKEN);
    int32_t taken = 0;
    const int32_t s = tev_history_feed(repo.number, batch.data(), static_cast<int32_t>(batch.size()),
                                       timeout_ms, &taken, outcomes.data());
    // Added before the status is looked at, so the count in the failure message includes what this
    // call still took.
    accepted += taken;
    if (s == TEV_E_PERMISSION || s == TEV_E_ARCHIVE) {
      if (!g.json) std::cout << "Fed " << accepted << " values to repository " << repo.name << ".\n";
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
                     &shown, &refused_lines);
      } else if (outcomes[k] == TEV_HISTORY_NOT_TAKEN && !queue_full) {
        queue_full = true;
        first_not_fed = lines[k];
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
        report_lines("not read", line, "'" + std::string(text.substr(0, 80)) + "': " + why, &shown, &unread_lines);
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
    // parse answers how many characters may go from the front. The rest stays in pending and the
    // next read is appended to it, so a line split between two reads, 1,now,2 and then 0.5, comes
    // together again. The second argument tells it that no more input will follow.
    pending.erase(0, reader.parse(pending, !open, wall_us()));
    pollfd more{STDIN_FILENO, POLLIN, 0};
    // The timeout of 0 only asks and does not wait. Input that has ended counts as readable, so
    // poll does not return 0 for it; the next read then closes the loop and the send below it
    // takes the last values.
    if (open && poll(&more, 1, 0) == 0) send();
  }
  send();
  if (shown > kMaxLinesShown) std::cerr << "... " << shown - kMaxLinesShown << " more lines not shown\n";
  if (g.json) {
    Json doc{{"repository", repo.number}, {"name", repo.name},   {"fed", accepted},
             {"refused", refused},        {"not_read", unread},  {"refused_lines", refused_lines},
             {"not_read_lines", unread_lines}};
    doc["not_fed_from_line"] = queue_full ? Json(first_not_fed) : Json(nullptr);
    print_json(doc);
    // One document whatever happened; the exit code says it as without --json.
    g.exit_code = unread > 0 ? kExitUsage : (queue_full || refused > 0) ? kExitRefused : kExitOk;
    return;
  } else {
    std::cout << "Fed " << accepted << " values to repository " << repo.name;
    if (refused > 0) std::cout << "; " << refused << " refused (point or time out of range)";
    if (unread > 0) std::cout << "; " << unread << " lines not read";
    std::cout << ".\n";
  }
  // The order matches the exit code chosen for JSON: unread lines come before a full queue, and
  // that before refused values. The counts are printed first, since a throw here skips whatever
  // follows.
  if (unread > 0) usage_error(std::to_string(unread) + " lines could not be read as point,time,value[,status] (see above)");
  if (queue_full) throw Failure(kExitRefused, "the archive's queue stayed full: the values from the line named above on were not fed");
  if (refused > 0) throw Failure(kExitRefused, std::to_string(refused) + " values were refused (see above)");
}

}  // namespace

void add_archive_feed_commands(CLI::App *archive, Globals &g) {
  // The copies in the callback and the action keep these alive after this function returns;
  // without --timeout the 60 seconds set here stand.
  auto name = std::make_shared<std::string>();
  auto timeout = std::make_shared<double>(60.0);
  CLI::App *feed = archive->add_subcommand(
      "feed", "Put values into the archive: CSV lines point,time,value[,status] on standard input.");
  feed->add_option("NAME|NUMBER", *name, "The repository: its number, or its name")->required();
  feed->add_option("--timeout", *timeout, "Seconds to wait while the archive's queue takes nothing (default 60)")
      ->check(CLI::Range(0.0, 2000000.0));
  add_json_result_flag(feed, g);
  feed->footer(
      "point: 1..numpts; time: 'now' (or empty), seconds since 1970-01-01 UTC (fractions allowed), or RFC 3339\n"
      "(2027-01-02T03:04:05.25Z, 2027-01-02 04:04:05+01:00); status: 0..255, kept beside the value.\n"
      "Spaces around fields, a header row, empty lines and lines starting with # are allowed.\n"
      "While the queue is full the feed waits (--timeout); nothing is dropped unsaid: each line that could\n"
      "not be read or that the archive refused is named on standard error. Exit 0: every value fed;\n"
      "1: values refused or not fed; 2: lines that could not be read. --json: the counts, and the numbers of\n"
      "the first 100 lines refused and not read.\n"
      "Example: printf 'point,time,value\\n1,now,20.5\\n1,2027-01-02T03:04:05Z,21\\n' | quillctl archive feed plant1");
  feed->callback([&g, name, timeout] { g.action = [&g, name, timeout] { run_feed(g, *name, *timeout); }; });
}

}  // namespace quillctl
