// detached.cc - the end of programs started detached.
#include "detached.h"

#include <sys/prctl.h>
#include <sys/wait.h>

namespace quillctl {

void become_subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

std::optional<int> ended_child() {
  int status = 0;
  if (waitpid(-1, &status, WNOHANG) <= 0) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace quillctl
