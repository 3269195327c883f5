// launch_commands.cc - archive start (through tev_start and the detach
// program) and fs check (through tev_check and the check program).
//
// Both programs are started detached: they are no children of quillctl.
// To see how they end, quillctl makes itself their subreaper for its own
// lifetime: a started program whose parent ends becomes quillctl's child,
// so that quillctl learns an archive's early end or waits for a check.
#include <sys/prctl.h>
#include <sys/wait.h>

#include <charconv>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "check.h"
#include "progress.h"
#include "time_text.h"
#include "commands.h"
#include "failure.h"
#include "library.h"
#include "repository.h"
#include "safe_output.h"
#include "table.h"

namespace quillctl {
namespace {

// Starts a repository's archive or a file set's check as a detached process and follows it by
// polling. Both commands take the same path: resolve the target, become subreaper, start the
// program through the library, then alternate a look at the outcome with a short sleep until a
// deadline. An archive succeeds by answering the running-status query, and its exit means failure;
// a check succeeds by ending, after which its result is read from the store. A check without
// --wait skips the following altogether. The add function at the end hangs both commands under
// groups that must exist already.
constexpr auto kStartWait = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr int kArchiveRunsAlready = 3;   // tevarchive's exit code when another archive serves
constexpr int kCheckFoundNoFileset = 3;  // tevarcmanlck's exit code when nothing was recorded

// The setting belongs to the process and lasts until it ends. It affects only programs orphaned
// from then on, so it must be made before the start call.
void become_subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

// The exit code of a started program that has ended, or none.
std::optional<int> ended_child() {
  // WNOHANG makes waitpid return 0 while children still run and -1 when there are none. Both count
  // as "not ended", which matters just after a start, when the program may not have been handed
  // over to this process yet. The -1 argument takes whichever child ended, so the callers start
  // one program and read its code once.
  int status = 0;
  if (waitpid(-1, &status, WNOHANG) <= 0) return std::nullopt;
  // Death by signal becomes 128 plus the signal number, as shells report it: SIGKILL (9) gives
  // 137, which cannot be mistaken for the exit code 3 tested by the callers.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The export takes the addresses of its two results as integers. The state word is dropped, as the
// return code alone decides, and pid is meaningful to the callers only when this returns true.
bool archive_runs(int32_t number, int32_t *pid) {
  int32_t state = 0;
  return tev_get_archive_running_status(number, reinterpret_cast<intptr_t>(&state),
                                        reinterpret_cast<intptr_t>(pid)) == TEV_OK;
}

// Builds the path for messages only; for repository 7 it is log/archive-7.log under the home.
std::string log_of(const Globals &g, int32_t number) {
  return (g.home / "log" / ("archive-" + std::to_string(number) + ".log")).string();
}

// Finding the archive already running counts as success with started false, so the command can be
// repeated without harm. An archive that ends early or does not answer in time is refused with a
// pointer to its log.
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
  become_subreaper();
  check(tev_start(repo.number), "the archive of " + label + " was not started");
  const auto deadline = std::chrono::steady_clock::now() + kStartWait;
  while (std::chrono::steady_clock::now() < deadline) {
    // The running status is asked before the exit code, so an archive that serves is reported as
    // started even if some child has ended as well.
    if (archive_runs(repo.number, &pid)) {
      if (g.json) return result(true);
      std::cout << "Started the archive of " << label << " (process " << pid
                << ").\nIts log: " << log_of(g, repo.number) << "\n";
      return;
    }
    if (const std::optional<int> code = ended_child()) {
      // Another start can win between the first archive_runs call and this one; the exit code
      // tells that case from a real failure. The second refuse relies on the first not returning.
      if (*code == kArchiveRunsAlready) refuse(TEV_E_ARCHIVE, "another archive serves " + label);
      refuse(TEV_E_ARCHIVE, "the archive of " + label + " ended at once (exit code " + std::to_string(*code) +
                                "); see " + log_of(g, repo.number));
    }
    std::this_thread::sleep_for(kPoll);
  }
  // The archive process is left as it is, and may still come up later. The 10 in the text is
  // written out, so it has to change together with kStartWait.
  refuse(TEV_E_ARCHIVE, "the archive of " + label +
                            " was started but did not answer within 10 seconds; see " +
                            log_of(g, repo.number) + " and 'quillctl archive status'");
}

// Comparing end with the end of the text rejects trailing characters: "7" passes, "7a" and "7 " do
// not. Values beyond 32767 set ec instead of wrapping round.
int16_t parse_fileset(const std::string &arg) {
  int16_t n = 0;
  auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), n);
  if (ec != std::errc() || end != arg.data() + arg.size() || n < 1)
    usage_error("file set number '" + arg + "' is not a number from 1 to 32767");
  return n;
}

// The file set stays text until run_fs_check parses it, so a bad number gets that function's
// message. The timeout is in seconds and has no effect unless wait is set.
struct CheckOptions {
  std::string repository, fileset;
  bool content = false, wait = false;
  int32_t timeout = 60;
};

void print_check_result(const Globals &g, const RepositoryRef &repo, int16_t fs) {
  int16_t s1 = 0, s2 = 0;
  // The buffers start zeroed, so the time texts are valid empty strings before the call fills
  // them.
  char t1[TEV_CHECK_TIME_TEXT_SIZE] = {}, t2[TEV_CHECK_TIME_TEXT_SIZE] = {};
  check(tev_get_archive_ck_status(static_cast<int16_t>(repo.number), fs, &s1, t1, &s2, t2),
        "the archive check could not be read");
  if (g.json) {
    // Gives both checks the same JSON shape; their place in the array, structure first and content
    // second, tells them apart.
    auto one = [](int16_t s, const char *t) {
      return Json{{"status", s}, {"meaning", quill::check::check_status_text(s)}, {"time", check_time_text(t)}};
    };
    print_json(Json{
        {"repository", repo.number}, {"number", fs}, {"checks", Json::array({one(s1, t1), one(s2, t2)})}});
    return;
  }
  std::cout << "Check of file set " << fs << " of repository " << repo.number << " " << escape_controls(repo.name) << ":\n";
  Table table({"check", "status", "meaning", "time"});
  table.add({"1 structure", std::to_string(s1), quill::check::check_status_text(s1), check_time_text(t1)});
  table.add({"2 content", std::to_string(s2), quill::check::check_status_text(s2), check_time_text(t2)});
  table.print(std::cout);
}

// Without wait, success means only that the program was started, and the printed hint names the
// command that shows the result. With wait, every exit code other than kCheckFoundNoFileset leads
// to the stored result, so a check that found damage is told by its status and not by a failure
// here.
void run_fs_check(Globals &g, const CheckOptions &o) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(o.repository);
  const int16_t fs = parse_fileset(o.fileset);
  int16_t count = 0;
  check(tev_get_fsnum(static_cast<int16_t>(repo.number), &count), "repository " + repo.name);
  if (fs > count)
    refuse(TEV_E_NOT_FOUND, "repository " + repo.name + " has " + std::to_string(count) +
                                " file sets (see 'quillctl fs list " + repo.name + "')");
  if (o.wait) become_subreaper();
  check(tev_check(repo.number, fs, o.content ? 1 : 0), "the check program was not started");
  if (!o.wait) {
    if (g.json) {
      print_json(Json{{"repository", repo.number}, {"number", fs}, {"started", true}});
      return;
    }
    std::cout << "Started the " << (o.content ? "full " : "") << "check of file set " << fs
              << " of repository " << escape_controls(repo.name) << "; its result: quillctl fs check-status " << escape_controls(repo.name)
              << " " << fs << "\n";
    return;
  }
  // The steady clock keeps the timeout right when the system time is set during the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.timeout);
  std::optional<int> code;
  Progress bar(g, "Check of file set " + std::to_string(fs) + " of " + repo.name);
  while (!(code = ended_child()) && std::chrono::steady_clock::now() < deadline) {
    bar.working(o.content ? "checking structure and content" : "checking structure");
    std::this_thread::sleep_for(kPoll);
  }
  // The progress display is closed before either outcome, so that an error message or the result
  // table does not run into it.
  bar.finish();
  if (!code)
    throw Failure(kExitRefused, "the check did not end within " + std::to_string(o.timeout) +
                                    " seconds; it runs on, its result later: quillctl fs check-status " +
                                    repo.name + " " + std::to_string(fs));
  if (*code == kCheckFoundNoFileset)
    throw Failure(kExitRefused,
                  "the check program recorded nothing (it found no such file set, or the admin "
                  "store refused the result)");
  print_check_result(g, repo, fs);
}

}  // namespace

// Looks up the archive and fs groups instead of creating them, and CLI11 throws when a name is not
// found. Both groups must therefore be added to the app before this is called.
void add_launch_commands(CLI::App &app, Globals &g) {
  CLI::App *archive = app.get_subcommand("archive");
  CLI::App *start = archive->add_subcommand(
      "start", "Start the repository's archive through the detach program, as a host of the library does.");
  auto which = std::make_shared<std::string>();
  start->add_option("NAME|NUMBER", *which, "The repository: its number, or its name")->required();
  start->footer(
      "The archive runs detached with the configured processor and priority (QUILL_ARCHIVE_PROCESSOR,\n"
      "QUILL_ARCHIVE_PRIORITY, else archive.processor and archive.priority in <home>/rul.conf).\n"
      "In production, systemd keeps it running instead: systemctl enable --now quill-archive@NAME.\n"
      "Example: quillctl archive start plant1");
  add_json_result_flag(start, g);
  // The callback only stores the work, and the copied shared pointer keeps the parsed name alive
  // until the action runs.
  start->callback([&g, which] { g.action = [&g, which] { run_archive_start(g, *which); }; });

  CLI::App *fs = app.get_subcommand("fs");
  auto o = std::make_shared<CheckOptions>();
  CLI::App *chk = fs->add_subcommand("check", "Run the archive check of a file set's data files.");
  chk->add_option("REPO", o->repository, "The repository: its number, or its name")->required();
  chk->add_option("FS", o->fileset, "The file set's number")->required();
  chk->add_flag("--option,-o", o->content, "Also check every value against its batch's checksum (check 2)");
  chk->add_flag("--wait", o->wait, "Wait for the check to end and show its result");
  chk->add_option("--timeout", o->timeout, "Seconds to wait at most (with --wait)")
      ->check(CLI::Range(1, 86400));
  add_json_flag(chk, g);
  chk->footer(
      "Check 1 (structure): the three data files, their heads, sizes and key entries. Check 2 (content,\n"
      "with --option): every batch's values against its checksum and time range.\n"
      "Example: quillctl fs check plant1 1 --option --wait");
  chk->callback([&g, o] { g.action = [&g, o] { run_fs_check(g, *o); }; });
}

}  // namespace quillctl
