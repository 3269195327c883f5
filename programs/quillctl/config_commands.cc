// config_commands.cc - config save and config reload.
#include <iostream>

#include "commands.h"
#include "failure.h"
#include "library.h"

namespace quillctl {
namespace {

// Saves the admin store to its configuration file or loads that file back, and reports the result
// as sentences or as one JSON document. Both actions open the library for change on the chosen
// home and pass each status through check(), so the report is reached only after the calls before
// it succeeded. add_config_commands() merely stores the chosen action in g; it runs after parsing,
// when g.home is known.
void run_save(Globals &g) {
  Library library(g.home, Access::kChange);
  // Saving an empty store would overwrite a good configuration file.
  require_initialised(g.home);
  check(tev_save_configuration(), "the configuration was not saved");
  if (g.json) {
    int32_t count = 0;
    check(tev_numrep(&count), "the number of repositories could not be read");
    print_json(Json{
        {"changed", true}, {"file", (g.home / "admin_store.json").string()}, {"repository_count", count}});
    return;
  }
  std::cout << "Saved the admin store's configuration in " << g.home.string() << ".\n";
}

// Only 1 takes the singular: 0 gives "0 repositories" and 1 gives "1 repository".
std::string repositories_text(int32_t count) {
  return std::to_string(count) + (count == 1 ? " repository" : " repositories");
}

void run_reload(Globals &g) {
  Library library(g.home, Access::kChange);
  // Read before the reload, because afterwards the old content is gone and the report could no
  // longer show, say, 3 repositories turning into 5.
  int32_t before = 0;
  check(tev_numrep(&before), "the number of repositories could not be read");
  check(tev_reload_configuration(),
        "the admin store was left as it was; the record database was not asked to reload");
  int32_t count = 0;
  check(tev_numrep(&count), "the number of repositories could not be read");
  if (g.json) {
    print_json(Json{{"changed", true},
                    {"file", (g.home / "admin_store.json").string()},
                    {"repository_count", count},
                    {"repository_count_before", before}});
    return;
  }
  std::cout << "Reloaded the configuration saved in " << g.home.string() << ": " << repositories_text(count)
            << " (before: " << repositories_text(before) << ").\n";
}

}  // namespace

void add_config_commands(CLI::App &app, Globals &g) {
  CLI::App *config = app.add_subcommand(
      "config", "Save the admin store's configuration to its file in the home, or reload it.");
  // Exactly one of save and reload must follow; a bare "config" fails in parsing, so no action
  // runs.
  config->require_subcommand(1);
  config->footer(
      "The file is admin_store.json in the home.\n"
      "Example: quillctl config save   (later, to go back: quillctl config reload)");

  CLI::App *save = config->add_subcommand(
      "save",
      "Write the whole admin store (tuning, repositories, file sets) to its configuration "
      "file in the home, replacing the previous one.");
  save->footer("Example: quillctl config save");
  add_json_result_flag(save, g);
  // The callback captures g by reference and so does the action it stores, so g has to outlive
  // both the parsing and the later call.
  save->callback([&g] { g.action = [&g] { run_save(g); }; });

  CLI::App *reload =
      config->add_subcommand("reload",
                             "Replace the admin store's content with the saved configuration file, then ask "
                             "the record database to reload. A missing or damaged file changes nothing.");
  reload->footer("Example: quillctl config reload");
  add_json_result_flag(reload, g);
  reload->callback([&g] { g.action = [&g] { run_reload(g); }; });
}

}  // namespace quillctl
