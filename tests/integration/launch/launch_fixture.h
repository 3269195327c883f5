// launch_fixture.h - a fresh home with one repository, and a view of the
// processes the library starts.
//
// The test process makes itself a child subreaper: a program started
// detached (a grandchild that outlives its parent) becomes its child, so
// that the test finds every started process among its children and reaps
// each one.  "$tev" points at a directory whose bin/tevarchive and
// bin/tevarcmanlck are the stand-in program, which reports what it was
// given (stand_in.cc).  "$rul" resolves beside the library, to the real
// rul_detach.
#ifndef QUILL_TESTS_INTEGRATION_LAUNCH_LAUNCH_FIXTURE_H
#define QUILL_TESTS_INTEGRATION_LAUNCH_LAUNCH_FIXTURE_H

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quillapi/quillapi.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

namespace quill::testing {

namespace fs = std::filesystem;

// What one stand-in reported: every value of each key, in order.
using Report = std::map<std::string, std::vector<std::string>>;

// The children of this process.
inline std::vector<pid_t> children() {
  std::vector<pid_t> found;
  DIR *proc = opendir("/proc");
  if (proc == nullptr) return found;
  for (dirent *e; (e = readdir(proc)) != nullptr;) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    // Read with plain calls: a process may end while it is looked at.
    const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[1024];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    if (n <= 0) continue;
    const std::string text(buffer, static_cast<size_t>(n));
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (rest >> state >> parent && parent == getpid()) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

// Ends and reaps every child of this process.
inline void stop_children() {
  for (pid_t pid : children()) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// This process's processor mask (bit p: processor p).
inline unsigned long long own_affinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  unsigned long long mask = 0;
  for (int cpu = 0; cpu < 64; ++cpu)
    if (CPU_ISSET(cpu, &set)) mask |= 1ULL << cpu;
  return mask;
}

// The highest processor in this process's mask.
inline int highest_own_processor() {
  int highest = 0;
  for (int cpu = 0; cpu < 32; ++cpu)
    if ((own_affinity() >> cpu) & 1) highest = cpu;
  return highest;
}

// The processor settings the affinity tests go through ("" : none set).
inline std::vector<std::string> processor_cases() {
  return {"", "-1", "3", "31", "32", "-5", std::to_string(highest_own_processor())};
}

// The mask an archive started with processor setting `processor` runs
// with: only that processor when this process may run there, the
// inherited mask when the processor does not exist (the system refuses
// the mask) or the number names none.  None when the processor exists
// but lies outside this process's mask: whether the system then allows
// it is not the library's to say.
inline std::optional<unsigned long long> expected_affinity(const std::string &processor) {
  const unsigned long long inherited = own_affinity();
  const int p = processor.empty() ? -1 : std::stoi(processor);
  if (p < 0 || p >= 32) return inherited;
  if ((inherited >> p) & 1) return 1ULL << p;
  if (p < sysconf(_SC_NPROCESSORS_CONF)) return std::nullopt;
  return inherited;
}

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    reports_ = home_.path() / "reports";
    fs::create_directories(reports_);
    tev_root_ = home_.path() / "tev";
    fs::create_directories(tev_root_ / "bin");
    fs::create_symlink(QUILL_STAND_IN, tev_root_ / "bin" / "tevarchive");
    fs::create_symlink(QUILL_STAND_IN, tev_root_ / "bin" / "tevarcmanlck");
    setenv("QUILL_STAND_IN_REPORTS", reports_.c_str(), 1);
    setenv("QUILL_ROOT_TEV", tev_root_.c_str(), 1);
    for (const char *v :
         {"QUILL_ROOT_RUL", "QUILL_ARCHIVE_PROCESSOR", "QUILL_ARCHIVE_PRIORITY", "OBX_PROCESS_PRIORITY_ENV"})
      unsetenv(v);
    ASSERT_EQ(tev_initialize(), 0);
    TuningParameters t = wide_tuning();
    ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
  }

  void TearDown() override {
    stop_children();
    tev_uninitialize();
    for (const char *v : {"QUILL_STAND_IN_REPORTS", "QUILL_ROOT_TEV", "QUILL_ROOT_RUL",
                          "QUILL_ARCHIVE_PROCESSOR", "QUILL_ARCHIVE_PRIORITY", "OBX_PROCESS_PRIORITY_ENV"})
      unsetenv(v);
  }

  // Adds a repository of that name; its number.
  static int32_t add(const char *name) {
    int32_t number = 0;
    char path[256];
    std::snprintf(path, sizeof path, "/data/r%zu", std::hash<std::string>{}(name) % 100000);
    EXPECT_EQ(tev_add_repository_V4(&number, name, path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr),
              0)
        << name;
    return number;
  }

  // The reports written so far.
  std::vector<Report> reports() const {
    std::vector<Report> all;
    for (const auto &e : fs::directory_iterator(reports_)) {
      if (e.path().extension() != ".report") continue;
      std::ifstream in(e.path());
      Report r;
      for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) r[line.substr(0, tab)].push_back(line.substr(tab + 1));
      }
      all.push_back(r);
    }
    return all;
  }

  // Waits, at most ten seconds, until `count` stand-ins have reported.
  std::vector<Report> wait_for_reports(size_t count = 1) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<Report> all = reports();
    while (all.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      all = reports();
    }
    return all;
  }

  // The one report that the one started program wrote.
  Report only_report() const {
    std::vector<Report> all = wait_for_reports();
    EXPECT_EQ(all.size(), 1u);
    EXPECT_EQ(children().size(), 1u) << "one started process";
    return all.empty() ? Report{} : all.front();
  }

  static std::string value(const Report &r, const std::string &key) {
    auto it = r.find(key);
    return it == r.end() || it->second.empty() ? std::string("(missing)") : it->second.front();
  }

  static unsigned long long affinity_of(const Report &r) {
    return std::stoull(value(r, "affinity"), nullptr, 16);
  }

  TempHome home_;
  fs::path reports_;
  fs::path tev_root_;
};

}  // namespace quill::testing

#endif  // QUILL_TESTS_INTEGRATION_LAUNCH_LAUNCH_FIXTURE_H
