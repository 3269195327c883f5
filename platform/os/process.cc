// Starting a program in a process of its own.  Contract in
// ports/os_process.h.
//
// Between fork and exec the new process only calls async-signal-safe
// functions: the caller may have other threads, whose locks the child
// inherits in whatever state they were.  Everything the child needs (the
// affinity set, /dev/null, the highest descriptor) is prepared before the
// fork.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ports/os_process.h"

extern char **environ;

namespace {

constexpr int kExecFailed = 127;
constexpr int kLowestFreeDescriptor = 3;
// The descriptors marked close-on-exec one by one when the kernel has no
// close_range: at most this many.
constexpr long kDescriptorScanLimit = 65536;

struct Prepared {
  cpu_set_t cpus;
  bool set_affinity = false;
  int null_fd = -1;
  long descriptor_limit = 0;
  // The descriptor the program gets as QUILL_OS_PASSED_FD, or -1.
  int pass_fd = -1;
  // QUILL_OS_RUN_UNTIL_READY: the pipe on which the program tells it is
  // ready, and its environment with QUILL_OS_READY_ENV added.
  int ready_read = -1, ready_write = -1;
  std::vector<std::string> env_strings;
  std::vector<char *> env;
};

// Moves `fd` to a descriptor of 3 or above, close-on-exec, so that putting
// /dev/null on the standard streams cannot overwrite it.  -1 on failure.
int lift(int fd) {
  if (fd < 0 || fd >= kLowestFreeDescriptor) return fd;
  const int lifted = fcntl(fd, F_DUPFD_CLOEXEC, kLowestFreeDescriptor);
  close(fd);
  return lifted;
}

bool prepare(const QuillProcessStart &start, Prepared *p) {
  CPU_ZERO(&p->cpus);
  for (int cpu = 0; cpu < 32; ++cpu)
    if ((start.affinity >> cpu) & 1u) CPU_SET(cpu, &p->cpus);
  p->set_affinity = start.affinity != 0;
  p->null_fd = lift(open("/dev/null", O_RDWR | O_CLOEXEC));
  struct rlimit limit {};
  p->descriptor_limit = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                            ? static_cast<long>(limit.rlim_cur)
                            : kDescriptorScanLimit;
  if (p->descriptor_limit > kDescriptorScanLimit) p->descriptor_limit = kDescriptorScanLimit;
  if (start.pass_fd > 2) p->pass_fd = start.pass_fd;
  if (start.mode == QUILL_OS_RUN_UNTIL_READY) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return false;
    p->ready_read = lift(ready[0]);
    p->ready_write = lift(ready[1]);
    p->pass_fd = p->ready_write;
    const std::string key = std::string(QUILL_OS_READY_ENV) + "=";
    for (char *const *e = start.envp != nullptr ? start.envp : environ; e != nullptr && *e != nullptr; ++e)
      if (std::strncmp(*e, key.c_str(), key.size()) != 0) p->env_strings.emplace_back(*e);
    p->env_strings.push_back(key + std::to_string(QUILL_OS_PASSED_FD));
    for (std::string &e : p->env_strings) p->env.push_back(e.data());
    p->env.push_back(nullptr);
  }
  return p->null_fd >= 0 &&
         (start.mode != QUILL_OS_RUN_UNTIL_READY || (p->ready_read >= 0 && p->ready_write >= 0));
}

void release(Prepared *p) {
  for (int *fd : {&p->null_fd, &p->ready_read, &p->ready_write})
    if (*fd >= 0) close(*fd), *fd = -1;
}

// Hands `error` to the caller through the pipe and ends the new process.
[[noreturn]] void report_and_exit(int error_fd, int32_t error) {
  ssize_t ignored = write(error_fd, &error, sizeof error);
  (void)ignored;
  _exit(kExecFailed);
}

// In the new process: everything of the caller's that must not reach the
// program is put right, then the program is run.  Never returns.
[[noreturn]] void become_program(const QuillProcessStart &start, const Prepared &p, int error_fd) {
  if (p.ready_read >= 0) close(p.ready_read);
  if (p.set_affinity) sched_setaffinity(0, sizeof p.cpus, &p.cpus);  // refused: inherited mask stays
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
  for (int fd = 0; fd < kLowestFreeDescriptor; ++fd)
    if (dup2(p.null_fd, fd) < 0) report_and_exit(error_fd, errno);
  if (p.pass_fd >= 0) {
    // The error pipe must not be where the passed descriptor goes.
    if (error_fd == QUILL_OS_PASSED_FD) error_fd = fcntl(error_fd, F_DUPFD_CLOEXEC, QUILL_OS_PASSED_FD + 1);
    if (p.pass_fd != QUILL_OS_PASSED_FD && dup2(p.pass_fd, QUILL_OS_PASSED_FD) < 0)
      report_and_exit(error_fd, errno);
  }
  if (syscall(SYS_close_range, kLowestFreeDescriptor, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
    for (long fd = kLowestFreeDescriptor; fd < p.descriptor_limit; ++fd)
      fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  if (p.pass_fd >= 0) fcntl(QUILL_OS_PASSED_FD, F_SETFD, 0);
  char *const *env = !p.env.empty() ? p.env.data() : start.envp != nullptr ? start.envp : environ;
  execve(start.path, start.argv, env);
  report_and_exit(error_fd, errno);
}

// Reads the exec failure the new process reports, or 0 when the pipe ends
// without one (the program runs).
int32_t exec_error(int read_fd) {
  int32_t error = 0;
  for (;;) {
    const ssize_t n = read(read_fd, &error, sizeof error);
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
  }
}

// Milliseconds of the monotonic clock (async-signal-safe).
int64_t monotonic_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The exit status of `pid` when it has ended (reaped now), else -1.
int ended(pid_t pid, int options) {
  int status = 0;
  pid_t got = 0;
  while ((got = waitpid(pid, &status, options)) < 0 && errno == EINTR) {
  }
  if (got != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Waits until the program writes to its ready pipe (0), ends before that
// (its exit status), or the wait is over while it runs (0).
int until_ready(int ready_read, pid_t program) {
  const int64_t deadline = monotonic_ms() + QUILL_OS_READY_WAIT_MS;
  for (;;) {
    const int64_t left = deadline - monotonic_ms();
    if (left <= 0) return 0;
    pollfd pfd{ready_read, POLLIN, 0};
    const int n = poll(&pfd, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    char byte = 0;
    const ssize_t got = read(ready_read, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got == 1) return 0;
    break;  // the pipe closed: the program ended, or closed it unready
  }
  // Ended, or about to: wait for its status as long as the wait lasts.
  while (monotonic_ms() < deadline) {
    const int status = ended(program, WNOHANG);
    if (status >= 0) return status;
    const timespec pause{0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return 0;
}

// In the first new process: runs the program in a grandchild in a new
// session and ends as soon as it runs, so that the caller reaps this
// process and the program belongs to nobody.  A grandchild whose program
// cannot be run is reaped here and its failure handed on.  Never returns.
[[noreturn]] void run_detached(const QuillProcessStart &start, const Prepared &p, int error_fd) {
  int inner[2];
  if (pipe2(inner, O_CLOEXEC) != 0) report_and_exit(error_fd, errno);
  const int inner_read = lift(inner[0]), inner_write = lift(inner[1]);
  if (inner_read < 0 || inner_write < 0) report_and_exit(error_fd, errno);
  const pid_t grandchild = _Fork();
  if (grandchild < 0) report_and_exit(error_fd, errno);
  if (grandchild == 0) {
    close(inner_read);
    setsid();
    become_program(start, p, inner_write);
  }
  close(inner_write);
  if (p.ready_write >= 0) close(p.ready_write);
  const int32_t failed = exec_error(inner_read);
  if (failed != 0) {
    while (waitpid(grandchild, nullptr, 0) < 0 && errno == EINTR) {
    }
    report_and_exit(error_fd, failed);
  }
  if (start.mode == QUILL_OS_RUN_UNTIL_READY) _exit(until_ready(p.ready_read, grandchild));
  _exit(0);
}

// Waits for `pid`; its exit status as the contract gives it, or -1 when it
// cannot be learnt (a host that ignores SIGCHLD has its children reaped by
// the system).
int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

extern "C" {

int32_t quill_os_start_process(const QuillProcessStart *start, int32_t *error) {
  if (error != nullptr) *error = 0;
  if (start == nullptr || start->path == nullptr || start->argv == nullptr ||
      (start->mode != QUILL_OS_RUN_WAIT && start->mode != QUILL_OS_RUN_DETACHED &&
       start->mode != QUILL_OS_RUN_UNTIL_READY) ||
      (start->mode == QUILL_OS_RUN_UNTIL_READY && start->pass_fd > 2))
    return QUILL_OS_E_ARGUMENT;
  Prepared p;
  if (!prepare(*start, &p)) {
    release(&p);
    return QUILL_OS_E_START;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    release(&p);
    return QUILL_OS_E_START;
  }
  const int read_fd = lift(fds[0]), write_fd = lift(fds[1]);
  if (read_fd < 0 || write_fd < 0) {
    if (read_fd >= 0) close(read_fd);
    if (write_fd >= 0) close(write_fd);
    release(&p);
    return QUILL_OS_E_START;
  }

  const pid_t child = fork();
  if (child == 0) {
    close(read_fd);
    if (start->mode != QUILL_OS_RUN_WAIT) run_detached(*start, p, write_fd);
    become_program(*start, p, write_fd);
  }
  close(write_fd);
  release(&p);
  if (child < 0) {
    close(read_fd);
    return QUILL_OS_E_START;
  }
  const int32_t failed = exec_error(read_fd);
  close(read_fd);
  const int exit_status = wait_for(child);
  if (failed != 0) {
    if (error != nullptr) *error = failed;
    return QUILL_OS_E_EXEC;
  }
  if (start->mode != QUILL_OS_RUN_DETACHED && exit_status > 0) {
    if (error != nullptr) *error = exit_status;
    return QUILL_OS_E_EXIT;
  }
  return QUILL_OS_OK;
}

void quill_os_report_ready(void) {
  const char *text = std::getenv(QUILL_OS_READY_ENV);
  if (text == nullptr) return;
  const int fd = std::atoi(text);
  unsetenv(QUILL_OS_READY_ENV);
  struct stat st {};
  // Only the pipe the starter made: a descriptor the program was given
  // otherwise is left alone.
  if (fd != QUILL_OS_PASSED_FD || fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  const char ready = 1;
  while (write(fd, &ready, 1) < 0 && errno == EINTR) {
  }
  close(fd);
}

}  // extern "C"
