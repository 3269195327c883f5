// Several processes on one store: concurrent writers and killed writers.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace quill::testing {
namespace {

// Reads everything a pipe holds until its writers are gone.
std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// Reads `lines` lines from a pipe whose writers stay open.
std::string drain_lines(int fd, int lines) {
  std::string text;
  char c;
  while (lines > 0 && read(fd, &c, 1) == 1) {
    text += c;
    lines -= c == '\n';
  }
  return text;
}

void report(int fd, const std::string &line) {
  const std::string text = line + "\n";  // one write below PIPE_BUF: never torn
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(90);
}

// Adds one to numpts of repository 1 and to fs_status of file set 1 by
// read-modify-write, reading again after every stale refusal.  Exits with
// a non-zero code on any other status.
void increment_child(int start_fd, int rounds, int id) {
  char go;
  if (read(start_fd, &go, 1) < 0) _exit(80);  // wait until every child exists
  if (AttachToVIRAvizOdozeSharedMemory() != VIZ_OK) _exit(81);
  for (int i = 0; i < rounds; ++i) {
    for (;;) {
      RepositoryHeader h;
      if (GetVIRAvizOdozeOneRepository(1, &h) != VIZ_OK) _exit(82);
      h.numpts += 1;
      int32_t s = UpdateVIRAvizOdozeOneRepositoryHeader(1, 1, &h);
      if (s == VIZ_OK) break;
      if (s != VIZ_E_STALE) _exit(83);
    }
    for (;;) {
      FileSetEntry e;
      if (GetVIRAvizOdozeOneFileSet(1, &e) != VIZ_OK) _exit(84);
      e.fs_status = static_cast<int16_t>(e.fs_status + 1);
      int32_t s = UpdateVIRAvizOdozeOneFileSet(0, 1, 1, &e);
      if (s == VIZ_OK) break;
      if (s != VIZ_E_STALE) _exit(85);
    }
    if (i % 10 == 0) {
      const std::string name = "child" + std::to_string(id) + "_" + std::to_string(i);
      int16_t index = 0, number = 0;
      if (AddVIRAvizOdozeOneRepository(name.c_str(), 3, &index, &number) != VIZ_OK) _exit(86);
    }
  }
  DetachFromVIRAvizOdozeSharedMemory();
  _exit(0);
}

TEST(AdminStoreProcesses, ConcurrentReadModifyWritesLoseNoUpdate) {
  TempHome home;
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  int16_t index = 0, number = 0;
  ASSERT_EQ(AddVIRAvizOdozeOneRepository("counter", 3, &index, &number), VIZ_OK);
  ASSERT_EQ(AddVIRAvizOdozeOneFileSet(1, &number, &index), VIZ_OK);

  constexpr int kChildren = 4, kRounds = 60;
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(start[1]);
      increment_child(start[0], kRounds, c);
    }
    children.push_back(pid);
  }
  close(start[0]);
  close(start[1]);  // all children start now
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child exit " << status;
  }
  RepositoryHeader h;
  ASSERT_EQ(GetVIRAvizOdozeOneRepository(1, &h), VIZ_OK);
  EXPECT_EQ(h.numpts, kChildren * kRounds) << "every accepted update is there";
  FileSetEntry e;
  ASSERT_EQ(GetVIRAvizOdozeOneFileSet(1, &e), VIZ_OK);
  EXPECT_EQ(e.fs_status, kChildren * kRounds);
  int16_t count = 0;
  ASSERT_EQ(GetVIRAvizOdozeHeader(nullptr, nullptr, &count, nullptr, nullptr), VIZ_OK);
  EXPECT_EQ(count, 1 + kChildren * (kRounds / 10));
  std::vector<RepositoryHeader> all(static_cast<size_t>(count));
  ASSERT_EQ(GetVIRAvizOdozeAllRepositories(count, all.data(), &count), VIZ_OK);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].repository_number, static_cast<int16_t>(i + 1)) << "numbers unique, dense";
  }
  DetachFromVIRAvizOdozeSharedMemory();
}

// An attached process keeps a reader slot of the store file for as long as
// it stays attached, whether it reads now or not; one archive process per
// repository and the tools must all find one.
TEST(AdminStoreProcesses, ManyAttachedProcessesAllRead) {
  TempHome home;
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  int16_t index = 0, number = 0;
  ASSERT_EQ(AddVIRAvizOdozeOneRepository("shared", 3, &index, &number), VIZ_OK);
  constexpr int kProcesses = 200;
  int results[2], release[2];
  ASSERT_EQ(pipe(results), 0);
  ASSERT_EQ(pipe(release), 0);
  std::vector<pid_t> children;
  for (int c = 0; c < kProcesses; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(release[1]);
      RepositoryHeader h;
      int32_t s = AttachToVIRAvizOdozeSharedMemory();
      if (s == VIZ_OK) s = GetVIRAvizOdozeOneRepository(1, &h);
      report(results[1], std::to_string(s));
      char go;
      if (read(release[0], &go, 1) < 0) _exit(1);  // stays attached until released
      _exit(0);
    }
    children.push_back(pid);
  }
  close(results[1]);
  std::string line;
  int failed = 0, answered = 0;
  for (std::istringstream lines(drain_lines(results[0], kProcesses)); std::getline(lines, line);) {
    ++answered;
    failed += line != "0";
  }
  close(release[1]);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  close(results[0]);
  close(release[0]);
  EXPECT_EQ(answered, kProcesses);
  EXPECT_EQ(failed, 0) << "processes refused a read while the others stayed attached";
  DetachFromVIRAvizOdozeSharedMemory();
}

// Commits changes and reports each one after its operation returned 0:
// "a <i>" repository r<i> added, "u <i>" its numpts set to i, "f <i>" a
// file set of it added with path /k/<i>/.  Runs until killed.
[[noreturn]] void crash_child(int fd, int round) {
  if (AttachToVIRAvizOdozeSharedMemory() != VIZ_OK) _exit(70);
  for (int i = 0;; ++i) {
    const std::string name = "r" + std::to_string(round) + "_" + std::to_string(i);
    int16_t index = 0, number = 0;
    if (AddVIRAvizOdozeOneRepository(name.c_str(), 3, &index, &number) != VIZ_OK) _exit(71);
    report(fd, "a " + std::to_string(i));
    RepositoryHeader h;
    if (GetVIRAvizOdozeOneRepository(index, &h) != VIZ_OK) _exit(72);
    h.numpts = i;
    if (UpdateVIRAvizOdozeOneRepositoryHeader(1, index, &h) != VIZ_OK) _exit(73);
    report(fd, "u " + std::to_string(i));
    int16_t fs_number = 0, fs_index = 0;
    if (AddVIRAvizOdozeOneFileSet(index, &fs_number, &fs_index) != VIZ_OK) _exit(74);
    FileSetEntry e{};
    e.fs_record_status = 3;
    std::snprintf(e.fs_path, sizeof e.fs_path, "/k/%d/", i);
    if (UpdateVIRAvizOdozeOneFileSet(0, index, fs_index, &e) != VIZ_OK) _exit(75);
    report(fd, "f " + std::to_string(i));
  }
}

void expect_reported_changes(int round, const std::string &reports) {
  std::istringstream lines(reports);
  char kind;
  int i;
  while (lines >> kind >> i) {
    const std::string name = "r" + std::to_string(round) + "_" + std::to_string(i);
    int16_t index = 0, number = 0;
    ASSERT_EQ(SearchVIRAvizOdozeRepositoryByName(name.c_str(), &index, &number), VIZ_OK);
    ASSERT_GT(index, 0) << name << " was reported added";
    RepositoryHeader h;
    ASSERT_EQ(GetVIRAvizOdozeOneRepository(index, &h), VIZ_OK);
    if (kind == 'u') {
      EXPECT_EQ(h.numpts, i) << name;
    }
    if (kind == 'f') {
      int16_t fs_index = 0;
      ASSERT_EQ(SearchVIRAvizOdozeFileSetByNumber(static_cast<uint16_t>(number), 1, &fs_index), VIZ_OK);
      FileSetEntry e;
      ASSERT_EQ(GetVIRAvizOdozeOneFileSet(fs_index, &e), VIZ_OK) << name;
      EXPECT_EQ(std::string(e.fs_path), "/k/" + std::to_string(i) + "/");
    }
  }
}

TEST(AdminStoreProcesses, AWriterKilledAtRandomLosesNoReportedChange) {
  TempHome home;
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delay_us(0, 20000);
  SCOPED_TRACE("seed " + std::to_string(seed));
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      crash_child(fds[1], round);
    }
    close(fds[1]);
    usleep(static_cast<useconds_t>(delay_us(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
    const std::string reports = drain(fds[0]);
    close(fds[0]);

    ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK) << "round " << round;
    expect_reported_changes(round, reports);
    // A writer killed inside a transaction leaves the store writable.
    int16_t index = 0, number = 0;
    const std::string after = "after" + std::to_string(round);
    ASSERT_EQ(AddVIRAvizOdozeOneRepository(after.c_str(), 3, &index, &number), VIZ_OK);
    ASSERT_EQ(DetachFromVIRAvizOdozeSharedMemory(), VIZ_OK);
  }
}

}  // namespace
}  // namespace quill::testing
