// bench_launch - what the care taken in starting a program costs.
//
//   wait       quill_os_start_process of /bin/true in QUILL_OS_RUN_WAIT mode:
//              affinity, /dev/null on the standard streams, every other
//              descriptor closed, signals reset, the exec failure pipe,
//              waiting for the end (as tev_start waits for the detach program)
//   detached   the same in QUILL_OS_RUN_DETACHED mode (as tev_check and the
//              detach program start theirs): a grandchild in a new session;
//              this program, its subreaper, reaps it
//   raw        posix_spawn of /bin/true and waitpid: the bare primitive
//
// After the table the ratio of each to raw is printed.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "ports/os_process.h"
#include "support/bench_support.h"

extern char **environ;

namespace {

constexpr const char *kProgram = "/bin/true";
char *kArgs[] = {const_cast<char *>(kProgram), nullptr};

void BM_raw(benchmark::State &state) {
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, kProgram, nullptr, nullptr, kArgs, environ) != 0)
      state.SkipWithError("posix_spawn");
    int status = 0;
    waitpid(pid, &status, 0);
  }
}

void BM_start(benchmark::State &state, int32_t mode) {
  QuillProcessStart start{};
  start.path = kProgram;
  start.argv = kArgs;
  start.affinity = 1;  // processor 0, which every machine has
  start.mode = mode;
  for (auto _ : state) {
    if (quill_os_start_process(&start, nullptr) != QUILL_OS_OK) state.SkipWithError("quill_os_start_process");
    if (mode == QUILL_OS_RUN_DETACHED) {
      int status = 0;
      waitpid(-1, &status, 0);  // the grandchild, reparented to this program
    }
  }
}

class RatioReporter : public quill::bench::TimesReporter {
 public:
  void print_ratios() const {
    std::printf("\n%-10s %10s %10s %8s\n", "start", "us", "raw us", "ratio");
    const auto raw = ns_.find("raw");
    if (raw == ns_.end()) return;
    for (const char *op : {"wait", "detached"}) {
      const auto it = ns_.find(op);
      if (it == ns_.end()) continue;
      std::printf("%-10s %10.1f %10.1f %7.2fx\n", op, it->second / 1000, raw->second / 1000,
                  it->second / raw->second);
    }
  }

};

}  // namespace

int main(int argc, char **argv) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  benchmark::RegisterBenchmark("raw", BM_raw)->UseRealTime()->Repetitions(5);
  benchmark::RegisterBenchmark("wait", BM_start, QUILL_OS_RUN_WAIT)->UseRealTime()->Repetitions(5);
  benchmark::RegisterBenchmark("detached", BM_start, QUILL_OS_RUN_DETACHED)->UseRealTime()->Repetitions(5);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
