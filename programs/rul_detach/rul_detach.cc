// rul_detach - runs a program detached from the caller.
//
//   rul_detach PROGRAM [ARGUMENT...]
//
// PROGRAM is a logical name ("$tev/bin/tevarchive") or a path; it is
// resolved with rul_get_logical and run with the ARGUMENTs, its own
// resolved path as argv[0].  The program runs in a new session, with no
// controlling terminal, its standard streams on /dev/null and none of the
// caller's other descriptors open, as the grandchild of rul_detach: once
// rul_detach has ended, nobody has to reap it.
//
// Exit status: 0 once the program runs; 2 for a usage error; 126 when the
// program exists but cannot be run, 127 when it cannot be found, 125 when
// no process could be made (the reason on standard error).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ports/os_process.h"
#include "ports/rul.h"

namespace {

constexpr int kUsage = 2;
constexpr int kCannotStart = 125;
constexpr int kCannotRun = 126;
constexpr int kNotFound = 127;

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fprintf(argc < 2 ? stderr : stdout,
                 "usage: rul_detach PROGRAM [ARGUMENT...]\n"
                 "Runs PROGRAM (a logical name such as $tev/bin/tevarchive, or a path) in a new\n"
                 "session, detached from the terminal, with its standard streams on /dev/null.\n");
    return argc < 2 ? kUsage : 0;
  }
  const std::string path = rul_get_logical(argv[1]);
  std::vector<char *> args;
  args.push_back(const_cast<char *>(path.c_str()));
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);

  QuillProcessStart start{};
  start.path = path.c_str();
  start.argv = args.data();
  start.mode = QUILL_OS_RUN_DETACHED;
  int32_t error = 0;
  const int32_t status = quill_os_start_process(&start, &error);
  if (status == QUILL_OS_OK) return 0;
  if (status == QUILL_OS_E_EXEC) {
    std::fprintf(stderr, "rul_detach: cannot run %s: %s\n", path.c_str(), std::strerror(error));
    return error == ENOENT || error == ENOTDIR ? kNotFound : kCannotRun;
  }
  std::fprintf(stderr, "rul_detach: cannot start a process for %s\n", path.c_str());
  return kCannotStart;
}
