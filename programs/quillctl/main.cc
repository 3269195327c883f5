// quillctl - the administration tool of the disk history.
//
// A host program of libquillapi.so: every command is one or a few calls of
// the library's exports (and, for perms and events, of the record
// database's own administration interface).  Read commands take --json and
// print one JSON document; everything else is an aligned table.  Exit codes
// are listed in failure.h.
#include <iostream>

#include "commands.h"
#include "failure.h"
#include "home.h"
#include "status_text.h"

namespace quillctl {

void add_json_flag(CLI::App *command, Globals &g) {
  command->add_flag("--json", g.json, "Print one JSON document instead of a table");
}

void print_json(const Json &doc) { std::cout << doc.dump(2) << '\n'; }

namespace {

constexpr const char *kDescription =
    "quillctl - administration of the disk history: the data directory, tuning limits and "
    "repositories.\n"
    "Units: numpts, queue size, cache and insert size are counts; future, past and timespan "
    "are in the store's time unit; file sizes in MiB; thresholds are reals.";

constexpr const char *kFooter =
    "Exit codes: 0 done, 1 refused (the status is printed), 2 usage error, 3 no initialised "
    "home.\n"
    "The home is --home DIR, else $QUILL_HOME, else $XDG_DATA_HOME/quill, else "
    "~/.local/share/quill.\n"
    "Example: quillctl --home /var/lib/quill init && quillctl repo add plant1 --path "
    "/data/plant1";

void report(const Failure &f, const Globals &g) {
  std::cerr << "quillctl: error: " << f.what() << '\n';
  if (!g.json) return;
  Json error{{"exit_code", f.exit_code()}, {"message", f.what()}};
  if (f.status()) {
    StatusText t = describe_status(*f.status());
    error["status"] = *f.status();
    error["name"] = t.name;
  }
  print_json(Json{{"error", error}});
}

// The first word of the command line when it names no command, else "".
std::vector<const CLI::App *> commands_of(const CLI::App &app) {
  return app.get_subcommands([](const CLI::App *) { return true; });
}

std::string unknown_command(const CLI::App &app, int argc, char **argv) {
  for (int k = 1; k < argc; ++k) {
    const std::string word = argv[k];
    if (word == "--home") {
      ++k;
      continue;
    }
    if (word.starts_with("-")) continue;
    for (const CLI::App *sub : commands_of(app))
      if (sub->get_name() == word) return {};
    return word;
  }
  return {};
}

int run(int argc, char **argv) {
  CLI::App app{kDescription, "quillctl"};
  app.footer(kFooter);
  app.require_subcommand(1);
  app.fallthrough();
  Globals g;
  app.add_option("--home", g.home_option, "Data directory of the stores (overrides QUILL_HOME)");
  add_home_commands(app, g);
  add_tuning_commands(app, g);
  add_repo_commands(app, g);
  add_config_commands(app, g);
  add_perms_commands(app, g);
  if (std::string unknown = unknown_command(app, argc, argv); !unknown.empty()) {
    std::string names;
    for (const CLI::App *sub : commands_of(app)) names += " " + sub->get_name();
    std::cerr << "quillctl: error: there is no command '" << unknown << "'; the commands are:"
              << names << "\n";
    return kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  }
  try {
    std::optional<std::filesystem::path> home = resolve_home(g.home_option);
    if (!home)
      throw Failure(kExitNoHome, "no home can be named: give --home DIR or set QUILL_HOME");
    g.home = *home;
    select_home(g.home);
    if (g.action) g.action();
    return kExitOk;
  } catch (const Failure &f) {
    report(f, g);
    return f.exit_code();
  } catch (const std::exception &e) {
    report(Failure(kExitRefused, e.what()), g);
    return kExitRefused;
  }
}

}  // namespace
}  // namespace quillctl

int main(int argc, char **argv) { return quillctl::run(argc, argv); }
