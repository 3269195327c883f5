// quillctl at constant cost: a command that changes one repository must
// not grow with the number of repositories beside it.
//
//   Start          quillctl --version: starting the program and loading
//                  the library, the floor of every command
//   RepoSet/N      quillctl repo set with N repositories in the stores
//                  (goal: RepoSet/10000 within 1.5x of RepoSet/10)
//   Status/N       quillctl status, which lists the pending changes only
//   StatusCheck/N  quillctl status --check, which compares both stores
//                  whole (as every command did before)
//
// The counter `over_start` is each figure divided by Start of the same
// run.  Run: build/bin/bench_quillctl
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "quillapi/quillapi.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

namespace {

// Runs quillctl with `args`, its output thrown away; true when it exits 0.
bool quillctl(const std::vector<std::string> &args) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char *> argv{const_cast<char *>(QUILLCTL_PATH)};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(120);
    execv(QUILLCTL_PATH, argv.data());
    _exit(127);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A data directory holding `n` repositories (r0 ...), made through the
// library in this process, then detached so that quillctl is its only user.
class Home {
 public:
  explicit Home(int n) {
    if (tev_initialize() != 0) throw std::runtime_error("tev_initialize failed");
    TuningParameters t = quill::testing::wide_tuning();
    if (tev_set_tuning_param_V4(&t) != 0) throw std::runtime_error("tuning failed");
    for (int k = 0; k < n; ++k) {
      const std::string name = "r" + std::to_string(k);
      int32_t number = 0;
      if (tev_add_repository_V4(&number, name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("add failed");
    }
    tev_uninitialize();
  }

 private:
  quill::testing::TempHome home_;
};

Home &home_of(int n) {
  static std::map<int, std::unique_ptr<Home>> homes;
  static int current = -1;
  if (current != n) {
    homes.clear();
    homes[n] = std::make_unique<Home>(n);
    current = n;
  }
  return *homes[n];
}

double g_start_us = 0;

void over_start(benchmark::State &state, std::chrono::steady_clock::duration spent) {
  const double us =
      std::chrono::duration<double, std::micro>(spent).count() / static_cast<double>(state.iterations());
  if (g_start_us > 0) state.counters["over_start"] = us / g_start_us;
}

void Start(benchmark::State &state) {
  (void)home_of(10);
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!quillctl({"--version"})) state.SkipWithError("quillctl --version failed");
  g_start_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count() /
               static_cast<double>(state.iterations());
}
BENCHMARK(Start)->Unit(benchmark::kMillisecond)->Iterations(40);

void RepoSet(benchmark::State &state) {
  (void)home_of(static_cast<int>(state.range(0)));
  int numpts = 20000;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!quillctl({"repo", "set", "r1", "--numpts", std::to_string(++numpts)}))
      state.SkipWithError("quillctl repo set failed");
  over_start(state, std::chrono::steady_clock::now() - begin);
}
BENCHMARK(RepoSet)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(40);

void Status(benchmark::State &state) {
  (void)home_of(static_cast<int>(state.range(0)));
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!quillctl({"status"})) state.SkipWithError("quillctl status failed");
  over_start(state, std::chrono::steady_clock::now() - begin);
}
BENCHMARK(Status)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(40);

// What every command cost when it compared both stores whole: now only
// 'status --check' and doctor do.
void StatusCheck(benchmark::State &state) {
  (void)home_of(static_cast<int>(state.range(0)));
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!quillctl({"status", "--check"})) state.SkipWithError("quillctl status --check failed");
  over_start(state, std::chrono::steady_clock::now() - begin);
}
BENCHMARK(StatusCheck)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
