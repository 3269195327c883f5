// confirm.cc - asking before a destructive command.
#include "confirm.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>

#include "failure.h"

namespace quillctl {

// Binds --yes to g.yes and, before a destructive change, lets confirm() decide from that flag, the
// terminal and the user's answer whether it goes ahead. A plain return from confirm() means yes
// and an exception means no, so it must be called before anything is changed.
void add_yes_flag(CLI::App *command, Globals &g) {
  command->add_flag("-y,--yes", g.yes, "Do not ask for confirmation (needed without a terminal when the "
                                       "change cannot be undone)");
}

void confirm(const Globals &g, const std::string &question, bool undoable) {
  if (g.yes) return;
  if (isatty(STDIN_FILENO) == 0 || isatty(STDERR_FILENO) == 0) {
    if (undoable) return;
    throw Failure(kExitUsage, question + " This cannot be undone: give --yes to confirm it without a "
                                         "terminal; nothing changed");
  }
  // The question goes to standard error, which keeps standard output free for the command's own
  // result.
  std::cerr << question << " [y/N] " << std::flush;
  std::string answer;
  // At end of input the answer stays empty, which counts as no.
  std::getline(std::cin, answer);
  answer.erase(std::remove_if(answer.begin(), answer.end(), [](unsigned char c) { return std::isspace(c); }),
               answer.end());
  std::transform(answer.begin(), answer.end(), answer.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (answer != "y" && answer != "yes") throw Failure(kExitRefused, "not confirmed; nothing changed");
}

}  // namespace quillctl
