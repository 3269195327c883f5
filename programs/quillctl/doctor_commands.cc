// doctor_commands.cc - doctor: whether the admin store and the record
// database agree, and repairing the record database from the admin store.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "failure.h"
#include "library.h"
#include "table.h"

namespace quillctl {
namespace {

// Compares the admin store with the record database, optionally repairs the latter, and prints the
// outcome as JSON or as text. The command's callback only stores an action. When that action runs,
// it opens the library, collects the differences through compare(), and after a repair compares
// again to learn what is left. That second count decides the exit code, while the printed list
// shows the state before the repair. Two further functions give just the number of differences and
// of pending changes to other code.
const char *kind_text(int32_t kind) {
  switch (kind) {
    case TEV_DIFFERENCE_RECORD_MISSING: return "record missing";
    case TEV_DIFFERENCE_RECORD_ORPHAN: return "record of no repository";
    case TEV_DIFFERENCE_FIELD: return "field differs";
    case TEV_DIFFERENCE_TUNING: return "tuning differs";
    case TEV_DIFFERENCE_ADMIN_EMPTY: return "admin store empty";
    default: return "difference";
  }
}

// The names of the same kinds in JSON output. A kind not listed here becomes "difference" in both
// forms.
const char *kind_key(int32_t kind) {
  switch (kind) {
    case TEV_DIFFERENCE_RECORD_MISSING: return "record_missing";
    case TEV_DIFFERENCE_RECORD_ORPHAN: return "record_orphan";
    case TEV_DIFFERENCE_FIELD: return "field";
    case TEV_DIFFERENCE_TUNING: return "tuning";
    case TEV_DIFFERENCE_ADMIN_EMPTY: return "admin_store_empty";
    default: return "difference";
  }
}

// Compares (and with `repair` repairs); the differences found before any
// repair.  *status: the call's status.
std::vector<TevStoreDifference> compare(bool repair, int32_t *status) {
  int32_t count = 0;
  // Room for 64 differences is tried first, so a second call is needed only when there are more.
  std::vector<TevStoreDifference> found(64);
  *status = tev_compare_stores(repair ? 1 : 0, found.data(), static_cast<int32_t>(found.size()), &count);
  // The list is fetched again at full size only for a plain comparison. After a repair, a second
  // call would look at stores that have already changed and no longer give the differences from
  // before.
  if (count > static_cast<int32_t>(found.size()) && !repair) {
    found.resize(static_cast<size_t>(count));
    *status = tev_compare_stores(0, found.data(), count, &count);
  }
  // Cuts the list to the rows filled in, or leaves it at its size when the count is larger.
  found.resize(static_cast<size_t>(std::min<int32_t>(count, static_cast<int32_t>(found.size()))));
  // A larger count means rows were left out, and one value-initialised row marks that. With 100
  // differences and a repair, the list holds 64 real rows and this one.
  if (count > static_cast<int32_t>(found.size())) found.push_back(TevStoreDifference{});  // "and more"
  return found;
}

// The changes that recovery set aside (their record writes could not be
// carried out again), oldest first.
std::vector<TevSetAsideIntent> set_aside() {
  int32_t count = 0;
  // The first call passes no buffer and only asks for the count. A failure of either call gives an
  // empty list, so doctor still reports its comparison.
  if (tev_get_set_aside_intents(nullptr, 0, &count) != 0 || count <= 0) return {};
  std::vector<TevSetAsideIntent> found(static_cast<size_t>(count));
  if (tev_get_set_aside_intents(found.data(), count, &count) != 0) return {};
  found.resize(static_cast<size_t>(std::min<int32_t>(count, static_cast<int32_t>(found.size()))));
  return found;
}

std::string set_aside_text(const TevSetAsideIntent &i) {
  switch (i.kind) {
    case TEV_INTENT_REPOSITORY: return "repository " + std::to_string(i.repository_number);
    case TEV_INTENT_TUNING: return "the tuning limits";
    default: return "the whole configuration";
  }
}

void run_doctor(Globals &g, bool repair) {
  // A repair opens the library for changes, a comparison only for reading. The object stays in
  // scope for all the store calls below.
  Library library(g.home, repair ? Access::kChange : Access::kRead);
  int32_t status = 0;
  const std::vector<TevStoreDifference> found = compare(repair, &status);
  // An empty admin store is not refused here, because it is a finding with its own advice further
  // down.
  if (status != 0 && status != TEV_E_ADMIN_STORE_EMPTY) refuse(status, "the stores could not be compared");
  int32_t left = 0;
  if (repair && status == 0) {
    int32_t after = 0;
    // Counts again without fetching rows. If this count fails, -1 keeps the repair from passing as
    // complete.
    left = tev_compare_stores(0, nullptr, 0, &after) == 0 ? after : -1;
  }
  // `found` dates from before the repair, so it alone cannot decide. Three differences found and
  // none left count as agreement; three found and one left do not.
  const bool agree = found.empty() || (repair && status == 0 && left == 0);
  g.exit_code = agree ? kExitOk : kExitRefused;
  if (g.json) {
    Json list = Json::array();
    for (const TevStoreDifference &d : found)
      list.push_back(Json{{"kind", kind_key(d.kind)},
                          {"repository_number", d.repository_number},
                          {"record_id", d.record_id},
                          {"name", d.name},
                          {"field", d.field},
                          {"admin_store", d.admin_value},
                          {"record_database", d.record_value}});
    Json aside = Json::array();
    for (const TevSetAsideIntent &i : set_aside())
      aside.push_back(Json{{"number", i.number}, {"kind", i.kind == TEV_INTENT_REPOSITORY ? "repository"
                                                          : i.kind == TEV_INTENT_TUNING   ? "tuning"
                                                                                          : "all"},
                           {"repository_number", i.repository_number}});
    // "agree" describes the stores before any repair and "repaired" the state after it. A repair
    // that fixed everything therefore reports agree false and repaired true, with a successful
    // exit code.
    Json doc{{"agree", found.empty()}, {"differences", list}, {"set_aside", aside}};
    if (repair) doc["repaired"] = status == 0 && left == 0;
    print_json(doc);
    return;
  }
  // Shown even when the stores agree, and without influence on the exit code.
  if (const std::vector<TevSetAsideIntent> aside = set_aside(); !aside.empty()) {
    std::cout << aside.size() << (aside.size() == 1 ? " change was" : " changes were")
              << " set aside at recovery (damaged, or refused by the record database); what each named was "
                 "brought in line with the admin store instead:\n";
    for (const TevSetAsideIntent &i : aside) std::cout << "  " << i.number << ": " << set_aside_text(i) << "\n";
  }
  if (found.empty()) {
    std::cout << "The admin store and the record database agree.\n";
    return;
  }
  Table table({"difference", "repository", "name", "field", "admin store", "record database"});
  for (const TevStoreDifference &d : found)
    table.add({kind_text(d.kind), d.repository_number != 0 ? std::to_string(d.repository_number) : "", d.name,
               d.field, d.admin_value, d.record_value});
  std::cout << found.size() << (found.size() == 1 ? " difference" : " differences")
            << " between the admin store and the record database:\n";
  table.print(std::cout);
  // Has to be tested first: with this status no second count was made, so `left` is still 0 and a
  // requested repair would be reported as done.
  if (status == TEV_E_ADMIN_STORE_EMPTY) {
    std::cout << "The admin store holds no repository but the record database does: the admin store "
                 "was lost or replaced. Nothing was repaired; restore it with 'quillctl config reload'.\n";
  } else if (!repair) {
    std::cout << "Repair the record database from the admin store with 'quillctl doctor --repair'.\n";
  } else if (left == 0) {
    std::cout << "Repaired: the record database now agrees with the admin store.\n";
  } else {
    std::cout << "Repaired what the record database accepted; " << left
              << " differences remain (see 'quillctl doctor').\n";
  }
}

}  // namespace

// Asks for the count alone. On failure the call's status is returned in place of the count.
int32_t store_differences() {
  int32_t count = 0;
  const int32_t status = tev_compare_stores(0, nullptr, 0, &count);
  return status == 0 ? count : status;
}

int32_t pending_changes() {
  int32_t count = 0;
  const int32_t status = tev_get_pending_changes(&count);
  return status == 0 ? count : status;
}

void add_doctor_commands(CLI::App &app, Globals &g) {
  CLI::App *doctor = app.add_subcommand(
      "doctor",
      "Compare the admin store and the record database repository by repository: every record, "
      "field, file set count and the tuning limits. Exit 0 when they agree, 1 when they differ.");
  // Shared ownership, because the parser writes the flag and the stored action reads it after this
  // function has returned.
  auto repair = std::make_shared<bool>(false);
  doctor->add_flag("--repair", *repair,
                   "Bring the record database in line with the admin store (the authority): create "
                   "missing records, release records of repositories that no longer exist, write "
                   "differing values again. Exit 0 when the stores agree afterwards.");
  add_json_flag(doctor, g);
  doctor->footer("Example: quillctl doctor --repair --json");
  doctor->callback([&g, repair] { g.action = [&g, repair] { run_doctor(g, *repair); }; });
}

}  // namespace quillctl
