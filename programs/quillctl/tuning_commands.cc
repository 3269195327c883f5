// tuning_commands.cc - tuning show and tuning set.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <set>
#include <vector>

#include "commands.h"
#include "failure.h"
#include "library.h"
#include "parameters.h"
#include "table.h"
#include "tuning_view.h"
#include "usage.h"

namespace quillctl {
namespace {

// The units of the tuning fields: a parameter's max_, min_ and default_
// fields are in its unit.
std::string units_help() {
  // max_filesets is a single field and not one of a parameter's three, so its unit is passed to
  // the list separately.
  static constexpr UnitOf kOwn[] = {{"max_filesets", "file sets"}};
  return units_list(kOwn) +
         ". A parameter's max_, min_ and default_ fields are in its unit; file sizes decoded, time "
         "units the store's (the record database holds tenths of them).";
}

// Showing needs only read access, and an uninitialised home gets a note where run_set insists on
// an initialised one.
void run_show(Globals &g) {
  Library library(g.home, Access::kRead);
  note_if_uninitialised(g.home);
  TuningParameters t = read_tuning();
  if (g.json) {
    print_json(tuning_json(t));
    return;
  }
  print_tuning_table(t, std::cout);
}

// A field with the text wanted for it. The text is kept unparsed because run_set applies it afresh
// to each record it reads.
struct Assignment {
  const TuningField *field;
  std::string text;
};

// Parses FIELD=VALUE arguments; stops with exit code 2 on the first that
// names no field or holds no value of its field.
std::vector<Assignment> parse_assignments(const std::vector<std::string> &args) {
  std::vector<Assignment> out;
  for (const std::string &arg : args) {
    // The first equals sign splits the argument, so a text value may contain more of them:
    // "hp_text_1=a=b" sets "a=b".
    const auto eq = arg.find('=');
    if (eq == std::string::npos) usage_error("'" + arg + "' is not FIELD=VALUE");
    const std::string name = arg.substr(0, eq);
    const TuningField *field = find_tuning_field(name);
    if (field == nullptr) {
      std::vector<std::string> names;
      for (const TuningField &f : tuning_fields()) names.emplace_back(f.name);
      // A bare parameter name such as "queue_size" is caught before the search for a near word,
      // because the answer is three possible fields and not one misspelt one.
      for (const Parameter &p : parameters())
        if (name == p.key)
          usage_error("'" + name +
                      "' is a repository parameter, not a tuning field; its fields "
                      "are max_" +
                      name + ", min_" + name + " and default_" + name +
                      "\n  see 'quillctl tuning set --help'");
      const std::string near = closest(name, names);
      std::string list;
      for (const std::string &n : names) list += " " + n;
      usage_error("there is no tuning field '" + name + "'" +
                  (near.empty() ? "; the fields are:" + list : "; did you mean '" + near + "'?") +
                  "\n  see 'quillctl tuning set --help'");
    }
    // The value is tried on a throwaway record, so a bad argument is reported before the library
    // is opened. This tests each value alone; how the limits relate is checked against the real
    // record in run_set.
    TuningParameters scratch{};
    if (auto why = set_field_text(scratch, *field, arg.substr(eq + 1)); !why.empty())
      usage_error(name + " value '" + arg.substr(eq + 1) + "' " + why);
    out.push_back({field, arg.substr(eq + 1)});
  }
  return out;
}

// The parameters whose minimum, maximum or default a set of fields touches.
std::vector<const Parameter *> touched_parameters(const std::vector<Assignment> &assignments) {
  std::vector<const Parameter *> out;
  // Going through the parameters on the outside lists each one once, even when both its minimum
  // and its maximum are being set.
  for (const Parameter &p : parameters()) {
    for (const Assignment &a : assignments) {
      // The part after the first underscore must equal the key: "max_queue_size" gives
      // "queue_size". The prefix test then keeps out fields such as "hp_word_1".
      const std::string_view n = a.field->name;
      const auto us = n.find('_');
      if (us != std::string_view::npos && n.substr(us + 1) == p.key &&
          (n.starts_with("max_") || n.starts_with("min_") || n.starts_with("default_"))) {
        out.push_back(&p);
        break;
      }
    }
  }
  return out;
}

// quillctl refuses limits that no value could satisfy: for every touched
// parameter, minimum <= default <= maximum must hold.
void check_consistent(const TuningParameters &t, const std::vector<const Parameter *> &touched) {
  for (const Parameter *p : touched) {
    const Value min = tuning_min(t, *p), max = tuning_max(t, *p), def = tuning_default(t, *p);
    const std::string key(p->key);
    // The range itself is tested first, so the default is only measured against limits that are in
    // order. Equal values pass: 200, 200, 200 is accepted, while a default of 100 with a minimum
    // of 200 is refused.
    if (value_less(max, min))
      throw Failure(kExitRefused, "refused by quillctl: max_" + key + " " + format_value(max) +
                                      " is below min_" + key + " " + format_value(min) + "; nothing changed");
    if (value_less(def, min) || value_less(max, def))
      throw Failure(kExitRefused, "refused by quillctl: default_" + key + " " + format_value(def) +
                                      " lies outside min_" + key + " " + format_value(min) + " to max_" +
                                      key + " " + format_value(max) + "; nothing changed");
  }
}

// What a refused write of `t` got wrong: for a size that cannot be
// encoded, the file size fields that are not a positive number of MiB.
std::string refusal_detail(int32_t status, const TuningParameters &t) {
  std::string detail;
  if (status == TEV_E_SIZE_ENCODING) {
    // All three sizes are looked up in the record that was refused, so the message can also name
    // one that was not on the command line. These names must exist in the field table, as the
    // pointers are used untested.
    const TuningField *fields[] = {find_tuning_field("min_filesize"), find_tuning_field("max_filesize"),
                                   find_tuning_field("default_filesize")};
    for (const TuningField *f : fields) {
      const std::string value = get_field_text(t, *f);
      if (value.starts_with("-") || value == "0")
        detail +=
            std::string(f->name) + " " + value + " MiB cannot be stored (file sizes start at 1 MiB)\n  ";
    }
  }
  return detail + "the tuning limits were not changed";
}

// A field's text as JSON: a number when it reads as one, else the text.
Json field_json(const std::string &text) {
  // The last argument turns parse errors into a discarded value instead of an exception. "1000"
  // becomes a number, "some text" fails to parse and stays text, and "true" parses but is no
  // number, so it stays text too.
  const Json parsed = Json::parse(text, nullptr, false);
  return parsed.is_number() ? parsed : Json(text);
}

void run_set(Globals &g, const std::vector<std::string> &args) {
  // Comes before the library is opened, so a mistyped argument ends the command without touching
  // the stores.
  const std::vector<Assignment> assignments = parse_assignments(args);
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  // Read, change, write back, guarded by the tuning data's change counter:
  // when another process wrote in between, the write is refused as stale
  // and the fields are applied again to what that process left.
  constexpr int kAttempts = 20;
  constexpr int32_t kStale = -5010;
  TuningParameters before{}, after{};
  // Starting as stale lets the first attempt run; any other status, success or failure, ends the
  // loop.
  int32_t status = kStale;
  for (int attempt = 0; attempt < kAttempts && status == kStale; ++attempt) {
    uint32_t counter = 0;
    // Record and counter are read together on each attempt. The "before" values printed later are
    // therefore those of the last attempt, the very record that the write replaced.
    check(tev_get_tuning_param_counted(&before, &counter), "the tuning limits could not be read");
    after = before;
    // The result is ignored because parse_assignments has already tried each text on its field.
    // Assignments apply in order, so when a field is named twice the last value wins.
    for (const Assignment &a : assignments) (void)set_field_text(after, *a.field, a.text);
    // Checked inside the loop because another writer may have moved a limit this command does not
    // set: a new minimum can fit the maximum read first and not the one read next.
    check_consistent(after, touched_parameters(assignments));
    status = tev_set_tuning_param_counted(&after, counter);
  }
  if (status == kStale)
    throw Failure(kExitRefused,
                  "the tuning limits kept changing under other writers (" + std::to_string(kAttempts) +
                      " attempts); nothing changed, try again",
                  status);
  if (status != 0) refuse(status, refusal_detail(status, after));
  // Read back so that "after" shows what is stored, not merely what was asked for.
  const TuningParameters stored = read_tuning();
  if (g.json) {
    // {"changed", "changes": [{"field", "unit", "before", "after"}],
    // "tuning"}: the values as `tuning show --json` gives them.
    Json changed = Json::array();
    std::set<std::string_view> named;
    for (const Assignment &a : assignments) {
      // A field given twice is reported once; its before and after values do not depend on which
      // of the assignments is looked at.
      if (!named.insert(a.field->name).second) continue;
      changed.push_back(Json{{"field", a.field->name},
                             {"unit", a.field->unit},
                             {"before", field_json(get_field_text(before, *a.field))},
                             {"after", field_json(get_field_text(stored, *a.field))}});
    }
    // Writing a value that was already there still goes through the stores but reports "changed"
    // as false.
    const bool any =
        std::any_of(changed.begin(), changed.end(), [](const Json &c) { return c["before"] != c["after"]; });
    print_json(Json{{"changed", any}, {"changes", changed}, {"tuning", tuning_json(stored)}});
    return;
  }
  Table table({"field", "unit", "before", "after"});
  std::set<std::string_view> seen;
  for (const Assignment &a : assignments) {
    if (!seen.insert(a.field->name).second) continue;
    table.add({std::string(a.field->name), std::string(a.field->unit), get_field_text(before, *a.field),
               get_field_text(stored, *a.field)});
  }
  // The admin store has the new limits by now; the count of pending changes tells whether the
  // record database has them as well, and picks the heading.
  if (pending_changes() == 0)
    std::cout << "Changed the tuning limits in the admin store and the record database:\n";
  else
    std::cout << "Changed the tuning limits in the admin store; the record database has not taken them "
                 "yet (they are written again with the next change, see 'quillctl doctor'):\n";
  table.print(std::cout);
  // Tests the stored record, so the note also appears when max_filesets was set earlier and this
  // command changed something else.
  if (stored.max_filesets > 113)
    std::cout << "Note: the record database mirrors at most 113 file sets per repository.\n";
}

}  // namespace

void add_tuning_commands(CLI::App &app, Globals &g) {
  CLI::App *tuning =
      app.add_subcommand("tuning",
                         "Show or change the global tuning limits: the smallest, largest and default value "
                         "of every repository parameter, which every change is checked against.");
  tuning->require_subcommand(1);
  tuning->footer(units_help() +
                 "\nExamples: quillctl tuning show\n"
                 "          quillctl tuning set max_queue_size=200000 default_queue_size=5000");

  CLI::App *show =
      tuning->add_subcommand("show", "Show the tuning limits and the other fields of the tuning record.");
  show->footer(units_help() + "\nExample: quillctl tuning show --json");
  add_json_flag(show, g);
  show->callback([&g] { g.action = [&g] { run_show(g); }; });

  // Shared with the stored action, which reads the arguments after this function has returned.
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App *set = tuning->add_subcommand(
      "set",
      "Change fields of the tuning record: read it, change the named fields, write it "
      "back to both stores. Each parameter has max_, min_ and default_ fields "
      "(max_queue_size, min_queue_size, default_queue_size, ...); the minimum, default "
      "and maximum of a changed parameter must stay in that order.");
  set->add_option("FIELD=VALUE", *args, "Fields to change")->required();
  std::string fields;
  // The list in the help is built from the same table that find_tuning_field is checked against,
  // so a field added there needs no change here.
  for (const TuningField &f : tuning_fields()) fields += " " + std::string(f.name);
  set->footer(units_help() + "\nFields:" + fields +
              "\nExample: quillctl tuning set min_queue_size=200 default_queue_size=2000");
  add_json_result_flag(set, g);
  set->callback([&g, args] { g.action = [&g, args] { run_set(g, *args); }; });
}

}  // namespace quillctl
