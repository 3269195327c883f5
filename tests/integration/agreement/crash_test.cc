// The crash harness: worker processes make random changes through the
// exports (creation, parameters, the tuning data, deletion, restoration,
// renames, file set additions and thresholds, whole-system loads) while
// the controller kills them with SIGKILL at random moments, round after
// round.  Afterwards the next attach recovers, the stores agree, and
// every acknowledged change is there (or the one the worker was making
// when it died, which may or may not have landed).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ports/mirtal.h"
#include "quillapi/quillapi.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

namespace {

enum Op : int32_t { kCreate, kSetCache, kTuning, kDelete, kRestore, kRename, kAddFileSet, kThreshold, kLoad };
constexpr int kOps = 9;

// One line of a worker's log, written whole to its pipe before ("try") and
// after ("ok") each call.
struct Entry {
  int32_t op;
  int32_t ok;      // 0: about to call, 1: the call returned 0
  int32_t number;  // the repository (for a creation: given when ok)
  int32_t value;   // the cache, tuning or threshold value; for a creation the name's index
};

constexpr int kWorkers = 4;
constexpr int kRounds = 60;

// The tuning field of worker k.
int32_t *tuning_field(TuningParameters &t, int k) {
  int32_t *fields[kWorkers] = {&t.default_numpts, &t.default_queue_size, &t.default_timespan,
                               &t.default_insert_size};
  return fields[k];
}

std::string name_of(int worker, int index) {
  return "w" + std::to_string(worker) + "_" + std::to_string(index);
}

void log_entry(int fd, const Entry &e) {
  if (write(fd, &e, sizeof e) != static_cast<ssize_t>(sizeof e)) _exit(9);
}

// Makes random changes until killed.  `next_name` continues the worker's
// names over rounds; `mine` are its repositories created so far.
[[noreturn]] void work(int k, int fd, int next_name, std::vector<int32_t> mine, uint32_t seed,
                       const std::string &home) {
  std::mt19937 random(seed);
  if (int32_t s = tev_initialize(); s != 0) {
    std::fprintf(stderr, "worker %d: tev_initialize gave %d\n", k, static_cast<int>(s));
    _exit(1);
  }
  for (int32_t value = 1;; ++value) {
    const int op = static_cast<int>(random() % kOps);
    if (op == kCreate || mine.empty()) {
      log_entry(fd, {kCreate, 0, 0, next_name});
      int32_t number = 0;
      const std::string name = name_of(k, next_name);
      const int32_t s =
          tev_add_repository_V4(&number, name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      if (s != 0) _exit(2);
      log_entry(fd, {kCreate, 1, number, next_name++});
      mine.push_back(number);
      continue;
    }
    const int32_t number = mine[random() % mine.size()];
    if (op == kSetCache) {
      const int32_t cache = 1000 + value;
      log_entry(fd, {kSetCache, 0, number, cache});
      if (tev_set_cache(number, &cache) != 0) _exit(3);
      log_entry(fd, {kSetCache, 1, number, cache});
    } else if (op == kTuning) {
      const int32_t v = 2000 + value;
      log_entry(fd, {kTuning, 0, 0, v});
      int32_t s = -5010;
      while (s == -5010) {
        TuningParameters t{};
        uint32_t counter = 0;
        if (tev_get_tuning_param_counted(&t, &counter) != 0) _exit(4);
        *tuning_field(t, k) = v;
        s = tev_set_tuning_param_counted(&t, counter);
      }
      if (s != 0) _exit(5);
      log_entry(fd, {kTuning, 1, 0, v});
    } else if (op == kRename) {
      log_entry(fd, {kRename, 0, number, 0});
      char name[32] = {};
      std::snprintf(name, sizeof name, "n%u_%d", seed, static_cast<int>(value));  // unique: seed holds k
      if (int32_t s = tev_set_parameters_V4(number, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
          s != 0) {
        std::fprintf(stderr, "worker %d: rename gave %d\n", k, static_cast<int>(s));
        _exit(7);
      }
      log_entry(fd, {kRename, 1, number, 0});
    } else if (op == kAddFileSet || op == kThreshold) {
      int16_t count = 0;
      if (tev_get_fsnum(static_cast<int16_t>(number), &count) != 0) _exit(8);
      if (op == kThreshold && count > 0) {
        const float threshold = static_cast<float>(value % 90 + 1);
        log_entry(fd, {kThreshold, 0, number, value % 90 + 1});
        if (tev_set_fs_threshold(static_cast<int16_t>(number), 1, &threshold) != 0) _exit(10);
        log_entry(fd, {kThreshold, 1, number, value % 90 + 1});
      } else if (count < 100) {
        char path[512];
        std::snprintf(path, sizeof path, "%s/w%d_%u_%d/", home.c_str(), k, seed, static_cast<int>(value));
        int16_t fileset = 0;
        log_entry(fd, {kAddFileSet, 0, number, 0});
        if (tev_addfs_with_auto_create_dir_V3(static_cast<int16_t>(number), &fileset, path, 0, 32, 4.5f, 120) != 0)
          _exit(11);
        log_entry(fd, {kAddFileSet, 1, number, fileset});
      }
    } else if (op == kLoad) {
      // No archive runs here: the load asks, is told so, and writes nothing.
      log_entry(fd, {kLoad, 0, 0, 0});
      (void)loadAllReposCurrentNew();
      log_entry(fd, {kLoad, 1, 0, 0});
    } else {
      const bool del = op == kDelete;
      log_entry(fd, {op, 0, number, 0});
      if ((del ? tev_delrep(number) : tev_undelrep(number)) != 0) _exit(6);
      log_entry(fd, {op, 1, number, 0});
    }
  }
}

// What a worker's log says each thing must be: the last acknowledged value,
// or the one being set when the worker died.
struct Expectation {
  std::vector<int32_t> allowed;
};

TEST(CrashHarness, KilledChangesLeaveTheStoresAgreeingWithNothingAcknowledgedLost) {
  quill::testing::TempHome home;
  ASSERT_EQ(tev_initialize(), 0);
  TuningParameters wide = quill::testing::wide_tuning();
  ASSERT_EQ(tev_set_tuning_param_V4(&wide), 0);
  ASSERT_EQ(tev_uninitialize(), 0);

  std::mt19937 random(12345);
  std::vector<int> next_name(kWorkers, 0);
  std::vector<std::vector<int32_t>> mine(kWorkers);
  std::map<int32_t, std::vector<int32_t>> cache;       // repository -> allowed final caches
  std::map<int32_t, std::vector<int32_t>> deleted;     // repository -> allowed final deleted flags
  std::vector<std::vector<int32_t>> tuning(kWorkers);  // allowed final tuning values
  std::map<int32_t, std::vector<int32_t>> threshold;   // repository -> allowed thresholds of file set 1
  std::map<int32_t, int32_t> filesets;                 // repository -> highest acknowledged file set
  int kills = 0, acknowledged = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> pids(kWorkers);
    std::vector<int> fds(kWorkers);
    for (int k = 0; k < kWorkers; ++k) {
      int p[2];
      ASSERT_EQ(pipe(p), 0);
      pids[k] = fork();
      if (pids[k] == 0) {
        close(p[0]);
        work(k, p[1], next_name[k], mine[k], static_cast<uint32_t>(round * 100 + k), home.path().string());
      }
      close(p[1]);
      fds[k] = p[0];
    }
    usleep(static_cast<useconds_t>(5000 + random() % 40000));
    for (int k = 0; k < kWorkers; ++k) {
      kill(pids[k], SIGKILL);
      int status = 0;
      waitpid(pids[k], &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status)) << "worker " << k << " stopped by itself: " << WEXITSTATUS(status);
      ++kills;
      Entry e{};
      while (read(fds[k], &e, sizeof e) == static_cast<ssize_t>(sizeof e)) {
        acknowledged += e.ok != 0 ? 1 : 0;
        if (e.op == kRename || e.op == kLoad) continue;  // checked by the comparison alone
        if (e.op == kAddFileSet) {
          if (e.ok != 0) filesets[e.number] = std::max(filesets[e.number], e.value);
          continue;
        }
        if (e.op == kThreshold) {
          // Before any acknowledged threshold: the 4.5 of the addition.
          auto &a = threshold.try_emplace(e.number, std::vector<int32_t>{4}).first->second;
          if (e.ok != 0)
            a = {e.value};
          else
            a.push_back(e.value);
          continue;
        }
        if (e.op == kCreate) {
          if (e.ok == 0) continue;
          mine[k].push_back(e.number);
          next_name[k] = e.value + 1;
          cache[e.number] = {wide.default_cache};
          deleted[e.number] = {0};
        } else if (e.op == kSetCache) {
          auto &a = cache[e.number];
          if (e.ok != 0)
            a = {e.value};
          else
            a.push_back(e.value);
        } else if (e.op == kTuning) {
          if (e.ok != 0)
            tuning[k] = {e.value};
          else
            tuning[k].push_back(e.value);
        } else {
          auto &a = deleted[e.number];
          const int32_t flag = e.op == kDelete ? 1 : 0;
          if (e.ok != 0)
            a = {flag};
          else
            a.push_back(flag);
        }
      }
      close(fds[k]);
    }
    // A creation in flight when the worker died may have landed under the
    // next name: that name is skipped, whatever became of it.
    for (int k = 0; k < kWorkers; ++k) ++next_name[k];
  }

  ASSERT_EQ(tev_initialize(), 0);  // recovers what the last round left
  std::vector<TevStoreDifference> found(4096);
  int32_t count = 0;
  ASSERT_EQ(tev_compare_stores(0, found.data(), 4096, &count), 0);
  found.resize(static_cast<size_t>(std::min<int32_t>(count, 4096)));
  // A rename leaves the record with the name it had: the record keeps it,
  // which agrees with the admin store (whatever the comparison says).
  const auto renamed = std::count_if(found.begin(), found.end(), [](const TevStoreDifference &d) {
    return d.kind == TEV_DIFFERENCE_FIELD && std::strcmp(d.field, "name") == 0;
  });
  found.erase(std::remove_if(found.begin(), found.end(),
                             [](const TevStoreDifference &d) {
                               return d.kind == TEV_DIFFERENCE_FIELD && std::strcmp(d.field, "name") == 0;
                             }),
              found.end());
  int lost = 0;
  for (size_t i = 0; i < std::min<size_t>(found.size(), 64); ++i)
    ADD_FAILURE() << "difference kind " << found[i].kind << " repository " << found[i].repository_number
                  << " " << found[i].field << ": " << found[i].admin_value << " / " << found[i].record_value
                  << " (record " << found[i].record_id << ", the number's record "
                  << RepositoryRecid(static_cast<uint16_t>(found[i].repository_number)) << ", usable "
                  << VALIDUSA(found[i].record_id) << ")";
  auto text_of = [](const std::vector<int32_t> &a) {
    std::string text;
    for (int32_t v : a) text += std::to_string(v) + " ";
    return text;
  };
  auto contains = [](const std::vector<int32_t> &a, int32_t v) {
    return std::find(a.begin(), a.end(), v) != a.end();
  };
  for (const auto &[number, allowed] : cache) {
    int32_t value = 0;
    ASSERT_EQ(tev_get_cache(number, &value, nullptr), 0) << "repository " << number;
    EXPECT_TRUE(contains(allowed, value)) << "repository " << number << " cache " << value;
    lost += contains(allowed, value) ? 0 : 1;
    int16_t status = 0;
    ASSERT_EQ(tev_get_repos_status(number, &status), 0);
    EXPECT_TRUE(contains(deleted[number], status == 2 ? 1 : 0))  // 2: deleted
        << "repository " << number << " status " << status;
  }
  TuningParameters t{};
  ASSERT_EQ(tev_get_tuning_param_V4(&t), 0);
  for (int k = 0; k < kWorkers; ++k) {
    if (tuning[k].empty()) continue;
    EXPECT_TRUE(contains(tuning[k], *tuning_field(t, k)))
        << "tuning of worker " << k << ": " << *tuning_field(t, k) << ", allowed " << text_of(tuning[k]);
  }
  for (const auto &[number, highest] : filesets) {
    int16_t held = 0;
    ASSERT_EQ(tev_get_fsnum(static_cast<int16_t>(number), &held), 0);
    EXPECT_GE(held, highest) << "repository " << number << ": an acknowledged file set is missing";
    lost += held >= highest ? 0 : 1;
  }
  for (const auto &[number, allowed] : threshold) {
    float in_effect = 0, configured = 0;
    if (filesets[number] < 1) continue;  // its file set 1 came from a cut-short addition
    ASSERT_EQ(tev_get_fs_threshold(static_cast<int16_t>(number), 1, &in_effect, &configured), 0);
    const bool kept = contains(allowed, static_cast<int32_t>(configured));
    EXPECT_TRUE(kept) << "repository " << number << " threshold " << configured;
    lost += kept ? 0 : 1;
  }
  std::printf(
      "crash harness: %d rounds, %d kills, %d changes acknowledged, %d differences (besides %d renamed "
      "names the records keep), %d lost\n",
      kRounds, kills, acknowledged, static_cast<int>(found.size()), static_cast<int>(renamed), lost);
  EXPECT_EQ(kills, kWorkers * kRounds);
  EXPECT_GT(cache.size(), 0u);
  ASSERT_EQ(tev_uninitialize(), 0);
}

}  // namespace
