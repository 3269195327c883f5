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
#include "usage.h"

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

constexpr const char *kExample =
    "Example: quillctl --home /var/lib/quill init && quillctl repo add plant1 --path "
    "/data/plant1";

// The last lines of every command's help.
constexpr const char *kCommonFooter =
    "Exit codes: 0 done, 1 refused (the status is printed), 2 usage error, 3 no initialised "
    "home.\n"
    "The home is --home DIR (anywhere on the line), else $QUILL_HOME, else "
    "$XDG_DATA_HOME/quill, else ~/.local/share/quill.";

// Ends the help of `command` and of every command below it with the
// common footer.
void add_common_footer(CLI::App &command) {
  const std::string own = command.get_footer();
  command.footer(own.empty() ? kCommonFooter : own + "\n" + kCommonFooter);
  for (CLI::App *sub : command.get_subcommands([](CLI::App *) { return true; })) add_common_footer(*sub);
}

// Prints `f` on standard error and, when JSON was asked for, as the one
// JSON document on standard output: {"error": {"exit_code", "status",
// "name", "message"}}, status and name null when no call was refused.
void report(const Failure &f, bool json) {
  std::cerr << "quillctl: error: " << f.what() << '\n';
  if (!json) return;
  Json error{{"exit_code", f.exit_code()}, {"status", nullptr}, {"name", nullptr}, {"message", f.what()}};
  if (f.status()) {
    error["status"] = *f.status();
    error["name"] = describe_status(*f.status()).name;
  }
  print_json(Json{{"error", error}});
}

int run(int argc, char **argv) {
  CLI::App app{kDescription, "quillctl"};
  app.require_subcommand(1);
  app.fallthrough();
  Globals g;
  CLI::Option *home_option =
      app.add_option("--home", g.home_option, "Data directory of the stores (overrides QUILL_HOME)");
  add_home_commands(app, g);
  add_tuning_commands(app, g);
  add_repo_commands(app, g);
  add_config_commands(app, g);
  add_perms_commands(app, g);
  add_doctor_commands(app, g);
  app.footer(kExample);
  add_common_footer(app);
  const bool json = wants_json(argc, argv);
  if (std::optional<std::string> wrong = check_command_words(app, argc, argv)) {
    report(Failure(kExitUsage, *wrong), json);
    return kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    report(Failure(kExitUsage, parse_error_message(app, e)), json);
    return kExitUsage;
  }
  // An empty --home ("--home $UNSET") must not fall back to another home.
  if (home_option->count() > 0 && g.home_option.empty()) {
    report(Failure(kExitUsage, "--home is empty: give the directory, --home DIR"), json);
    return kExitUsage;
  }
  try {
    std::optional<std::filesystem::path> home = resolve_home(g.home_option);
    if (!home) throw Failure(kExitNoHome, "no home can be named: give --home DIR or set QUILL_HOME");
    g.home = *home;
    select_home(g.home);
    if (g.action) g.action();
    return g.exit_code;
  } catch (const Failure &f) {
    report(f, json);
    return f.exit_code();
  } catch (const std::exception &e) {
    report(Failure(kExitRefused, e.what()), json);
    return kExitRefused;
  }
}

}  // namespace
}  // namespace quillctl

int main(int argc, char **argv) { return quillctl::run(argc, argv); }
