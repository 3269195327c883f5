// The crash harness: worker processes make random changes through the
// exports (creation, a parameter, the tuning data, deletion, restoration)
// while the controller kills them with SIGKILL at random moments, round
// after round.  Afterwards the next attach recovers, the stores agree, and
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

enum Op : int32_t { kCreate, kSetCache, kTuning, kDelete, kRestore };

// One line of a worker's log, written whole to its pipe before ("try") and
// after ("ok") each call.
struct Entry {
  int32_t op;
  int32_t ok;      // 0: about to call, 1: the call returned 0
  int32_t number;  // the repository (for a creation: given when ok)
  int32_t value;   // the cache or tuning value; for a creation the name's index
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
[[noreturn]] void work(int k, int fd, int next_name, std::vector<int32_t> mine, uint32_t seed) {
  std::mt19937 random(seed);
  if (int32_t s = tev_initialize(); s != 0) {
    std::fprintf(stderr, "worker %d: tev_initialize gave %d\n", k, s);
    _exit(1);
  }
  for (int32_t value = 1;; ++value) {
    const int op = static_cast<int>(random() % 5);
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
  int kills = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> pids(kWorkers);
    std::vector<int> fds(kWorkers);
    for (int k = 0; k < kWorkers; ++k) {
      int p[2];
      ASSERT_EQ(pipe(p), 0);
      pids[k] = fork();
      if (pids[k] == 0) {
        close(p[0]);
        work(k, p[1], next_name[k], mine[k], static_cast<uint32_t>(round * 100 + k));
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
  std::vector<TevStoreDifference> found(64);
  int32_t count = 0;
  ASSERT_EQ(tev_compare_stores(0, found.data(), 64, &count), 0);
  for (int32_t i = 0; i < std::min<int32_t>(count, 64); ++i)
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
  EXPECT_EQ(kills, kWorkers * kRounds);
  EXPECT_GT(cache.size(), 0u);
  ASSERT_EQ(tev_uninitialize(), 0);
}

}  // namespace
