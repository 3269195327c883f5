// bench_check - what checking a file set's data files costs next to
// reading them.
//
//   check   the structural and the content check (tevarcmanlck -o) of a
//           file set of 2,000,000 values written in batches of 64
//   cat     the same three files read front to back in 128 KiB blocks
//           (what cat does), the bytes touched once
//
// Both read from the page cache (the files are read once before).  After
// the table the ratio check / cat is printed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "check.h"
#include "data_files.h"
#include "support/bench_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kValues = 2000000, kBatch = 64;

std::string g_dir;

void make_fileset() {
  char pattern[] = "/tmp/quill-bench-check.XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::exit(1);
  g_dir = std::string(pattern) + "/fs1";
  quill::archive::FilesetFiles files;
  std::string error;
  if (!files.open(g_dir, 1, 1, &error)) {
    std::fprintf(stderr, "bench_check: %s\n", error.c_str());
    std::exit(1);
  }
  std::vector<TevValue> batch(kBatch);
  for (int first = 0; first < kValues; first += kBatch) {
    for (int i = 0; i < kBatch; ++i)
      batch[static_cast<size_t>(i)] = {1000000 + first + i, (first + i) * 0.25, static_cast<uint32_t>(1 + i),
                                       0};
    if (!files.append(batch.data(), batch.size(), &error)) std::exit(1);
  }
  files.sync();
}

void BM_check(benchmark::State &state) {
  for (auto _ : state) {
    const quill::check::Findings s = quill::check::check_structure(g_dir),
                                 c = quill::check::check_content(g_dir);
    if (s.status != quill::check::kPassed || c.status != quill::check::kPassed)
      state.SkipWithError("findings");
  }
}

void BM_cat(benchmark::State &state) {
  std::vector<char> buffer(128 * 1024);
  for (auto _ : state) {
    size_t total = 0;
    for (const char *name : {"/arc.dat", "/arc.byte", "/arc.key"}) {
      const int fd = open((g_dir + name).c_str(), O_RDONLY | O_CLOEXEC);
      for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<size_t>(n);
      close(fd);
    }
    benchmark::DoNotOptimize(total);
  }
}

class RatioReporter : public quill::bench::TimesReporter {
 public:
  void print_ratio() const {
    if (ns_.count("check") == 0 || ns_.count("cat") == 0) return;
    std::printf("\ncheck -o %.1f ms, cat %.1f ms: %.2fx\n", ns_.at("check") / 1e6, ns_.at("cat") / 1e6,
                ns_.at("check") / ns_.at("cat"));
  }

};

}  // namespace

int main(int argc, char **argv) {
  make_fileset();
  benchmark::RegisterBenchmark("cat", BM_cat)->UseRealTime()->Repetitions(5);
  benchmark::RegisterBenchmark("check", BM_check)->UseRealTime()->Repetitions(5);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio();
  std::error_code ec;
  fs::remove_all(fs::path(g_dir).parent_path(), ec);
  benchmark::Shutdown();
  return 0;
}
