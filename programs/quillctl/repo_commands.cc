// repo_commands.cc - repo add, list, show, set, rename, delete, restore,
// import.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands.h"
#include "confirm.h"
#include "failure.h"
#include "library.h"
#include "parameters.h"
#include "paths.h"
#include "ports/formats/limits.h"
#include "records/repository_lists.h"
#include "records/repository_parameters.h"
#include "repo_options.h"
#include "repository.h"
#include "safe_output.h"
#include "table.h"
#include "usage.h"

namespace quillctl {
namespace {

using quill::records::kNameField;
using quill::records::kPathField;
using quill::records::kRecordNameWidth;

// Carries out the repo subcommands: add_repo_commands binds the arguments and stores the chosen
// run function in g.action. Those functions open the library for reading or for change, and all
// but list, add and import resolve the name or number given to a repository first. Parameters
// exist in two copies, configured and in effect, and a difference between them is reported as
// pending. Write commands read the store again after the call, so most reports show what was
// stored and not what was typed.
void check_new_name(const std::string &name) {
  if (name.empty()) usage_error("a repository needs a name");
  // A blank at either end cannot be seen in a listing and makes the name
  // hard to type again; a control character cannot be typed at all.
  if (std::isspace(static_cast<unsigned char>(name.front())) ||
      std::isspace(static_cast<unsigned char>(name.back())))
    usage_error("the name '" + name + "' begins or ends with a blank; remove it");
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return std::iscntrl(static_cast<unsigned char>(c)) != 0; }))
    usage_error("the name holds a control character (a tab or a line break?)");
  // all_of is also true for an empty name, which the first test has already refused. "2024" is
  // refused here, "2024a" passes.
  if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    usage_error("the name '" + name + "' is all digits and would read as a repository number");
}

// A name the record database cannot hold would be refused only after the
// admin store took it, and the undone creation leaves a deleted repository
// of that name behind; such a name is refused before anything is written.
void check_database_name(const std::string &name) {
  // The length is counted in bytes, not letters: in UTF-8 an "é" counts as 2. A name exactly as
  // long as the limit passes.
  if (name.size() > kRecordNameWidth)
    refuse(TEV_E_ARGUMENT, "the name '" + name + "' is " + std::to_string(name.size()) +
                               " bytes long; the record database takes at most " +
                               std::to_string(kRecordNameWidth));
}

// The repository as `repo show --json` prints it: number, name, status,
// every parameter with both copies, and the pending ones.
Json repository_json(const RepositoryRef &repo) {
  const int32_t status = repository_status(repo.number);
  Json params = Json::object();
  Json pending = Json::array();
  // The first argument of read_values picks the copy: 1 is the configured one, 0 the one in
  // effect. parameter_rows takes them in that order; swapping them would exchange the two columns.
  for (const ParameterRow &row : parameter_rows(read_values(1, repo.number), read_values(0, repo.number))) {
    Json entry = Json::object();
    // The "unit" key is left out for a parameter without one, so a reader of the JSON must not
    // count on it.
    if (!row.unit.empty()) entry["unit"] = row.unit;
    entry["configured"] = row.configured;
    entry["in_effect"] = row.in_effect;
    entry["pending"] = row.pending;
    params[row.key] = entry;
    // The key is repeated in a list of its own, so a script can test for an empty "pending"
    // without walking the parameters.
    if (row.pending) pending.push_back(row.key);
  }
  return Json{{"number", repo.number}, {"name", repo.name},
              {"status", status},      {"status_text", repository_status_text(status)},
              {"parameters", params},  {"pending", pending}};
}

// What a write command did, for --json: {"changed", "repository"}.
void print_result(bool changed, const RepositoryRef &repo, Json extra = Json::object()) {
  Json doc{{"changed", changed}};
  doc.update(extra);
  // Set after extra is merged in, so extra cannot replace it. The values are read from the store
  // at this point, so call this after the change and not before.
  doc["repository"] = repository_json(repo);
  print_json(doc);
}

void run_add(Globals &g, const std::string &name_arg, RepoOptions &o) {
  // Both name checks come before the library is opened for change, so a bad name leaves the store
  // untouched.
  check_new_name(name_arg);
  check_database_name(name_arg);
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  // The call takes a writable char pointer, hence a copy. The buffer is at least a full name field
  // and has room for the ending NUL.
  std::vector<char> name(std::max<std::size_t>(kNameField, name_arg.size() + 1), '\0');
  std::memcpy(name.data(), name_arg.data(), name_arg.size());
  std::vector<char> path =
      o.path_option->count() ? path_buffer("--path", o.path) : std::vector<char>(kPathField);
  // Without a backup path of its own, a repository keeps its backups in
  // PATH/backup, as the earliest form of this call did.
  const bool has_backup = o.backup_option->count() > 0 || o.path_option->count() > 0;
  // A derived path goes through path_buffer under the label "--path", the option the user really
  // gave. "/data/plant1/" becomes "/data/plant1//backup", which normalising turns into
  // "/data/plant1/backup".
  std::vector<char> backup = o.backup_option->count() ? path_buffer("--backup-path", o.backup_path)
                             : o.path_option->count() ? path_buffer("--path", o.path + "/backup")
                                                      : std::vector<char>(kPathField);
  int32_t number = 0;
  quill::records::RepositoryValues v = o.values();
  // Null marks a path that was not given. The zero-filled buffer exists in that case as well,
  // because explain_repo_refusal takes both buffers whatever the options were.
  v.path = o.path_option->count() ? path.data() : nullptr;
  v.backup_path = has_backup ? backup.data() : nullptr;
  // given_arguments yields the values as a tuple, which apply spreads behind the number and the
  // name; its order must match the parameters of the V4 call. v holds pointers into path and
  // backup, so both buffers must outlive the call.
  int32_t status = std::apply([&](auto... a) { return tev_add_repository_V4(&number, name.data(), a...); },
                              quill::records::given_arguments(v));
  if (status != 0) refuse(status, explain_repo_refusal(status, name_arg, o, path, backup));
  // The paths as stored: made absolute and normalised, which the operator
  // should see before the archive creates directories there.
  if (g.json) return print_result(true, RepositoryRef{number, name_arg});
  // The configured copy is the one to show: it is what the call has just written.
  const RepositoryValues stored = read_values(1, number);
  std::cout << "Added repository " << name_arg << " as number " << number << ":\n";
  Table table;
  table.add({"path", stored.path.empty() ? "(none)" : stored.path});
  table.add({"backup path", stored.backup_path.empty() ? "(none)" : stored.backup_path});
  table.print(std::cout);
}

void run_list(Globals &g) {
  Library library(g.home, Access::kRead);
  note_if_uninitialised(g.home);
  const std::vector<ListedRepository> repos = list_repositories();
  // Runs parallel to repos: pending[k] holds the keys waiting in repos[k]. It is filled before the
  // output form is chosen, so the JSON and the table agree.
  std::vector<std::vector<std::string>> pending(repos.size());
  for (std::size_t k = 0; k < repos.size(); ++k)
    for (const ParameterRow &row :
         parameter_rows(read_values(1, repos[k].number), read_values(0, repos[k].number)))
      if (row.pending) pending[k].push_back(row.key);
  if (g.json) {
    Json list = Json::array();
    for (std::size_t k = 0; k < repos.size(); ++k)
      list.push_back(Json{{"number", repos[k].number},
                          {"name", repos[k].name},
                          {"status", repos[k].status},
                          {"status_text", repository_status_text(repos[k].status)},
                          {"pending", pending[k]}});
    print_json(Json{{"repositories", list}});
    return;
  }
  if (repos.empty()) {
    std::cout << "No repositories. Add one with 'quillctl repo add NAME'.\n";
    return;
  }
  Table table({"number", "name", "status", "pending changes"});
  for (std::size_t k = 0; k < repos.size(); ++k) {
    std::string p;
    // Joins the keys with commas, as in "numpts, queue_size"; a repository with nothing pending
    // shows "-" instead of an empty cell.
    for (const std::string &key : pending[k]) p += (p.empty() ? "" : ", ") + key;
    table.add({std::to_string(repos[k].number), repos[k].name, repository_status_text(repos[k].status),
               p.empty() ? "-" : p});
  }
  table.print(std::cout);
}

void run_show(Globals &g, const std::string &which) {
  Library library(g.home, Access::kRead);
  note_if_uninitialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  const int32_t status = repository_status(repo.number);
  const std::vector<ParameterRow> rows =
      parameter_rows(read_values(1, repo.number), read_values(0, repo.number));
  int16_t filesets = 0;
  // The library counts file sets in 16 bits and takes the repository number in 16 bits too, hence
  // the cast.
  check(tev_get_fsnum(static_cast<int16_t>(repo.number), &filesets), "the file sets could not be counted");
  Json archive;
  // One call gives both forms: the returned text for the heading, and the JSON value filled
  // through the pointer.
  const std::string archive_text = describe_archive(repo.number, &archive);
  if (g.json) {
    Json doc = repository_json(repo);
    doc["filesets"] = filesets;
    doc["archive"] = archive;
    doc["filesets"] = filesets;
    return print_json(doc);
  }
  // Stored names are escaped for the terminal because they need not have passed check_new_name;
  // run_import, for one, does not call it.
  std::cout << "Repository " << repo.number << " " << escape_controls(repo.name) << " ("
            << repository_status_text(status) << "; " << filesets
            << (filesets == 1 ? " file set" : " file sets") << "), archive " << archive_text << "\n";
  Table table({"parameter", "unit", "configured", "in effect", ""});
  // Remembers whether a row carried the mark, so that the footnote explaining it appears only when
  // it is needed.
  bool any_pending = false;
  for (const ParameterRow &row : rows) {
    any_pending = any_pending || row.pending;
    table.add({row.key, row.unit, row.configured_text, row.in_effect_text, row.pending ? "* pending" : ""});
  }
  table.print(std::cout);
  if (any_pending) std::cout << "* pending: configured, not yet taken over by the archive.\n";
}

// Prints the parameters whose configured value differs between the two readings. Both row sets are
// built against the same in_effect, so the pending mark comes from the new value.
void print_changes(const RepositoryValues &before, const RepositoryValues &after,
                   const RepositoryValues &in_effect) {
  Table table({"parameter", "unit", "before", "configured", "in effect", ""});
  for (const ParameterRow &now : parameter_rows(after, in_effect)) {
    for (const ParameterRow &old : parameter_rows(before, in_effect)) {
      // Rows are paired by key and not by position, and compared as text. If numpts goes from 1000
      // to 50000 it is listed; a parameter set to the value it already had is passed over.
      if (old.key != now.key || old.configured_text == now.configured_text) continue;
      table.add({now.key, now.unit, old.configured_text, now.configured_text, now.in_effect_text,
                 now.pending ? "* pending" : ""});
    }
  }
  // Reached after a successful call too, when the options repeated what was configured.
  if (table.empty()) {
    std::cout << "Nothing changed: every value given was already configured.\n";
    return;
  }
  table.print(std::cout);
}

void run_set(Globals &g, const std::string &which, RepoOptions &o) {
  // Tested before the library is opened, so a command without options cannot write anything.
  if (!o.any()) usage_error("nothing to change: give at least one parameter option");
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  // Must be read before the V4 call, which overwrites the configured copy; without it there would
  // be nothing to compare with.
  const RepositoryValues before = read_values(1, repo.number);
  std::vector<char> path =
      o.path_option->count() ? path_buffer("--path", o.path) : std::vector<char>(kPathField);
  std::vector<char> backup =
      o.backup_option->count() ? path_buffer("--backup-path", o.backup_path) : std::vector<char>(kPathField);
  quill::records::RepositoryValues v = o.values();
  v.path = o.path_option->count() ? path.data() : nullptr;
  // Unlike in run_add, --path alone does not derive a backup path: the pointer stays null and the
  // backup path is not part of the change.
  v.backup_path = o.backup_option->count() ? backup.data() : nullptr;
  // The null after the number stands for the name, which this command leaves alone; run_rename is
  // the one that fills it.
  int32_t status = std::apply([&](auto... a) { return tev_set_parameters_V4(repo.number, nullptr, a...); },
                              quill::records::given_arguments(v));
  if (status != 0) refuse(status, explain_repo_refusal(status, {}, o, path, backup));
  if (g.json) {
    // "changes": [{"parameter", "before", "configured"}] of the values
    // that changed; the repository as it is now.
    Json changes = Json::array();
    // Read once and used for both row sets, so the old and new rows can differ only on the
    // configured side.
    const RepositoryValues in_effect = read_values(0, repo.number);
    const std::vector<ParameterRow> old_rows = parameter_rows(before, in_effect);
    for (const ParameterRow &now : parameter_rows(read_values(1, repo.number), in_effect))
      for (const ParameterRow &old : old_rows)
        if (old.key == now.key && old.configured != now.configured)
          changes.push_back(
              Json{{"parameter", now.key}, {"before", old.configured}, {"configured", now.configured}});
    // "changed" is false with an empty list when the values given were already configured, even
    // though the call itself succeeded.
    return print_result(!changes.empty(), repo, Json{{"changes", changes}});
  }
  std::cout << "Changed repository " << repo.number << " " << escape_controls(repo.name) << ":\n";
  print_changes(before, read_values(1, repo.number), read_values(0, repo.number));
  // The call has returned 0 by now, so this is a note after a successful change and not a refusal.
  if (pending_changes() != 0)
    std::cout << "The record database has not taken every change yet: it is written again with the next "
                 "change; see 'quillctl doctor'.\n";
}

void run_rename(Globals &g, const std::string &which, const std::string &new_name) {
  check_new_name(new_name);
  check_database_name(new_name);
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  // Must come before the lookup below, which would otherwise find the repository itself and report
  // its own name as taken.
  if (new_name == repo.name) {
    if (g.json) return print_result(false, repo, Json{{"old_name", repo.name}});
    std::cout << "Repository " << repo.number << " is already named " << new_name << "; nothing changed.\n";
    return;
  }
  // A copy, because tev_get_num takes a writable pointer and new_name is const.
  std::string lookup = new_name;
  int32_t taken = 0;
  check(tev_get_num(&taken, lookup.data()), "the new name could not be looked up");
  // A number above 0 means that some repository already answers to the name.
  if (taken > 0) refuse(TEV_E_EXISTS, taken_name_sentence(new_name));
  // The buffer has a fixed size here, where run_add lets it grow, so the copy relies on
  // check_database_name having limited the length above.
  std::vector<char> name(kNameField, '\0');
  std::memcpy(name.data(), new_name.data(), new_name.size());
  // The nulls stand for values not given, so the name is the only thing this call changes.
  check(tev_set_parameters_V4(repo.number, name.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        "repository " + repo.name + " was not renamed");
  // repo still holds the old name, so the result needs a reference built with the new one; the
  // number stays the same.
  if (g.json) return print_result(true, RepositoryRef{repo.number, new_name}, Json{{"old_name", repo.name}});
  std::cout << "Renamed repository " << repo.number << " from " << escape_controls(repo.name) << " to "
            << new_name << ".\n";
}

void run_delete(Globals &g, const std::string &which) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  const int32_t status = repository_status(repo.number);
  // Covers both cases with nothing to delete in one answer, "changed": false. The text form below
  // tells them apart.
  if (g.json && (status == REPOSITORY_DELETED || status == REPOSITORY_NOT_IN_USE))
    return print_result(false, repo);
  if (status == REPOSITORY_DELETED) {
    std::cout << "Repository " << repo.number << " " << escape_controls(repo.name)
              << " is already deleted; nothing changed.\n";
    return;
  }
  // A free header is a slot left by a creation that was undone: deleting it
  // would let 'repo restore' put into use a repository nobody created.
  if (status == REPOSITORY_NOT_IN_USE) {
    std::cout << "Repository " << repo.number << " " << escape_controls(repo.name)
              << " is free (not in use); nothing to delete, nothing changed.\n";
    return;
  }
  // Asked only after the state checks, so nobody has to confirm a deletion that would not take
  // place.
  confirm(g, "Delete repository " + std::to_string(repo.number) + " " + repo.name + "?", true);
  check(tev_delrep(repo.number), "repository " + repo.name + " was not deleted");
  // A deleted repository keeps its number and name, so repo still serves for reading it back.
  if (g.json) return print_result(true, repo);
  std::cout << "Deleted repository " << repo.number << " " << escape_controls(repo.name)
            << ". 'quillctl repo restore " << escape_controls(repo.name) << "' brings it back.\n";
}

void run_restore(Globals &g, const std::string &which) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  const int32_t status = repository_status(repo.number);
  // A free slot ends here as well as a repository in use, which keeps an undone creation from
  // being put into use. The message names the status found.
  if (status != REPOSITORY_DELETED) {
    if (g.json) return print_result(false, repo);
    std::cout << "Repository " << repo.number << " " << escape_controls(repo.name) << " is not deleted ("
              << repository_status_text(status) << "); nothing changed.\n";
    return;
  }
  check(tev_undelrep(repo.number), "repository " + repo.name + " was not restored");
  if (g.json) return print_result(true, repo);
  // The status is read again because the local variable still says deleted.
  std::cout << "Restored repository " << repo.number << " " << escape_controls(repo.name) << " ("
            << repository_status_text(repository_status(repo.number)) << ").\n";
}

void run_import(Globals &g, const std::string &record, bool version_1) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  // Stays 0 unless the call hands back a number. After a failure, a number above 0 tells that the
  // repository itself had been made.
  int32_t number = 0;
  // Both functions take the same arguments and differ in how they replay the record; --v1 chooses
  // the first.
  const int32_t status = version_1 ? tev_create_repository_from_obx_record(record.c_str(), &number)
                                   : tev_create_repository_from_obx_record_V3(record.c_str(), &number);
  int16_t filesets = 0;
  // The count only completes the report, so its own status is dropped and cannot hide the result
  // of the import.
  if (number > 0) (void)tev_get_fsnum(static_cast<int16_t>(number), &filesets);
  if (status != TEV_OK) {
    std::string detail = status == TEV_E_NOT_FOUND
                             ? "the record database holds no record named " + record
                             : "repository " + record + " could not be made from its record";
    // A partial import is not undone, so the operator must learn what is left. If the third file
    // set of new repository 7 is refused, the text ends "repository 7 was created with 2 of its
    // file sets, which remain".
    if (number > 0)
      detail += "; repository " + std::to_string(number) + " was created with " + std::to_string(filesets) +
                " of its file sets, which remain";
    refuse(status, detail);
  }
  // The name is reported as the record's name, because the new repository takes it over.
  if (g.json)
    return print_json(Json{{"changed", true},
                           {"repository", Json{{"number", number}, {"name", record}}},
                           {"filesets", filesets}});
  std::cout << "Made repository " << record << " as number " << number << " from its record, with "
            << filesets << (filesets == 1 ? " file set" : " file sets") << ".\n";
}

}  // namespace

void add_repo_commands(CLI::App &app, Globals &g) {
  CLI::App *repo = app.add_subcommand("repo",
                                      "Add, list, show, change, rename, delete and "
                                      "restore history repositories.");
  // Exactly one subcommand may be given. That is what lets them share the name string below: only
  // the chosen one fills it.
  repo->require_subcommand(1);
  repo->footer(
      "A repository is named by its name or its number in every command but add.\n"
      "Examples: quillctl repo add plant1 --path /data/plant1\n"
      "          quillctl repo set plant1 --numpts 50000\n"
      "          quillctl repo show plant1");
  // Arguments of the chosen subcommand; they live as long as the command line.
  auto name = std::make_shared<std::string>();
  auto second = std::make_shared<std::string>();
  const char *kWhich = "NAME|NUMBER";
  const char *kWhichHelp = "The repository: its number, or its name";

  // add and set each get their own RepoOptions, since its path_option and backup_option are asked
  // whether they were given and must belong to the subcommand that was run.
  auto add_options = std::make_shared<RepoOptions>();
  CLI::App *add =
      repo->add_subcommand("add", "Create a repository. Every parameter not given takes its tuning default.");
  add->add_option("NAME", *name,
                  "Name of the new repository: at most 15 bytes (a letter outside ASCII takes 2 "
                  "or more)")
      ->required();
  add_repo_options(add, *add_options, true);
  add->footer(units_sentence() + "\nExample: quillctl repo add plant1 --path /data/plant1 --queue-size 2000");
  add_json_result_flag(add, g);
  // The callback only stores the work in g.action. The lambda copies the shared pointers, so the
  // strings and options the parser filled are still there when it runs.
  add->callback(
      [&g, name, add_options] { g.action = [&g, name, add_options] { run_add(g, *name, *add_options); }; });

  CLI::App *list =
      repo->add_subcommand("list", "List every repository with its number, status and pending changes.");
  add_json_flag(list, g);
  list->footer("Example: quillctl repo list --json");
  list->callback([&g] { g.action = [&g] { run_list(g); }; });

  CLI::App *show =
      repo->add_subcommand("show",
                           "Show a repository's parameters: the configured value beside the value in effect "
                           "in the archive; '* pending' marks a change the archive has not taken over yet.");
  show->add_option(kWhich, *name, kWhichHelp)->required();
  add_json_flag(show, g);
  show->footer(units_sentence() + "\nExample: quillctl repo show plant1");
  show->callback([&g, name] { g.action = [&g, name] { run_show(g, *name); }; });

  auto set_options = std::make_shared<RepoOptions>();
  CLI::App *set =
      repo->add_subcommand("set",
                           "Change configured parameters of a repository. The archive takes them over later; "
                           "until then 'repo show' marks them pending.");
  set->add_option(kWhich, *name, kWhichHelp)->required();
  add_repo_options(set, *set_options, false);
  set->footer(units_sentence() + "\nExample: quillctl repo set plant1 --numpts 50000");
  add_json_result_flag(set, g);
  set->callback(
      [&g, name, set_options] { g.action = [&g, name, set_options] { run_set(g, *name, *set_options); }; });

  CLI::App *rename =
      repo->add_subcommand("rename", "Give a repository a new name (at most 15 bytes, not in use).");
  rename->add_option(kWhich, *name, kWhichHelp)->required();
  rename->add_option("NEW_NAME", *second, "The new name")->required();
  rename->footer("Example: quillctl repo rename plant1 plant1a");
  add_json_result_flag(rename, g);
  // Positional arguments are taken in the order they were added: the existing name or number
  // first, then the new name.
  rename->callback([&g, name, second] { g.action = [&g, name, second] { run_rename(g, *name, *second); }; });

  CLI::App *del = repo->add_subcommand(
      "delete", "Delete a repository. It keeps its number and name and can be restored.");
  del->add_option(kWhich, *name, kWhichHelp)->required();
  del->footer(
      "On a terminal it asks first (--yes does not); without one it goes ahead.\n"
      "Example: quillctl repo delete plant1 --yes");
  add_json_result_flag(del, g);
  add_yes_flag(del, g);
  del->callback([&g, name] { g.action = [&g, name] { run_delete(g, *name); }; });

  CLI::App *restore = repo->add_subcommand("restore", "Bring a deleted repository back into use.");
  restore->add_option(kWhich, *name, kWhichHelp)->required();
  restore->footer("Example: quillctl repo restore plant1");
  add_json_result_flag(restore, g);
  restore->callback([&g, name] { g.action = [&g, name] { run_restore(g, *name); }; });

  auto record = std::make_shared<std::string>();
  auto version_1 = std::make_shared<bool>(false);
  CLI::App *import = repo->add_subcommand(
      "import", "Make a repository and its file sets from a repository record of the record database.");
  import->add_option("RECORD", *record, "The record's name, which the repository takes")->required();
  import->add_flag("--v1", *version_1,
                   "Replay the record through the version-1 creation (time values in tenths, sizes shifted)");
  import->footer(
      "The record's configured values are replayed through repo add and fs add (creating missing\n"
      "directories); a file set that is refused ends the import and those made before it remain.\n"
      "Example: quillctl repo import plant9");
  add_json_result_flag(import, g);
  import->callback([&g, record, version_1] {
    // The flag is read through its pointer when the action runs; a plain copy taken while
    // registering would still hold the default false.
    g.action = [&g, record, version_1] { run_import(g, *record, *version_1); };
  });
}

}  // namespace quillctl
