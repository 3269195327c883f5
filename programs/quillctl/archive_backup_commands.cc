// archive_backup_commands.cc - archive backup start|stop|progress|list and
// archive restore: copies of the data files in dated backup sets under the
// backup path, and putting one back.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive_state.h"
#include "check.h"
#include "commands.h"
#include "failure.h"
#include "library.h"
#include "progress.h"
#include "repository.h"
#include "safe_output.h"
#include "table.h"
#include "csv_values.h"
#include "ports/tevuser.h"

namespace quillctl {
namespace {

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

void add_archive_backup_commands(CLI::App *archive, Globals &g) {
  auto name = std::make_shared<std::string>();
  auto flag = std::make_shared<bool>(false);
  const char *kWhich = "NAME|NUMBER";
  const char *kWhichHelp = "The repository: its number, or its name";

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

}  // namespace quillctl
