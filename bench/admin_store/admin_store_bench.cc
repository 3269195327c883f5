// bench_admin_store - what the admin store costs above LMDB itself.
//
// For 10 and 10,000 repositories, each store operation is measured next to
// the raw LMDB transaction it is built on, on a raw environment with the
// same flags, the same record sizes and the same number of records:
//   get              GetVIRAvizOdozeOneRepository      raw: read txn, get and copy 1144 bytes
//   sealed_get       the raw get and the store's check of the record's seal
//                    (CRC-32C of key and record): the checksum's cost
//   search_number    SearchVIRAvizOdozeRepositoryByNumber  raw: read txn, get and copy by number
//   search_name      SearchVIRAvizOdozeRepositoryByName    raw: read txn, get and copy by name
//   update           UpdateVIRAvizOdozeOneRepositoryHeader raw: write txn, put 1144 bytes, commit
// the two updates again on a memory file system ("_memfs"), where
// the sync costs nothing and the store's own work shows ("update_memfs"),
// and the commit of the raw write under each sync policy (full, nometasync,
// nosync), the measurement behind the store's choice.  After the usual
// table it prints the ratio store / raw of the medians of each pair.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "crc32c.h"
#include "ports/viravizodoze.h"
#include "ports/viravizodoze_status.h"

namespace {

constexpr int kSizes[] = {10, 10000};
constexpr size_t kMapSize = size_t{1} << 30;

// A memory file system, where a commit's sync costs nothing: updates there
// show the store's own work without the disk's wandering latency.
constexpr const char *kMemoryFs = "/dev/shm";

std::string make_temp_dir(bool in_memory = false) {
  const char *tmp = std::getenv("TMPDIR");
  std::string base = in_memory ? kMemoryFs : (tmp != nullptr && *tmp ? tmp : "/tmp");
  std::string pattern = base + "/quill-bench.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

std::string repository_name(int i) { return "repository_" + std::to_string(i); }

// Index of the k-th access: every record in turn, in a scattered order.
int key_of(int64_t k, int n) { return static_cast<int>((k * 7919) % n) + 1; }

// A raw LMDB environment shaped like the store: records by index, an
// index by number and one by name.
struct RawEnv {
  MDB_env *env = nullptr;
  MDB_dbi records = 0, by_number = 0, by_name = 0;

  RawEnv(const std::string &dir, int n, unsigned sync_flags) {
    const std::string path = dir + "/raw.mdb";
    if (mdb_env_create(&env) != 0 || mdb_env_set_maxdbs(env, 8) != 0 ||
        mdb_env_set_mapsize(env, kMapSize) != 0 ||
        mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | sync_flags, 0660) != 0) {
      std::abort();
    }
    MDB_txn *txn;
    mdb_txn_begin(env, nullptr, 0, &txn);
    mdb_dbi_open(txn, "repo", MDB_CREATE | MDB_INTEGERKEY, &records);
    mdb_dbi_open(txn, "repo_by_number", MDB_CREATE | MDB_INTEGERKEY, &by_number);
    mdb_dbi_open(txn, "repo_by_name", MDB_CREATE, &by_name);
    RepositoryHeader h{};
    for (uint32_t i = 1; i <= static_cast<uint32_t>(n); ++i) {
      std::snprintf(h.name, sizeof h.name, "%s", repository_name(static_cast<int>(i)).c_str());
      MDB_val k{sizeof i, &i}, v{sizeof h, &h}, iv{sizeof i, &i};
      MDB_val nk{std::strlen(h.name), h.name}, nv{8, &i};
      uint32_t pair[2] = {i, i};
      nv.mv_data = pair;
      mdb_put(txn, records, &k, &v, 0);
      mdb_put(txn, by_number, &k, &iv, 0);
      mdb_put(txn, by_name, &nk, &nv, 0);
    }
    if (mdb_txn_commit(txn) != 0) std::abort();
  }
  ~RawEnv() { mdb_env_close(env); }

  // One read transaction that gets one value and copies it out, as a
  // store read delivers it; returns the number of bytes copied.
  size_t read(MDB_dbi dbi, MDB_val key, void *out) const {
    MDB_txn *txn;
    mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
    MDB_val v;
    size_t copied = 0;
    if (mdb_get(txn, dbi, &key, &v) == 0) {
      std::memcpy(out, v.mv_data, v.mv_size);
      copied = v.mv_size;
    }
    mdb_txn_abort(txn);
    return copied;
  }

  void write(uint32_t key, const RepositoryHeader &h) const {
    MDB_txn *txn;
    mdb_txn_begin(env, nullptr, 0, &txn);
    MDB_val k{sizeof key, &key}, v{sizeof h, const_cast<RepositoryHeader *>(&h)};
    mdb_put(txn, records, &k, &v, 0);
    if (mdb_txn_commit(txn) != 0) std::abort();
  }
};

// Writes a configuration file of n repositories into dir and loads it.
void fill_store(const std::string &dir, int n) {
  nlohmann::ordered_json repos = nlohmann::ordered_json::array();
  TuningData td{};
  if (GetVIRAvizOdozeTuningData(&td) != VIZ_OK) std::abort();
  for (int i = 1; i <= n; ++i) {
    nlohmann::ordered_json r = {{"number", i}, {"name", repository_name(i)}};
    for (const char *text : {"current_path", "path", "current_backup_path", "backup_path"}) {
      r[text] = "";
    }
    for (const char *f :
         {"repository_status", "current_numpts", "numpts", "current_queue_size", "queue_size", "filesize",
          "current_timespan", "timespan", "future", "past", "current_cache", "cache", "current_insert_size",
          "insert_size", "current_empty_filesets", "empty_filesets"}) {
      r[f] = 1;
    }
    r["current_threshold"] = 0.5;
    r["threshold"] = 0.5;
    r["filesets"] = nlohmann::ordered_json::array();
    repos.push_back(std::move(r));
  }
  // Tuning data as the store saves it.
  if (SaveVIRAvizOdozeToConfig() != VIZ_OK) std::abort();
  nlohmann::ordered_json doc;
  std::ifstream(dir + "/admin_store.json") >> doc;
  doc["repositories"] = std::move(repos);
  std::ofstream(dir + "/admin_store.json") << doc.dump();
  if (LoadFromConfigIntoVIRAvizOdoze() != VIZ_OK) std::abort();
}

// The store and the raw environment for one size and medium; one is
// attached at a time (the store keeps one environment per process).
struct World {
  int n;
  bool in_memory;
  std::string store_dir, raw_dir;
  std::unique_ptr<RawEnv> raw;
};

std::map<int, World> g_worlds;
std::vector<std::string> g_commit_dirs;
int g_attached = 0;

// Set while a benchmark of the memory file system runs.
bool g_in_memory = false;
constexpr int kInMemory = 1 << 20;

// The world of `n` repositories on the current medium, attached.
World &world(int64_t n) {
  const int key = static_cast<int>(n) | (g_in_memory ? kInMemory : 0);
  auto [it, fresh] = g_worlds.try_emplace(key);
  World &w = it->second;
  if (fresh) {
    w.n = static_cast<int>(n);
    w.in_memory = g_in_memory;
    w.store_dir = make_temp_dir(w.in_memory);
    w.raw_dir = make_temp_dir(w.in_memory);
    w.raw = std::make_unique<RawEnv>(w.raw_dir, w.n, 0);
  }
  if (g_attached != key) {
    DetachFromVIRAvizOdozeSharedMemory();
    setenv("QUILL_HOME", w.store_dir.c_str(), 1);
    if (AttachToVIRAvizOdozeSharedMemory() != VIZ_OK) std::abort();
    if (fresh) fill_store(w.store_dir, w.n);
    g_attached = key;
  }
  return w;
}

void BM_raw_get(benchmark::State &state) {
  World &w = world(state.range(0));
  RepositoryHeader h;
  int64_t k = 0;
  for (auto _ : state) {
    uint32_t key = static_cast<uint32_t>(key_of(k++, w.n));
    benchmark::DoNotOptimize(w.raw->read(w.raw->records, MDB_val{sizeof key, &key}, &h));
    benchmark::DoNotOptimize(h);
  }
}

// The raw read with the check every store read makes: CRC-32C of the key
// and the record's bytes, compared with a seal.
void BM_sealed_get(benchmark::State &state) {
  World &w = world(state.range(0));
  RepositoryHeader h;
  int64_t k = 0;
  uint32_t mismatches = 0;
  for (auto _ : state) {
    uint32_t key = static_cast<uint32_t>(key_of(k++, w.n));
    benchmark::DoNotOptimize(w.raw->read(w.raw->records, MDB_val{sizeof key, &key}, &h));
    const uint32_t seal = quill::viz::crc32c(quill::viz::crc32c(0, &key, sizeof key), &h, sizeof h);
    mismatches += seal != key;
    benchmark::DoNotOptimize(h);
  }
  benchmark::DoNotOptimize(mismatches);
}

void BM_store_get(benchmark::State &state) {
  World &w = world(state.range(0));
  RepositoryHeader h;
  int64_t k = 0;
  for (auto _ : state) {
    if (GetVIRAvizOdozeOneRepository(static_cast<int16_t>(key_of(k++, w.n)), &h) != VIZ_OK) {
      state.SkipWithError("get failed");
    }
    benchmark::DoNotOptimize(h);
  }
}

void BM_raw_search_number(benchmark::State &state) {
  World &w = world(state.range(0));
  int64_t k = 0;
  for (auto _ : state) {
    uint32_t key = static_cast<uint32_t>(key_of(k++, w.n));
    uint32_t index = 0;
    benchmark::DoNotOptimize(w.raw->read(w.raw->by_number, MDB_val{sizeof key, &key}, &index));
    benchmark::DoNotOptimize(index);
  }
}

void BM_store_search_number(benchmark::State &state) {
  World &w = world(state.range(0));
  int16_t index = 0;
  int64_t k = 0;
  for (auto _ : state) {
    const auto number = static_cast<uint16_t>(key_of(k++, w.n));
    if (SearchVIRAvizOdozeRepositoryByNumber(number, &index) != VIZ_OK || index <= 0) {
      state.SkipWithError("search failed");
    }
    benchmark::DoNotOptimize(index);
  }
}

std::vector<std::string> names_of(int n) {
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) names.push_back(repository_name(i));
  return names;
}

void BM_raw_search_name(benchmark::State &state) {
  World &w = world(state.range(0));
  const std::vector<std::string> names = names_of(w.n);
  int64_t k = 0;
  for (auto _ : state) {
    const std::string &name = names[static_cast<size_t>(key_of(k++, w.n) - 1)];
    MDB_val key{name.size(), const_cast<char *>(name.data())};
    uint32_t entry[2] = {0, 0};
    benchmark::DoNotOptimize(w.raw->read(w.raw->by_name, key, entry));
    benchmark::DoNotOptimize(entry);
  }
}

void BM_store_search_name(benchmark::State &state) {
  World &w = world(state.range(0));
  const std::vector<std::string> names = names_of(w.n);
  int16_t index = 0, number = 0;
  int64_t k = 0;
  for (auto _ : state) {
    const std::string &name = names[static_cast<size_t>(key_of(k++, w.n) - 1)];
    if (SearchVIRAvizOdozeRepositoryByName(name.c_str(), &index, &number) != VIZ_OK || index <= 0) {
      state.SkipWithError("search failed");
    }
    benchmark::DoNotOptimize(index);
  }
}

void BM_raw_update(benchmark::State &state) {
  World &w = world(state.range(0));
  RepositoryHeader h{};
  int64_t k = 0;
  for (auto _ : state) {
    const int key = key_of(k++, w.n);
    std::snprintf(h.name, sizeof h.name, "%s", repository_name(key).c_str());
    h.numpts = static_cast<int32_t>(k);
    w.raw->write(static_cast<uint32_t>(key), h);
  }
}

// The update alone, with headers read beforehand and sent as built new
// (change counter 0), so no re-read is needed between writes; the store
// still reads the stored header and runs every check of an update.
void BM_store_update(benchmark::State &state) {
  World &w = world(state.range(0));
  std::vector<RepositoryHeader> headers(static_cast<size_t>(w.n));
  for (int i = 1; i <= w.n; ++i) {
    if (GetVIRAvizOdozeOneRepository(static_cast<int16_t>(i), &headers[static_cast<size_t>(i - 1)]) !=
        VIZ_OK) {
      std::abort();
    }
  }
  int64_t k = 0;
  for (auto _ : state) {
    const int key = key_of(k++, w.n);
    RepositoryHeader &h = headers[static_cast<size_t>(key - 1)];
    h.numpts = static_cast<int32_t>(k);
    std::memset(h.reserved_2, 0, sizeof h.reserved_2);  // as built new: no re-read needed
    if (UpdateVIRAvizOdozeOneRepositoryHeader(1, static_cast<int16_t>(key), &h) != VIZ_OK) {
      state.SkipWithError("update failed");
    }
  }
}

// The two updates on the memory file system.
void BM_raw_update_memfs(benchmark::State &state) {
  g_in_memory = true;
  BM_raw_update(state);
  g_in_memory = false;
}

void BM_store_update_memfs(benchmark::State &state) {
  g_in_memory = true;
  BM_store_update(state);
  g_in_memory = false;
}

// The raw write transaction under the three sync policies of LMDB.
std::map<unsigned, std::unique_ptr<RawEnv>> g_commit_envs;

void BM_raw_commit(benchmark::State &state, unsigned flags) {
  auto &env = g_commit_envs[flags];
  if (!env) {
    g_commit_dirs.push_back(make_temp_dir());
    env = std::make_unique<RawEnv>(g_commit_dirs.back(), 10, flags);
  }
  RepositoryHeader h{};
  int64_t k = 0;
  for (auto _ : state) {
    h.numpts = static_cast<int32_t>(k);
    env->write(static_cast<uint32_t>(key_of(k++, 10)), h);
  }
}

// Console output as usual, and the real time per iteration of each run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // "store_get/10/min_time:0.100/repeats:7/real_time" -> "store_get/10".
  static std::string short_name(const std::string &name) {
    std::string out;
    for (size_t start = 0; start <= name.size();) {
      size_t end = std::min(name.find('/', start), name.size());
      const std::string part = name.substr(start, end - start);
      if (part.find(':') == std::string::npos && part != "real_time") {
        out += (out.empty() ? "" : "/") + part;
      }
      start = end + 1;
    }
    return out;
  }

  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      if (r.error_occurred || r.iterations <= 0) continue;
      const double ns = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
      if (r.run_type == Run::RT_Iteration && r.repetitions <= 1) {
        ns_[short_name(r.benchmark_name())] = ns;
      } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        ns_[short_name(r.run_name.str())] = ns;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void print_ratios() const {
    std::printf("\n%-14s %8s %12s %12s %12s %8s\n", "operation", "records", "store ns", "raw ns", "store-raw",
                "ratio");
    for (const char *op : {"get", "search_number", "search_name", "update", "update_memfs"}) {
      for (int n : kSizes) {
        const std::string suffix = "/" + std::to_string(n);
        auto store = ns_.find(std::string("store_") + op + suffix);
        auto raw = ns_.find(std::string("raw_") + op + suffix);
        if (store == ns_.end() || raw == ns_.end()) continue;
        std::printf("%-14s %8d %12.0f %12.0f %12.0f %7.2fx\n", op, n, store->second, raw->second,
                    store->second - raw->second, store->second / raw->second);
      }
    }
    std::printf("\nchecksum on a read: raw read + CRC-32C of key and record, against the raw read\n");
    for (int n : kSizes) {
      const std::string suffix = "/" + std::to_string(n);
      auto sealed = ns_.find("sealed_get" + suffix), raw = ns_.find("raw_get" + suffix);
      if (sealed == ns_.end() || raw == ns_.end()) continue;
      std::printf("%-14s %8d %12.0f %12.0f %12.0f %7.2fx\n", "sealed_get", n, sealed->second, raw->second,
                  sealed->second - raw->second, sealed->second / raw->second);
    }
    std::printf("\nraw commit of one record by sync policy:");
    for (const char *policy : {"full", "nometasync", "none"}) {
      auto it = ns_.find(std::string("raw_commit_sync_") + policy);
      if (it != ns_.end()) std::printf("  %s %.1f us", policy, it->second / 1000);
    }
    std::printf("\n");
  }

 private:
  std::map<std::string, double> ns_;
};

}  // namespace

// Other work on the machine and the disk's latency wander: every figure is
// the median of seven runs, and the runs of all benchmarks are interleaved
// in random order (unless the command line says otherwise), so a slow
// stretch hits the store and the raw primitive alike.
void repeat(benchmark::internal::Benchmark *b, double min_seconds) {
  b->Repetitions(7)->ReportAggregatesOnly(true)->MinTime(min_seconds);
}

int main(int argc, char **argv) {
  const std::pair<const char *, void (*)(benchmark::State &)> pairs[] = {
      {"raw_get", BM_raw_get},
      {"store_get", BM_store_get},
      {"sealed_get", BM_sealed_get},
      {"raw_search_number", BM_raw_search_number},
      {"store_search_number", BM_store_search_number},
      {"raw_search_name", BM_raw_search_name},
      {"store_search_name", BM_store_search_name},
      {"raw_update", BM_raw_update},
      {"store_update", BM_store_update},
  };
  for (int n : kSizes) {
    for (const auto &[name, fn] : pairs) {
      auto *b = benchmark::RegisterBenchmark(name, fn)->Arg(n)->UseRealTime();
      repeat(b, std::strstr(name, "update") != nullptr ? 0.5 : 0.1);
    }
  }
  if (std::filesystem::is_directory(kMemoryFs)) {
    for (int n : kSizes) {
      repeat(benchmark::RegisterBenchmark("raw_update_memfs", BM_raw_update_memfs)->Arg(n)->UseRealTime(),
             0.1);
      repeat(benchmark::RegisterBenchmark("store_update_memfs", BM_store_update_memfs)->Arg(n)->UseRealTime(),
             0.1);
    }
  }
  const std::pair<const char *, unsigned> policies[] = {
      {"raw_commit_sync_full", 0u},
      {"raw_commit_sync_nometasync", static_cast<unsigned>(MDB_NOMETASYNC)},
      {"raw_commit_sync_none", static_cast<unsigned>(MDB_NOSYNC)},
  };
  for (const auto &[name, flags] : policies) {
    repeat(benchmark::RegisterBenchmark(name, BM_raw_commit, flags)->UseRealTime(), 0.2);
  }
  std::vector<char *> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  DetachFromVIRAvizOdozeSharedMemory();
  std::error_code ec;
  g_commit_envs.clear();
  for (const std::string &dir : g_commit_dirs) std::filesystem::remove_all(dir, ec);
  for (auto &[n, w] : g_worlds) {
    w.raw.reset();
    std::filesystem::remove_all(w.store_dir, ec);
    std::filesystem::remove_all(w.raw_dir, ec);
  }
  benchmark::Shutdown();
  return 0;
}
