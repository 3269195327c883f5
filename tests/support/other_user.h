// other_user.h - acting as a second, real user of a shared home: a member
// of the home's group without any right.
//
// Tests run as root.  as_other_user forks a child that takes the home's
// group as its only group and user id kOtherUser, runs `fn` there and
// returns its exit code (100 when the child could not become that user).
// share_home gives a temporary home to root and group kHomeGroup with the
// home's usual mode, so that the member may create files in it.
#ifndef QUILL_TESTS_SUPPORT_OTHER_USER_H
#define QUILL_TESTS_SUPPORT_OTHER_USER_H

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace quill::testing {

inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kHomeGroup = 65534;

inline int as_other_user(gid_t group, const std::function<int()> &fn) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(kOtherUser) != 0) _exit(100);
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int as_member(const std::function<int()> &fn) { return as_other_user(kHomeGroup, fn); }

// Root's home shared with kHomeGroup: mode 3770.  False when not root.
inline bool share_home(const std::filesystem::path &home) {
  if (getuid() != 0) return false;
  return chown(home.c_str(), 0, kHomeGroup) == 0 && chmod(home.c_str(), 03770) == 0;
}

}  // namespace quill::testing

#endif  // QUILL_TESTS_SUPPORT_OTHER_USER_H
