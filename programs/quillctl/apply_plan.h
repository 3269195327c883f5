// apply_plan.h - the plan of apply and diff: the changes that bring the
// stores to the configuration a file describes (the format config save
// writes), each with the export call that makes it.
#ifndef QUILLCTL_APPLY_PLAN_H
#define QUILLCTL_APPLY_PLAN_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"

namespace quillctl {

// One line of the plan.
struct Change {
  std::string line;  // "~ plant1 numpts 10000 -> 20000"
  Json json;
};

// One call of an export that makes one or more changes of the plan.
struct Step {
  std::vector<std::size_t> changes;
  std::function<int32_t()> run;
};

struct Plan {
  std::vector<Change> changes;
  std::vector<Step> tuning, repositories, filesets;  // in this order
  void add(Change c, std::vector<Step> &steps, std::function<int32_t()> run) {
    changes.push_back(std::move(c));
    steps.push_back(Step{{changes.size() - 1}, std::move(run)});
  }
};

// The configuration file, read whole; a usage error names what is wrong.
Json read_file(const std::string &file);

// The changes from the stores to `doc`: tuning first, then repositories,
// then file sets, listed in the order their steps make them; deletions
// only with `prune`.
Plan make_plan(const Json &doc, bool prune);

}  // namespace quillctl

#endif  // QUILLCTL_APPLY_PLAN_H
