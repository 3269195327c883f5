// home_commands.cc - init and status.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <type_traits>

#include "commands.h"
#include "db_admin.h"
#include "failure.h"
#include "home.h"
#include "library.h"
#include "mirtal_admin.h"
#include "parameters.h"
#include "records/repository_parameters.h"
#include "table.h"
#include "tuning_view.h"

namespace quillctl {
namespace {

// The tuning limits a new home starts with, in the units of the _V4
// exports.  They are the documented defaults of `quillctl init`; each can
// be changed later with `quillctl tuning set`.
void apply_default_tuning(TuningParameters &t) {
  t.max_filesets = 113;  // the most file sets the record database can mirror
  quill::records::for_each_of(quill::records::kRepositoryParameters, [&t](const auto &p) {
    using F = quill::records::FieldOf<decltype(p)>;
    if constexpr (!std::is_same_v<F, quill::records::PathText>) {
      if (!p.has_limits()) return;
      t.*p.caller_max = static_cast<F>(p.init_max);
      t.*p.caller_min = static_cast<F>(p.init_min);
      t.*p.caller_default = static_cast<F>(p.init_default);
    }
  });
}

void run_init(Globals &g) {
  bool created = false;
  try {
    created = create_home(g.home);
  } catch (const std::filesystem::filesystem_error &e) {
    // "Not a directory: /etc/passwd" rather than the library's what().
    std::string message = "the home " + g.home.string() + " cannot be created: " + e.code().message();
    if (!e.path1().empty() && e.path1() != g.home) message += " (" + e.path1().string() + ")";
    throw Failure(kExitRefused, message);
  }
  // --json: {"home", "created" (the directory), "changed" (limits
  // stored), "tuning" as `tuning show --json` prints it}.
  auto result = [&g, &created](bool changed) {
    print_json(Json{{"home", g.home.string()},
                    {"created", created},
                    {"changed", changed},
                    {"tuning", tuning_json(read_tuning())}});
  };
  auto already = [&g, &result] {
    if (g.json) return result(false);
    std::cout << "The quill home " << g.home.string() << " is already initialised; nothing changed.\n";
  };
  // Finding the home initialised needs no configuration rights, so a
  // second init by any user says so rather than being refused and logged.
  if (holds_stores(g.home)) {
    Library reader(g.home, Access::kRead);
    if (tuning_is_set(read_tuning())) return already();
  }
  Library library(g.home, Access::kChange, Stores::kCreate);
  TuningParameters t = read_tuning();
  if (tuning_is_set(t)) return already();  // another init came in between
  apply_default_tuning(t);
  check(tev_set_tuning_param_V4(&t), "the default tuning limits could not be stored");
  if (g.json) return result(true);
  std::cout << (created ? "Created" : "Initialised") << " the quill home " << g.home.string()
            << " with these default tuning limits:\n";
  print_tuning_table(read_tuning(), std::cout);
}

std::string rights_text(uint32_t bits) {
  std::string m;
  if ((bits & MIRTAL_PERM_CONFIGURE) == MIRTAL_PERM_CONFIGURE) m = "configure";
  if ((bits & MIRTAL_PERM_READ) != 0) m += m.empty() ? "read" : ", read";
  if ((bits & MIRTAL_PERM_ADMIN) != 0) m += m.empty() ? "admin" : ", admin";
  return m.empty() ? "no rights" : m;
}

// What status says of the stores' agreement: from the pending changes
// alone (constant cost), or with `compare_whole` from comparing both
// stores whole.
struct Agreement {
  Json json;
  std::string pending;  // the changes still pending for the record database
  std::string text;     // whether the stores agree
};

Agreement agreement_of(bool compare_whole) {
  const int32_t pending = pending_changes();
  Agreement a;
  a.json["pending_changes"] = pending;
  a.pending = pending == 0 ? "none"
              : pending > 0
                  ? std::to_string(pending) + (pending == 1 ? " change" : " changes") +
                        " not yet in the record database (finished by the next change)"
                  : "unknown: the admin store could not list them (" + std::to_string(pending) + ")";
  if (!compare_whole) {
    a.text = "not compared: 'quillctl status --check' or 'quillctl doctor' compare them";
    return a;
  }
  const int32_t differences = store_differences();
  a.json["stores_agree"] = differences == 0;
  a.json["store_differences"] = differences;
  a.text = differences == 0  ? "yes"
           : differences > 0 ? "no: " + std::to_string(differences) + " differences, see 'quillctl doctor'"
           : differences == TEV_E_ADMIN_STORE_EMPTY
               ? "no: the admin store is empty but the record database holds "
                 "repositories, see 'quillctl doctor'"
               : "unknown: the stores could not be compared (" + std::to_string(differences) + ")";
  return a;
}

void run_status(Globals &g, bool compare_whole) {
  Library library(g.home, Access::kRead);
  // Reading the caller's rights opens the record database in this process,
  // so that its status word below is the database's own, not "not opened".
  const uint32_t rights = permissions_of(getuid());
  int16_t database_status = 0;
  (void)tev_history_status(&database_status);
  int32_t count = 0;
  check(tev_numrep(&count), "the number of repositories could not be read");
  const bool initialised = tuning_is_set(read_tuning());
  const std::vector<std::string> files = home_files(g.home);
  const std::string database_text = database_status == 0 ? "ok" : mirtal_status_text(database_status);
  const Agreement agreement = agreement_of(compare_whole);
  if (g.json) {
    Json doc{{"home", g.home.string()},
             {"files", files},
             {"initialised", initialised},
             {"library_version", tev_history_version()},
             {"library", tev_library_version()},
             {"database_status", database_status},
             {"database_status_text", database_text},
             {"repository_count", count},
             {"user", current_user()},
             {"rights", rights},
             {"may_configure", (rights & MIRTAL_PERM_CONFIGURE) == MIRTAL_PERM_CONFIGURE}};
    doc.update(agreement.json);
    print_json(doc);
    return;
  }
  std::string file_list;
  for (const std::string &f : files) file_list += (file_list.empty() ? "" : ", ") + f;
  Table table;
  table.add({"home", g.home.string()});
  table.add({"store files", file_list.empty() ? "(none)" : file_list});
  table.add({"initialised", initialised ? "yes" : "no: run 'quillctl init'"});
  table.add({"library", std::string("libquillapi ") + tev_library_version() + " (history version " +
                            std::to_string(tev_history_version()) + ")"});
  table.add({"database status", std::to_string(database_status) + " (" + database_text + ")"});
  table.add({"repositories", std::to_string(count)});
  table.add({"pending changes", agreement.pending});
  table.add({"stores agree", agreement.text});
  table.add({"you", current_user() + ": " + rights_text(rights)});
  table.print(std::cout);
}

}  // namespace

void add_home_commands(CLI::App &app, Globals &g) {
  CLI::App *init = app.add_subcommand(
      "init",
      "Create the data directory (mode 3770: owner and group, sticky) and store the default tuning limits in "
      "the admin "
      "store and the record database. On a home that is already initialised nothing changes.");
  init->footer(
      "Defaults (tuning units): numpts 1..1000000 (10000) points; queue size 100..100000 (1000) "
      "entries; filesize 1..2047 (64) MiB; threshold 0..100 (80); timespan 60..31536000 (86400), "
      "future 0..86400 (600), past 0..31536000 (86400) time units; cache 0..100000 (1000), "
      "insert size 1..10000 (100) entries; empty file sets 0..10 (1); max file sets 113.\n"
      "Example: quillctl --home /var/lib/quill init");
  add_json_result_flag(init, g);
  init->callback([&g] { g.action = [&g] { run_init(g); }; });

  CLI::App *status =
      app.add_subcommand("status",
                         "Show where the stores are, the library version, the record database's status word, "
                         "how many repositories there are, the changes still pending for the record "
                         "database and your rights.");
  auto check = std::make_shared<bool>(false);
  status->add_flag("--check", *check,
                   "Also compare the admin store and the record database whole, as 'quillctl doctor' "
                   "does (its cost grows with the stores).");
  status->footer("Example: quillctl status --check --json");
  add_json_flag(status, g);
  status->callback([&g, check] { g.action = [&g, check] { run_status(g, *check); }; });
}

}  // namespace quillctl
