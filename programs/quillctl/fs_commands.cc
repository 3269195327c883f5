// fs_commands.cc - fs add, add-run, list, show, set, delete, restore,
// sizes, check-status: the file sets of a repository.
//
// Every value goes through the _V3 exports: sizes in MiB, time spans in
// the store's time unit.  The options of fs set come from the library's
// description of the file set fields.
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "commands.h"
#include "confirm.h"
#include "time_text.h"
#include "failure.h"
#include "fileset_view.h"
#include "fs_disk.h"
#include "fs_options.h"
#include "library.h"
#include "parameters.h"
#include "paths.h"
#include "records/fileset_fields.h"
#include "repository.h"
#include "safe_output.h"
#include "table.h"
#include "usage.h"

namespace quillctl {
namespace {

namespace rec = quill::records;

// Shared by the help footers of fs, add, add-run, show and set. The units are those of the _V3
// exports, so text and calls have to change together.
constexpr const char *kUnits = "Units: size in MiB; timespan in the store's time unit; threshold a real.";

// ---- the commands ---------------------------------------------------------

void print_added(Globals &g, const RepositoryRef &repo, int16_t first, int16_t last) {
  // Reads the file sets back instead of echoing the arguments, so the output shows what the
  // library now holds. Entry k - 1 is taken to be file set k: numbers 4 to 6 are entries 3 to 5.
  const std::vector<FileSetSummary> list = list_filesets(static_cast<int16_t>(repo.number));
  if (g.json) {
    Json added = Json::array();
    for (int16_t k = first; k <= last; ++k)
      added.push_back(summary_json(list[static_cast<std::size_t>(k - 1)]));
    print_json(Json{{"repository", repo.number}, {"added", added}});
    return;
  }
  Table table({"file set", "path"});
  for (int16_t k = first; k <= last; ++k)
    table.add({std::to_string(k), list[static_cast<std::size_t>(k - 1)].current_fs_path});
  std::cout << "Added to repository " << repo.number << " " << escape_controls(repo.name) << ":\n";
  table.print(std::cout);
}

void run_add(Globals &g, const std::string &repo_arg, const std::string &path_arg, NewValues &v) {
  // Options and path are dealt with before the library is opened for change, so a mistake found in
  // them ends the command first.
  check_add_options(v);
  std::vector<char> path = path_buffer("PATH", path_arg);
  // A named local, so it lives until the function returns and spans every library call below.
  // Commands that change something ask for kChange, list and show for kRead.
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(repo_arg);
  // Takes the resolved repository as well as the options, so it has to follow
  // resolve_repository().
  const AddArgs a = add_args(v, repo);
  int16_t n = 0;
  // Both exports take the same arguments, so one call below serves with and without --create.
  const auto add = v.create ? tev_addfs_with_auto_create_dir_V3 : tev_addfs_V3;
  const int32_t status =
      add(static_cast<int16_t>(repo.number), &n, path.data(), a.use_global, a.size, a.threshold, a.timespan);
  // These two statuses get a detail that names the directory. They are tested before the general
  // check(), which would otherwise end the command with its broader sentence; refuse() does not
  // return.
  if (status == TEV_E_PROBE)
    refuse(status, "the directory " + std::string(path.data()) + " cannot be examined");
  if (status == TEV_E_MKDIR)
    refuse(status, "the directory " + std::string(path.data()) +
                       " cannot be created (its parent must exist; only the last level is made)");
  check(status, "no file set was added to repository " + repo.name);
  // First and last are the same number, since a single file set was added.
  print_added(g, repo, n, n);
  // The add without --create does not look at the disk; an operator who
  // mistyped the directory learns it now rather than from the archive.
  std::error_code ec;
  // Left out with --json, so that the output stays one JSON document. The error_code overload does
  // not throw; a path that cannot be examined counts as not being a directory and gets the note
  // too.
  if (!g.json && !std::filesystem::is_directory(path.data(), ec))
    std::cout << "Note: " << path.data() << " is not a directory yet; the archive needs it "
              << "('quillctl fs add --create' makes it).\n";
}

void run_add_run(Globals &g, const std::string &repo_arg, const std::string &template_arg, int16_t count,
                 NewValues &v) {
  check_add_options(v);
  std::vector<char> tmpl = path_buffer("TEMPLATE", template_arg);
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(repo_arg);
  const AddArgs a = add_args(v, repo);
  // The count before the call is the base for the whole report: it gives the first new number, and
  // after a failure it shows how many file sets were added.
  int16_t before = 0;
  check(tev_get_fsnum(static_cast<int16_t>(repo.number), &before), "repository " + repo.name);
  // The status is kept instead of passed straight to check(), because a run can fail part way and
  // the count has to be taken again before the command stops.
  const int32_t status =
      tev_addfs_multiple_V3(static_cast<int16_t>(repo.number), tmpl.data(), count, v.create ? 1 : 0,
                            a.use_global, a.size, a.threshold, a.timespan);
  // Starts from `before`, so that the difference is 0 and not an unset value if the second count
  // cannot be read.
  int16_t after = before;
  (void)tev_get_fsnum(static_cast<int16_t>(repo.number), &after);
  // A status without a branch here leaves `detail` empty, and refuse() then prints the status
  // sentence alone.
  if (status != 0) {
    std::string detail;
    // The probe status has two explanations, told apart by --create: without it a numbered
    // directory is missing, with it the template is at fault. The second test relies on this one
    // coming first.
    if (status == TEV_E_PROBE && !v.create)
      detail = "a numbered directory is missing: give --create to make it";
    else if (status == TEV_E_PROBE)
      detail = "the template must end in a number, such as /data/plant1/fs001";
    else if (status == TEV_E_MKDIR)
      detail = "a numbered directory cannot be created (its parent must exist; only the last level is made)";
    else if (status == TEV_E_TEMPLATE_DIGITS)
      detail = "the template's number has more than 15 digits";
    else if (status == TEV_E_ARGUMENT)
      detail = "the run's numbers would pass 32767 or a directory would be longer than 255 bytes";
    // With 5 file sets before and 7 after, the message says that 2 were added and remain. They are
    // not taken back, so repeating the same command would start from a larger count.
    if (after > before)
      detail += (detail.empty() ? "" : "\n  ") + std::to_string(after - before) +
                " file sets were added before the failure and remain";
    refuse(status, detail);
  }
  // Reached with --count 0, which the option's range allows: it ends with exit code 0 and prints
  // this sentence even with --json.
  if (after == before) {
    std::cout << "Nothing added: the count is " << count << ".\n";
    return;
  }
  // The new file sets follow the old ones: 5 before and 8 after means that 6 to 8 are printed.
  print_added(g, repo, static_cast<int16_t>(before + 1), after);
}

void run_list(Globals &g, const std::string &repo_arg) {
  Library library(g.home, Access::kRead);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(repo_arg);
  const std::vector<FileSetSummary> list = list_filesets(static_cast<int16_t>(repo.number));
  // Comes before the test for an empty list, so a script gets an empty "filesets" array and not
  // the sentence meant for people.
  if (g.json) {
    Json items = Json::array();
    for (const FileSetSummary &s : list) items.push_back(summary_json(s));
    print_json(Json{{"repository", repo.number}, {"name", repo.name}, {"filesets", items}});
    return;
  }
  if (list.empty()) {
    std::cout << "Repository " << escape_controls(repo.name)
              << " has no file sets. Add one with 'quillctl fs add " << escape_controls(repo.name)
              << " PATH'.\n";
    return;
  }
  Table table({"file set", "record status", "status", "path in effect", "start", "end"});
  // A time the archive has not reported shows as "-" here, whereas summary_json() gives null for
  // it.
  for (const FileSetSummary &s : list)
    table.add({std::to_string(s.fileset_number), record_status_text(s.fs_record_status),
               std::to_string(s.fs_status), s.current_fs_path, listed_time(s.fs_start_time).value_or("-"),
               listed_time(s.fs_end_time).value_or("-")});
  table.print(std::cout);
}

void run_show(Globals &g, const std::string &repo_arg, const std::string &fs_arg) {
  Library library(g.home, Access::kRead);
  require_initialised(g.home);
  const Target t = resolve(repo_arg, fs_arg);
  // Copy 1 is the configured one and copy 0 the one in effect. rows() takes them in this order;
  // swapping them would swap the columns while the pending marks stayed the same, since those only
  // test for a difference.
  const FileSetCopy cfg = read_copy(1, repo16(t), t.fs), cur = read_copy(0, repo16(t), t.fs);
  const std::vector<Row> list = rows(cfg, cur);
  if (g.json) {
    Json fields = Json::object();
    Json pending = Json::array();
    for (const Row &r : list) {
      Json e = Json::object();
      // The key is left out for a field without a unit, so readers of the JSON must not expect it
      // in every entry.
      if (!r.unit.empty()) e["unit"] = r.unit;
      e["configured"] = r.configured;
      e["in_effect"] = r.in_effect;
      e["pending"] = r.pending;
      fields[r.key] = e;
      // The keys are gathered in a list of their own as well, so a script can test one array for
      // emptiness instead of walking every field.
      if (r.pending) pending.push_back(r.key);
    }
    // The record status, the flag and the status stand outside "fields" and come from the
    // configured copy, without a value in effect beside them.
    print_json(
        Json{{"repository", t.repo.number},
             {"number", t.fs},
             {"record_status", cfg.number("record_status")},
             {"record_status_text", record_status_text(static_cast<int32_t>(cfg.number("record_status")))},
             {"use_global_flag", cfg.number("use_global_flag")},
             {"status", cfg.number("status")},
             {"status_value", cfg.json[field_index("status_value")]},
             {"fields", fields},
             {"pending", pending}});
    return;
  }
  std::cout << "File set " << t.fs << " of repository " << t.repo.number << " "
            << escape_controls(t.repo.name) << " ("
            << record_status_text(static_cast<int32_t>(cfg.number("record_status"))) << "; status "
            << cfg.number("status") << ", status value " << cfg.text[field_index("status_value")] << "; "
            << (cfg.number("use_global_flag") == 0 ? "given the repository's values" : "values of its own")
            << ")\n";
  Table table({"field", "unit", "configured", "in effect", ""});
  // Remembers whether some row was marked, so the footnote appears only when the table has a mark
  // to explain.
  bool any = false;
  for (const Row &r : list) {
    any = any || r.pending;
    table.add({r.key, r.unit, r.configured_text, r.in_effect_text, r.pending ? "* pending" : ""});
  }
  table.print(std::cout);
  if (any) std::cout << "* pending: configured, not yet taken over by the archive.\n";
}

void run_set(Globals &g, const std::string &repo_arg, const std::string &fs_arg, FieldOptions &o) {
  // Without this a command with no options would open the library for change and then report that
  // every value given was already configured.
  if (!o.any()) usage_error("nothing to change: give at least one field option");
  // Declared here and filled by given_values(), so the path's bytes stay alive until the library
  // has been called with `v`.
  std::vector<char> path;
  const rec::FileSetValues v = given_values(o, path);
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const Target t = resolve(repo_arg, fs_arg);
  // Must be read before the first change: the table's "before" column and the test for what
  // differs both depend on it.
  const FileSetCopy before = read_copy(1, repo16(t), t.fs);
  const std::size_t status_field = field_index("status");
  // The status has an export of its own and is not among the arguments of
  // tev_set_fs_parameters_V3. It is therefore looked up by index in the options and set first.
  if (o.given(status_field))
    check(tev_set_fs_status(repo16(t), t.fs, &o.words[status_field]), "the status was not set");
  // Becomes true when at least one field that has a place in FileSetValues was given. With only
  // the status given it stays false and the parameter call is skipped.
  bool carried = false;
  rec::for_each_of(rec::kFileSetFields,
                   [&](const auto &f) { carried = carried || (f.given != nullptr && v.*f.given); });
  if (carried) {
    // Fields that were not given travel as null pointers, so a single call carries whatever
    // mixture of options was used.
    const int32_t status = tev_set_fs_parameters_V3(repo16(t), t.fs, v.record_status, v.path,
                                                    v.use_global_flag, v.size, v.threshold, v.timespan);
    // Tested before the general check() so that the message can name the size that was refused.
    if (status == TEV_E_SIZE_ENCODING)
      refuse(status, "size " + std::to_string(*v.size) + " MiB cannot be stored");
    check(status, "file set " + std::to_string(t.fs) + " was not changed");
  }
  // Both copies are read again after the change, so the report shows what was stored and not what
  // was asked for; the two can differ in how a value is written.
  const FileSetCopy after = read_copy(1, repo16(t), t.fs), cur = read_copy(0, repo16(t), t.fs);
  if (g.json) {
    // Despite its name it holds every paired field as it stands after the change, not only those
    // that differ. The text output below does filter.
    Json changed = Json::object();
    for (const Row &r : rows(after, cur))
      changed[r.key] = Json{{"configured", r.configured}, {"in_effect", r.in_effect}};
    print_json(Json{{"repository", t.repo.number},
                    {"number", t.fs},
                    {"record_status", after.number("record_status")},
                    {"use_global_flag", after.number("use_global_flag")},
                    {"status", after.number("status")},
                    {"fields", changed}});
    return;
  }
  std::cout << "Changed file set " << t.fs << " of repository " << escape_controls(t.repo.name) << ":\n";
  Table table({"field", "unit", "before", "configured", "in effect", ""});
  // Both row lists use the same copy in effect, so they differ only in the configured side and in
  // the pending mark that follows from it.
  const std::vector<Row> old_rows = rows(before, cur);
  const std::vector<Row> new_rows = rows(after, cur);
  // rows() skips the same fields for both lists, so index k is the same field in each. A size of
  // 64 set to 64 again gives equal texts and no line.
  for (std::size_t k = 0; k < new_rows.size(); ++k)
    if (old_rows[k].configured_text != new_rows[k].configured_text)
      table.add({new_rows[k].key, new_rows[k].unit, old_rows[k].configured_text, new_rows[k].configured_text,
                 new_rows[k].in_effect_text, new_rows[k].pending ? "* pending" : ""});
  // These three are compared straight from the copies by description index, and their unit,
  // in-effect and pending cells stay blank.
  for (const char *key : {"record_status", "use_global_flag", "status"}) {
    const std::size_t at = field_index(key);
    if (before.text[at] != after.text[at]) table.add({key, "", before.text[at], after.text[at], "", ""});
  }
  // The test looks at the finished table, so it covers the paired fields and the three above
  // together.
  if (table.empty())
    std::cout << "Nothing changed: every value given was already configured.\n";
  else
    table.print(std::cout);
}

void run_lifecycle(Globals &g, const std::string &repo_arg, const std::string &fs_arg, bool restore) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const Target t = resolve(repo_arg, fs_arg);
  // Read before the call because the outcome depends on the earlier state. After a never-used file
  // set is removed, its number may belong to the one that stood above it.
  const FileSetCopy before = read_copy(1, repo16(t), t.fs);
  if (!restore) {
    // 3 is the code that record_status_text() shows as "added". Deleting such a file set
    // renumbers: if 2 of 4 goes, the former 3 and 4 become 2 and 3, so the question says so.
    const bool never_used = before.number("record_status") == 3;
    // Asked before the library is told to delete. The last argument is false for a never-used file
    // set, the case in which the command's help demands --yes when there is no terminal.
    confirm(g,
            "Delete file set " + std::to_string(t.fs) + " of repository " + t.repo.name +
                (never_used ? " (never used: it is removed and the file sets above it move down one number)?"
                            : "?"),
            !never_used);
  }
  // One check() serves both directions; when the call is refused, no outcome is printed.
  check(restore ? tev_undelfs(repo16(t), t.fs) : tev_delfs(repo16(t), t.fs),
        "file set " + std::to_string(t.fs) + " was not " + (restore ? "restored" : "deleted"));
  std::string outcome;
  const auto was = static_cast<int32_t>(before.number("record_status"));
  // The sentence is chosen from the state before the call, as a status of 0 does not tell the
  // cases apart. Restoring a file set that was in use gives "not deleted (in use); nothing
  // changed".
  if (!restore && was == 3)
    outcome = "removed (it was never used); the file sets above it moved down one number";
  else if (restore && was != 2)
    outcome = "not deleted (" + record_status_text(was) + "); nothing changed";
  else
    outcome = restore ? "restored (in use)" : "marked deleted; 'quillctl fs restore' brings it back";
  if (g.json) {
    print_json(Json{{"repository", t.repo.number},
                    {"number", t.fs},
                    {"before", record_status_text(was)},
                    {"outcome", outcome}});
    return;
  }
  std::cout << "File set " << t.fs << " of repository " << escape_controls(t.repo.name) << ": " << outcome
            << ".\n";
}

}  // namespace

// Only declares the commands. Parsing fills the option storage, and the callback of the chosen
// command stores a closure in g.action, which does the work when it is called later. The closures
// hold `g` by reference, so it must outlive them.
void add_fs_commands(CLI::App &app, Globals &g) {
  CLI::App *fs = app.add_subcommand("fs",
                                    "Add, list, show, change, delete and restore the file sets of a "
                                    "repository, and read their sizes on disk and archive checks.");
  // Exactly one subcommand has to be named; the shared argument storage below depends on that.
  fs->require_subcommand(1);
  fs->footer(std::string(kUnits) +
             "\nA repository is named by its name or number, a file set by its number within it.\n"
             "Examples: quillctl fs add plant1 /data/plant1/fs1 --create\n"
             "          quillctl fs add-run plant1 /data/plant1/fs001 --count 3 --create\n"
             "          quillctl fs show plant1 2");
  // Shared pointers, because the parser writes into these strings and the closures read them after
  // this function has returned. Each closure holds its own copy of the pointer and keeps the
  // storage alive.
  auto repo = std::make_shared<std::string>();
  // Holds the second positional argument whatever it means: PATH for add, TEMPLATE for add-run and
  // FS for the commands on one file set. Sharing works because a single subcommand is parsed per
  // run.
  auto second = std::make_shared<std::string>();
  const char *kRepo = "REPO";
  const char *kRepoHelp = "The repository: its number, or its name";
  const char *kFs = "FS";
  const char *kFsHelp = "The file set's number within the repository";

  // add and add-run each have their own NewValues, so a default or flag registered for one cannot
  // show up in the other.
  auto add_values = std::make_shared<NewValues>();
  CLI::App *add = fs->add_subcommand("add", "Add a file set whose directory is PATH.");
  add->add_option(kRepo, *repo, kRepoHelp)->required();
  add->add_option("PATH", *second, "The file set's directory (made absolute)")->required();
  add->add_flag("--create", add_values->create,
                "Create the directory when it is missing (only its last level)");
  add_new_value_options(add, *add_values);
  add_json_flag(add, g);
  add->footer(std::string(kUnits) +
              "\nExample: quillctl fs add plant1 /data/plant1/fs1 --size 64 --threshold 1.5 "
              "--timespan 3600");
  // The outer lambda runs during parsing and the inner one when g.action is called. The inner one
  // copies the pointers and reads the strings only then.
  add->callback([&g, repo, second, add_values] {
    g.action = [&g, repo, second, add_values] { run_add(g, *repo, *second, *add_values); };
  });

  auto run_values = std::make_shared<NewValues>();
  auto count = std::make_shared<int16_t>(0);
  CLI::App *run = fs->add_subcommand(
      "add-run", "Add COUNT file sets whose directories are numbered from TEMPLATE, which ends in a number.");
  run->add_option(kRepo, *repo, kRepoHelp)->required();
  run->add_option("TEMPLATE", *second,
                  "The first directory, ending in its number, such as /data/plant1/fs001")
      ->required();
  // Zero is accepted and leads to the "Nothing added" answer of run_add_run(). The upper end is
  // the largest value that the int16_t count can hold.
  run->add_option("--count", *count, "How many file sets to add")
      ->required()
      ->check(whole_number(0, INT16_MAX));
  run->add_flag("--create", run_values->create, "Create the numbered directories that are missing");
  add_new_value_options(run, *run_values);
  add_json_flag(run, g);
  run->footer(std::string(kUnits) +
              "\nThe numbers keep the template's width: fs007 gives fs007, fs008, ...; fs9 gives fs9, fs10.\n"
              "Example: quillctl fs add-run plant1 /data/plant1/fs001 --count 3 --create");
  run->callback([&g, repo, second, count, run_values] {
    g.action = [&g, repo, second, count, run_values] { run_add_run(g, *repo, *second, *count, *run_values); };
  });

  CLI::App *list = fs->add_subcommand("list", "List a repository's file sets.");
  list->add_option(kRepo, *repo, kRepoHelp)->required();
  add_json_flag(list, g);
  list->footer("Example: quillctl fs list plant1 --json");
  list->callback([&g, repo] { g.action = [&g, repo] { run_list(g, *repo); }; });

  CLI::App *show =
      fs->add_subcommand("show",
                         "Show a file set: the configured value beside the value in effect in the "
                         "archive; '* pending' marks a change the archive has not taken over yet.");
  show->add_option(kRepo, *repo, kRepoHelp)->required();
  show->add_option(kFs, *second, kFsHelp)->required();
  add_json_flag(show, g);
  show->footer(std::string(kUnits) + "\nExample: quillctl fs show plant1 2");
  show->callback([&g, repo, second] { g.action = [&g, repo, second] { run_show(g, *repo, *second); }; });

  auto set_options = std::make_shared<FieldOptions>();
  CLI::App *set =
      fs->add_subcommand("set",
                         "Change configured fields of a file set; no tuning limit applies. The archive "
                         "takes them over later; until then 'fs show' marks them pending.");
  set->add_option(kRepo, *repo, kRepoHelp)->required();
  set->add_option(kFs, *second, kFsHelp)->required();
  // The filter accepts every field, so no field of the description is held back from fs set.
  add_field_options(set, *set_options, [](const auto &) { return true; });
  add_json_flag(set, g);
  set->footer(std::string(kUnits) + "\nExample: quillctl fs set plant1 2 --size 128");
  set->callback([&g, repo, second, set_options] {
    g.action = [&g, repo, second, set_options] { run_set(g, *repo, *second, *set_options); };
  });

  // Builds delete first and then restore, as the two share their arguments and run_lifecycle().
  for (bool restore : {false, true}) {
    CLI::App *c =
        fs->add_subcommand(restore ? "restore" : "delete",
                           restore ? "Bring a deleted file set back into use."
                                   : "Delete a file set: one never used is removed (the ones above move "
                                     "down a number), any other is marked deleted.");
    c->add_option(kRepo, *repo, kRepoHelp)->required();
    c->add_option(kFs, *second, kFsHelp)->required();
    add_json_flag(c, g);
    // Only delete asks for confirmation, so only delete offers --yes.
    if (!restore) add_yes_flag(c, g);
    c->footer(restore
                  ? std::string("Example: quillctl fs restore plant1 2")
                  : std::string("On a terminal it asks first (--yes does not). Without one, removing a "
                                "never-used file set\n(which renumbers the others for good) needs --yes.\n"
                                "Example: quillctl fs delete plant1 2 --yes"));
    // `restore` is captured by value: the loop variable is gone by the time the closure runs.
    c->callback([&g, repo, second, restore] {
      g.action = [&g, repo, second, restore] { run_lifecycle(g, *repo, *second, restore); };
    });
  }

  CLI::App *sizes = fs->add_subcommand("sizes", "Show the sizes of a file set's data files on disk.");
  sizes->add_option(kRepo, *repo, kRepoHelp)->required();
  sizes->add_option(kFs, *second, kFsHelp)->required();
  add_json_flag(sizes, g);
  sizes->footer(
      "The files are arc.dat, arc.byte and arc.key in the directory in effect.\n"
      "Example: quillctl fs sizes plant1 2");
  sizes->callback([&g, repo, second] { g.action = [&g, repo, second] { run_fs_sizes(g, *repo, *second); }; });

  CLI::App *ck = fs->add_subcommand("check-status",
                                    "Show the two archive-check statuses of a file set, with "
                                    "their times.");
  ck->add_option(kRepo, *repo, kRepoHelp)->required();
  ck->add_option(kFs, *second, kFsHelp)->required();
  add_json_flag(ck, g);
  ck->footer("Example: quillctl fs check-status plant1 2");
  ck->callback(
      [&g, repo, second] { g.action = [&g, repo, second] { run_fs_check_status(g, *repo, *second); }; });

  // Unlike its siblings, check keeps both of its arguments in its own options object, so
  // run_fs_check() receives everything through one reference.
  auto o = std::make_shared<CheckOptions>();
  CLI::App *chk = fs->add_subcommand("check", "Run the archive check of a file set's data files.");
  chk->add_option("REPO", o->repository, "The repository: its number, or its name")->required();
  chk->add_option("FS", o->fileset, "The file set's number")->required();
  chk->add_flag("--option,-o", o->content, "Also check every value against its batch's checksum (check 2)");
  chk->add_flag("--wait", o->wait, "Wait for the check to end and show its result");
  // Accepts 1 second to 86400 seconds, which is one day; zero is refused during parsing.
  chk->add_option("--timeout", o->timeout, "Seconds to wait at most (with --wait)")
      ->check(CLI::Range(1, 86400));
  add_json_flag(chk, g);
  chk->footer(
      "Check 1 (structure): the three data files, their heads, sizes and key entries. Check 2 (content,\n"
      "with --option): every batch's values against its checksum and time range.\n"
      "Example: quillctl fs check plant1 1 --option --wait");
  chk->callback([&g, o] { g.action = [&g, o] { run_fs_check(g, *o); }; });
}

}  // namespace quillctl
