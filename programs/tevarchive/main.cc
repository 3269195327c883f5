// tevarchive - the archive process of one repository.
//
//   tevarchive -r<name> [-s<milliseconds>]     (or -r <name>, -s <ms>)
//
// Finds the repository by name in the admin store, takes its configured
// values and those of its file sets into effect and serves its socket
// until a stop request, SIGTERM or SIGINT.  Only one archive serves a
// repository at a time.  Once it serves, it logs only to
// "<data directory>/log/archive-<number>.log"; messages about a start that
// fails go to standard error as well.
//
// Exit codes: 0 stopped, 1 cannot start (repository, store, socket),
// 2 usage, 3 another archive serves the repository.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "archive.h"
#include "log.h"
#include "ports/os_process.h"
#include "ports/quillbase.h"
#include "ports/rul.h"
#include "server.h"

namespace {

using namespace quill::archive;

constexpr int kExitStopped = 0;
constexpr int kExitCannotStart = 1;
constexpr int kExitUsage = 2;
constexpr int kExitRunning = 3;

constexpr const char *kUsage =
    "usage: tevarchive -r<repository name> [-s<sync interval, milliseconds>]\n"
    "Serves the repository's archive until stopped (quillctl archive stop NAME, SIGTERM).\n"
    "Every value written is synced to disk within the sync interval (0 to 3600000 ms; default\n"
    "archive.sync_interval_ms of rul.conf, else 1000).\n"
    "Logs to <data directory>/log/archive-<number>.log; the data directory is $QUILL_HOME,\n"
    "else $XDG_DATA_HOME/quill, else ~/.local/share/quill.\n"
    "Exit codes: 0 stopped, 1 cannot start, 2 usage, 3 another archive serves the repository.\n";

// A sync interval in whole milliseconds within the bounds, or none.
std::optional<int32_t> parse_sync_interval(const std::string &text) {
  int32_t ms = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || ms < 0 ||
      ms > RUL_SYNC_INTERVAL_MAX_MS)
    return std::nullopt;
  return ms;
}

// The runtime library's setting, else the default; a setting that cannot
// be used is logged.
int32_t configured_sync_interval() {
  int32_t ms = kDefaultSyncIntervalMs;
  const int32_t s = rul_archive_sync_interval(&ms);
  if (s != RUL_OK && s != RUL_E_NOT_SET)
    log_line("the configured sync interval cannot be used (status " + std::to_string(s) +
             "): " + std::to_string(kDefaultSyncIntervalMs) + " ms");
  return s == RUL_OK ? ms : kDefaultSyncIntervalMs;
}

int fail_start(int code, const std::string &message) {
  log_line(message);
  std::fprintf(stderr, "tevarchive: %s\n", escape_controls(message).c_str());
  return code;
}

// Standard input, output and error go to /dev/null: the archive never
// writes to a terminal once it serves.
void leave_terminal() {
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
  if (null > 2) close(null);
}

int run(int argc, char **argv) {
  std::string name;
  int32_t sync_ms = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return kExitStopped;
    }
    if (a.rfind("-r", 0) == 0 && name.empty()) {
      name = a.size() > 2 ? a.substr(2) : (i + 1 < argc ? argv[++i] : "");
      continue;
    }
    if (a.rfind("-s", 0) == 0 && sync_ms < 0) {
      const std::string v = a.size() > 2 ? a.substr(2) : (i + 1 < argc ? argv[++i] : "");
      const std::optional<int32_t> ms = parse_sync_interval(v);
      if (!ms) {
        std::fprintf(stderr, "tevarchive: sync interval '%s' is not 0 to %d milliseconds\n%s", v.c_str(),
                     RUL_SYNC_INTERVAL_MAX_MS, kUsage);
        return kExitUsage;
      }
      sync_ms = *ms;
      continue;
    }
    std::fprintf(stderr, "tevarchive: unexpected argument '%s'\n%s", a.c_str(), kUsage);
    return kExitUsage;
  }
  if (name.empty()) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  char home[4096];
  if (quill_data_home(home, sizeof home) < 0)
    return fail_start(kExitCannotStart, "no data directory can be named");

  RepositoryConfig config;
  std::string error;
  if (!load_repository(name, &config, &error)) return fail_start(kExitCannotStart, error);
  if (!open_log(home, config.number, &error)) return fail_start(kExitCannotStart, error);
  config.sync_interval_ms = sync_ms >= 0 ? sync_ms : configured_sync_interval();
  // The priority its starter handed over (OBX_PROCESS_PRIORITY_ENV); a
  // refusal leaves the inherited one and is no reason not to serve.
  int32_t nice = 0;
  if (const int32_t applied = rul_apply_priority(&nice); applied != RUL_OK)
    log_line("the priority handed over (nice " + std::to_string(nice) + ") is not applied: status " +
             std::to_string(applied));

  Server server;
  int running_pid = 0;
  if (!server.lock(home, config.number, &running_pid, &error)) {
    const std::string who = running_pid > 0 ? " (process " + std::to_string(running_pid) + ")" : "";
    return fail_start(
        running_pid > 0 || error.find("another") == 0 ? kExitRunning : kExitCannotStart,
        "repository '" + name + "' (number " + std::to_string(config.number) + "): " + error + who);
  }
  if (!server.listen(&error)) return fail_start(kExitCannotStart, error);
  leave_terminal();
  log_line("archive of repository '" + name + "' (number " + std::to_string(config.number) + ") serves " +
           std::to_string(config.filesets.size()) + " file sets; sync interval " +
           std::to_string(config.sync_interval_ms) + " ms");

  // Connection threads may still use the archive while the process ends:
  // it is never destroyed, and the process leaves without unwinding.
  auto *archive = new Archive(config);
  archive->start();
  quill_os_report_ready();  // a starter waiting for it (tev_start) learns it serves
  server.serve(*archive);
  server.close_socket();
  const int64_t lost = archive->finish();
  log_line(lost > 0 ? "stopped; " + std::to_string(lost) + " queued values had no file set to go to"
                    : std::string("stopped; every queued value is written"));
  _exit(kExitStopped);
}

}  // namespace

int main(int argc, char **argv) { _exit(run(argc, argv)); }
