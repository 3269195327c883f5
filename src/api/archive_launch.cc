// Starting the archive process of a repository and the archive check
// program.  Both programs are run from an argument vector through
// quill_os_start_process: a repository name is always one argument, and
// nothing of the caller (descriptors, its environment beyond what is
// handed over, blocked signals) reaches them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/archive_affinity.h"
#include "mirror/permission_gate.h"
#include "ports/os_process.h"
#include "ports/rul.h"
#include "quillapi/quillapi.h"
#include "ports/formats/limits.h"

extern char **environ;

namespace quill::api {
namespace {

constexpr const char *kDetachProgram = "$rul\\bin\\rul_detach";
constexpr const char *kArchiveProgram = "$tev/bin/tevarchive";
constexpr const char *kCheckProgram = "$tev\\bin\\tevarcmanlck";
// The archive's exit status when another archive serves its repository.
constexpr int32_t kArchiveRunsAlready = 3;
// The longest check program path that is run; a longer one is refused
// rather than cut to a path that may name another program.
constexpr size_t kCheckPathMaxChars = 254;

// The processor and priority configured for archives, or the defaults
// when the settings give none.
void archive_settings(int32_t *processor, int32_t *priority) {
  *processor = kNoProcessor;
  *priority = kNormalPriority;
  if (GetTEVPrimeAffinityPriority(processor, priority) != 0) {
    *processor = kNoProcessor;
    *priority = kNormalPriority;
  }
}

// The caller's environment without any priority variable of its own, and
// the archive's priority as that variable.  Only the new process sees it.
std::vector<std::string> archive_environment(int32_t priority) {
  const std::string key = std::string(RUL_PRIORITY_VARIABLE) + "=";
  std::vector<std::string> env;
  for (char **e = environ; e != nullptr && *e != nullptr; ++e)
    if (std::strncmp(*e, key.c_str(), key.size()) != 0) env.emplace_back(*e);
  env.push_back(key + std::to_string(priority));
  return env;
}

// Pointers into `strings`, ending with a null pointer, as exec takes them.
std::vector<char *> pointers(std::vector<std::string> &strings) {
  std::vector<char *> p;
  p.reserve(strings.size() + 1);
  for (std::string &s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

QuillProcessStart process_start(const char *path, std::vector<char *> &argv, std::vector<char *> *envp,
                                uint32_t affinity, int32_t mode) {
  QuillProcessStart start{};
  start.path = path;
  start.argv = argv.data();
  start.envp = envp != nullptr ? envp->data() : nullptr;
  start.affinity = affinity;
  start.mode = mode;
  return start;
}

int32_t run(const char *path, std::vector<std::string> &args, std::vector<std::string> *env,
            uint32_t affinity, int32_t mode) {
  std::vector<char *> argv = pointers(args);
  std::vector<char *> envp;
  if (env != nullptr) envp = pointers(*env);
  const QuillProcessStart start = process_start(path, argv, env != nullptr ? &envp : nullptr, affinity, mode);
  return quill_os_start_process(&start, nullptr) == QUILL_OS_OK ? TEV_OK : TEV_E_ARCHIVE;
}

// Runs the detach program with --report and reads its result from the
// pipe it writes to, not from its exit status: a host that ignores
// SIGCHLD, or reaps its children itself, cannot learn that.  The result
// is the detach program's exit status, or -1 when it gave none (it could
// not be run, or died).
int32_t run_reported(const char *path, std::vector<std::string> &args, std::vector<std::string> &env,
                     uint32_t affinity) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  for (int &fd : fds)  // above the standard streams, which the new process gets as /dev/null
    if (fd <= 2) {
      const int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 3);
      close(fd);
      fd = lifted;
    }
  if (fds[0] < 0 || fds[1] < 0) {
    for (int fd : fds)
      if (fd >= 0) close(fd);
    return -1;
  }
  std::vector<char *> argv = pointers(args), envp = pointers(env);
  QuillProcessStart start = process_start(path, argv, &envp, affinity, QUILL_OS_RUN_WAIT);
  start.pass_fd = fds[1];
  const int32_t started = quill_os_start_process(&start, nullptr);
  close(fds[1]);
  int32_t result = -1;
  if (started == QUILL_OS_OK || started == QUILL_OS_E_EXIT) {
    char bytes[sizeof result];
    size_t got = 0;
    while (got < sizeof bytes) {
      const ssize_t n = read(fds[0], bytes + got, sizeof bytes - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got == sizeof bytes) std::memcpy(&result, bytes, sizeof result);
  }
  close(fds[0]);
  return result;
}

}  // namespace
}  // namespace quill::api

using namespace quill;
using namespace quill::api;

extern "C" {

int32_t tev_start(int32_t repository) {
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  const std::string detach = rul_get_logical(kDetachProgram);
  char name[records::kNameField + 1] = {};
  if (int32_t status = tev_get_name(repository, name); status != TEV_OK) return static_cast<int16_t>(status);
  int32_t processor = kNoProcessor, priority = kNormalPriority;
  archive_settings(&processor, &priority);
  std::vector<std::string> args{detach, "--report", kArchiveProgram, std::string("-r") + name};
  std::vector<std::string> env = archive_environment(priority);
  // The detach program ends once the archive serves, or once it has
  // ended; an archive that found another serving the repository ends
  // with kArchiveRunsAlready.
  const int32_t result = run_reported(detach.c_str(), args, env, archive_affinity_mask(processor));
  if (result == 0) return TEV_OK;
  return result == kArchiveRunsAlready ? TEV_E_ARCHIVE_RUNS : TEV_E_ARCHIVE;
}

int32_t tev_check(int32_t repository, int32_t fileset, int32_t option) {
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  const std::string program = rul_get_logical(kCheckProgram);
  if (program.size() > kCheckPathMaxChars) return TEV_E_ARCHIVE;
  std::vector<std::string> args{program, "-r" + std::to_string(static_cast<int16_t>(repository)),
                                "-a" + std::to_string(static_cast<int16_t>(fileset))};
  if (option != 0) args.emplace_back("-o");
  return run(program.c_str(), args, nullptr, 0, QUILL_OS_RUN_DETACHED);
}

}  // extern "C"
