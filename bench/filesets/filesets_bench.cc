// The cost of the file set exports on the real admin store, record
// database and directories, each against the raw store operations it has
// to make, measured in the same run in a fresh temporary data directory.
//
//   run:     tev_addfs_multiple_V3 of 10 and of 100 file sets (directories
//            created, or existing already) into a new repository vs. the
//            four durable commits
//            each file set needs: the admin store's add and entry write,
//            the record's repeat-area count and occurrence write
//   listing: tev_get_all_filesets of 100 file sets vs. the admin store's
//            repository search, header read and list read
//
// The ratios are printed after the figures.  Run: build/bin/bench_filesets
// (add --benchmark_repetitions=5 to take the median of five runs of each).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/field_lists.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

namespace {

namespace field = quill::records::field;
using quill::records::kOccurrenceFields;

// A fresh data directory with both stores attached and wide limits.
class Home {
 public:
  Home() {
    if (tev_initialize() != 0) throw std::runtime_error("tev_initialize failed");
    TuningParameters t = quill::testing::wide_tuning();
    if (tev_set_tuning_param_V4(&t) != 0) throw std::runtime_error("tev_set_tuning_param_V4 failed");
  }
  ~Home() { tev_uninitialize(); }
  std::string path() const { return home_.path().string(); }

 private:
  quill::testing::TempHome home_;
};

Home *g_home = nullptr;
int g_repositories = 0;

// A new repository with its own folder; returns its number.
int16_t new_repository(std::string *folder) {
  char name[16];
  std::snprintf(name, sizeof name, "r%05d", g_repositories++);
  *folder = g_home->path() + "/" + name;
  std::filesystem::create_directory(*folder);
  int32_t number = 0;
  const int32_t status =
      tev_add_repository_V4(&number, name, folder->data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (status != 0) throw std::runtime_error("tev_add_repository_V4 failed: " + std::to_string(status));
  return static_cast<int16_t>(number);
}

void check(bool ok, benchmark::State &state, const char *what) {
  if (!ok) state.SkipWithError(what);
}

// ---------------------------------------------------------------- a run

// The durable commits of one added file set, made directly: the admin
// store's add and the entry's write, the repeat area's count and the
// occurrence's write.
void raw_run(benchmark::State &state) {
  const auto count = static_cast<int16_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::string folder;
    const int16_t repo = new_repository(&folder);
    int16_t repository_index = 0;
    SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(repo), &repository_index);
    const int32_t record = RepositoryRecid(static_cast<uint16_t>(repo));
    state.ResumeTiming();
    for (int16_t k = 1; k <= count; ++k) {
      FileSetEntry e{};
      e.fs_record_status = 3;
      std::snprintf(e.fs_path, sizeof e.fs_path, "%s/fs%03d/", folder.c_str(), k);
      std::memcpy(e.current_fs_path, e.fs_path, sizeof e.fs_path);
      int16_t number = 0, index = 0;
      int32_t s = AddVIRAvizOdozeOneFileSet(repository_index, &number, &index);
      s |= UpdateVIRAvizOdozeOneFileSet(0, repository_index, index, &e);
      s |= setNumFilesets(record, number);
      std::array<int32_t, 18> tags = kOccurrenceFields.tags;
      for (int32_t &t : tags) t |= number;
      unsigned char values[kOccurrenceFields.size] = {};
      int16_t errors[18] = {}, status = -3;
      WDBVALS(record, 18, tags.data(), kOccurrenceFields.types.data(), values, errors, &status);
      check(s == 0 && status == 0, state, "raw run failed");
    }
  }
}

void addfs_multiple(benchmark::State &state) {
  const auto count = static_cast<int16_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::string folder;
    const int16_t repo = new_repository(&folder);
    char tmpl[256];
    std::snprintf(tmpl, sizeof tmpl, "%s/fs001", folder.c_str());
    state.ResumeTiming();
    check(tev_addfs_multiple_V3(repo, tmpl, count, 1, 1, 0, 0, 0) == 0, state,
          "tev_addfs_multiple_V3 failed");
  }
}

// The same run into directories that exist already: the export without
// the directory creation.
void addfs_multiple_existing(benchmark::State &state) {
  const auto count = static_cast<int16_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::string folder;
    const int16_t repo = new_repository(&folder);
    for (int k = 1; k <= count; ++k) {
      char dir[300];
      std::snprintf(dir, sizeof dir, "%s/fs%03d", folder.c_str(), k);
      std::filesystem::create_directory(dir);
    }
    char tmpl[256];
    std::snprintf(tmpl, sizeof tmpl, "%s/fs001", folder.c_str());
    state.ResumeTiming();
    check(tev_addfs_multiple_V3(repo, tmpl, count, 0, 1, 0, 0, 0) == 0, state,
          "tev_addfs_multiple_V3 failed");
  }
}

// ------------------------------------------------------------ listing

int16_t g_listed_repo = 0;

void raw_listing(benchmark::State &state) {
  std::vector<FileSetEntry> block(110);
  RepositoryHeader h;
  for (auto _ : state) {
    int16_t index = 0, count = 0;
    int32_t s = SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(g_listed_repo), &index);
    s |= GetVIRAvizOdozeOneRepository(index, &h);
    s |= GetVIRAvizOdozeAllFileSetsForOneRepository(index, 110, block.data(), &count);
    check(s == 0 && count == 100, state, "raw listing failed");
    benchmark::DoNotOptimize(block.data());
  }
}

void get_all_filesets(benchmark::State &state) {
  std::vector<FileSetSummary> list(100);
  const int16_t capacity = 100;
  for (auto _ : state) {
    int16_t count = 0;
    check(tev_get_all_filesets(g_listed_repo, &capacity, list.data(), &count) == 0 && count == 100, state,
          "tev_get_all_filesets failed");
    benchmark::DoNotOptimize(list.data());
  }
}

// ------------------------------------------------------------- running

// Keeps the real time per iteration of every benchmark that ran; with
// --benchmark_repetitions the median of the repetitions.
class Collector : public benchmark::ConsoleReporter {
 public:
  bool ReportContext(const Context &context) override {
    if (described_) return true;
    described_ = true;
    return ConsoleReporter::ReportContext(context);
  }
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.error_occurred) continue;
      const std::string key =
          run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      const double per_iteration =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        seconds[key] = per_iteration;
        medians_.insert(key);
      } else if (run.run_type == Run::RT_Iteration && medians_.count(key) == 0) {
        seconds[key] = per_iteration;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;

 private:
  bool described_ = false;
  std::set<std::string> medians_;
};

void print_ratio(const Collector &c, const std::string &what, const std::string &against, const char *aim) {
  auto a = c.seconds.find(what), b = c.seconds.find(against);
  if (a == c.seconds.end() || b == c.seconds.end()) {
    std::printf("  (%s or %s did not run)\n", what.c_str(), against.c_str());
    return;
  }
  std::printf("  %-36s / %-28s = %6.2f   %s\n", what.c_str(), against.c_str(), a->second / b->second, aim);
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  try {
    Home home;
    g_home = &home;
    // Every iteration fills a new repository: a fixed count keeps the store
    // small and both sides comparable.
    for (int count : {10, 100}) {
      benchmark::RegisterBenchmark("raw_run", raw_run)
          ->Arg(count)
          ->Iterations(5)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("tev_addfs_multiple_V3", addfs_multiple)
          ->Arg(count)
          ->Iterations(5)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("tev_addfs_multiple_V3_dirs_exist", addfs_multiple_existing)
          ->Arg(count)
          ->Iterations(5)
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::ClearRegisteredBenchmarks();

    std::string folder;
    g_listed_repo = new_repository(&folder);
    char tmpl[256];
    std::snprintf(tmpl, sizeof tmpl, "%s/fs001", folder.c_str());
    if (tev_addfs_multiple_V3(g_listed_repo, tmpl, 100, 1, 1, 0, 0, 0) != 0)
      throw std::runtime_error("the listed repository's file sets could not be added");
    benchmark::RegisterBenchmark("raw_listing", raw_listing)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("tev_get_all_filesets", get_all_filesets)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::ClearRegisteredBenchmarks();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "bench_filesets: %s\n", e.what());
    return 1;
  }

  std::printf("\nRatios (export / raw store operations, same run):\n");
  print_ratio(collector, "tev_addfs_multiple_V3/10", "raw_run/10", "");
  print_ratio(collector, "tev_addfs_multiple_V3/100", "raw_run/100", "aim <= 1.5");
  print_ratio(collector, "tev_addfs_multiple_V3_dirs_exist/100", "raw_run/100",
              "without creating directories");
  print_ratio(collector, "tev_get_all_filesets", "raw_listing", "aim <= 1.5");
  std::printf("Growth from 10 to 100 file sets (x10 file sets):\n");
  print_ratio(collector, "tev_addfs_multiple_V3/100", "tev_addfs_multiple_V3/10", "aim ~10");
  print_ratio(collector, "raw_run/100", "raw_run/10", "");
  benchmark::Shutdown();
  return 0;
}
