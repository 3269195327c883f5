// The cost of the repository exports on the real admin store and record
// database, each against the raw store operations it has to make, measured
// in the same run in a fresh temporary data directory.
//
//   getter:   tev_get_numpts, tev_get_parameters_V4 vs. the two admin-store
//             reads (search by number, read the header)
//   setter:   tev_set_numpts vs. its two durable writes (the header write
//             and the one-field record write)
//   creation: tev_add_repository_V4 vs. the admin-store add and header
//             write and the record creation, linking, enabling and write
//   listing:  tev_get_all_repositories and tev_get_num at 10 and 10,000
//             repositories vs. the count read and list read / the search
//             by name
//
// The ratios are printed after the figures.  Run: build/bin/bench_repositories
// (add --benchmark_repetitions=5 to take the median of five runs of each).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/field_tags.h"
#include "ports/formats/packing.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

namespace {

namespace field = quill::records::field;
namespace type = quill::records::type;
using quill::records::FieldList;

// ---------------------------------------------------------------- set-up

using quill::testing::wide_tuning;

// A fresh data directory with both stores attached and wide limits.
class Home {
 public:
  // The member home_ is constructed before this body runs, so the temporary directory is there
  // before the library attaches. A failed step throws, and main's catch turns that into a message
  // and exit status 1.
  Home() {
    if (tev_initialize() != 0) throw std::runtime_error("tev_initialize failed");
    TuningParameters t = wide_tuning();
    if (tev_set_tuning_param_V4(&t) != 0) throw std::runtime_error("tev_set_tuning_param_V4 failed");
  }
  // The destructor body runs before home_ is destroyed, so the library lets go of the stores while
  // their directory is still held.
  ~Home() { tev_uninitialize(); }

 private:
  quill::testing::TempHome home_;
};

// Serves both the set-up and the timed loop of add_repository_v4. The path comes from the name, so
// "bench" gets "/data/bench", and the null arguments leave the remaining settings unspecified. A
// failure throws instead of returning a status.
int32_t add_repository(const char *name) {
  int32_t number = 0;
  char path[256];
  std::snprintf(path, sizeof path, "/data/%s", name);
  int32_t status = tev_add_repository_V4(&number, name, path, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (status != 0) throw std::runtime_error("tev_add_repository_V4 failed: " + std::to_string(status));
  return number;
}

// Adds admin-store repositories (no records) until there are `count`.
void grow_admin_store(int count) {
  // Counting starts at what the store already holds, so a second call only adds the difference:
  // after 10, a call for 10,000 adds list00010 to list09999. The names match last_name only if the
  // store held nothing else before the first call.
  int16_t have = 0;
  GetVIRAvizOdozeHeader(nullptr, nullptr, &have, nullptr, nullptr);
  for (int k = have; k < count; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "list%05d", k);
    int16_t index = 0, number = 0;
    if (AddVIRAvizOdozeOneRepository(name, REPOSITORY_CREATED, &index, &number) != 0)
      throw std::runtime_error("AddVIRAvizOdozeOneRepository failed");
  }
}

// A failed check marks the run as an error, and Collector leaves such runs out, so a broken
// operation yields no ratio instead of a misleading one.
void check(bool ok, benchmark::State &state, const char *what) {
  if (!ok) state.SkipWithError(what);
}

// ------------------------------------------------ one repository: get, set

struct One {
  int32_t number = 0;
  int16_t index = 0;
  int32_t record = 0;
};
// Filled by main before the getter and setter benchmarks run. The raw setter takes index and
// record straight from here, so its loop contains no search for either.
One g_one;

void raw_getter_reads(benchmark::State &state) {
  RepositoryHeader h;
  for (auto _ : state) {
    // The index is looked up again in every iteration although g_one holds it, because the export
    // receives only the number and has to find the repository too.
    int16_t index = 0;
    int32_t s = SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(g_one.number), &index);
    s |= GetVIRAvizOdozeOneRepository(index, &h);
    // Keeps the header observable, so the compiler cannot drop work whose result is otherwise
    // unused.
    benchmark::DoNotOptimize(h);
    check(s == 0, state, "raw read failed");
  }
}

void get_numpts(benchmark::State &state) {
  for (auto _ : state) {
    int32_t configured = 0, current = 0;
    check(tev_get_numpts(g_one.number, &configured, &current) == 0, state, "tev_get_numpts failed");
    benchmark::DoNotOptimize(configured);
  }
}

void get_parameters_v4(benchmark::State &state) {
  char name[32], path[256], backup[256];
  int32_t v[10];
  float threshold = 0;
  for (auto _ : state) {
    int32_t s = tev_get_parameters_V4(1, g_one.number, name, path, backup, &v[0], &v[1], &v[2], &v[3], &v[4],
                                      &threshold, &v[5], &v[6], &v[7], &v[8]);
    check(s == 0, state, "tev_get_parameters_V4 failed");
    benchmark::DoNotOptimize(v);
  }
}

constexpr FieldList<1> kNumptsField{{field::kNumpts}, {type::kInt32}};

// The header is read again before each write: the store refuses a write of
// a header older than the one it holds.  The read costs well under 1% of
// the two durable writes.
void raw_setter_writes(benchmark::State &state) {
  RepositoryHeader h;
  // The same sequence as in set_numpts, 1000, 1001, 1000 and so on, so both sides write the same
  // values and each write in a run differs from the one before it.
  int32_t value = 1000;
  for (auto _ : state) {
    int32_t s = GetVIRAvizOdozeOneRepository(g_one.index, &h);
    h.numpts = value;
    s |= UpdateVIRAvizOdozeOneRepositoryHeader(1, g_one.index, &h);
    // The status starts at -3, so a call that never sets it counts as a failure in the check
    // below.
    int16_t error = 0, status = -3;
    WDBVALS(g_one.record, 1, kNumptsField.tags.data(), kNumptsField.types.data(), &value, &error, &status);
    check(s == 0 && status == 0, state, "raw write failed");
    value = value == 1000 ? 1001 : 1000;
  }
}

void set_numpts(benchmark::State &state) {
  int32_t value = 1000;
  for (auto _ : state) {
    check(tev_set_numpts(g_one.number, &value) == 0, state, "tev_set_numpts failed");
    value = value == 1000 ? 1001 : 1000;
  }
}

// ------------------------------------------------------------ creation

// The 20 header fields a new repository's record receives.
constexpr FieldList<20> kCreationFields{
    {field::kName,
     field::kRepositoryNumber,
     field::kRepositoryStatus,
     field::kPath,
     field::kCurrentPath,
     field::kNumpts,
     field::kCurrentNumpts,
     field::kQueueSize,
     field::kCurrentQueueSize,
     field::kFuture,
     field::kPast,
     field::kFilesize,
     field::kThreshold,
     field::kCurrentThreshold,
     field::kTimespan,
     field::kCurrentTimespan,
     field::kCache,
     field::kCurrentCache,
     field::kInsertSize,
     field::kCurrentInsertSize},
    {type::kName,  type::kInt16, type::kInt16, type::kText,  type::kText,  type::kInt32, type::kInt32,
     type::kInt32, type::kInt32, type::kInt32, type::kInt32, type::kInt32, type::kReal,  type::kReal,
     type::kInt32, type::kInt32, type::kInt32, type::kInt32, type::kInt32, type::kInt32}};

// Shared by both creation benchmarks and never reset, so names stay unique across repetitions too.
// With one run of 500 iterations each, the raw side uses raw00000 to raw00499 and the export
// starts at add00500.
int g_created = 0;

// Makes a repository by hand in both stores: the admin-store entry and its header first, then a
// record that is created, linked, made usable and filled. What does not change between iterations
// is prepared before the loop and stays out of the timing.
void raw_creation_writes(benchmark::State &state) {
  const int32_t definition = NAME2RECID("DiskHistoryDef", 14);
  std::vector<unsigned char> image(kCreationFields.size, 0);
  // Positions 0, 3 and 4 of kCreationFields are the name, path and current path, the only text
  // fields. They are filled through MOVESPFILL from an empty source, while the numeric fields keep
  // their zero bytes.
  for (int f : {0, 3, 4})
    MOVESPFILL(nullptr, 0,
               reinterpret_cast<char *>(image.data() + kCreationFields.offsets[static_cast<size_t>(f)]),
               kCreationFields.types[static_cast<size_t>(f)]);
  RepositoryHeader h{};
  h.repository_status = REPOSITORY_CREATED;
  for (auto _ : state) {
    char name[16];
    std::snprintf(name, sizeof name, "raw%05d", g_created++);
    // The header is reused for all iterations and written whole, so the name has to be replaced
    // before each update or the new entry would carry the previous one's name.
    std::strcpy(h.name, name);
    int16_t index = 0, number = 0;
    int32_t s = AddVIRAvizOdozeOneRepository(name, REPOSITORY_CREATED, &index, &number);
    s |= UpdateVIRAvizOdozeOneRepositoryHeader(0, index, &h);
    // Goes in as 1 in each iteration and comes back as the id that the create, link, enable and
    // write calls below all use.
    int32_t id = 1;
    NXTFREE(0, &id);
    char padded[15];
    MOVESPFILL(name, static_cast<int16_t>(std::strlen(name)), padded, 15);
    // All three statuses start at -3 and are checked together at the end, so a step that leaves
    // its status untouched fails the iteration.
    int16_t status = -3, made = -3, written = -3, error[20] = {};
    CREATEREC(id, definition, padded, 15, &status);
    s |= SetHistoryParamID(id);
    MAKUSABL(id, &made);
    // The repository number is known only after the admin-store add, so it is patched into the
    // prepared image here. It is the one value in the image that changes between iterations.
    std::memcpy(image.data() + kCreationFields.offset_of_field(field::kRepositoryNumber), &number,
                sizeof number);
    WDBVALS(id, 20, kCreationFields.tags.data(), kCreationFields.types.data(), image.data(), error, &written);
    check(s == 0 && status == 0 && made == 0 && written == 0, state, "raw creation failed");
  }
}

// Each iteration leaves a repository behind, so the store grows during the run. A failure throws
// out of the loop instead of marking the run as skipped.
void add_repository_v4(benchmark::State &state) {
  for (auto _ : state) {
    char name[16];
    std::snprintf(name, sizeof name, "add%05d", g_created++);
    add_repository(name);
  }
}

// ------------------------------------------------------------- listing

std::vector<RepositoryListEntry> g_entries;
// Also the expected result of the listing checks and, through last_name, the number of the
// repository that is searched for. listing_phase must set it before the benchmarks run.
int g_listed = 0;  // repositories in the store during the listing phase

void raw_listing(benchmark::State &state) {
  // Allocated once, outside the timing. The call below is offered counted + 10 places, which
  // matches this size only while the store holds exactly g_listed repositories.
  std::vector<RepositoryHeader> block(static_cast<size_t>(g_listed) + 10);
  for (auto _ : state) {
    int16_t counted = 0, delivered = 0;
    int32_t s = GetVIRAvizOdozeHeader(nullptr, nullptr, &counted, nullptr, nullptr);
    s |= GetVIRAvizOdozeAllRepositories(static_cast<int16_t>(counted + 10), block.data(), &delivered);
    check(s == 0 && delivered == g_listed, state, "raw listing failed");
    benchmark::DoNotOptimize(block.data());
  }
}

void get_all_repositories(benchmark::State &state) {
  // The buffer has exactly one entry per repository, with no spare. The count has to fit an
  // int16_t, so a phase cannot go beyond 32,767 repositories.
  const auto capacity = static_cast<int16_t>(g_entries.size());
  for (auto _ : state) {
    int16_t count = 0;
    int32_t s = tev_get_all_repositories(&capacity, g_entries.data(), &count);
    check(s == 0 && count == g_listed, state, "tev_get_all_repositories failed");
    benchmark::DoNotOptimize(g_entries.data());
  }
}

// The repository added last: for 10,000 it is list09999. Names count from 0 and the checks expect
// numbers from 1, so its number must equal g_listed.
std::string last_name() {
  char name[16];
  std::snprintf(name, sizeof name, "list%05d", g_listed - 1);
  return name;
}

void raw_search_by_name(benchmark::State &state) {
  const std::string name = last_name();
  for (auto _ : state) {
    int16_t index = 0, number = 0;
    check(SearchVIRAvizOdozeRepositoryByName(name.c_str(), &index, &number) == 0 && number == g_listed, state,
          "raw search failed");
  }
}

void get_num(benchmark::State &state) {
  const std::string name = last_name();
  for (auto _ : state) {
    int32_t number = 0;
    check(tev_get_num(&number, name.c_str()) == 0 && number == g_listed, state, "tev_get_num failed");
  }
}

// ------------------------------------------------------------- running

// Keeps the real time per iteration of every benchmark that ran; with
// --benchmark_repetitions the median of the repetitions.
class Collector : public benchmark::ConsoleReporter {
 public:
  // The machine is described once, not before every phase.
  bool ReportContext(const Context &context) override {
    // This is called once for each call of run. It must still return true after the first time,
    // because false would stop the benchmarks of that phase from running.
    if (described_) return true;
    described_ = true;
    return ConsoleReporter::ReportContext(context);
  }
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.error_occurred) continue;
      // The function name holds the registered name, including a suffix such as "/10000", but not
      // the parts the library appends for iterations or repetitions. That makes it match the names
      // print_ratio looks up.
      const std::string &name = run.run_name.function_name;
      // The adjusted time is in the run's own unit, so dividing by the unit's multiplier gives
      // seconds: 250 microseconds / 1e6 = 0.00025.
      const double per_iteration =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      // Until a median arrives, each plain run overwrites the one before it. The median then
      // replaces that value, and medians_ keeps later plain runs from overwriting it.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        seconds[name] = per_iteration;
        medians_.insert(name);
      } else if (run.run_type == Run::RT_Iteration && medians_.count(name) == 0) {
        seconds[name] = per_iteration;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;

 private:
  bool described_ = false;
  std::set<std::string> medians_;
};

using Body = void (*)(benchmark::State &);

// Registers one phase, runs it and clears it again. With iterations at 0 the library chooses the
// count itself.
void run(Collector &collector, const std::vector<std::pair<std::string, Body>> &benchmarks,
         int iterations = 0) {
  for (const auto &[name, body] : benchmarks) {
    auto *b = benchmark::RegisterBenchmark(name.c_str(), body)->Unit(benchmark::kMicrosecond);
    if (iterations > 0) b->Iterations(iterations);
  }
  benchmark::RunSpecifiedBenchmarks(&collector);
  // Without this the next call would run the earlier benchmarks again, against a store that has
  // since changed or been replaced.
  benchmark::ClearRegisteredBenchmarks();
}

// The order matters: the store is grown, then g_listed and g_entries are set to match, and only
// then do the benchmarks read them. The store can only grow, so phases on one home must go from
// small to large.
void listing_phase(Collector &collector, int repositories) {
  grow_admin_store(repositories);
  g_listed = repositories;
  g_entries.assign(static_cast<size_t>(repositories), RepositoryListEntry{});
  const std::string n = "/" + std::to_string(repositories);
  run(collector, {{"raw_listing" + n, raw_listing},
                  {"tev_get_all_repositories" + n, get_all_repositories},
                  {"raw_search_by_name" + n, raw_search_by_name},
                  {"tev_get_num" + n, get_num}});
}

void print_ratio(const Collector &c, const std::string &what, const std::string &against, const char *aim) {
  auto a = c.seconds.find(what), b = c.seconds.find(against);
  // A benchmark that was filtered out or failed has no entry, and its ratio is left out silently.
  if (a == c.seconds.end() || b == c.seconds.end()) return;
  // The aim is only printed next to the figure; nothing compares the two. For example, 3 us
  // against 2 us prints 1.50.
  std::printf("  %-34s / %-28s = %6.2f   %s\n", what.c_str(), against.c_str(), a->second / b->second, aim);
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  try {
    {
      // Each block has its own Home, destroyed at the closing brace. The listing phases need the
      // second, empty one, because their counts and numbers allow for no other repositories.
      Home home;
      g_one.number = add_repository("bench");
      SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(g_one.number), &g_one.index);
      g_one.record = RepositoryRecid(static_cast<uint16_t>(g_one.number));
      run(collector, {{"raw_getter_reads", raw_getter_reads},
                      {"tev_get_numpts", get_numpts},
                      {"tev_get_parameters_V4", get_parameters_v4},
                      {"raw_setter_writes", raw_setter_writes},
                      {"tev_set_numpts", set_numpts}});
      // Every iteration creates a repository: a fixed count keeps the
      // store small and both sides comparable.
      run(collector,
          {{"raw_creation_writes", raw_creation_writes}, {"tev_add_repository_V4", add_repository_v4}}, 500);
    }
    {
      Home home;
      listing_phase(collector, 10);
      listing_phase(collector, 10000);
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "bench_repositories: %s\n", e.what());
    return 1;
  }

  std::printf("\nRatios (export / raw store operations, same run):\n");
  print_ratio(collector, "tev_get_numpts", "raw_getter_reads", "aim <= 1.5");
  print_ratio(collector, "tev_get_parameters_V4", "raw_getter_reads", "aim <= 1.5");
  print_ratio(collector, "tev_set_numpts", "raw_setter_writes", "aim <= 1.5");
  print_ratio(collector, "tev_add_repository_V4", "raw_creation_writes", "");
  for (const char *n : {"/10", "/10000"}) {
    print_ratio(collector, std::string("tev_get_all_repositories") + n, std::string("raw_listing") + n, "");
    print_ratio(collector, std::string("tev_get_num") + n, std::string("raw_search_by_name") + n, "");
  }
  std::printf("Growth from 10 to 10,000 repositories (x1000 repositories):\n");
  // 10,000 is 1,000 times 10, so a listing whose cost grows in step with the number of
  // repositories comes out near 1000.
  print_ratio(collector, "tev_get_all_repositories/10000", "tev_get_all_repositories/10", "aim <= ~1000");
  print_ratio(collector, "raw_listing/10000", "raw_listing/10", "");
  print_ratio(collector, "tev_get_num/10000", "tev_get_num/10", "");
  benchmark::Shutdown();
  return 0;
}
