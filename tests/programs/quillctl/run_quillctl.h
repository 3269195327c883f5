// run_quillctl.h - runs the real quillctl binary as a person or a script
// would, and what it printed.
#ifndef QUILL_TESTS_QUILLCTL_RUN_QUILLCTL_H
#define QUILL_TESTS_QUILLCTL_RUN_QUILLCTL_H

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quill::testing {

struct Result {
  int exit_code = -1;
  std::string out, err;
  nlohmann::json json() const { return nlohmann::json::parse(out); }
};

// How to run it, beyond the arguments.
struct RunAs {
  std::string stdout_path;   // standard output goes here instead of a capture
  std::optional<uid_t> uid;  // run as this user (and gid) instead of the test's
  gid_t gid = 0;
  std::optional<std::string> input = std::nullopt;  // standard input, instead of the test's
};

inline std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs quillctl with `args`; QUILL_HOME is inherited from the test.  The
// captures are kept in a directory of their own, so that a user the test
// switches to can write them.
inline Result quillctl(const std::vector<std::string> &args, const RunAs &how = {}) {
  char capture_dir[] = "/tmp/quillctl-run.XXXXXX";
  if (mkdtemp(capture_dir) == nullptr) return {};
  chmod(capture_dir, 0777);
  const std::string out_path = how.stdout_path.empty() ? std::string(capture_dir) + "/out" : how.stdout_path;
  const std::string err_path = std::string(capture_dir) + "/err";
  const std::string in_path = std::string(capture_dir) + "/in";
  if (how.input) std::ofstream(in_path) << *how.input;
  pid_t pid = fork();
  if (pid == 0) {
    if (how.uid && (setgroups(0, nullptr) != 0 || setgid(how.gid) != 0 || setuid(*how.uid) != 0)) _exit(126);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (how.input) dup2(open(in_path.c_str(), O_RDONLY), 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char *> argv{const_cast<char *>(QUILLCTL_PATH)};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(QUILLCTL_PATH, argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Result r;
  r.exit_code = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.err = slurp(err_path);
  std::remove(err_path.c_str());
  if (how.stdout_path.empty()) {  // never remove a file the caller named
    r.out = slurp(out_path);
    std::remove(out_path.c_str());
  }
  if (how.input) std::remove(in_path.c_str());
  rmdir(capture_dir);
  return r;
}

// Runs quillctl and expects success.
inline Result ok(const std::vector<std::string> &args) {
  Result r = quillctl(args);
  EXPECT_EQ(r.exit_code, 0) << "quillctl " << ::testing::PrintToString(args) << "\n" << r.err;
  return r;
}

}  // namespace quill::testing

#endif  // QUILL_TESTS_QUILLCTL_RUN_QUILLCTL_H
