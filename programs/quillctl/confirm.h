// confirm.h - the confirmation of destructive commands.
#ifndef QUILLCTL_CONFIRM_H
#define QUILLCTL_CONFIRM_H

#include <string>

#include <CLI/CLI.hpp>

#include "commands.h"

namespace quillctl {

// Adds --yes (-y) to a destructive command.
void add_yes_flag(CLI::App *command, Globals &g);

// Returns when the change may go ahead, else throws a Failure and nothing
// is changed.  With --yes it goes ahead.  On a terminal (standard input
// and standard error both) `question` is asked there and only "y" or
// "yes" goes ahead (exit code 1 otherwise).  Without a terminal a change
// that can be undone (`undoable`) goes ahead as it always did, so that
// scripts keep working; one that cannot be undone needs --yes (exit code
// 2), so that no script loses data by accident.
void confirm(const Globals &g, const std::string &question, bool undoable);

}  // namespace quillctl

#endif  // QUILLCTL_CONFIRM_H
