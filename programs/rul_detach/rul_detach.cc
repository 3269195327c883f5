// rul_detach - runs a program detached from the caller.
//
//   rul_detach [--report] PROGRAM [ARGUMENT...]
//
// PROGRAM is a logical name ("$tev/bin/tevarchive") or a path; it is
// resolved with rul_get_logical and run with the ARGUMENTs, its own
// resolved path as argv[0].  The program runs in a new session, with no
// controlling terminal, its standard streams on /dev/null and none of the
// caller's other descriptors open, as the grandchild of rul_detach: once
// rul_detach has ended, nobody has to reap it.
//
// With --report, rul_detach waits until the program tells it is ready
// (quill_os_report_ready), ends, or runs on after the ready wait, and
// writes its exit status below as one 32-bit number (host byte order) to
// descriptor 3, which its starter handed over as the write end of a pipe:
// a starter whose children the system reaps (SIGCHLD ignored) or that
// reaps them itself learns the result all the same.
//
// Exit status: 0 once the program runs (with --report: is ready, or runs
// on, or ended with 0); 2 for a usage error; 126 when the program exists
// but cannot be run, 127 when it cannot be found, 125 when no process
// could be made (the reason on standard error); with --report, the
// program's own exit status when it ended before it was ready (128 plus
// the signal number when a signal ended it).
#include <sys/stat.h>
#include <unistd.h>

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

// Hands `code` to the starter through the pipe at QUILL_OS_PASSED_FD.
void report(int32_t code) {
  const char *p = reinterpret_cast<const char *>(&code);
  size_t left = sizeof code;
  while (left > 0) {
    const ssize_t put = write(QUILL_OS_PASSED_FD, p, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    p += put;
    left -= static_cast<size_t>(put);
  }
}

int finish(bool reporting, int code) {
  if (reporting) report(code);
  return code;
}

}  // namespace

int main(int argc, char **argv) {
  int first = 1;
  const bool reporting = argc > 1 && std::strcmp(argv[1], "--report") == 0;
  if (reporting) {
    struct stat st {};
    if (fstat(QUILL_OS_PASSED_FD, &st) != 0 || !S_ISFIFO(st.st_mode)) {
      std::fprintf(stderr, "rul_detach: --report needs a pipe as descriptor %d\n", QUILL_OS_PASSED_FD);
      return kUsage;
    }
    first = 2;
  }
  if (argc <= first || std::strcmp(argv[first], "--help") == 0 || std::strcmp(argv[first], "-h") == 0) {
    const bool help = argc > first;
    std::fprintf(help ? stdout : stderr,
                 "usage: rul_detach [--report] PROGRAM [ARGUMENT...]\n"
                 "Runs PROGRAM (a logical name such as $tev/bin/tevarchive, or a path) in a new\n"
                 "session, detached from the terminal, with its standard streams on /dev/null.\n"
                 "--report: wait until PROGRAM is ready or ends, and write the exit status as a\n"
                 "32-bit number to descriptor 3 (a pipe from the starter).\n");
    return finish(reporting, help ? 0 : kUsage);
  }
  const std::string path = rul_get_logical(argv[first]);
  std::vector<char *> args;
  args.push_back(const_cast<char *>(path.c_str()));
  for (int i = first + 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);

  QuillProcessStart start{};
  start.path = path.c_str();
  start.argv = args.data();
  start.mode = reporting ? QUILL_OS_RUN_UNTIL_READY : QUILL_OS_RUN_DETACHED;
  int32_t error = 0;
  const int32_t status = quill_os_start_process(&start, &error);
  if (status == QUILL_OS_OK) return finish(reporting, 0);
  if (status == QUILL_OS_E_EXIT) return finish(reporting, error);
  if (status == QUILL_OS_E_EXEC) {
    std::fprintf(stderr, "rul_detach: cannot run %s: %s\n", path.c_str(), std::strerror(error));
    return finish(reporting, error == ENOENT || error == ENOTDIR ? kNotFound : kCannotRun);
  }
  std::fprintf(stderr, "rul_detach: cannot start a process for %s\n", path.c_str());
  return finish(reporting, kCannotStart);
}
