// archive_commands.cc - archive status, run, feed, stop, pause, process,
// shift, mount, dismount, backup, summary, queue, backup-path.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "commands.h"
#include "failure.h"
#include "library.h"
#include "repository.h"
#include "safe_output.h"
#include "table.h"
#include "progress.h"
#include "time_text.h"
#include "usage.h"
#include "ports/tevuser.h"

namespace quillctl {
namespace {

constexpr auto kStartWait = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(20);

struct ArchiveState {
  bool running = false;
  int32_t state = 0, pid = 0, current_fileset = 0, queued = 0;
  std::string answer = "running";  // else "not running", "not responding" or "not trusted"
};

ArchiveState archive_state(int32_t number) {
  ArchiveState a;
  // From the archive user library itself, which says why when there is no
  // answer: an archive that is there but does not answer (busy, stopped,
  // flooded) is not one that is gone, and a process of another user at its
  // socket is not believed.
  const int32_t status =
      tev_get_arc_running_status(number - 1, reinterpret_cast<intptr_t>(&a.state), reinterpret_cast<intptr_t>(&a.pid));
  a.running = status == TEVUSER_OK;
  if (a.running) {
    tev_get_rep_data(0, number - 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, &a.current_fileset, &a.queued, nullptr);
    return a;
  }
  switch (status) {
    case TEVUSER_E_TIMEOUT: a.answer = "not responding"; break;
    case TEVUSER_E_PEER: a.answer = "not trusted"; break;
    default: a.answer = "not running";
  }
  return a;
}

// What quillctl says of an archive that is not served as it should be.
std::string answer_detail(const ArchiveState &a) {
  if (a.answer == "not responding")
    return "its socket takes connections but no answer came in time: the archive is busy or hangs";
  if (a.answer == "not trusted")
    return "the process at its socket is neither root, the home's owner nor a holder of the configuration "
           "rights: it is not the archive; remove run/archive-N.sock (as root or the home's owner) and start "
           "the archive again";
  return {};
}

std::string state_text(int32_t state) {
  switch (state) {
    case TEV_ARCHIVE_WRITING: return "writing";
    case TEV_ARCHIVE_PAUSED: return "paused";
    case TEV_ARCHIVE_STOPPING: return "stopping";
    default: return "state " + std::to_string(state);
  }
}

std::string backup_state_text(int32_t state) {
  switch (state) {
    case TEV_BACKUP_IDLE: return "none";
    case TEV_BACKUP_RUNNING: return "running";
    case TEV_BACKUP_DONE: return "done";
    case TEV_BACKUP_FAILED: return "failed";
    case TEV_BACKUP_STOPPED: return "stopped";
    default: return "state " + std::to_string(state);
  }
}

std::string fs_state_text(int32_t bits) {
  if ((bits & TEV_FS_MOUNTED) == 0) return "not mounted";
  std::string s = "mounted";
  if (bits & TEV_FS_CURRENT) s += ", current";
  if (bits & TEV_FS_READ_ONLY) s += ", read-only";
  if (bits & TEV_FS_CHANGED) s += ", changed";
  return s;
}


// Why an archive request failed, for the message: the archive does not
// run, or it refused.
[[noreturn]] void refuse_request(int32_t status, const RepositoryRef &repo, const std::string &refused) {
  if (status == TEV_E_PERMISSION) refuse(status, "user " + current_user() + " may not steer the archive");
  if (const ArchiveState a = archive_state(repo.number); !a.running) {
    if (a.answer != "not running")
      refuse(status, "the archive of repository " + repo.name + " is " + a.answer + ": " + answer_detail(a));
    refuse(status, "the archive of repository " + repo.name +
                       " is not running (start it with 'quillctl "
                       "archive start " +
                       repo.name + "')");
  }
  refuse(status, refused);
}

void run_status(Globals &g, const std::string &which) {
  Library library(g.home, Access::kRead);
  require_initialised(g.home);
  std::vector<RepositoryRef> repos;
  if (!which.empty()) {
    repos.push_back(resolve_repository(which));
  } else {
    for (const ListedRepository &r : list_repositories()) repos.push_back({r.number, r.name});
  }
  Json list = Json::array();
  Table table({"number", "name", "archive", "process", "file set", "queued"});
  for (const RepositoryRef &r : repos) {
    const ArchiveState a = archive_state(r.number);
    if (g.json) {
      Json entry{{"number", r.number}, {"name", r.name}, {"running", a.running}, {"answer", a.answer}};
      if (a.running) {
        entry["state"] = state_text(a.state);
        entry["pid"] = a.pid;
        entry["current_fileset"] = a.current_fileset;
        entry["queued"] = a.queued;
      }
      list.push_back(entry);
      continue;
    }
    table.add({std::to_string(r.number), r.name, a.running ? state_text(a.state) : a.answer,
               a.running ? std::to_string(a.pid) : "-",
               a.running && a.current_fileset > 0 ? std::to_string(a.current_fileset) : "-",
               a.running ? std::to_string(a.queued) : "-"});
  }
  if (g.json) {
    print_json(which.empty() ? Json{{"repositories", list}} : list.at(0));
    return;
  }
  if (repos.empty()) {
    std::cout << "No repositories.\n";
    return;
  }
  table.print(std::cout);
}

// The tevarchive beside quillctl.
std::string archive_program() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("tevarchive") : (self.parent_path() / "tevarchive").string();
}

// {"repository", "name", "started", "archive": as `archive status`}.
void print_archive_json(const RepositoryRef &repo, bool started) {
  Json archive;
  describe_archive(repo.number, &archive);
  print_json(Json{{"repository", repo.number}, {"name", repo.name}, {"started", started}, {"archive", archive}});
}

// The archive in this process, in the foreground, until it is stopped
// (quillctl archive stop, SIGTERM, Ctrl-C): what a service manager runs.
[[noreturn]] void run_foreground(Globals &g, const RepositoryRef &repo) {
  const std::string program = archive_program(), arg = "-r" + repo.name;
  if (!g.json)
    std::cout << "The archive of repository " << repo.number << " " << repo.name
              << " runs in the foreground until it is stopped ('quillctl archive stop " << repo.name
              << "', Ctrl-C); its log: "
              << (g.home / "log" / ("archive-" + std::to_string(repo.number) + ".log")).string() << std::endl;
  execl(program.c_str(), program.c_str(), arg.c_str(), static_cast<char *>(nullptr));
  refuse(TEV_E_ARCHIVE, program + " could not be run: " + std::strerror(errno));
}

void run_start(Globals &g, const std::string &which, bool foreground) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  if (const ArchiveState a = archive_state(repo.number); a.running) {
    if (foreground) refuse(TEV_E_ARCHIVE, "the archive of repository " + repo.name + " runs already (process " +
                                              std::to_string(a.pid) + ")");
    if (g.json) return print_archive_json(repo, false);
    std::cout << "The archive of repository " << repo.number << " " << escape_controls(repo.name) << " runs already (process "
              << a.pid << ").\n";
    return;
  }
  if (foreground) run_foreground(g, repo);
  const std::string program = archive_program(), arg = "-r" + repo.name;
  const pid_t pid = fork();
  if (pid < 0) refuse(TEV_E_ARCHIVE, "no process could be started");
  if (pid == 0) {
    setsid();  // its own session: a hang-up of this terminal does not reach it
    execl(program.c_str(), program.c_str(), arg.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + kStartWait;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      refuse(TEV_E_ARCHIVE, code == 127 ? program + " could not be run"
                            : code == 3 ? "another archive serves repository " + repo.name
                                        : "the archive did not start (exit code " + std::to_string(code) +
                                              "; see its message above and " + g.home.string() +
                                              "/log/archive-" + std::to_string(repo.number) + ".log)");
    }
    if (const ArchiveState a = archive_state(repo.number); a.running) {
      if (g.json) return print_archive_json(repo, true);
      std::cout << "The archive of repository " << repo.number << " " << escape_controls(repo.name) << " runs (process "
                << a.pid << ", " << state_text(a.state) << ", file set "
                << (a.current_fileset > 0 ? std::to_string(a.current_fileset) : "none") << ").\n"
                << "Its log: "
                << (g.home / "log" / ("archive-" + std::to_string(repo.number) + ".log")).string() << "\n";
      return;
    }
    std::this_thread::sleep_for(kPoll);
  }
  kill(pid, SIGTERM);
  refuse(TEV_E_ARCHIVE, "the archive did not answer within 10 seconds; it was asked to stop");
}

// One request without arguments of its own.
void run_simple(Globals &g, const std::string &which, int32_t (*request)(int32_t), const std::string &done,
                const std::string &refused) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  if (int32_t status = request(repo.number); status != TEV_OK) refuse_request(status, repo, refused);
  if (g.json) return print_archive_json(repo, false);
  std::cout << "Archive of repository " << repo.number << " " << escape_controls(repo.name) << ": " << done << ".\n";
}

// True once process `pid` has ended: no such process, or one that has
// ended and waits for whoever adopted it to reap it.
bool process_gone(int32_t pid) {
  if (pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH)) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), {});
  const size_t close = text.rfind(')');
  return text.empty() || (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z');
}

void run_stop(Globals &g, const std::string &which) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  const ArchiveState before = archive_state(repo.number);
  if (int32_t status = tev_stop(repo.number); status != TEV_OK)
    refuse_request(status, repo, "the stop was refused");
  // The archive removes its socket, writes its queue, then exits: it has
  // stopped only once its process is gone.
  const auto deadline = std::chrono::steady_clock::now() + kStartWait;
  while (!process_gone(before.pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(kPoll);
  if (!process_gone(before.pid))
    refuse(TEV_E_ARCHIVE, "the archive of repository " + repo.name + " (process " +
                              std::to_string(before.pid) +
                              ") took the stop but still runs after 10 seconds (it may still be writing its "
                              "queue); see " +
                              g.home.string() + "/log/archive-" + std::to_string(repo.number) + ".log");
  if (g.json) {
    print_json(Json{{"repository", repo.number}, {"name", repo.name}, {"stopped", true}, {"pid", before.pid},
                    {"running", archive_state(repo.number).running}});
    return;
  }
  std::cout << "The archive of repository " << repo.number << " " << escape_controls(repo.name) << " (process " << before.pid
            << ") stopped.\n";
}

int32_t parse_fileset(const std::string &text) {
  int32_t n = 0;
  std::istringstream in(text);
  if (!(in >> n) || !in.eof() || n < 1 || n > 32767)
    usage_error("file set number " + text + " is not 1 to 32767");
  return n;
}

void run_mount(Globals &g, const std::string &which, const std::string &fileset, bool flag, bool mounting) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  const int32_t f = parse_fileset(fileset);
  int32_t bits = 0;
  const int32_t status =
      mounting ? tev_mount(repo.number, f, flag ? TEV_MOUNT_READ_ONLY : 0, reinterpret_cast<intptr_t>(&bits))
               : tev_dismount(repo.number, f, flag ? TEV_DISMOUNT_FORCE : 0);
  if (status != TEV_OK)
    refuse_request(status, repo,
                   mounting
                       ? "file set " + fileset + " could not be mounted: it is not an active file set of " +
                             repo.name + ", or its data files cannot be used (see the archive's log)"
                       : "file set " + fileset +
                             " could not be dismounted: it is not mounted, or it is "
                             "the current file set (give --force to move on first)");
  if (g.json) {
    Json doc{{"repository", repo.number}, {"number", f}, {mounting ? "mounted" : "dismounted", true}};
    if (mounting) doc["state"] = fs_state_text(bits);
    print_json(doc);
    return;
  }
  std::cout << "File set " << f << " of repository " << escape_controls(repo.name) << " "
            << (mounting ? "mounted (" + fs_state_text(bits) + ")" : std::string("dismounted")) << ".\n";
}

void print_progress(int32_t percent, int32_t state) {
  std::cout << "Backup " << backup_state_text(state) << ": " << percent << "%\n";
}

void run_backup(Globals &g, const std::string &which, const std::string &what, bool wait) {
  Library library(g.home, what == "progress" ? Access::kRead : Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  if (what == "start" || what == "stop") {
    const int32_t status = what == "start" ? tev_start_backup(repo.number) : tev_stop_backup(repo.number);
    if (status != TEV_OK)
      refuse_request(status, repo,
                     what == "start" ? "the backup could not start: one runs already, or the "
                                       "repository has no backup path ('quillctl archive "
                                       "backup-path set')"
                                     : "the backup could not be stopped");
    if (g.json && (what == "stop" || !wait)) {
      print_json(Json{{"repository", repo.number}, {"name", repo.name}, {what == "start" ? "started" : "stopped", true}});
      return;
    }
    if (!g.json)
      std::cout << "Backup of repository " << escape_controls(repo.name) << (what == "start" ? " started" : " stopped") << ".\n";
    if (what == "stop" || !wait) return;
  }
  // The bar on standard error, on a terminal only; the outcome on
  // standard output once.
  Progress bar(g, "Backup of " + repo.name);
  int32_t percent = 0, state = 0;
  for (;;) {
    const int32_t status = tev_backup_progress(repo.number, reinterpret_cast<intptr_t>(&percent),
                                               reinterpret_cast<intptr_t>(&state));
    if (status != TEV_OK) refuse_request(status, repo, "the backup's progress could not be read");
    if (wait) bar.percent(percent, backup_state_text(state));
    if (!wait || state != TEV_BACKUP_RUNNING) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  bar.finish();
  if (!g.json) print_progress(percent, state);
  if (g.json) {
    TevBackupInfo info{};
    tev_get_backup_info(repo.number, reinterpret_cast<intptr_t>(&info), sizeof info);
    print_json(Json{{"state", backup_state_text(state)},
                    {"percent", percent},
                    {"filesets_total", info.filesets_total},
                    {"filesets_done", info.filesets_done},
                    {"bytes_total", info.bytes_total},
                    {"bytes_done", info.bytes_done},
                    {"path", info.path}});
  }
  if (state == TEV_BACKUP_FAILED) throw Failure(kExitRefused, "the backup failed; see the archive's log");
}

void run_summary(Globals &g, const std::string &which, const std::string &fileset, int32_t count) {
  Library library(g.home, Access::kRead);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  const int32_t f = parse_fileset(fileset);
  TevSummaryRecord s{};
  if (int32_t status = tev_get_summary(repo.number, f, count, &s); status != TEV_OK)
    refuse_request(status, repo, "the archive knows no file set " + fileset);
  std::vector<TevSummaryEntry> entries(s.entries, s.entries + s.entry_count);
  if (s.more != nullptr) entries.insert(entries.end(), s.more->entries, s.more->entries + s.more->count);
  tev_free_summary(reinterpret_cast<intptr_t>(&s));
  if (g.json) {
    Json values = Json::array();
    for (const TevSummaryEntry &e : entries)
      values.push_back(Json{{"point", e.point}, {"time_us", e.time_us}, {"value", e.value}});
    print_json(Json{{"repository", s.repository},
                    {"fileset", s.fileset},
                    {"state", fs_state_text(s.fs_state)},
                    {"values", s.value_count},
                    {"first_time_us", s.first_time_us},
                    {"last_time_us", s.last_time_us},
                    {"data_bytes", s.data_bytes},
                    {"newest", values}});
    return;
  }
  std::cout << "File set " << f << " of repository " << escape_controls(repo.name) << ": " << fs_state_text(s.fs_state) << "\n"
            << "  values " << s.value_count << ", " << s.data_bytes
            << " bytes in arc.dat, arc.byte and arc.key\n"
            << "  from " << time_text(s.first_time_us) << " to " << time_text(s.last_time_us) << "\n";
  if (entries.empty()) return;
  Table table({"point", "time", "value"});
  for (const TevSummaryEntry &e : entries) {
    std::ostringstream v;
    v << e.value;
    table.add({std::to_string(e.point), time_text(e.time_us), v.str()});
  }
  std::cout << "Newest values:\n";
  table.print(std::cout);
}

void run_queue(Globals &g, const std::string &which) {
  Library library(g.home, Access::kRead);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  TevQueueSummary q{};
  if (int32_t status = tev_get_queue_summary(repo.number, reinterpret_cast<intptr_t>(&q)); status != TEV_OK)
    refuse_request(status, repo, "the queue could not be read");
  if (g.json) {
    print_json(Json{{"size", q.size},
                    {"count", q.count},
                    {"high_water", q.high_water},
                    {"state", state_text(q.state)},
                    {"received", q.received},
                    {"written", q.written},
                    {"refused", q.refused},
                    {"cached", q.cached},
                    {"insert_size", q.insert_size}});
    return;
  }
  Table table;
  table.add({"state", state_text(q.state)});
  table.add({"waiting", std::to_string(q.count) + " of " + std::to_string(q.size)});
  table.add({"most waiting", std::to_string(q.high_water)});
  table.add({"received", std::to_string(q.received)});
  table.add({"written", std::to_string(q.written)});
  table.add({"not yet synced", std::to_string(q.cached)});
  table.add({"refused", std::to_string(q.refused)});
  table.add({"insert size", std::to_string(q.insert_size)});
  std::cout << "Queue of repository " << repo.number << " " << escape_controls(repo.name) << ":\n";
  table.print(std::cout);
}

void run_backup_path(Globals &g, const std::string &which, const std::string *path) {
  Library library(g.home, path == nullptr ? Access::kRead : Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  if (path != nullptr) {
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(*path, ec).lexically_normal().string();
    if (absolute.size() >= 256) refuse(TEV_E_ARGUMENT, "the backup path has 256 characters or more");
    std::vector<char> buffer(256, '\0');
    std::memcpy(buffer.data(), absolute.data(), absolute.size());
    check(tev_set_backup_path(repo.number, buffer.data()), "the backup path could not be stored");
  }
  char configured[256] = {}, current[256] = {};
  check(tev_get_backup_path(repo.number, configured, current), "the backup path could not be read");
  if (g.json) {
    print_json(Json{
        {"number", repo.number}, {"name", repo.name}, {"configured", configured}, {"in_effect", current}});
    return;
  }
  Table table({"backup path", "value"});
  table.add({"configured", configured});
  table.add({"in effect", current[0] != '\0' ? current : "-"});
  if (path != nullptr) std::cout << "The archive's next backup goes to " << configured << "\n";
  table.print(std::cout);
}

}  // namespace

std::string describe_archive(int32_t number, Json *json) {
  const ArchiveState a = archive_state(number);
  if (json != nullptr) {
    *json = Json{{"running", a.running}, {"answer", a.answer}};
    if (a.running) {
      (*json)["state"] = state_text(a.state);
      (*json)["pid"] = a.pid;
      (*json)["current_fileset"] = a.current_fileset;
    }
  }
  if (!a.running) return a.answer;
  return "running (process " + std::to_string(a.pid) + ", " + state_text(a.state) + ", file set " +
         (a.current_fileset > 0 ? std::to_string(a.current_fileset) : "none") + ")";
}

void add_archive_commands(CLI::App &app, Globals &g) {
  CLI::App *archive =
      app.add_subcommand("archive", "Start, steer and watch the archive process of a repository.");
  archive->require_subcommand(1);
  archive->footer(
      "A repository is named by its name or number; file sets by their number.\n"
      "Examples: quillctl archive start plant1\n"
      "          printf '1,now,20.5\\n2,now,3\\n' | quillctl archive feed plant1\n"
      "          quillctl archive summary plant1 1");
  auto name = std::make_shared<std::string>();
  auto second = std::make_shared<std::string>();
  auto flag = std::make_shared<bool>(false);
  auto count = std::make_shared<int32_t>(10);
  const char *kWhich = "NAME|NUMBER";
  const char *kWhichHelp = "The repository: its number, or its name";

  CLI::App *status = archive->add_subcommand("status", "Whether the archive of each repository runs.");
  status->add_option(kWhich, *name, "Only this repository");
  add_json_flag(status, g);
  status->callback([&g, name] { g.action = [&g, name] { run_status(g, *name); }; });

  auto foreground = std::make_shared<bool>(false);
  CLI::App *run = archive->add_subcommand(
      "run", "Run the repository's archive process (tevarchive) in the foreground, until it is stopped.");
  run->add_option(kWhich, *name, kWhichHelp)->required();
  run->add_flag("--foreground", *foreground,
                "In this process until it is stopped, as a service manager runs it (quill-archive@.service)");
  run->footer(
      "With --foreground quillctl becomes the archive: it ends when the archive is stopped ('quillctl archive\n"
      "stop', SIGTERM, Ctrl-C). Without it (the older spelling) the archive is started directly and runs on in\n"
      "the background after quillctl ends; 'quillctl archive start' starts it in the background as a host of\n"
      "the library does. The archive logs to <home>/log/archive-<number>.log.\n"
      "Example: quillctl archive run plant1 --foreground");
  add_json_result_flag(run, g);
  run->callback([&g, name, foreground] {
    g.action = [&g, name, foreground] { run_start(g, *name, *foreground); };
  });

  add_feed_command(archive, g);

  const struct {
    const char *command, *help, *done, *refused;
    int32_t (*request)(int32_t);
  } simple[] = {
      {"pause", "Stop writing; the queue goes on filling.", "paused", "the pause was refused", tev_pause},
      {"resume", "Resume writing after a pause.", "writing", "the archive could not resume", tev_process},
      {"process", "Resume writing after a pause (the older spelling of resume).", "writing",
       "the archive could not resume", tev_process},
      {"shift", "Move on to the next file set now.", "moved to the next file set",
       "there is no other mounted, writable file set to move to", tev_shift},
  };
  for (const auto &s : simple) {
    CLI::App *c = archive->add_subcommand(s.command, s.help);
    c->add_option(kWhich, *name, kWhichHelp)->required();
    add_json_result_flag(c, g);
    if (std::string(s.command) == "process") c->group("");  // hidden: kept for old scripts
    const auto request = s.request;
    const std::string done = s.done, refused = s.refused;
    c->callback([&g, name, request, done, refused] {
      g.action = [&g, name, request, done, refused] { run_simple(g, *name, request, done, refused); };
    });
  }

  CLI::App *stop = archive->add_subcommand("stop", "Stop the archive: it writes its queue and exits.");
  stop->add_option(kWhich, *name, kWhichHelp)->required();
  add_json_result_flag(stop, g);
  stop->callback([&g, name] { g.action = [&g, name] { run_stop(g, *name); }; });

  for (const bool mounting : {true, false}) {
    CLI::App *c = archive->add_subcommand(
        mounting ? "mount" : "dismount",
        mounting ? "Let the archive use a file set." : "Take a file set from the archive.");
    c->add_option(kWhich, *name, kWhichHelp)->required();
    c->add_option("FILESET", *second, "The file set number")->required();
    c->add_flag(mounting ? "--read-only" : "--force", *flag,
                mounting ? "Never write to it" : "Also the current file set: move on first");
    add_json_result_flag(c, g);
    c->callback([&g, name, second, flag, mounting] {
      g.action = [&g, name, second, flag, mounting] { run_mount(g, *name, *second, *flag, mounting); };
    });
  }

  CLI::App *backup =
      archive->add_subcommand("backup", "Copy the data files into the backup path, and watch it.");
  backup->require_subcommand(1);
  for (const char *what : {"start", "stop", "progress"}) {
    CLI::App *c = backup->add_subcommand(what, std::string(what) == "start"  ? "Start a backup."
                                               : std::string(what) == "stop" ? "Stop the running backup."
                                                                             : "Show the backup's progress.");
    c->add_option(kWhich, *name, kWhichHelp)->required();
    if (std::string(what) != "stop")
      c->add_flag("--wait", *flag, "Follow it to the end (a progress bar on a terminal)");
    if (std::string(what) == "progress") add_json_flag(c, g);
    else add_json_result_flag(c, g);
    const std::string w = what;
    c->callback([&g, name, flag, w] { g.action = [&g, name, flag, w] { run_backup(g, *name, w, *flag); }; });
  }
  add_backup_history_commands(archive, backup, g);

  CLI::App *summary = archive->add_subcommand("summary", "A file set's values as the archive holds them.");
  summary->add_option(kWhich, *name, kWhichHelp)->required();
  summary->add_option("FILESET", *second, "The file set number")->required();
  summary->add_option("--count", *count, "How many of the newest values to show (default 10)")
      ->check(whole_number(1, TEV_SUMMARY_MAX_COUNT));
  add_json_flag(summary, g);
  summary->callback([&g, name, second, count] {
    g.action = [&g, name, second, count] { run_summary(g, *name, *second, *count); };
  });

  CLI::App *queue =
      archive->add_subcommand("queue", "The archive's queue: waiting, written and refused values.");
  queue->add_option(kWhich, *name, kWhichHelp)->required();
  add_json_flag(queue, g);
  queue->callback([&g, name] { g.action = [&g, name] { run_queue(g, *name); }; });

  CLI::App *path = archive->add_subcommand("backup-path", "Show or set the repository's backup path.");
  path->require_subcommand(1);
  CLI::App *show = path->add_subcommand("show", "Show the configured backup path and the one in effect.");
  show->add_option(kWhich, *name, kWhichHelp)->required();
  add_json_flag(show, g);
  show->callback([&g, name] { g.action = [&g, name] { run_backup_path(g, *name, nullptr); }; });
  CLI::App *set = path->add_subcommand("set", "Set the backup path; the next backup uses it.");
  set->add_option(kWhich, *name, kWhichHelp)->required();
  set->add_option("PATH", *second, "The directory (made absolute)")->required();
  add_json_result_flag(set, g);
  set->callback(
      [&g, name, second] { g.action = [&g, name, second] { run_backup_path(g, *name, second.get()); }; });
}

}  // namespace quillctl
