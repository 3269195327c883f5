// apply_commands.cc - apply FILE and diff FILE: the configuration a file
// describes (the format config save writes), compared with the stores and
// brought about through the library's exports, one step at a time.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apply_plan.h"
#include "commands.h"
#include "failure.h"
#include "fileset_view.h"
#include "library.h"
#include "parameters.h"
#include "paths.h"
#include "ports/quillbase.h"
#include "quillapi/quillapi.h"
#include "ports/formats/admin_records.h"
#include "repository.h"
#include "safe_output.h"
#include "status_text.h"

namespace quillctl {
namespace {

struct ApplyArgs {
  std::string file;
  bool dry_run = false, prune = false;
};

Json changes_json(const Plan &plan, const std::vector<bool> &applied) {
  Json list = Json::array();
  for (std::size_t k = 0; k < plan.changes.size(); ++k) {
    Json c = plan.changes[k].json;
    c["change"] = plan.changes[k].line;
    c["applied"] = applied[k];
    list.push_back(std::move(c));
  }
  return list;
}

void print_plan(const Plan &plan) {
  if (plan.changes.empty()) std::cout << "Nothing to change: the stores match the file.\n";
  for (const Change &c : plan.changes) std::cout << escape_controls(c.line) << "\n";
}

void run_apply(Globals &g, const ApplyArgs &a) {
  const Json doc = read_file(a.file);
  Library library(g.home, a.dry_run ? Access::kRead : Access::kChange);
  require_initialised(g.home);
  const Plan plan = make_plan(doc, a.prune);
  std::vector<bool> applied(plan.changes.size(), false);
  if (!g.json && !g.quiet) print_plan(plan);
  if (a.dry_run || plan.changes.empty()) {
    if (g.json) print_json(Json{{"changes", changes_json(plan, applied)}, {"applied", !a.dry_run}});
    return;
  }
  for (const std::vector<Step> *steps : {&plan.tuning, &plan.repositories, &plan.filesets}) {
    for (const Step &step : *steps) {
      const int32_t status = step.run();
      if (status != 0) {
        if (g.json) {
          Json doc_out{{"changes", changes_json(plan, applied)}, {"applied", false}};
          doc_out["failed"] = plan.changes[step.changes.front()].line;
          doc_out["status"] = status;
          print_json(doc_out);
        } else {
          std::size_t done = 0;
          for (bool b : applied) done += b ? 1 : 0;
          std::cout << "Applied " << done << " of " << plan.changes.size() << " changes; stopped at: "
                    << escape_controls(plan.changes[step.changes.front()].line) << "\nNot applied:\n";
          for (std::size_t k = 0; k < plan.changes.size(); ++k)
            if (!applied[k]) std::cout << "  " << escape_controls(plan.changes[k].line) << "\n";
        }
        refuse(status, "the step '" + plan.changes[step.changes.front()].line + "' was refused");
      }
      for (std::size_t k : step.changes) applied[k] = true;
    }
  }
  if (g.json) {
    print_json(Json{{"changes", changes_json(plan, applied)}, {"applied", true}});
    return;
  }
  if (!g.quiet)
    std::cout << "Applied " << plan.changes.size() << (plan.changes.size() == 1 ? " change.\n" : " changes.\n");
}

void run_diff(Globals &g, const std::string &file) {
  const Json doc = read_file(file);
  Library library(g.home, Access::kRead);
  const Plan plan = make_plan(doc, true);
  if (g.json)
    print_json(Json{{"changes", changes_json(plan, std::vector<bool>(plan.changes.size(), false))}});
  else
    print_plan(plan);
  if (!plan.changes.empty()) g.exit_code = kExitRefused;
}

}  // namespace

void add_apply_commands(CLI::App &app, Globals &g) {
  auto args = std::make_shared<ApplyArgs>();
  CLI::App *apply = app.add_subcommand(
      "apply", "Bring the stores to the configuration FILE describes (the format config save writes), "
               "printing the plan first: tuning, then repositories, then file sets.");
  apply->add_option("FILE", args->file, "The configuration file (JSON; see the README)")->required();
  apply->add_flag("--dry-run", args->dry_run, "Print the plan and change nothing");
  apply->add_flag("--prune", args->prune,
                  "Also delete the repositories and file sets the file does not name (restorable)");
  apply->add_flag("--json", g.json, "Print {\"changes\": [...], \"applied\": true|false}");
  apply->footer(
      "Each line of the plan is one change: '+ repository plant3', '~ plant1 numpts 10000 -> 20000', "
      "'- file set 3 of plant2'. Every change goes through the library (rights, journal, audit trail); "
      "a refused step stops the rest and the output says what was applied and what was not. Applying "
      "the same file again changes nothing.\n"
      "Examples: quillctl apply site.json --dry-run\n"
      "          quillctl apply site.json --prune");
  apply->callback([&g, args] { g.action = [&g, args] { run_apply(g, *args); }; });

  auto diff_file = std::make_shared<std::string>();
  CLI::App *diff = app.add_subcommand(
      "diff", "Print what 'apply --prune FILE' would change; exit 0 when nothing differs, 1 when something does.");
  diff->add_option("FILE", *diff_file, "The configuration file")->required();
  diff->add_flag("--json", g.json, "Print {\"changes\": [...]}");
  diff->footer("Example: quillctl diff site.json");
  diff->callback([&g, diff_file] { g.action = [&g, diff_file] { run_diff(g, *diff_file); }; });
}

}  // namespace quillctl
