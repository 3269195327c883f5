// bench_support.h - what the benchmark programs share: a fresh home with
// tuning limits wide enough for every benchmark, and a console reporter
// that keeps each benchmark's time for the ratios printed after the table.
#ifndef QUILL_BENCH_SUPPORT_BENCH_SUPPORT_H
#define QUILL_BENCH_SUPPORT_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "quillapi/quillapi.h"

namespace quill::bench {

// Says what failed, after the program's name, and ends the program.
[[noreturn]] inline void die(const char *program, const char *what) {
  std::fprintf(stderr, "%s: %s\n", program, what);
  std::exit(1);
}

// Tuning limits wide enough for every benchmark (the units of the _V4
// exports); a benchmark changes what it needs before setting them.
inline TuningParameters wide_tuning() {
  TuningParameters t{};
  t.max_numpts = 100000, t.min_numpts = 1, t.default_numpts = 1000;
  t.max_filesets = 113, t.bounded_fileset_count = 10;
  t.max_queue_size = 200000, t.min_queue_size = 10, t.default_queue_size = 1000;
  t.max_filesize = 2000, t.min_filesize = 1, t.default_filesize = 100;
  t.max_threshold = 100, t.default_threshold = 1;
  t.max_timespan = 300000000, t.min_timespan = 1, t.default_timespan = 3600000;
  t.max_future = 1000000, t.default_future = 3600;
  t.max_past = 1000000, t.default_past = 3600;
  t.max_cache = 1000000, t.default_cache = 256;
  t.max_insert_size = 100000, t.min_insert_size = 1, t.default_insert_size = 64;
  t.max_empty_filesets = 50;
  return t;
}

// A fresh temporary directory as QUILL_HOME, the library attached to it
// and `tuning` set: the directory.
inline std::string make_home(const char *program, const TuningParameters &tuning = wide_tuning()) {
  char pattern[] = "/tmp/quill-bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) die(program, "no temporary directory");
  setenv("QUILL_HOME", pattern, 1);
  if (tev_initialize() != 0) die(program, "the stores cannot be opened");
  if (tev_set_tuning_param_V4(&tuning) != 0) die(program, "the tuning cannot be set");
  return pattern;
}

// The console table, and each benchmark's time per iteration in ns_ by
// its name without arguments ("history_read_1m"): the median of its
// repetitions, or its one run.
class TimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      if (run.run_type == Run::RT_Iteration && run.repetitions > 1) continue;
      const std::string name = run.run_type == Run::RT_Aggregate ? run.run_name.str() : run.benchmark_name();
      ns_[name.substr(0, name.find('/'))] = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }

 protected:
  std::map<std::string, double> ns_;
};

}  // namespace quill::bench

#endif  // QUILL_BENCH_SUPPORT_BENCH_SUPPORT_H
