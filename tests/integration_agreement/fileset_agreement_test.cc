// File set changes keep both stores agreeing: each export journals its
// change, the next attach finishes one whose process died before the
// record database's write, and reconciliation compares and repairs every
// occurrence a file set has.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ports/mirtal.h"
#include "ports/quillbase.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "records/field_tags.h"
#include "support/temp_home.h"
#include "support/unfinished_intents.h"
#include "support/wide_tuning.h"

namespace {

using quill::testing::TempHome;
namespace field = quill::records::field;

std::vector<TevStoreDifference> differences(int32_t repair = 0) {
  std::vector<TevStoreDifference> out(64);
  int32_t count = 0;
  EXPECT_EQ(tev_compare_stores(repair, out.data(), static_cast<int32_t>(out.size()), &count), 0);
  out.resize(static_cast<size_t>(count));
  return out;
}

std::string describe(const std::vector<TevStoreDifference> &ds) {
  std::string text;
  for (const TevStoreDifference &d : ds)
    text += "kind " + std::to_string(d.kind) + " " + d.field + ": " + d.admin_value + " / " + d.record_value +
            "\n";
  return text;
}

// Runs fn in a child process that exits without finishing anything (as a
// killed one would: no clear, no unlock); returns its exit code.
int in_dying_process(const std::function<int()> &fn) {
  const pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class FileSetAgreement : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tev_initialize(), 0);
    TuningParameters t = quill::testing::wide_tuning();
    ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
    int32_t number = 0;
    ASSERT_EQ(tev_add_repository_V4(&number, "plant", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    repo_ = static_cast<int16_t>(number);
    ASSERT_EQ(SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(number), &index_), 0);
    for (const char *name : {"a", "b", "c"}) add(name);
  }
  void TearDown() override { (void)tev_uninitialize(); }

  int16_t add(const std::string &name) {
    char path[256];
    std::snprintf(path, sizeof path, "%s/%s/", home_.path().c_str(), name.c_str());
    int16_t n = 0;
    EXPECT_EQ(tev_addfs_with_auto_create_dir_V3(repo_, &n, path, 0, 32, 4.5f, 120), 0) << name;
    return n;
  }
  static void reattach() {
    ASSERT_EQ(tev_uninitialize(), 0);
    ASSERT_EQ(tev_initialize(), 0);
  }
  // The changes the record database has not applied.
  static int16_t pending() { return quill::testing::unfinished_intents(); }

  TempHome home_;
  int16_t repo_ = 0;
  int16_t index_ = 0;
};

TEST_F(FileSetAgreement, EveryFileSetExportLeavesTheStoresAgreeing) {
  const int32_t size = 48;
  const float threshold = 7.5f;
  EXPECT_EQ(tev_set_fs_size_V3(repo_, 2, &size), 0);
  EXPECT_EQ(tev_set_fs_threshold(repo_, 3, &threshold), 0);
  char path[256];
  std::snprintf(path, sizeof path, "%s/moved/", home_.path().c_str());
  EXPECT_EQ(tev_set_fs_path(repo_, 3, path), 0);
  EXPECT_EQ(tev_delfs(repo_, 1), 0);  // as added: removed, the others move down
  EXPECT_EQ(add("d"), 3);
  EXPECT_TRUE(differences().empty()) << describe(differences());
  EXPECT_EQ(pending(), 0);
}

// A process that dies after the admin store committed its change and
// before the record database did (its outer batch keeps the record
// database's transaction open; dying rolls it back): the next attach
// carries out the record writes the intent carries, and nothing else.
TEST_F(FileSetAgreement, AttachRedoesTheChangeAKilledProcessLeftBehind) {
  struct Case {
    const char *what;
    std::function<int32_t()> change;
  } cases[] = {
      {"a file set added", [this] { return add("late") == 4 ? 0 : 1; }},
      {"a threshold",
       [this] {
         const float threshold = 9.25f;
         return tev_set_fs_threshold(repo_, 2, &threshold);
       }},
      {"a path",
       [this] {
         char path[256];
         std::snprintf(path, sizeof path, "%s/elsewhere/", home_.path().c_str());
         return tev_set_fs_path(repo_, 3, path);
       }},
      {"a file set removed, the others moved down", [this] { return tev_delfs(repo_, 1); }},
      {"a repository parameter",
       [this] {
         const int32_t numpts = 4321;
         return tev_set_numpts(repo_, &numpts);
       }},
  };
  for (const Case &c : cases) {  // one after the other, on what the earlier left
    ASSERT_TRUE(differences().empty()) << c.what << "\n" << describe(differences());
    ASSERT_EQ(in_dying_process([&] {
                if (tev_initialize() != 0 || BeginMirtalBatch() != 0) return 1;
                return c.change() == 0 ? 0 : 2;
              }),
              0)
        << c.what;
    EXPECT_EQ(pending(), 1) << c.what;
    EXPECT_FALSE(differences().empty()) << c.what << ": the record database has not applied it";
    reattach();
    EXPECT_EQ(pending(), 0) << c.what;
    EXPECT_TRUE(differences().empty()) << c.what << "\n" << describe(differences());
  }
}

// A process that dies after the admin store took its change and before
// the record database did: the file set's occurrences differ, its intent
// is left, and the next attach writes them again from the admin store.
TEST_F(FileSetAgreement, AttachFinishesAFileSetChangeAKilledProcessLeftBehind) {
  struct Case {
    const char *what;
    std::function<int32_t(int16_t repo, int16_t index)> admin_half;
  } cases[] = {
      {"a changed threshold",
       [](int16_t repo, int16_t index) {
         FileSetEntry e{};
         int16_t fs_index = 0;
         if (SearchVIRAvizOdozeFileSetByNumber(static_cast<uint16_t>(repo), 2, &fs_index) != 0) return -1;
         if (GetVIRAvizOdozeOneFileSet(fs_index, &e) != 0) return -2;
         e.fs_threshold = 9.25f;
         return UpdateVIRAvizOdozeOneFileSet(0, index, fs_index, &e);
       }},
      {"a removed file set",
       [](int16_t, int16_t index) { return DeleteVIRAvizOdozeOneFileSetForOneRepository(index, 1); }},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(differences().empty()) << c.what << "\n" << describe(differences());
    const int16_t index = index_;
    const int16_t repo = repo_;
    ASSERT_EQ(in_dying_process([&] {
                if (AttachToVIRAvizOdozeSharedMemory() != 0 || LockVIRAvizOdozeJournal() != 0) return 1;
                const VizIntent change{VIZ_INTENT_CHANGE, repo, 1, 0};
                StageVIRAvizOdozeIntent(&change);
                return c.admin_half(repo, index) == 0 ? 0 : 2;
              }),
              0)
        << c.what;
    EXPECT_EQ(pending(), 1) << c.what;
    EXPECT_FALSE(differences().empty()) << c.what << ": the occurrences differ until recovery";
    reattach();
    EXPECT_TRUE(differences().empty()) << c.what << "\n" << describe(differences());
    // The finished intent is cleared with the next change's commit.
    const int32_t size = 40;
    EXPECT_EQ(tev_set_fs_size_V3(repo_, 1, &size), 0);
    EXPECT_EQ(pending(), 0) << c.what;
    EXPECT_TRUE(differences().empty()) << c.what << "\n" << describe(differences());
  }
}

// A file set whose path was emptied, then a change the record database
// refuses, then a threshold: recovery only ever repeats what a change
// wrote, so no file set is removed or renumbered and the threshold lands
// on the file set it was meant for, in both stores.
TEST_F(FileSetAgreement, AnEmptiedPathAndARefusedMirrorWriteLoseNoFileSet) {
  char empty[] = "";
  ASSERT_EQ(tev_set_fs_path(repo_, 1, empty), 0);
  char path[256];
  std::snprintf(path, sizeof path, "%s/e/", home_.path().c_str());
  // The longest time span a year (in the store unit); the plain version
  // takes tenths, and 315360009 of them pass the admin store's check once
  // converted, while the record refuses them.
  TuningParameters t{};
  ASSERT_EQ(tev_get_tuning_param_V4(&t), 0);
  t.max_timespan = 31536000;
  ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
  int16_t added = 0;
  (void)tev_addfs(repo_, &added, path, 0, EncodeFileSetSizeToInternalFormat(32), 4.5f, 315360009);
  const float threshold = 7.0f;
  ASSERT_EQ(tev_set_fs_threshold(repo_, 2, &threshold), 0);
  reattach();
  const float again = 6.5f;
  ASSERT_EQ(tev_set_fs_threshold(repo_, 3, &again), 0);  // a further change after the attach

  int16_t count = 0;
  ASSERT_EQ(tev_get_fsnum(repo_, &count), 0);
  EXPECT_EQ(count, added > 0 ? 4 : 3) << "every file set is kept";
  char current[256], configured[256];
  ASSERT_EQ(tev_get_fs_path(repo_, 1, current, configured), 0);
  EXPECT_STREQ(configured, "");
  const int32_t record = RepositoryRecid(static_cast<uint16_t>(repo_));
  for (const auto &[fileset, wanted] : {std::pair<int16_t, float>{2, 7.0f}, {3, 6.5f}}) {
    float in_effect = 0, admin = 0;
    ASSERT_EQ(tev_get_fs_threshold(repo_, fileset, &in_effect, &admin), 0);
    EXPECT_EQ(admin, wanted) << "file set " << fileset;
    const int32_t tag = quill::records::with_occurrence(quill::records::tag(field::kFsThreshold), fileset);
    const int16_t type_real = quill::records::type::kReal;
    float held = 0;
    int16_t error = 0, status = -3;
    RDBVALS(record, 1, &tag, &type_real, &held, &error, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(held, wanted) << "file set " << fileset;
  }
}

// An occurrence changed behind the library's back is reported by its file
// set and field, and a repair writes it again.
TEST_F(FileSetAgreement, DoctorReportsAndRepairsAnOccurrence) {
  const int32_t size_tag = quill::records::with_occurrence(quill::records::tag(field::kFsSize), 2);
  const int16_t type_int32 = quill::records::type::kInt32;
  const int32_t value = 7;
  int16_t error = 0, status = -3;
  WDBVALS(RepositoryRecid(static_cast<uint16_t>(repo_)), 1, &size_tag, &type_int32, &value, &error, &status);
  ASSERT_EQ(status, 0);
  const std::vector<TevStoreDifference> found = differences();
  ASSERT_EQ(found.size(), 1u) << describe(found);
  EXPECT_EQ(found[0].kind, TEV_DIFFERENCE_FIELD);
  EXPECT_STREQ(found[0].field, "file set 2 size");
  EXPECT_STREQ(found[0].record_value, "7");
  EXPECT_EQ(differences(1).size(), 1u);
  EXPECT_TRUE(differences().empty()) << describe(differences());
}

// Workers add file sets and change their thresholds while being killed at
// random moments: after the next attach the stores agree, and every
// acknowledged file set is there (one more when an addition was cut short).
TEST_F(FileSetAgreement, KilledFileSetChangesLeaveTheStoresAgreeing) {
  constexpr int kWorkers = 3, kRounds = 20;
  std::vector<int16_t> repos;
  for (int k = 0; k < kWorkers; ++k) {
    int32_t number = 0;
    const std::string name = "w" + std::to_string(k);
    ASSERT_EQ(tev_add_repository_V4(&number, name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    repos.push_back(static_cast<int16_t>(number));
  }
  ASSERT_EQ(tev_uninitialize(), 0);
  std::mt19937 random(4242);
  std::vector<int> acknowledged(kWorkers, 0), next(kWorkers, 0);
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> pids(kWorkers);
    std::vector<int> fds(kWorkers);
    for (int k = 0; k < kWorkers; ++k) {
      int p[2];
      ASSERT_EQ(pipe(p), 0);
      pids[k] = fork();
      if (pids[k] == 0) {
        close(p[0]);
        if (tev_initialize() != 0) _exit(1);
        for (int i = next[k];; ++i) {
          char path[256];
          std::snprintf(path, sizeof path, "%s/w%d/fs%d/", home_.path().c_str(), k, i);
          int16_t n = 0;
          const int32_t added = tev_addfs_V3(repos[static_cast<size_t>(k)], &n, path, 0, 32, 4.5f, 120);
          // A fast machine fills the repository: wait for the kill.
          if (added == TEV_E_MAX_FILESETS) pause();
          if (added != 0) _exit(2);
          const float threshold = 1.0f + static_cast<float>(i);
          if (tev_set_fs_threshold(repos[static_cast<size_t>(k)], n, &threshold) != 0) _exit(3);
          if (write(p[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(4);
        }
      }
      close(p[1]);
      fds[k] = p[0];
    }
    usleep(static_cast<useconds_t>(3000 + random() % 20000));
    for (int k = 0; k < kWorkers; ++k) {
      kill(pids[k], SIGKILL);
      int status = 0;
      waitpid(pids[k], &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status)) << "worker " << k << " stopped by itself: " << WEXITSTATUS(status);
      int i = 0;
      while (read(fds[k], &i, sizeof i) == static_cast<ssize_t>(sizeof i)) ++acknowledged[k];
      close(fds[k]);
      next[k] += 1000;  // paths of a cut-short addition are never reused
    }
  }
  ASSERT_EQ(tev_initialize(), 0);
  EXPECT_TRUE(differences().empty()) << describe(differences());
  for (int k = 0; k < kWorkers; ++k) {
    int16_t count = 0;
    ASSERT_EQ(tev_get_fsnum(repos[static_cast<size_t>(k)], &count), 0);
    EXPECT_GE(count, acknowledged[k]) << "worker " << k;
    EXPECT_LE(count, acknowledged[k] + kRounds) << "worker " << k;
  }
}

}  // namespace
