// bench_archive - what talking to an archive costs above the socket and
// the files themselves.
//
//   round_trip   tev_get_arc_running_status: one 16-byte request and a
//                32-byte answer on the connection tevuser keeps, the
//                archive checking the asking user's rights
//                raw: 16 bytes out, 32 bytes back on one kept connection,
//                against a bare echo thread on a Unix socket
//   connect_trip raw: the same with a connect and close each time: what
//                a library that did not keep its connection would pay
//   rights_trip  tev_backup_progress_local, a request that needs the read
//                bit: the round trip with the archive's check of the
//                asking user's rights (against raw round_trip)
//   feed_100k    100,000 values through tev_feed_values in requests of
//                1,000, until the archive has written them and synced
//                raw: the same 100,000 records, quality bytes and batch
//                keys written with write() in batches of 1,000, then synced
//                raw_feed_100k_synced: the same with one fdatasync of each
//                file after every batch (what syncing every batch costs)
//   feed_to_durable  one value fed until the archive has written and
//                synced it, at the default sync interval (1 s)
//                raw: one record appended to each file and each synced
//
// The archive runs as its own process (tevarchive beside this program) on
// a temporary home.  After the table the ratio archive / raw is printed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ports/tevuser.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "support/bench_support.h"

namespace {

namespace fs = std::filesystem;

// Must stay a multiple of kBatch: the feed loops step by whole batches and index first + kBatch -
// 1, so 100,000 / 1,000 gives exactly 100 batches a pass.
constexpr int kValues = 100000;
constexpr int kBatch = 1000;
constexpr int kRequestBytes = 16, kAnswerBytes = 32;

std::string g_home;
pid_t g_archive = -1;
// The repository's number as the API returns it. Calls that take a zero-based index get
// g_repository - 1, while tev_stop and the search by number get the number itself.
int32_t g_repository = 0;

int64_t now_us() {
  // The wall clock, not the steady one, because the result serves as the time stamp of values and
  // not to measure durations.
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// ------------------------------------------------------------- the setup

[[noreturn]] void die(const char *what) { quill::bench::die("bench_archive", what); }

// A home with one repository of three file sets and a running archive.
void start_archive() {
  g_home = quill::bench::make_home("bench_archive");
  char path[256];
  std::snprintf(path, sizeof path, "%s/plant", g_home.c_str());
  int32_t numpts = 1000, queue = 2 * kValues, filesize = 2000, cache = kValues, insert = kBatch;
  if (tev_add_repository_V4(&g_repository, "plant", path, nullptr, &numpts, &queue, nullptr, nullptr,
                            &filesize, nullptr, nullptr, &cache, &insert, nullptr) != 0)
    die("the repository cannot be added");
  int16_t repo_index = 0;
  SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(g_repository), &repo_index);
  for (int k = 1; k <= 3; ++k) {
    int16_t number = 0, index = 0;
    FileSetEntry e{};
    if (AddVIRAvizOdozeOneFileSet(repo_index, &number, &index) != 0 ||
        GetVIRAvizOdozeOneFileSet(index, &e) != 0)
      die("a file set cannot be added");
    e.fs_record_status = 1;
    e.fs_use_global_flag = 1;
    std::snprintf(e.fs_path, sizeof e.fs_path, "%s/plant/fs%d/", g_home.c_str(), k);
    UpdateVIRAvizOdozeOneFileSet(1, repo_index, index, &e);
  }
  const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "tevarchive").string();
  g_archive = fork();
  if (g_archive == 0) {
    execl(program.c_str(), program.c_str(), "-rplant", static_cast<char *>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 1000 && tev_get_arc_running_status(g_repository - 1, 0, 0) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (tev_get_arc_running_status(g_repository - 1, 0, 0) != 0) die("the archive does not answer");
}

void stop_archive() {
  tev_stop(g_repository);
  // Waits for the process to end before the home is removed, so the archive no longer has files in
  // use there.
  waitpid(g_archive, nullptr, 0);
  tev_uninitialize();
  std::error_code ec;
  fs::remove_all(g_home, ec);
}

// ----------------------------------------------------------- round trip

// A bare server: for each connection, read 16 bytes, write 32, close.
struct EchoServer {
  // Lies under g_home, so start_archive must have run. The path has 33 characters and fits the 108
  // bytes Linux gives sun_path.
  std::string path;
  int fd = -1;
  std::thread thread;
  // Atomic because the destructor sets it while the server thread reads it.
  std::atomic<bool> stop{false};

  EchoServer() {
    path = g_home + "/echo.sock";
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 64) != 0)
      die("no echo socket");
    thread = std::thread([this] {
      char buffer[kAnswerBytes] = {};
      for (;;) {
        const int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0 || stop) break;
        while (recv(c, buffer, kRequestBytes, MSG_WAITALL) == kRequestBytes &&
               send(c, buffer, kAnswerBytes, MSG_NOSIGNAL) == kAnswerBytes) {
        }
        close(c);
      }
    });
  }
  ~EchoServer() {
    stop = true;
    shutdown(fd, SHUT_RDWR);
    thread.join();
    close(fd);
    unlink(path.c_str());
  }
};

void BM_raw_connect_trip(benchmark::State &state) {
  EchoServer server;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", server.path.c_str());
  char request[kRequestBytes] = {}, answer[kAnswerBytes];
  for (auto _ : state) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        send(fd, request, sizeof request, MSG_NOSIGNAL) != kRequestBytes ||
        recv(fd, answer, sizeof answer, MSG_WAITALL) != kAnswerBytes)
      state.SkipWithError("echo failed");
    close(fd);
  }
}

void BM_raw_round_trip(benchmark::State &state) {
  EchoServer server;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", server.path.c_str());
  char request[kRequestBytes] = {}, answer[kAnswerBytes];
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) state.SkipWithError("no echo");
  for (auto _ : state) {
    if (send(fd, request, sizeof request, MSG_NOSIGNAL) != kRequestBytes ||
        recv(fd, answer, sizeof answer, MSG_WAITALL) != kAnswerBytes)
      state.SkipWithError("echo failed");
  }
  close(fd);
}

void BM_archive_round_trip(benchmark::State &state) {
  int32_t running = 0, pid = 0;
  for (auto _ : state) {
    // The API takes the output addresses as integers, hence the casts.
    if (tev_get_arc_running_status(g_repository - 1, reinterpret_cast<intptr_t>(&running),
                                   reinterpret_cast<intptr_t>(&pid)) != 0)
      state.SkipWithError("no answer");
  }
}

void BM_archive_rights_trip(benchmark::State &state) {
  int32_t percent = 0;
  for (auto _ : state) {
    if (tev_backup_progress_local(g_repository - 1, reinterpret_cast<intptr_t>(&percent), 0) != 0)
      state.SkipWithError("no answer");
  }
}

// ------------------------------------------------------------------ feed

std::vector<TevValue> make_values() {
  std::vector<TevValue> v(kValues);
  // One base time for the whole set, so the stamps rise by 1 us from value to value. Value 1,500
  // gets now + 1,500, 750.0 and point 501, and a batch holds the points 1 to 1000 once each.
  const int64_t now = now_us();
  for (int i = 0; i < kValues; ++i)
    v[static_cast<size_t>(i)] = {now + i, i * 0.5, static_cast<uint32_t>(1 + i % 1000), 0};
  return v;
}

// The raw writes of the 100,000 values: batches of kBatch into the three
// files, then one fdatasync of each at the end, or (sync_each_batch) one
// after every batch.
void raw_feed(benchmark::State &state, bool sync_each_batch);

void BM_raw_feed_100k(benchmark::State &state) { raw_feed(state, false); }
void BM_raw_feed_100k_synced(benchmark::State &state) { raw_feed(state, true); }

void raw_feed(benchmark::State &state, bool sync_each_batch) {
  const std::vector<TevValue> values = make_values();
  const std::string dir = g_home + "/raw";
  fs::create_directories(dir);
  struct Record {
    int64_t time_us;
    double value;
    uint32_t point, reserved;
  };
  struct Key {
    uint64_t first;
    uint32_t count, crc;
    int64_t min, max;
  };
  std::vector<Record> records(kBatch);
  std::vector<uint8_t> quality(kBatch);
  for (auto _ : state) {
    const int dat = open((dir + "/arc.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
    const int byte = open((dir + "/arc.byte").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
    const int key = open((dir + "/arc.key").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
    for (int first = 0; first < kValues; first += kBatch) {
      for (int i = 0; i < kBatch; ++i) {
        const TevValue &v = values[static_cast<size_t>(first + i)];
        records[static_cast<size_t>(i)] = {v.time_us, v.value, v.point, 0};
        quality[static_cast<size_t>(i)] = static_cast<uint8_t>(v.status);
      }
      const Key k{static_cast<uint64_t>(first), kBatch, 0, values[static_cast<size_t>(first)].time_us,
                  values[static_cast<size_t>(first + kBatch - 1)].time_us};
      if (write(dat, records.data(), kBatch * sizeof(Record)) < 0 ||
          write(byte, quality.data(), kBatch) < 0 || write(key, &k, sizeof k) < 0)
        state.SkipWithError("write failed");
      if (sync_each_batch && (fdatasync(dat) != 0 || fdatasync(byte) != 0 || fdatasync(key) != 0))
        state.SkipWithError("sync failed");
    }
    fdatasync(dat);
    fdatasync(byte);
    fdatasync(key);
    close(dat);
    close(byte);
    close(key);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_archive_feed_100k(benchmark::State &state) {
  const std::vector<TevValue> values = make_values();
  const int32_t r = g_repository - 1;
  for (auto _ : state) {
    state.PauseTiming();
    // The count of written values runs on across passes, so a pass is complete when it has grown
    // by 100,000 from this snapshot. Taking the snapshot is not timed.
    TevQueueSummary before{};
    tev_queue_summary_local(r, reinterpret_cast<intptr_t>(&before));
    state.ResumeTiming();
    for (int first = 0; first < kValues; first += kBatch) {
      int32_t accepted = 0;
      // A partly accepted batch counts as refused, since the pass stands for the full 100,000
      // values.
      if (tev_feed_values(r, values.data() + first, kBatch, &accepted) != 0 || accepted != kBatch)
        state.SkipWithError("values refused");
    }
    // Written by the archive and synced to disk.
    for (TevQueueSummary q{}; tev_queue_summary_local(r, reinterpret_cast<intptr_t>(&q)) == 0 &&
                              q.written < before.written + kValues;)
      std::this_thread::yield();
    // Timed as well, as the counterpart of the raw pass's fdatasync calls.
    tev_save_cache_local(r, 0, 0);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

// ------------------------------------------------------ feed to durable

// One value fed until the archive reports it written and synced (nothing
// cached): what a lone value waits for at the sync interval in effect.
void BM_archive_feed_to_durable(benchmark::State &state) {
  const int32_t r = g_repository - 1;
  for (auto _ : state) {
    TevQueueSummary before{};
    tev_queue_summary_local(r, reinterpret_cast<intptr_t>(&before));
    const TevValue v{now_us(), 1.0, 1, 0};
    int32_t accepted = 0;
    if (tev_feed_values(r, &v, 1, &accepted) != 0 || accepted != 1) state.SkipWithError("value refused");
    for (TevQueueSummary q{}; tev_queue_summary_local(r, reinterpret_cast<intptr_t>(&q)) == 0 &&
                              (q.written < before.written + 1 || q.cached != 0);)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// One record appended to each of the three files and each synced.
void BM_raw_feed_to_durable(benchmark::State &state) {
  const std::string dir = g_home + "/raw-one";
  fs::create_directories(dir);
  int fds[3];
  const char *names[3] = {"/arc.dat", "/arc.byte", "/arc.key"};
  for (int k = 0; k < 3; ++k)
    fds[k] = open((dir + names[k]).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0660);
  const char record[32] = {};
  const size_t sizes[3] = {24, 1, 32};
  for (auto _ : state)
    for (int k = 0; k < 3; ++k)
      if (write(fds[k], record, sizes[k]) < 0 || fdatasync(fds[k]) != 0) state.SkipWithError("write failed");
  for (int fd : fds) close(fd);
}

class RatioReporter : public quill::bench::TimesReporter {
 public:
  void print_ratios() const {
    // Each archive figure against its raw anchor.
    const struct {
      const char *label, *archive, *raw;
    } pairs[] = {
        {"round_trip", "archive_round_trip", "raw_round_trip"},
        {"feed_100k", "archive_feed_100k", "raw_feed_100k"},
        {"feed_100k/sync_per_batch", "archive_feed_100k", "raw_feed_100k_synced"},
        {"feed_to_durable", "archive_feed_to_durable", "raw_feed_to_durable"},
    };
    std::printf("\n%-26s %14s %14s %9s\n", "operation", "archive us", "raw us", "ratio");
    for (const auto &p : pairs) {
      auto a = ns_.find(p.archive), r = ns_.find(p.raw);
      if (a == ns_.end() || r == ns_.end()) continue;
      std::printf("%-26s %14.1f %14.1f %8.2fx\n", p.label, a->second / 1000, r->second / 1000,
                  a->second / r->second);
    }
    auto rights = ns_.find("archive_rights_trip"), raw = ns_.find("raw_round_trip");
    if (rights != ns_.end() && raw != ns_.end())
      std::printf("%-12s %14.1f %14.1f %7.2fx  (a request that needs the read bit / raw)\n", "rights_trip",
                  rights->second / 1000, raw->second / 1000, rights->second / raw->second);
    auto a = ns_.find("archive_round_trip"), c = ns_.find("raw_connect_trip");
    if (a != ns_.end() && c != ns_.end())
      std::printf("%-12s %14.1f %14.1f %7.2fx  (archive on its kept connection / raw connecting each time)\n",
                  "vs_connect", a->second / 1000, c->second / 1000, a->second / c->second);
  }

};

}  // namespace

int main(int argc, char **argv) {
  start_archive();
  benchmark::RegisterBenchmark("raw_round_trip", BM_raw_round_trip)->UseRealTime()->Repetitions(5);
  benchmark::RegisterBenchmark("raw_connect_trip", BM_raw_connect_trip)->UseRealTime()->Repetitions(5);
  benchmark::RegisterBenchmark("archive_round_trip", BM_archive_round_trip)->UseRealTime()->Repetitions(5);
  benchmark::RegisterBenchmark("archive_rights_trip", BM_archive_rights_trip)->UseRealTime()->Repetitions(5);
  benchmark::RegisterBenchmark("raw_feed_100k", BM_raw_feed_100k)
      ->UseRealTime()
      ->Iterations(10)
      ->Repetitions(3);
  benchmark::RegisterBenchmark("archive_feed_100k", BM_archive_feed_100k)
      ->UseRealTime()
      ->Iterations(10)
      ->Repetitions(3);
  benchmark::RegisterBenchmark("raw_feed_100k_synced", BM_raw_feed_100k_synced)
      ->UseRealTime()
      ->Iterations(3)
      ->Repetitions(3);
  benchmark::RegisterBenchmark("raw_feed_to_durable", BM_raw_feed_to_durable)->UseRealTime()->Repetitions(3);
  benchmark::RegisterBenchmark("archive_feed_to_durable", BM_archive_feed_to_durable)
      ->UseRealTime()
      ->Iterations(5)
      ->Repetitions(3);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  stop_archive();
  benchmark::Shutdown();
  return 0;
}
