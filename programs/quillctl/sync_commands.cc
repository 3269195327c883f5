// sync_commands.cc - quillctl sync load|write: the values in effect of
// the running archives into both stores, and the configured limits to
// the archives.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "failure.h"
#include "library.h"
#include "ports/mirtal.h"
#include "quillapi/quillapi.h"
#include "repository.h"
#include "table.h"

namespace quillctl {
namespace {

// Runs the two sync commands, one carrying the archives' values in effect into the stores and one
// carrying the configured limits out to the archives. Parsing only records which run function to
// start and for which repository; the work happens when that stored action is called. A run opens
// the library, resolves the repositories, makes the library calls and then prints one result per
// repository. The repository list and the list of reached flags are filled in the same order and
// matched by index, so they must stay equally long.
bool archive_runs(int32_t number) { return tev_get_archive_running_status(number, 0, 0) == TEV_OK; }

// What a sync command reached: each repository with whether its archive
// answered.  A repository whose archive does not run keeps its values.
void print_reached(Globals &g, const std::vector<RepositoryRef> &repos, const std::vector<bool> &reached,
                   const char *done, const char *kept) {
  // JSON output comes before the test for an empty list, so with no repositories a script still
  // gets a document: "changed" false and an empty "repositories" array.
  if (g.json) {
    Json list = Json::array();
    for (std::size_t k = 0; k < repos.size(); ++k)
      list.push_back(Json{{"number", repos[k].number}, {"name", repos[k].name}, {"done", reached[k]}});
    return print_json(Json{{"changed", std::find(reached.begin(), reached.end(), true) != reached.end()},
                           {"repositories", list}});
  }
  if (repos.empty()) {
    std::cout << "No repositories.\n";
    return;
  }
  Table table({"number", "name", "result"});
  for (std::size_t k = 0; k < repos.size(); ++k)
    table.add({std::to_string(repos[k].number), repos[k].name, reached[k] ? done : kept});
  table.print(std::cout);
}

// The repository named by `which`, or every repository when it is empty.
std::vector<RepositoryRef> chosen(const std::string &which) {
  // A given name yields exactly one element or does not return here, which is why the callers may
  // take repos.front() without testing for an empty list.
  if (!which.empty()) return {resolve_repository(which)};
  std::vector<RepositoryRef> all;
  for (const ListedRepository &r : list_repositories()) all.push_back({r.number, r.name});
  return all;
}

void run_load(Globals &g, const std::string &which) {
  // Declared before all else so that it stays in scope for every library call below, including the
  // lookup of the repositories.
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const std::vector<RepositoryRef> repos = chosen(which);
  std::vector<bool> reached;
  if (which.empty()) {
    // The call for all repositories gives back a single status, so the result shown for each one
    // comes from this probe of its archive. With two running archives out of three, the flags are
    // true, true, false.
    for (const RepositoryRef &r : repos) reached.push_back(archive_runs(r.number));
    check(loadAllReposCurrentNew(), "the values in effect could not be loaded");
  } else {
    const RepositoryRef &r = repos.front();
    // One repository takes two calls, one per store, each with its own check, so that the message
    // can say which store was not loaded.
    check(loadOneReposCurrentNew(r.number),
          "the values in effect of repository " + r.name + " could not be loaded into the admin store");
    check(loadOneReposCurrent(r.number),
          "the values in effect of repository " + r.name + " could not be loaded into the record database");
    // No probe is needed here: this line is reached only after both checks have passed.
    reached.push_back(true);
  }
  print_reached(g, repos, reached, "values in effect loaded", "archive not running: values kept");
}

void run_write(Globals &g, const std::string &which) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const std::vector<RepositoryRef> repos = chosen(which);
  std::vector<bool> reached;
  if (which.empty()) {
    // As in run_load, the probe supplies the result of each repository, because the send to all of
    // them reports only one status.
    for (const RepositoryRef &r : repos) reached.push_back(archive_runs(r.number));
    check(writeAllReposCurrentNew(), "the limits could not be sent");
  } else {
    const RepositoryRef &r = repos.front();
    // The call takes the repository twice, as a record id built from the number cut to 16 bits and
    // as the plain number; both must come from the same reference.
    check(writeOneReposCurrent(RepositoryRecid(static_cast<uint16_t>(r.number)), r.number),
          "the limits of repository " + r.name + " could not be sent to its archive");
    reached.push_back(true);
  }
  print_reached(g, repos, reached, "past and future limits taken over", "archive not running: nothing sent");
}

}  // namespace

void add_sync_commands(CLI::App &app, Globals &g) {
  CLI::App *sync = app.add_subcommand(
      "sync", "Bring the stores and the running archives into step: values in effect and limits.");
  // Exactly one of load and write must be given, which is also what lets both bind their argument
  // to the same string below.
  sync->require_subcommand(1);
  sync->footer(
      "A repository is named by its name or number; without one, every repository.\n"
      "Examples: quillctl sync load plant1\n"
      "          quillctl sync write");
  // Shared ownership keeps the string alive after this function returns; the parser writes into it
  // and the stored action reads it later. It stays empty when no repository is given, which means
  // all of them.
  auto which = std::make_shared<std::string>();
  const char *kWhich = "NAME|NUMBER";

  CLI::App *load = sync->add_subcommand(
      "load", "Store the values each running archive has in effect as the current copies of both stores.");
  load->add_option(kWhich, *which, "Only this repository");
  load->footer(
      "Afterwards repo show and fs show mark as pending only what the archive has not taken over.\n"
      "Without a repository, records of repositories never put in use are not loaded into the\n"
      "record database; with one, both stores are loaded whatever its status.");
  add_json_result_flag(load, g);
  // The callback only stores the action. It holds its own copy of the pointer but refers to g, so
  // g must outlive the run.
  load->callback([&g, which] { g.action = [&g, which] { run_load(g, *which); }; });

  CLI::App *write = sync->add_subcommand(
      "write", "Send the configured past and future limits to each running archive, which takes them over.");
  write->add_option(kWhich, *which, "Only this repository");
  add_json_result_flag(write, g);
  write->callback([&g, which] { g.action = [&g, which] { run_write(g, *which); }; });
}

}  // namespace quillctl
