// The audit trail's cost on a setter, in the same run as its references:
//
//   Setter          tev_set_cache: journaled, with its audit entry
//   RawCommits      the two durable commits a setter needs, alone: the
//                   admin store's header write and the record database's
//                   one-field write in a batch
//   RawWithTrail    the same two commits plus what the trail adds to them:
//                   the repository and its file sets read before and after,
//                   and the entry appended inside the batch
//
// trail_share (on RawWithTrail) = (RawWithTrail - RawCommits) / Setter:
// the part of a setter's time the trail takes.  The library has no switch
// to leave the trail out, so the trail is measured on the raw commits it
// rides on.  Run: build/bin/bench_audit --benchmark_repetitions=9 (the
// figures are dominated by the two syncs; the last trail_share line is
// that of the medians).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/field_tags.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

namespace {

struct Home {
  Home() {
    if (tev_initialize() != 0) throw std::runtime_error("tev_initialize failed");
    TuningParameters t = quill::testing::wide_tuning();
    if (tev_set_tuning_param_V4(&t) != 0) throw std::runtime_error("tuning failed");
    if (tev_add_repository_V4(&number, "plant1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("creation failed");
    (void)SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(number), &index);
    record = RepositoryRecid(static_cast<uint16_t>(number));
  }
  ~Home() { tev_uninitialize(); }
  quill::testing::TempHome dir;
  int32_t number = 0;
  int16_t index = 0;
  int32_t record = 0;
};

Home &home() {
  static Home h;
  return h;
}

double g_setter_us = 0, g_raw_us = 0;

void Setter(benchmark::State &state) {
  Home &h = home();
  int32_t cache = 100;
  for (auto _ : state) {
    ++cache;
    benchmark::DoNotOptimize(tev_set_cache(h.number, &cache));
  }
}
BENCHMARK(Setter)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The two commits; with `trail`, the trail's reads and entry too.
void commits(benchmark::State &state, bool trail) {
  Home &h = home();
  const int32_t tag = quill::records::tag(quill::records::field::kCache);
  const int16_t type = quill::records::type::kInt32;
  int32_t cache = 100000;
  std::vector<FileSetEntry> filesets(4);
  MirtalAuditEntry entry{};
  std::strcpy(entry.user, "bench");
  std::strcpy(entry.program, "bench_audit");
  std::strcpy(entry.export_name, "set_cache");
  std::strcpy(entry.repository_name, "plant1");
  std::strcpy(entry.field, "cache");
  entry.repository_number = h.number;
  for (auto _ : state) {
    (void)BeginVIRAvizOdozeChange();
    (void)BeginMirtalBatch();
    RepositoryHeader header{}, before{};
    if (trail) {
      (void)GetVIRAvizOdozeOneRepository(h.index, &before);
      int16_t n = 0;
      (void)GetVIRAvizOdozeAllFileSetsForOneRepository(h.index, 4, filesets.data(), &n);
    }
    (void)GetVIRAvizOdozeOneRepository(h.index, &header);
    header.cache = ++cache;
    (void)UpdateVIRAvizOdozeOneRepositoryHeader(1, h.index, &header);
    int16_t error = 0, status = 0;
    WDBVALS(h.record, 1, &tag, &type, &cache, &error, &status);
    if (trail) {
      RepositoryHeader after{};
      (void)GetVIRAvizOdozeOneRepository(h.index, &after);
      int16_t n = 0;
      (void)GetVIRAvizOdozeAllFileSetsForOneRepository(h.index, 4, filesets.data(), &n);
      std::snprintf(entry.before, sizeof entry.before, "%d", before.cache);
      std::snprintf(entry.after, sizeof entry.after, "%d", after.cache);
      benchmark::DoNotOptimize(AppendMirtalAuditEntry(&entry));
    }
    (void)EndVIRAvizOdozeChange(1);
    (void)EndMirtalBatch(1, 0);
  }
}

void RawCommits(benchmark::State &state) { commits(state, false); }
BENCHMARK(RawCommits)->Unit(benchmark::kMicrosecond)->Iterations(300);

void RawWithTrail(benchmark::State &state) { commits(state, true); }
BENCHMARK(RawWithTrail)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  struct Keep : benchmark::ConsoleReporter {
    void ReportRuns(const std::vector<Run> &runs) override {
      for (const Run &r : runs) {
        // With --benchmark_repetitions the median is reported last of each.
        if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
        const double us = r.GetAdjustedRealTime();
        if (r.run_name.function_name == "Setter") g_setter_us = us;
        if (r.run_name.function_name == "RawCommits") g_raw_us = us;
        if (r.run_name.function_name == "RawWithTrail" && g_setter_us > 0 && g_raw_us > 0) {
          std::printf("trail_share: (RawWithTrail - RawCommits) / Setter = %.3f; RawWithTrail / RawCommits = %.3f\n",
                      (us - g_raw_us) / g_setter_us, us / g_raw_us);
        }
      }
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
