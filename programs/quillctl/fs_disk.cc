// fs_disk.cc - fs sizes, check, check-status: a file set's data files on
// disk and the archive checks of them.
#include "fs_disk.h"

#include <charconv>
#include <chrono>
#include <iostream>
#include <optional>
#include <thread>

#include "check.h"
#include "detached.h"
#include "failure.h"
#include "fileset_view.h"
#include "library.h"
#include "progress.h"
#include "repository.h"
#include "safe_output.h"
#include "table.h"
#include "time_text.h"
#include "usage.h"

namespace quillctl {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr int kCheckFoundNoFileset = 3;  // tevarcmanlck's exit code when nothing was recorded

// The whole argument has to be consumed: 12x stops at the x, 40000 overflows int16_t and sets ec,
// an empty argument sets ec too, and 0 or -3 parse but fail the lower bound.
int16_t parse_fileset(const std::string &arg) {
  int16_t n = 0;
  auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), n);
  if (ec != std::errc() || end != arg.data() + arg.size() || n < 1)
    usage_error("file set number '" + arg + "' is not a number from 1 to 32767");
  return n;
}


// Reads whatever the store holds at this moment, so a caller that waits for a check must call it
// after the check program has ended, or it shows the previous result.
void print_check_result(const Globals &g, const RepositoryRef &repo, int16_t fs) {
  int16_t s1 = 0, s2 = 0;
  char t1[TEV_CHECK_TIME_TEXT_SIZE] = {}, t2[TEV_CHECK_TIME_TEXT_SIZE] = {};
  check(tev_get_archive_ck_status(static_cast<int16_t>(repo.number), fs, &s1, t1, &s2, t2),
        "the archive check could not be read");
  if (g.json) {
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

}  // namespace

void run_fs_check(Globals &g, const CheckOptions &o) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(o.repository);
  const int16_t fs = parse_fileset(o.fileset);
  int16_t count = 0;
  check(tev_get_fsnum(static_cast<int16_t>(repo.number), &count), "repository " + repo.name);
  // File sets are numbered from 1 up to the count, so with 4 file sets number 5 is refused here,
  // before any process is started.
  if (fs > count)
    refuse(TEV_E_NOT_FOUND, "repository " + repo.name + " has " + std::to_string(count) +
                                " file sets (see 'quillctl fs list " + repo.name + "')");
  // This has to come before tev_check: a program orphaned before the process is a subreaper goes
  // to another parent, and its exit code is then out of reach.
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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.timeout);
  std::optional<int> code;
  Progress bar(g, "Check of file set " + std::to_string(fs) + " of " + repo.name);
  // The child is asked before the clock, so a check that ended during the last sleep still counts
  // as ended even when the deadline passed meanwhile.
  while (!(code = ended_child()) && std::chrono::steady_clock::now() < deadline) {
    bar.working(o.content ? "checking structure and content" : "checking structure");
    std::this_thread::sleep_for(kPoll);
  }
  bar.finish();
  // Running out of time ends the waiting alone; nothing here stops the check program.
  if (!code)
    throw Failure(kExitRefused, "the check did not end within " + std::to_string(o.timeout) +
                                    " seconds; it runs on, its result later: quillctl fs check-status " +
                                    repo.name + " " + std::to_string(fs));
  // Without this case print_check_result would show an older result as if it came from this run.
  if (*code == kCheckFoundNoFileset)
    throw Failure(kExitRefused,
                  "the check program recorded nothing (it found no such file set, or the admin "
                  "store refused the result)");
  print_check_result(g, repo, fs);
}

void run_fs_sizes(Globals &g, const std::string &repo_arg, const std::string &fs_arg) {
  Library library(g.home, Access::kRead);
  require_initialised(g.home);
  const Target t = resolve(repo_arg, fs_arg);
  // The value -1 marks a size that was not filled in, which keeps an unreadable file apart from an
  // empty one of 0 bytes.
  int64_t sizes[3] = {-1, -1, -1};
  const int32_t status = tev_get_actual_file_sizes(repo16(t), t.fs, &sizes[0], &sizes[1], &sizes[2]);
  const char *names[3] = {"arc.dat", "arc.byte", "arc.key"};
  // One unreadable file fails the whole command, but the message still gives the sizes that were
  // obtained, for instance "arc.dat 4096 bytes arc.byte 512 bytes arc.key unreadable".
  if (status != 0) {
    std::string detail = "in " + read_copy(0, repo16(t), t.fs).path() + ":";
    for (int k = 0; k < 3; ++k)
      detail += std::string(" ") + names[k] +
                (sizes[k] >= 0 ? " " + std::to_string(sizes[k]) + " bytes" : " unreadable");
    refuse(status, detail);
  }
  if (g.json) {
    print_json(Json{{"repository", t.repo.number},
                    {"number", t.fs},
                    {"arc.dat", sizes[0]},
                    {"arc.byte", sizes[1]},
                    {"arc.key", sizes[2]}});
    return;
  }
  Table table({"file", "bytes"});
  for (int k = 0; k < 3; ++k) table.add({names[k], std::to_string(sizes[k])});
  table.print(std::cout);
}

// Shows the recorded statuses as bare numbers with their times, without the meaning texts that
// print_check_result adds. It starts nothing, so read access is enough.
void run_fs_check_status(Globals &g, const std::string &repo_arg, const std::string &fs_arg) {
  Library library(g.home, Access::kRead);
  require_initialised(g.home);
  const Target t = resolve(repo_arg, fs_arg);
  int16_t s1 = 0, s2 = 0;
  char t1[TEV_CHECK_TIME_TEXT_SIZE] = {}, t2[TEV_CHECK_TIME_TEXT_SIZE] = {};
  check(tev_get_archive_ck_status(repo16(t), t.fs, &s1, t1, &s2, t2), "the archive check could not be read");
  const std::string time1 = check_time_text(t1), time2 = check_time_text(t2);
  if (g.json) {
    print_json(Json{
        {"repository", t.repo.number},
        {"number", t.fs},
        {"checks", Json::array({Json{{"status", s1}, {"time", time1}}, Json{{"status", s2}, {"time", time2}}})}});
    return;
  }
  Table table({"check", "status", "time"});
  table.add({"1", std::to_string(s1), time1});
  table.add({"2", std::to_string(s2), time2});
  table.print(std::cout);
}

}  // namespace quillctl
