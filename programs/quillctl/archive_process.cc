// archive_process.cc - starting, running and stopping the archive process.
#include "archive_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "archive_state.h"
#include "detached.h"
#include "failure.h"
#include "library.h"
#include "repository.h"
#include "safe_output.h"
#include "ports/tevuser.h"

namespace quillctl {
namespace {

constexpr auto kStartWait = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr int kArchiveRunsAlready = 3;  // tevarchive's exit code when another archive serves

bool archive_runs(int32_t number, int32_t *pid) {
  int32_t state = 0;
  return tev_get_archive_running_status(number, reinterpret_cast<intptr_t>(&state),
                                        reinterpret_cast<intptr_t>(pid)) == TEV_OK;
}

std::string log_of(const Globals &g, int32_t number) {
  return (g.home / "log" / ("archive-" + std::to_string(number) + ".log")).string();
}

// The tevarchive beside quillctl.
std::string archive_program() {
  std::error_code ec;
  // The link names the file of the running program, so /opt/q/bin/quillctl leads to
  // /opt/q/bin/tevarchive, whatever PATH or the working directory is.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("tevarchive") : (self.parent_path() / "tevarchive").string();
}


// The archive in this process, in the foreground, until it is stopped
// (quillctl archive stop, SIGTERM, Ctrl-C): what a service manager runs.
[[noreturn]] void run_foreground(Globals &g, const RepositoryRef &repo) {
  const std::string program = archive_program(), arg = "-r" + repo.name;
  // The message ends in std::endl because output still in the buffer would be lost when execl
  // replaces the process. With --json nothing is printed before the archive takes over.
  if (!g.json)
    std::cout << "The archive of repository " << repo.number << " " << repo.name
              << " runs in the foreground until it is stopped ('quillctl archive stop " << repo.name
              << "', Ctrl-C); its log: "
              << (g.home / "log" / ("archive-" + std::to_string(repo.number) + ".log")).string() << std::endl;
  // On success execl does not return: the archive keeps this process and its pid, which is what a
  // service manager watches. The line below is reached only when the program could not be
  // executed.
  execl(program.c_str(), program.c_str(), arg.c_str(), static_cast<char *>(nullptr));
  refuse(TEV_E_ARCHIVE, program + " could not be run: " + std::strerror(errno));
}

// True once process `pid` has ended: no such process, or one that has
// ended and waits for whoever adopted it to reap it.
bool process_gone(int32_t pid) {
  // Numbers of 0 and below stand for no process and must not reach kill, where they address whole
  // groups of processes. Signal 0 sends nothing and only tests; a failure other than ESRCH, such
  // as EPERM, means that the process exists.
  if (pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH)) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The state letter stands two places after the bracket that closes the program name. The last
  // bracket is sought because a name may hold one itself: in 812 (a) b) Z 1 it is the one before
  // Z. An empty text is taken as gone, as when the process ended just after the kill test.
  const size_t close = text.rfind(')');
  return text.empty() || (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z');
}

}  // namespace

void run_archive_start(Globals &g, const std::string &which) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  const std::string label = "repository " + std::to_string(repo.number) + " " + repo.name;
  int32_t pid = 0;
  // --json: {"repository", "name", "started", "pid"}.
  auto result = [&](bool started) {
    print_json(Json{{"repository", repo.number}, {"name", repo.name}, {"started", started}, {"pid", pid}});
  };
  if (archive_runs(repo.number, &pid)) {
    if (g.json) return result(false);
    std::cout << "The archive of " << label << " runs already (process " << pid << ").\n";
    return;
  }
  // Must come before tev_start: a subreaper is handed orphaned descendants in place of init, which
  // lets ended_child notice a detached archive that ends at once. Without it such an end would
  // show only as the timeout after 10 seconds.
  become_subreaper();
  check(tev_start(repo.number), "the archive of " + label + " was not started");
  const auto deadline = std::chrono::steady_clock::now() + kStartWait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (archive_runs(repo.number, &pid)) {
      if (g.json) return result(true);
      std::cout << "Started the archive of " << label << " (process " << pid
                << ").\nIts log: " << log_of(g, repo.number) << "\n";
      return;
    }
    if (const std::optional<int> code = ended_child()) {
      if (*code == kArchiveRunsAlready) refuse(TEV_E_ARCHIVE, "another archive serves " + label);
      refuse(TEV_E_ARCHIVE, "the archive of " + label + " ended at once (exit code " + std::to_string(*code) +
                                "); see " + log_of(g, repo.number));
    }
    std::this_thread::sleep_for(kPoll);
  }
  refuse(TEV_E_ARCHIVE, "the archive of " + label +
                            " was started but did not answer within 10 seconds; see " +
                            log_of(g, repo.number) + " and 'quillctl archive status'");
}

// Without foreground, tevarchive is forked here and watched until it answers. foreground also
// changes what an archive already running means: a refusal, because this process cannot become the
// archive, and otherwise just a notice that leaves the running one alone.
void run_archive_run(Globals &g, const std::string &which, bool foreground) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  if (const ArchiveState a = archive_state(repo.number); a.running) {
    if (foreground) refuse(TEV_E_ARCHIVE, "the archive of repository " + repo.name + " runs already (process " +
                                              std::to_string(a.pid) + ")");
    if (g.json) return print_archive_json(repo, false);
    std::cout << "The archive of repository " << repo.number << " " << escape_controls(repo.name) << " runs already (process "
              << a.pid << ").\n";
    return;
  }
  if (foreground) run_foreground(g, repo);
  const std::string program = archive_program(), arg = "-r" + repo.name;
  const pid_t pid = fork();
  if (pid < 0) refuse(TEV_E_ARCHIVE, "no process could be started");
  if (pid == 0) {
    setsid();  // its own session: a hang-up of this terminal does not reach it
    execl(program.c_str(), program.c_str(), arg.c_str(), static_cast<char *>(nullptr));
    // Reached only if execl failed; the parent reads 127 as a program that could not be run. _exit
    // skips the flushing of output buffers copied by fork, whose text could otherwise appear
    // twice.
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + kStartWait;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // The child is looked at before the state. If another archive serves the repository, this
    // child ends with code 3, and the answer of the other one could otherwise pass for its
    // success. A child ended by a signal has no exit code and is reported as -1.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      refuse(TEV_E_ARCHIVE, code == 127 ? program + " could not be run"
                            : code == 3 ? "another archive serves repository " + repo.name
                                        : "the archive did not start (exit code " + std::to_string(code) +
                                              "; see its message above and " + g.home.string() +
                                              "/log/archive-" + std::to_string(repo.number) + ".log)");
    }
    if (const ArchiveState a = archive_state(repo.number); a.running) {
      if (g.json) return print_archive_json(repo, true);
      std::cout << "The archive of repository " << repo.number << " " << escape_controls(repo.name) << " runs (process "
                << a.pid << ", " << state_text(a.state) << ", file set "
                << (a.current_fileset > 0 ? std::to_string(a.current_fileset) : "none") << ").\n"
                << "Its log: "
                << (g.home / "log" / ("archive-" + std::to_string(repo.number) + ".log")).string() << "\n";
      return;
    }
    std::this_thread::sleep_for(kPoll);
  }
  // The child is asked to end so that a late start does not follow a reported failure; nothing
  // here waits until it has gone.
  kill(pid, SIGTERM);
  refuse(TEV_E_ARCHIVE, "the archive did not answer within 10 seconds; it was asked to stop");
}

void run_archive_stop(Globals &g, const std::string &which) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  // Taken before the stop, since an archive that has ended can no longer give its pid. Should the
  // pid be 0, process_gone answers true at once and there is no wait.
  const ArchiveState before = archive_state(repo.number);
  if (int32_t status = tev_stop(repo.number); status != TEV_OK)
    refuse_request(status, repo, "the stop was refused");
  // The archive removes its socket, writes its queue, then exits: it has
  // stopped only once its process is gone.
  const auto deadline = std::chrono::steady_clock::now() + kStartWait;
  while (!process_gone(before.pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(kPoll);
  if (!process_gone(before.pid))
    refuse(TEV_E_ARCHIVE, "the archive of repository " + repo.name + " (process " +
                              std::to_string(before.pid) +
                              ") took the stop but still runs after 10 seconds (it may still be writing its "
                              "queue); see " +
                              g.home.string() + "/log/archive-" + std::to_string(repo.number) + ".log");
  if (g.json) {
    // running is asked anew, as another archive may have been started for the repository in the
    // meantime, for one by a service manager; stopped and pid speak of the old process.
    print_json(Json{{"repository", repo.number}, {"name", repo.name}, {"stopped", true}, {"pid", before.pid},
                    {"running", archive_state(repo.number).running}});
    return;
  }
  std::cout << "The archive of repository " << repo.number << " " << escape_controls(repo.name) << " (process " << before.pid
            << ") stopped.\n";
}

}  // namespace quillctl
