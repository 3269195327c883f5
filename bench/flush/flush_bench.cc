// The flushes of one change, and its time against the floor of two
// durable commits measured in the same run:
//
//   Anchor        one admin-store durable commit (the tuning data put
//                 whole) and one record-database commit with
//                 synchronous=FULL (a one-field update of the same
//                 database), the two flushes a change needs
//   Setter        tev_set_numpts: the header and the record's field
//   Creation      tev_add_repository_V4
//   FileSetAdd    tev_addfs_V3
//
// Counters: flushes_per_call (fsync and fdatasync calls of this process;
// the admin store's meta page goes out in a synchronous write besides)
// and x_anchor, the mean time per call over the anchor's.  Goal: at most
// 2 flushes each, the setter within 1.3x of the anchor.  Run:
// build/bin/bench_flush
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>

#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/field_tags.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

std::atomic<long> g_flushes{0};

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  ++g_flushes;
  return real(fd);
}

extern "C" __attribute__((visibility("default"))) int fdatasync(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  ++g_flushes;
  return real(fd);
}

namespace {

double g_anchor_ns = 0;  // the anchor's mean time per call, set by Anchor

// One attached home for the whole run, with one repository.
struct Home {
  Home() {
    if (tev_initialize() != 0) throw std::runtime_error("tev_initialize failed");
    TuningParameters t = quill::testing::wide_tuning();
    if (tev_set_tuning_param_V4(&t) != 0) throw std::runtime_error("tuning failed");
    repository = add("plant");
  }
  ~Home() { tev_uninitialize(); }
  static int32_t add(const std::string &name) {
    int32_t number = 0;
    if (tev_add_repository_V4(&number, name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("add failed");
    return number;
  }
  quill::testing::TempHome dir;
  int32_t repository = 0;
  int next = 0;
};

Home &home() {
  static Home h;
  return h;
}

// Runs one call per iteration, then sets the counters.
template <class Call>
void measure(benchmark::State &state, Call call, bool anchor = false) {
  const long before = g_flushes.load();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(call());
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  state.counters["flushes_per_call"] =
      static_cast<double>(g_flushes.load() - before) / static_cast<double>(state.iterations());
  if (anchor) g_anchor_ns = ns;
  if (g_anchor_ns > 0) state.counters["x_anchor"] = ns / g_anchor_ns;
}

void Anchor(benchmark::State &state) {
  Home &h = home();
  TuningData td{};
  (void)GetVIRAvizOdozeTuningData(&td);
  const int32_t id = NAME2RECID("HistoryParameters", 17);
  const int32_t tag = quill::records::tag(quill::records::field::kMaxNumpts);
  const int16_t type = quill::records::type::kInt32;
  (void)h;
  measure(state, [&] {
    ++td.max_numpts;
    const int32_t s = PutVIRAvizOdozeTuningData(&td);
    int16_t error = 0, status = 0;
    WDBVALS(id, 1, &tag, &type, &td.max_numpts, &error, &status);
    return s + status;
  }, true);
}
BENCHMARK(Anchor)->Unit(benchmark::kMicrosecond)->Iterations(300);

void Setter(benchmark::State &state) {
  Home &h = home();
  int32_t numpts = 1000;
  measure(state, [&] {
    ++numpts;
    return tev_set_numpts(h.repository, &numpts);
  });
}
BENCHMARK(Setter)->Unit(benchmark::kMicrosecond)->Iterations(300);

void Creation(benchmark::State &state) {
  Home &h = home();
  measure(state, [&] { return Home::add("c" + std::to_string(h.next++)); });
}
BENCHMARK(Creation)->Unit(benchmark::kMicrosecond)->Iterations(200);

void FileSetAdd(benchmark::State &state) {
  Home &h = home();
  const int32_t repository = Home::add("filesets");
  int k = 0;
  measure(state, [&] {
    std::string dir = (h.dir.path() / ("fs" + std::to_string(k++))).string();
    (void)mkdir(dir.c_str(), 0750);
    dir += "/";
    int16_t number = 0;
    return tev_addfs_V3(static_cast<int16_t>(repository), &number, dir.data(), 0, 32, 4.5f, 120);
  });
}
BENCHMARK(FileSetAdd)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
