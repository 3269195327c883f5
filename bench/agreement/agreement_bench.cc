// Creation that scales, the listing, the journal and the record database's
// durability, each in the same run as its reference:
//
//   Creation/N     tev_add_repository_V4 with N repositories in the stores
//                  (flat: Creation/10000 within 1.5x of Creation/10)
//   NextFree/N     NXTFREE with N records, the primitive creation asks
//   Listing/N      tev_get_all_repositories per entry with N repositories
//   TuningSet      tev_set_tuning_param_V4 (journaled) against
//   TuningRaw      its two durable writes alone (admin store, record
//                  database); the difference is the journal (lock, intent,
//                  clear)
//   Setter         tev_set_cache (journaled) against
//   SetterRaw      its header write and its one-field record write alone;
//                  syncs_per_call counts the fsync and fdatasync calls of
//                  each.  A change needs two: one admin-store commit (the
//                  change with its intent and the clear of the previous
//                  one; one fdatasync, the meta page goes out in a
//                  synchronous write) and one record-database commit (the
//                  batch with the intent's sequence); creation too
//                  (bench_flush measures each against that floor).
//   SqliteCommit/0 one record-database commit with synchronous=NORMAL,
//   SqliteCommit/1 with synchronous=FULL (the choice)
//
// Per-entry and per-call figures are in the counters.  Run:
// build/bin/bench_agreement
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sqlite3.h>

#include <atomic>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/field_tags.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

// The stores' syncs, counted: this program's fsync and fdatasync come
// before the C library's for every library it loads.
std::atomic<long> g_syncs{0};

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  ++g_syncs;
  return real(fd);
}

extern "C" __attribute__((visibility("default"))) int fdatasync(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  ++g_syncs;
  return real(fd);
}

namespace {

void count_syncs(benchmark::State &state, long before) {
  state.counters["syncs_per_call"] =
      static_cast<double>(g_syncs.load() - before) / static_cast<double>(state.iterations());
}

// A data directory holding `n` repositories, attached while it exists.
class Home {
 public:
  explicit Home(int n) {
    if (tev_initialize() != 0) throw std::runtime_error("tev_initialize failed");
    TuningParameters t = quill::testing::wide_tuning();
    if (tev_set_tuning_param_V4(&t) != 0) throw std::runtime_error("tuning failed");
    for (int k = 0; k < n; ++k) add();
  }
  ~Home() { tev_uninitialize(); }
  int32_t add() {
    const std::string name = "r" + std::to_string(next_++);
    int32_t number = 0;
    const int32_t s =
        tev_add_repository_V4(&number, name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (s != 0) throw std::runtime_error("add failed: " + std::to_string(s));
    return number;
  }
  const quill::testing::TempHome &home() const { return home_; }

 private:
  quill::testing::TempHome home_;
  int next_ = 0;
};

// One home per size, grown as the benchmarks ask and kept for the run.
Home &home_of(int n) {
  static std::map<int, std::unique_ptr<Home>> homes;
  static int current = -1;
  if (current != n) {
    homes.clear();  // one attached home at a time
    homes[n] = std::make_unique<Home>(n);
    current = n;
  }
  return *homes[n];
}

void Creation(benchmark::State &state) {
  Home &h = home_of(static_cast<int>(state.range(0)));
  const long before = g_syncs.load();
  for (auto _ : state) benchmark::DoNotOptimize(h.add());
  count_syncs(state, before);
}
BENCHMARK(Creation)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(200);

void NextFree(benchmark::State &state) {
  (void)home_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int32_t id = 1;
    NXTFREE(0, &id);
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(NextFree)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void Listing(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  (void)home_of(n);
  int32_t count = 0;
  (void)tev_numrep(&count);
  std::vector<RepositoryListEntry> entries(static_cast<size_t>(count));
  const auto capacity = static_cast<int16_t>(count);
  for (auto _ : state) {
    int16_t listed = 0;
    benchmark::DoNotOptimize(tev_get_all_repositories(&capacity, entries.data(), &listed));
  }
  state.counters["entries"] = count;
}
BENCHMARK(Listing)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void TuningSet(benchmark::State &state) {
  (void)home_of(10);
  TuningParameters t = quill::testing::wide_tuning();
  for (auto _ : state) benchmark::DoNotOptimize(tev_set_tuning_param_V4(&t));
}
BENCHMARK(TuningSet)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The two durable writes a tuning change needs, without the journal: the
// admin store's put and the same record database write through a raw
// one-field write of HistoryParameters.
void TuningRaw(benchmark::State &state) {
  (void)home_of(10);
  TuningData td{};
  (void)GetVIRAvizOdozeTuningData(&td);
  const int32_t id = NAME2RECID("HistoryParameters", 17);
  const int32_t tag = quill::records::tag(quill::records::field::kMaxNumpts);
  const int16_t type = quill::records::type::kInt32;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PutVIRAvizOdozeTuningData(&td));
    int16_t error = 0, status = 0;
    WDBVALS(id, 1, &tag, &type, &td.max_numpts, &error, &status);
  }
}
BENCHMARK(TuningRaw)->Unit(benchmark::kMicrosecond)->Iterations(300);

void Setter(benchmark::State &state) {
  Home &h = home_of(10);
  const int32_t number = h.add();
  int32_t cache = 100;
  const long before = g_syncs.load();
  for (auto _ : state) {
    ++cache;
    benchmark::DoNotOptimize(tev_set_cache(number, &cache));
  }
  count_syncs(state, before);
}
BENCHMARK(Setter)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The same change without the journal: the header read and write, and the
// one-field write of the record.
void SetterRaw(benchmark::State &state) {
  Home &h = home_of(10);
  const int32_t number = h.add();
  int16_t index = 0;
  (void)SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(number), &index);
  const int32_t record = RepositoryRecid(static_cast<uint16_t>(number));
  const int32_t tag = quill::records::tag(quill::records::field::kCache);
  const int16_t type = quill::records::type::kInt32;
  int32_t cache = 100;
  const long before = g_syncs.load();
  for (auto _ : state) {
    RepositoryHeader header{};
    (void)GetVIRAvizOdozeOneRepository(index, &header);
    header.cache = ++cache;
    benchmark::DoNotOptimize(UpdateVIRAvizOdozeOneRepositoryHeader(1, index, &header));
    int16_t error = 0, status = 0;
    WDBVALS(record, 1, &tag, &type, &cache, &error, &status);
  }
  count_syncs(state, before);
}
BENCHMARK(SetterRaw)->Unit(benchmark::kMicrosecond)->Iterations(300);

void SqliteCommit(benchmark::State &state) {
  quill::testing::TempHome home;
  sqlite3 *db = nullptr;
  sqlite3_open((home.path() / "t.db").c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  sqlite3_exec(db, state.range(0) != 0 ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", nullptr,
               nullptr, nullptr);
  sqlite3_exec(db, "CREATE TABLE t(k INTEGER PRIMARY KEY, v)", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "INSERT INTO t VALUES(1, 0)", nullptr, nullptr, nullptr);
  const long before = g_syncs.load();
  for (auto _ : state) sqlite3_exec(db, "UPDATE t SET v = v + 1 WHERE k = 1", nullptr, nullptr, nullptr);
  count_syncs(state, before);
  sqlite3_close(db);
}
BENCHMARK(SqliteCommit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
