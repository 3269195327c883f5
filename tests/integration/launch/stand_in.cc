// stand_in - takes the place of a started program (the archive, the check
// program) in the launch tests.
//
// It writes what it was given into "$QUILL_STAND_IN_REPORTS/<pid>.report"
// (written whole, then renamed into place), one "key<TAB>value" a line:
//   arg       each argument, argv[0] first
//   priority  the value of OBX_PROCESS_PRIORITY_ENV, or "(unset)"
//   affinity  the processors it may run on, in hex (bit p: processor p)
//   fd        each open descriptor above 2, but the starter's ready pipe
//   ready     the descriptor of the starter's ready pipe, or "(none)"
//   stream    what each of descriptors 0, 1 and 2 names
//   session   "leader" when it leads its own session, else "joined"
//   SigBlk, SigIgn  its blocked and ignored signals, in hex, as the
//             system shows them
// then tells its starter it is ready, as the archive does once it serves,
// and waits until a signal ends it, at most a minute.
#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ports/os_process.h"

namespace {

constexpr unsigned kLongestWait = 60;

std::string link_of(const std::string &path) {
  char target[4096];
  const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n < 0 ? "(none)" : std::string(target, static_cast<size_t>(n));
}

unsigned long long affinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  unsigned long long mask = 0;
  for (int cpu = 0; cpu < 64; ++cpu)
    if (CPU_ISSET(cpu, &set)) mask |= 1ULL << cpu;
  return mask;
}

}  // namespace

int main(int argc, char **argv) {
  alarm(kLongestWait);
  const char *dir = std::getenv("QUILL_STAND_IN_REPORTS");
  if (dir == nullptr) return 1;
  const std::string name = std::string(dir) + "/" + std::to_string(getpid()) + ".report";
  // Gathered first, so that the report's own file is not among the
  // descriptors listed.
  std::ostringstream out;
  {
    for (int i = 0; i < argc; ++i) out << "arg\t" << argv[i] << '\n';
    const char *priority = std::getenv("OBX_PROCESS_PRIORITY_ENV");
    out << "priority\t" << (priority != nullptr ? priority : "(unset)") << '\n';
    char mask[32];
    std::snprintf(mask, sizeof mask, "%llx", affinity());
    out << "affinity\t" << mask << '\n';
    const char *ready_text = std::getenv(QUILL_OS_READY_ENV);
    const int ready = ready_text != nullptr ? std::atoi(ready_text) : -1;
    out << "ready\t" << (ready_text != nullptr ? ready_text : "(none)") << '\n';
    if (DIR *fds = opendir("/proc/self/fd")) {
      for (dirent *e; (e = readdir(fds)) != nullptr;) {
        if (e->d_name[0] == '.') continue;
        const int fd = std::atoi(e->d_name);
        if (fd > 2 && fd != dirfd(fds) && fd != ready)
          out << "fd\t" << fd << ' ' << link_of("/proc/self/fd/" + std::to_string(fd)) << '\n';
      }
      closedir(fds);
    }
    for (int fd = 0; fd < 3; ++fd)
      out << "stream\t" << link_of("/proc/self/fd/" + std::to_string(fd)) << '\n';
    out << "session\t" << (getsid(0) == getpid() ? "leader" : "joined") << '\n';
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0)
        out << line.substr(0, 6) << '\t' << line.substr(line.find_first_not_of(" \t", 7)) << '\n';
  }
  std::ofstream(name + ".part") << out.str();
  if (std::rename((name + ".part").c_str(), name.c_str()) != 0) return 1;
  quill_os_report_ready();
  pause();
  return 0;
}
