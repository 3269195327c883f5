// archive_fixture.h - a temporary home with one repository and its file
// sets on the real stores, and real tevarchive processes started on it.
//
// Every wait polls with a deadline; every archive a test starts is killed
// and reaped when the test ends.
#ifndef QUILL_TESTS_INTEGRATION_ARCHIVE_FIXTURE_H
#define QUILL_TESTS_INTEGRATION_ARCHIVE_FIXTURE_H

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ports/tevuser.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

namespace quill::testing {

namespace fs = std::filesystem;

// Polls `done` every few milliseconds until it holds or `seconds` pass.
inline bool eventually(const std::function<bool()> &done, double seconds = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

inline int64_t bytes_of(const fs::path &p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? -1 : static_cast<int64_t>(n);
}

inline std::string file_bytes(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ArchiveTest : public ::testing::Test {
 protected:
  static constexpr int kHeadBytes = 32, kValueBytes = 24, kKeyBytes = 32;

  void SetUp() override {
    ASSERT_EQ(tev_initialize(), 0);
    TuningParameters t = wide_tuning();
    ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
  }
  void TearDown() override {
    for (pid_t pid : started_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    tev_uninitialize();
  }

  // Adds repository `name` with `filesets` file sets under the home.
  int32_t add_repository(const std::string &name, int filesets = 3, int32_t queue_size = 1000) {
    std::string path = (home_.path() / name).string(), backup = (home_.path() / "backup" / name).string();
    char path_buffer[256], backup_buffer[256];
    std::snprintf(path_buffer, sizeof path_buffer, "%s", path.c_str());
    std::snprintf(backup_buffer, sizeof backup_buffer, "%s", backup.c_str());
    int32_t number = 0, numpts = 500, insert = 64, cache = 16;
    EXPECT_EQ(tev_add_repository_V4(&number, name.c_str(), path_buffer, backup_buffer, &numpts, &queue_size,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, &cache, &insert, nullptr),
              0);
    for (int k = 1; k <= filesets; ++k) add_fileset(number, fileset_dir(name, k));
    return number;
  }

  // Appends an active file set with its own directory.
  static void add_fileset(int32_t repository, const fs::path &dir) {
    int16_t repo_index = 0, number = 0, index = 0;
    ASSERT_EQ(SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(repository), &repo_index), 0);
    ASSERT_EQ(AddVIRAvizOdozeOneFileSet(repo_index, &number, &index), 0);
    FileSetEntry e{};
    ASSERT_EQ(GetVIRAvizOdozeOneFileSet(index, &e), 0);
    e.fs_record_status = 1;
    std::snprintf(e.fs_path, sizeof e.fs_path, "%s/", dir.c_str());
    std::snprintf(e.current_fs_path, sizeof e.current_fs_path, "%s/", dir.c_str());
    e.fs_use_global_flag = 0;  // the repository's values
    ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(1, repo_index, index, &e), 0);
  }

  fs::path fileset_dir(const std::string &name, int k) const {
    return home_.path() / name / ("fs" + std::to_string(k));
  }

  static FileSetEntry stored_fileset(int32_t repository, int16_t fileset) {
    int16_t index = 0;
    FileSetEntry e{};
    EXPECT_EQ(SearchVIRAvizOdozeFileSetByNumber(static_cast<uint16_t>(repository), fileset, &index), 0);
    EXPECT_EQ(GetVIRAvizOdozeOneFileSet(index, &e), 0);
    return e;
  }
  static bool time_set(const uint8_t (&t)[8]) {
    for (uint8_t b : t)
      if (b != 0) return true;
    return false;
  }

  // The tevarchive beside the test binaries.
  static std::string archive_program() {
    return (fs::read_symlink("/proc/self/exe").parent_path() / "tevarchive").string();
  }

  // Starts tevarchive -r<name>; the test kills it at the end if it still
  // runs.
  pid_t spawn(const std::string &name) {
    const std::string program = archive_program(), arg = "-r" + name;
    const pid_t pid = fork();
    if (pid == 0) {
      execl(program.c_str(), program.c_str(), arg.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    started_.push_back(pid);
    return pid;
  }

  // Starts the archive of repository `number` and waits until it answers.
  pid_t start(const std::string &name, int32_t number) {
    const pid_t pid = spawn(name);
    EXPECT_TRUE(eventually([&] { return tev_get_archive_running_status(number, 0, 0) == 0; }))
        << "the archive of " << name << " does not answer";
    return pid;
  }

  // The exit code of `pid` once it ended (within the deadline), else -1.
  static int exit_code(pid_t pid, double seconds = 10) {
    int status = 0;
    if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Feeds n values of point 1.. with times around now; the values count up
  // from `first`.
  static int32_t feed(int32_t number, int n, double first = 0, uint32_t status = 0) {
    std::vector<TevValue> values(static_cast<size_t>(n));
    const int64_t now = now_us();
    for (int i = 0; i < n; ++i)
      values[static_cast<size_t>(i)] =
          TevValue{now + i, first + i, static_cast<uint32_t>(1 + i % 100), status};
    int32_t accepted = 0;
    const int32_t s = tev_feed_values(number - 1, values.data(), n, &accepted);
    return s == 0 ? accepted : s;
  }

  static TevQueueSummary queue(int32_t number) {
    TevQueueSummary q{};
    EXPECT_EQ(tev_get_queue_summary(number, reinterpret_cast<intptr_t>(&q)), 0);
    return q;
  }

  static bool written(int32_t number, int64_t n) {
    return eventually([&] { return queue(number).written >= n; });
  }

  static int32_t current_fileset(int32_t number) {
    int32_t current = -1;
    EXPECT_EQ(tev_get_rep_data(0, number - 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, &current, nullptr, nullptr),
              0);
    return current;
  }

  fs::path socket_of(int32_t number) const {
    return home_.path() / "run" / ("archive-" + std::to_string(number) + ".sock");
  }

  TempHome home_;
  std::vector<pid_t> started_;
  TevQueueSummary queue_{};
};

}  // namespace quill::testing

#endif  // QUILL_TESTS_INTEGRATION_ARCHIVE_FIXTURE_H
