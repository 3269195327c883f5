// quillctl serve under a monitoring system's scrape.
//
//   Empty/N   GET /favicon.ico: one authorised round trip to the server
//             with nothing read from the stores, the floor of a request
//   Scrape/N  GET /metrics with N repositories of two file sets each in the
//             stores (goal: within 50 ms beside 1,000 repositories)
//
// The counter `over_empty` is Scrape/N divided by Empty/N of the same run
// and the same home.  Run: build/bin/bench_serve
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>

#include <httplib.h>

#include "quillapi/quillapi.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

namespace {

// A home of `n` repositories (r0 ...), two file sets each, with quillctl
// serve running on it.
class Served {
 public:
  explicit Served(int n) {
    if (tev_initialize() != 0) throw std::runtime_error("tev_initialize failed");
    TuningParameters t = quill::testing::wide_tuning();
    if (tev_set_tuning_param_V4(&t) != 0) throw std::runtime_error("tuning failed");
    for (int k = 0; k < n; ++k) {
      const std::string name = "r" + std::to_string(k);
      int32_t number = 0;
      if (tev_add_repository_V4(&number, name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("add failed");
      for (int f = 1; f <= 2; ++f) {
        std::string path = (home_.path() / name / ("fs" + std::to_string(f))).string();
        int16_t fileset = 0;
        if (tev_addfs_V3(static_cast<int16_t>(number), &fileset, path.data(), 1, 64, 80.0f, 86400) != 0)
          throw std::runtime_error("addfs failed");
      }
    }
    tev_uninitialize();
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      if (freopen("/dev/null", "w", stderr) == nullptr) _exit(120);
      execl(QUILLCTL_PATH, QUILLCTL_PATH, "serve", "--listen", "127.0.0.1:0", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE *in = fdopen(out[0], "r");
    char line[512] = {};
    if (in == nullptr || fgets(line, sizeof line, in) == nullptr) throw std::runtime_error("serve printed nothing");
    fclose(in);
    std::cmatch m;
    if (!std::regex_search(line, m, std::regex(R"(127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))")))
      throw std::runtime_error(std::string("no URL: ") + line);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", std::stoi(m[1]));
    client_->set_bearer_token_auth(m[2].str());
    client_->set_read_timeout(60);
  }
  ~Served() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool get(const char *path) {
    const httplib::Result r = client_->Get(path);
    return r && (r->status == 200 || r->status == 204);
  }

 private:
  quill::testing::TempHome home_;
  pid_t pid_ = -1;
  std::unique_ptr<httplib::Client> client_;
};

Served &served(int n) {
  static std::unique_ptr<Served> current;
  static int current_n = -1;
  if (current_n != n) {
    current.reset();
    current = std::make_unique<Served>(n);
    current->get("/metrics");  // the first scrape compares the stores; later ones reuse it for 30 s
    current_n = n;
  }
  return *current;
}

std::map<int, double> g_empty_us;

double per_iteration_us(benchmark::State &state, std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count() /
         static_cast<double>(state.iterations());
}

void Empty(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  Served &s = served(n);
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!s.get("/favicon.ico")) state.SkipWithError("the empty request failed");
  g_empty_us[n] = per_iteration_us(state, begin);
}

void Scrape(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  Served &s = served(n);
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!s.get("/metrics")) state.SkipWithError("the scrape failed");
  if (g_empty_us[n] > 0) state.counters["over_empty"] = per_iteration_us(state, begin) / g_empty_us[n];
}

BENCHMARK(Empty)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(Scrape)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(Empty)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(Scrape)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
