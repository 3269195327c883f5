// child_process.h - run a function in a forked child and collect its exit
// code (the child never returns into the test framework).
#ifndef QUILL_TESTS_RECORD_DB_CHILD_PROCESS_H
#define QUILL_TESTS_RECORD_DB_CHILD_PROCESS_H

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace quill::testing {

// Starts fn in a child; returns its pid (or -1).
inline pid_t start_child(const std::function<int()> &fn) {
  const pid_t pid = fork();
  if (pid == 0) _exit(fn());
  return pid;
}

// The exit code of child `pid`, or -1 when it did not exit normally.
inline int wait_child(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

inline int run_child(const std::function<int()> &fn) { return wait_child(start_child(fn)); }

}  // namespace quill::testing

#endif  // QUILL_TESTS_RECORD_DB_CHILD_PROCESS_H
