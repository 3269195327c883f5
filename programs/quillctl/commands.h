// commands.h - the command nouns of quillctl.
//
// Each add_*_commands() registers all the subcommands of one noun on the
// application; main.cc's table calls them in the order help lists them.  A
// subcommand's callback only chooses the action; main() runs it after the
// whole command line has parsed and the home has been selected.
#ifndef QUILLCTL_COMMANDS_H
#define QUILLCTL_COMMANDS_H

#include <filesystem>
#include <functional>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

namespace quillctl {

using Json = nlohmann::ordered_json;

// What every command shares.
struct Globals {
  std::string home_option;       // --home
  std::filesystem::path home;    // the resolved data directory
  bool json = false;             // --json
  bool quiet = false;            // --quiet: nothing on standard output but --json's document
  bool yes = false;              // --yes of the destructive commands: no confirmation asked
  bool local_time = false;       // --local: times in output in the local time zone
  bool no_headers = false;       // --no-headers of the read commands
  std::function<void()> action;  // the chosen command
  int exit_code = 0;             // what a command that ran to its end exits with
};

void add_home_commands(CLI::App &app, Globals &g);    // init, status
void add_tuning_commands(CLI::App &app, Globals &g);  // tuning show|set
void add_repo_commands(CLI::App &app, Globals &g);    // repo add|list|show|set|rename|delete|restore|import
void add_fs_commands(CLI::App &app, Globals &g);      // fs add|add-run|list|show|set|delete|...|check
void add_config_commands(CLI::App &app, Globals &g);  // config save|reload
void add_perms_commands(CLI::App &app, Globals &g);   // perms list|grant|revoke
void add_events_commands(CLI::App &app, Globals &g);  // events
// archive status|run|feed|pause|resume|shift|stop|mount|dismount|backup|restore|...|start
void add_archive_commands(CLI::App &app, Globals &g);
void add_history_commands(CLI::App &app, Globals &g);  // history read
void add_sync_commands(CLI::App &app, Globals &g);     // sync load|write
void add_doctor_commands(CLI::App &app, Globals &g);   // doctor [--repair]

// The nouns inside archive, registered by add_archive_commands() where
// help lists them: archive feed; archive backup start|stop|progress|list
// and archive restore.
void add_archive_feed_commands(CLI::App *archive, Globals &g);
void add_archive_backup_commands(CLI::App *archive, Globals &g);
void add_serve_commands(CLI::App &app, Globals &g);  // serve (serve/)
void add_audit_commands(CLI::App &app, Globals &g);  // audit [verify]
void add_apply_commands(CLI::App &app, Globals &g);  // apply, diff

// Whether the stores agree (tev_compare_stores without repair): the number
// of differences, or the status of a comparison that failed (negative).
// Its cost grows with the stores: only for doctor and 'status --check'.
int32_t store_differences();

// The changes whose record-database half is still to be finished (the
// intents the admin store lists), or the admin store's status (negative).
// Constant cost: for status and the note after a change.
int32_t pending_changes();

// Whether the repository's archive runs, as a phrase ("not running",
// "running (process 12, writing, file set 1)"); *json, when not null,
// receives the same as a JSON object.
std::string describe_archive(int32_t number, Json *json);

// Adds --json and --no-headers (tables without their header rows) to a
// read command.
void add_json_flag(CLI::App *command, Globals &g);

// Adds --json to a command that changes something: it then prints what it
// created or changed, with numbers, as one JSON document instead of
// sentences.
void add_json_result_flag(CLI::App *command, Globals &g);

// Prints `doc` as one JSON document on standard output.
void print_json(const Json &doc);

}  // namespace quillctl

#endif  // QUILLCTL_COMMANDS_H
