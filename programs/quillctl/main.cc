// quillctl - the administration tool of the disk history.
//
// A host program of libquillapi.so: every command is one or a few calls of
// the library's exports (and, for perms and events, of the record
// database's own administration interface).  Read commands take --json and
// print one JSON document; everything else is an aligned table.  Exit codes
// are listed in failure.h.
//
// The commands are cut by the noun a person types: one file
// <noun>_commands.cc each (archive feed and archive backup|restore, nouns
// inside archive, have theirs too), whose one add_<noun>_commands()
// registers all of that noun's subcommands; kNouns below registers the
// nouns, in the order help lists them.  Helpers shared by several nouns
// (output, JSON, times, the library session, failures) have files of
// their own.
//
// Adding a command:
//  1. Under an existing noun: in its add_<noun>_commands(), add the
//     subcommand where help is to list it, with its options, --json
//     (add_json_flag for a read, add_json_result_flag for a change), a
//     footer with an example, and a callback that only sets g.action; the
//     action opens a Library, does the work and throws Failure (refuse(),
//     usage_error()) on what it cannot do.
//  2. A new noun: a file <noun>_commands.cc with add_<noun>_commands(app,
//     g), declared in commands.h, listed in CMakeLists.txt and in kNouns.
//  3. The manual page and the completion follow from the command tree;
//     tests/programs/quillctl checks that they agree with --help.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "commands.h"
#include "docs.h"
#include "failure.h"
#include "home.h"
#include "parameters.h"
#include "safe_output.h"
#include "status_text.h"
#include "table.h"
#include "time_text.h"
#include "tuning_view.h"
#include "usage.h"
#include "quillapi/quillapi.h"

namespace quillctl {

void add_json_flag(CLI::App *command, Globals &g) {
  command->add_flag("--json", g.json, "Print one JSON document instead of a table");
  command->add_flag("--no-headers", g.no_headers, "Print tables without their header rows (for scripts)");
}

void add_json_result_flag(CLI::App *command, Globals &g) {
  command->add_flag("--json", g.json, "Print what was created or changed as one JSON document");
}

void print_json(const Json &doc) { std::cout << doc.dump(2) << '\n'; }

namespace {

constexpr const char *kDescription =
    "quillctl - administration of the disk history: the data directory, tuning limits, "
    "repositories and their file sets.\n";

constexpr const char *kExample =
    "Example: quillctl --home /var/lib/quill init && quillctl repo add plant1 --path "
    "/data/plant1\n"
    "Help on a command: quillctl help COMMAND, or quillctl COMMAND --help.";

// The command nouns, in the order help lists them.  Each registers all of
// its subcommands and needs no other noun registered before it.
using AddNoun = void (*)(CLI::App &app, Globals &g);
constexpr AddNoun kNouns[] = {
    add_home_commands,     // init, status
    add_tuning_commands,   // tuning
    add_repo_commands,     // repo
    add_fs_commands,       // fs
    add_config_commands,   // config
    add_perms_commands,    // perms
    add_events_commands,   // events
    add_archive_commands,  // archive (with archive feed, archive backup)
    add_history_commands,  // history
    add_sync_commands,     // sync
    add_doctor_commands,   // doctor
    add_audit_commands,    // audit
    add_apply_commands,    // apply, diff
    add_serve_commands,    // serve (serve/)
};

// The last lines of every command's help.
constexpr const char *kCommonFooter =
    "Exit codes: 0 done, 1 refused (the status is printed), 2 usage error, 3 no initialised "
    "home (or one this user cannot read and write).\n"
    "The home is --home DIR (anywhere on the line), else $QUILL_HOME, else "
    "$XDG_DATA_HOME/quill, else ~/.local/share/quill.";

// Ends the help of `command` and of every command below it with the
// common footer.
void add_common_footer(CLI::App &command) {
  const std::string own = command.get_footer();
  command.footer(own.empty() ? kCommonFooter : own + "\n" + kCommonFooter);
  for (CLI::App *sub : command.get_subcommands([](CLI::App *) { return true; })) add_common_footer(*sub);
}

// quillctl's own version (that of the headers it was built with) and the
// version of the library it has loaded, which may be a later one.
std::string version_text() {
  return std::string("quillctl ") + QUILLAPI_VERSION_STRING + "\nlibquillapi " + tev_library_version();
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
  // "quillctl help repo add" is "quillctl repo add --help".
  std::vector<std::string> words(argv, argv + argc);
  if (help_command(words)) {
    std::vector<char *> args;
    for (std::string &w : words) args.push_back(w.data());
    return run(static_cast<int>(args.size()), args.data());
  }
  CLI::App app{std::string(kDescription) + units_list() + " (the time unit is the store's).", "quillctl"};
  app.require_subcommand(1);
  app.fallthrough();
  Globals g;
  CLI::Option *home_option =
      app.add_option("--home", g.home_option, "Data directory of the stores (overrides QUILL_HOME)")
          ->type_name("DIR");
  app.add_flag("-q,--quiet", g.quiet,
               "Print nothing on standard output but the document of --json; errors still go to "
               "standard error and the exit code tells the outcome");
  app.add_flag("--local", g.local_time, "Print times in the local time zone (RFC 3339 with its offset) "
                                        "instead of UTC");
  for (const AddNoun add : kNouns) add(app, g);
  app.set_version_flag("--version", version_text, "Print the versions of quillctl and of its library");
  app.footer(kExample);
  add_common_footer(app);
  // The build writes the manual page and the completion with these.
  if (argc == 2 && std::string_view(argv[1]) == "--man-page") {
    write_man_page(app, "quillctl " QUILLAPI_VERSION_STRING, std::cout);
    return kExitOk;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--bash-completion") {
    std::vector<std::string> fields;
    for (const TuningField &f : tuning_fields()) fields.emplace_back(f.name);
    write_bash_completion(app, fields, std::cout);
    return kExitOk;
  }
  const bool json = wants_json(argc, argv);
  if (std::optional<std::string> wrong = check_command_words(app, argc, argv)) {
    report(Failure(kExitUsage, *wrong), json);
    return kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    report(Failure(kExitUsage, parse_error_message(app, e)), json);
    return kExitUsage;
  }
  // An empty --home ("--home $UNSET") must not fall back to another home.
  if (home_option->count() > 0 && g.home_option.empty()) {
    report(Failure(kExitUsage, "--home is empty: give the directory, --home DIR"), json);
    return kExitUsage;
  }
  Table::show_headers(!g.no_headers);
  use_local_time(g.local_time);
  // --quiet: what the command prints goes nowhere (a document of --json
  // still goes out).
  struct NullBuffer : std::streambuf {
    int overflow(int c) override { return c; }
  } null_buffer;
  std::streambuf *const kept = std::cout.rdbuf();
  if (g.quiet && !g.json) std::cout.rdbuf(&null_buffer);
  struct Restore {
    std::streambuf *buffer;
    ~Restore() { std::cout.rdbuf(buffer); }
  } restore{kept};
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

// Everything printed must have reached standard output: a full disk or a
// closed pipe is a failure, not a silent success.  Returns the exit code.
int finish_output(int exit_code) {
  std::cout.flush();
  bool failed = !std::cout;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) failed = true;
  if (!failed) return exit_code;
  const int error = errno;
  std::cerr << "quillctl: error: standard output cannot be written"
            << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
  return exit_code == kExitOk ? kExitRefused : exit_code;
}

}  // namespace
}  // namespace quillctl

int main(int argc, char **argv) {
  quillctl::guard_stream(std::cout);
  quillctl::guard_stream(std::cerr);
  return quillctl::finish_output(quillctl::run(argc, argv));
}
