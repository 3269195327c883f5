// bench_sync - what loading the values in effect costs above the archive
// requests and the store commits themselves.
//
//   load_all      loadAllReposCurrentNew(): 100 repositories of 100 file
//                 sets each, every record in use, so both stores are loaded
//   raw_load_all  the requests and commits that load must make, alone: per
//                 repository tev_get_rep_gbl twice (once per store),
//                 tev_get_rep_data once (the file sets' fallback values),
//                 the header's update and the record's write; per file set
//                 tev_get_arc_gbl twice, the entry's update and the
//                 occurrence's write
//   batched_load_all  raw_load_all with each store's writes in one
//                 transaction (the admin store's change transaction, the
//                 record database's batch): the anchor of a load that is
//                 one change
//   per_fileset   what asking for the repository once per file set, as the
//                 load was first described, would add: per file set
//                 tev_get_rep_data, the repository's search in the admin
//                 store, the permission query and the record's read of
//                 filesize, current_threshold and current_timespan
//
// Each repository's archive runs as its own process (tevarchive beside
// this program) on a temporary home.  After the table the ratios to
// raw_load_all are printed.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ports/mirtal.h"
#include "ports/tevuser.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/field_tags.h"
#include "support/bench_support.h"

namespace {

namespace fs = std::filesystem;
namespace rf = quill::records::field;
namespace rt = quill::records::type;
using quill::records::tag;

constexpr int kRepositories = 100;
// Has to stay within max_filesets of the wide tuning, which is 113. Together with kRepositories it
// makes 10,000 file sets per load, the number each benchmark reports as items per iteration.
constexpr int kFilesets = 100;

// Set by start_archives before the first add_repository, which builds all its paths from it, and
// deleted by stop_archives.
std::string g_home;
std::vector<pid_t> g_archives;

// Everything the raw runs need to write one repository, gathered during set-up so that no lookup
// falls into their timing.
struct Repository {
  int32_t number = 0;
  int16_t index = 0;
  int32_t record = 0;
  RepositoryHeader header{};
  // Parallel to entries: position k in both belongs to the file set added as number k + 1 in
  // add_repository's loop.
  std::vector<int16_t> fileset_index;
  std::vector<FileSetEntry> entries;
};
std::vector<Repository> g_repos;

[[noreturn]] void die(const char *what) { quill::bench::die("bench_sync", what); }

int16_t write_fields(int32_t record, int16_t count, const int32_t *tags, const int16_t *types,
                     const void *values) {
  // There is room for 16 error codes, so count must not exceed 16; the callers here pass at most
  // 7. The status starts at -3, so a call that does not set it is reported as a failure.
  int16_t errors[16] = {}, status = -3;
  WDBVALS(record, count, tags, types, values, errors, &status);
  return status;
}

// ------------------------------------------------------------- the setup

// Repository `name` with kFilesets file sets of their own values in the
// admin store and as many occurrences of its record, the record in use.
Repository add_repository(const std::string &name) {
  Repository r;
  char path[256];
  std::snprintf(path, sizeof path, "%s/%s", g_home.c_str(), name.c_str());
  if (tev_add_repository_V4(&r.number, name.c_str(), path, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
    die("a repository cannot be added");
  // The add returns only the number, while the file set and header calls below address the
  // repository by its index.
  SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(r.number), &r.index);
  for (int k = 1; k <= kFilesets; ++k) {
    int16_t number = 0, index = 0;
    // The entry is read back after the add and then changed, so fields not assigned below keep
    // what the store put there.
    FileSetEntry e{};
    if (AddVIRAvizOdozeOneFileSet(r.index, &number, &index) != 0 || GetVIRAvizOdozeOneFileSet(index, &e) != 0)
      die("a file set cannot be added");
    e.fs_record_status = 1;
    e.fs_use_global_flag = 1;
    // Each file set gets its own size, k times 1,048,576: file set 3 has 3,145,728.
    e.fs_size = e.current_fs_size = k << 20;
    e.fs_threshold = e.current_fs_threshold = 1;
    // Differs for each file set, from 3601 to 3700. start_archives relies on the last one to prove
    // that a load reached the right occurrence.
    e.fs_timespan = e.current_fs_timespan = 3600 + k;
    std::snprintf(e.fs_path, sizeof e.fs_path, "%s/%s/fs%d/", g_home.c_str(), name.c_str(), k);
    std::memcpy(e.current_fs_path, e.fs_path, sizeof e.fs_path);
    if (UpdateVIRAvizOdozeOneFileSet(1, r.index, index, &e) != 0) die("a file set cannot be written");
    r.fileset_index.push_back(index);
    r.entries.push_back(e);
  }
  // Read only after all file sets are in, so the copy the raw runs write back includes whatever
  // adding them changed in the header.
  GetVIRAvizOdozeOneRepository(r.index, &r.header);
  // A change counter of 0 is not checked against the store's, so the raw
  // updates below may write the same records again and again.
  std::memset(r.header.reserved_2, 0, sizeof r.header.reserved_2);
  for (FileSetEntry &e : r.entries) std::memset(e.reserved_1, 0, sizeof e.reserved_1);
  r.record = RepositoryRecid(static_cast<uint16_t>(r.number));
  const int32_t status_tag = tag(rf::kRepositoryStatus);
  const int16_t type = rt::kInt16, in_use = REPOSITORY_IN_USE;
  // The tests run left to right: the record must exist, then get its 100 occurrences, and only
  // then is it marked in use. The raw run and the load write to those occurrences later, so they
  // have to be there first.
  if (r.record <= 0 || setNumFilesets(r.record, kFilesets) != 0 ||
      write_fields(r.record, 1, &status_tag, &type, &in_use) != 0)
    die("the record cannot be prepared");
  return r;
}

// Builds the home and all repositories first, then starts one archive process for each, waits
// until every one answers and finally proves the load once. The benchmarks depend on all of this
// having succeeded.
void start_archives() {
  TuningParameters tuning = quill::bench::wide_tuning();
  // Changed before make_home, which is what hands the tuning to the library.
  tuning.default_timespan = 3600;
  g_home = quill::bench::make_home("bench_sync", tuning);
  for (int k = 1; k <= kRepositories; ++k) g_repos.push_back(add_repository(std::string("r").append(std::to_string(k))));
  // Taken from the running program's real location, so the archive program is found whatever the
  // current directory is.
  const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "tevarchive").string();
  for (const Repository &r : g_repos) {
    // The option and the name form one argument: repository r1 gives "-rr1".
    const std::string arg = "-r" + std::string(r.header.name);
    // The child becomes the archive. If the exec fails it leaves through _exit, which skips the
    // exit handlers and buffered output it inherited from the parent.
    const pid_t pid = fork();
    if (pid == 0) {
      execl(program.c_str(), program.c_str(), arg.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    g_archives.push_back(pid);
  }
  // Up to 2000 tries 10 ms apart, so about 20 seconds for each repository before giving up. A
  // status of 0 means the archive answers. These calls count repositories from 0, hence number -
  // 1.
  for (const Repository &r : g_repos) {
    for (int i = 0; i < 2000 && tev_get_arc_running_status(r.number - 1, 0, 0) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (tev_get_arc_running_status(r.number - 1, 0, 0) != 0) die("an archive does not answer");
  }
  // One load, checked: the last occurrence of the last record holds its
  // file set's time span in tenths.
  if (loadAllReposCurrentNew() != 0) die("the load fails");
  const Repository &last = g_repos.back();
  // The tag names the field together with the occurrence, here number 100. Its file set was given
  // 3700, so the value expected below is 37000.
  const int32_t t = tag(rf::kCurrentFsTimespan, kFilesets);
  const int16_t type = rt::kInt32;
  int32_t timespan = 0;
  int16_t errors[1], status = -3;
  RDBVALS(last.record, 1, &t, &type, &timespan, errors, &status);
  if (status != 0 || timespan != (3600 + kFilesets) * 10) die("the load did not reach the record database");
}

// The archives are told to stop while the library is still attached, and the directory goes only
// after they have exited and the stores are released. The error code keeps a failed removal from
// throwing.
void stop_archives() {
  for (const Repository &r : g_repos) tev_stop(r.number);
  for (pid_t pid : g_archives) waitpid(pid, nullptr, 0);
  tev_uninitialize();
  std::error_code ec;
  fs::remove_all(g_home, ec);
}

// ------------------------------------------------------------ the runs

void BM_load_all(benchmark::State &state) {
  for (auto _ : state)
    if (loadAllReposCurrentNew() != 0) state.SkipWithError("loadAllReposCurrentNew failed");
  state.SetItemsProcessed(state.iterations() * kRepositories * kFilesets);
}

// The two halves alone: every repository into the admin store, and every
// record.
void BM_load_admin(benchmark::State &state) {
  // Goes through the repositories one at a time, by number, whereas BM_load_records covers all
  // records with a single call.
  for (auto _ : state)
    for (const Repository &r : g_repos)
      if (loadOneReposCurrentNew(r.number) != 0) state.SkipWithError("loadOneReposCurrentNew failed");
  state.SetItemsProcessed(state.iterations() * kRepositories * kFilesets);
}
void BM_load_records(benchmark::State &state) {
  for (auto _ : state)
    if (loadAllReposCurrent() != 0) state.SkipWithError("loadAllReposCurrent failed");
  state.SetItemsProcessed(state.iterations() * kRepositories * kFilesets);
}

// Receives the answers of tev_get_rep_gbl. The raw run only has to make the request, so these
// values are not passed on to a store.
struct RepositoryInEffect {
  char path[256], path2[256];
  int32_t numpts, queue_size, timespan, cache, insert_size, empty_filesets;
  float threshold;
};
// The same for tev_get_arc_gbl, with 8 bytes each for the start and end time.
struct FileSetInEffect {
  int16_t status;
  char path[256];
  uint8_t start[8], end[8];
  int32_t size, timespan;
  float threshold, status_value;
};

// One body for four of the registered runs. The three arguments choose the admin-store half, the
// record half and whether the writes are grouped, so raw_load_admin is 1, 0, 0 and
// batched_load_all is 1, 1, 1.
void BM_raw_load_all(benchmark::State &state) {
  const std::array<int32_t, 6> repo_tags{tag(rf::kCurrentNumpts),    tag(rf::kCurrentQueueSize),
                                         tag(rf::kCurrentThreshold), tag(rf::kCurrentTimespan),
                                         tag(rf::kCurrentCache),     tag(rf::kCurrentInsertSize)};
  const std::array<int16_t, 6> repo_types{rt::kInt32, rt::kInt32, rt::kReal,
                                          rt::kInt32, rt::kInt32, rt::kInt32};
  const std::array<uint16_t, 7> occ_fields{
      rf::kFsStatus,           rf::kFsStartTime,       rf::kFsEndTime,    rf::kCurrentFsSize,
      rf::kCurrentFsThreshold, rf::kCurrentFsTimespan, rf::kFsStatusValue};
  const std::array<int16_t, 7> occ_types{rt::kInt16, rt::kTimeStamp, rt::kTimeStamp, rt::kInt32,
                                         rt::kReal,  rt::kInt32,     rt::kReal};
  // Both buffers stay zero, because only the cost of the write counts here and not the values. The
  // six repository values take 6 x 4 = 24 bytes; the seven occurrence values need 2 + 8 + 8 + 4 x
  // 4 = 34 bytes without padding.
  unsigned char repo_values[24] = {}, occ_values[36] = {};
  RepositoryInEffect rv{};
  FileSetInEffect fv{};
  int32_t filesize = 0, timespan = 0;
  float threshold = 0;
  const bool admin = state.range(0) != 0, records = state.range(1) != 0, batched = state.range(2) != 0;
  for (auto _ : state) {
    // Both transactions open before either half starts and close after both are done, so each
    // store commits once per iteration for all 100 repositories.
    if (batched && (BeginVIRAvizOdozeChange() != 0 || BeginMirtalBatch() != 0))
      state.SkipWithError("no transaction");
    for (const Repository &r : g_repos) {  // into the admin store
      if (!admin) break;
      const int32_t a = r.number - 1;
      if (tev_get_rep_gbl(a, rv.path, rv.path2, &rv.numpts, &rv.queue_size, &rv.threshold, &rv.timespan,
                          &rv.cache, &rv.insert_size, &rv.empty_filesets) != 0)
        state.SkipWithError("tev_get_rep_gbl failed");
      if (UpdateVIRAvizOdozeOneRepositoryHeader(0, r.index, &r.header) != 0)
        state.SkipWithError("a header cannot be written");
      // Asked once per repository, outside the file set loop. BM_per_fileset measures what asking
      // for it once per file set would cost.
      tev_get_rep_data(0, a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &filesize, &threshold,
                       &timespan, nullptr, nullptr, nullptr, nullptr, nullptr);
      for (int f = 0; f < kFilesets; ++f) {
        tev_get_arc_gbl(a, f, &fv.status, fv.path, fv.start, fv.end, &fv.size, &fv.threshold, &fv.timespan,
                        &fv.status_value);
        if (UpdateVIRAvizOdozeOneFileSet(0, r.index, r.fileset_index[static_cast<size_t>(f)],
                                         &r.entries[static_cast<size_t>(f)]) != 0)
          state.SkipWithError("an entry cannot be written");
      }
    }
    for (const Repository &r : g_repos) {  // into the record database
      if (!records) break;
      const int32_t a = r.number - 1;
      // The same request as in the first half, made again because the load asks once for each
      // store. Reusing the earlier answer would make the raw figure too low.
      tev_get_rep_gbl(a, rv.path, nullptr, &rv.numpts, &rv.queue_size, &rv.threshold, &rv.timespan, &rv.cache,
                      &rv.insert_size, nullptr);
      write_fields(r.record, 6, repo_tags.data(), repo_types.data(), repo_values);
      for (int f = 0; f < kFilesets; ++f) {
        tev_get_arc_gbl(a, f, &fv.status, fv.path, fv.start, fv.end, &fv.size, &fv.threshold, &fv.timespan,
                        nullptr);
        std::array<int32_t, 7> tags{};
        // The occurrence is part of the tag, so the tags are rebuilt for each file set. Archive
        // requests count file sets from 0 and occurrences count from 1: f = 0 writes occurrence 1.
        for (size_t i = 0; i < tags.size(); ++i) tags[i] = tag(occ_fields[i], static_cast<uint16_t>(f + 1));
        if (write_fields(r.record, 7, tags.data(), occ_types.data(), occ_values) != 0)
          state.SkipWithError("an occurrence cannot be written");
      }
    }
    if (batched && (EndVIRAvizOdozeChange(1) != 0 || EndMirtalBatch(1, 0) != 0))
      state.SkipWithError("the transactions cannot commit");
  }
  state.SetItemsProcessed(state.iterations() * kRepositories * kFilesets);
}

// Times the additional requests alone, not on top of a load, so the result can be set against
// load_all as a share of it. It writes nothing to either store.
void BM_per_fileset(benchmark::State &state) {
  const std::array<int32_t, 3> tags{tag(rf::kFilesize), tag(rf::kCurrentThreshold),
                                    tag(rf::kCurrentTimespan)};
  const std::array<int16_t, 3> types{rt::kInt32, rt::kReal, rt::kInt32};
  for (auto _ : state) {
    for (const Repository &r : g_repos) {
      for (int f = 0; f < kFilesets; ++f) {
        int32_t filesize = 0, timespan = 0, unused = 0, bits = 0;
        float threshold = 0;
        tev_get_rep_data(0, r.number - 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &filesize,
                         &threshold, &timespan, nullptr, nullptr, nullptr, nullptr, nullptr);
        int16_t index = 0;
        SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(r.number), &index);
        GETDBPERMIS(0x531FF, &unused, &bits, &unused);
        // Room for three values of 4 bytes each, in the order of the tags above.
        unsigned char values[12];
        int16_t errors[3], status = -3;
        RDBVALS(r.record, 3, tags.data(), types.data(), values, errors, &status);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kRepositories * kFilesets);
}

class RatioReporter : public quill::bench::TimesReporter {
 public:
  // Reads the times that the base class collected under each name up to its first slash, so it
  // must be called after the benchmarks have run.
  void print_ratios() const {
    std::printf("\n%-14s %12s %12s %8s   (%d repositories x %d file sets)\n", "operation", "load ms",
                "raw ms", "ratio", kRepositories, kFilesets);
    // Each load is paired with the raw run of the same name behind "raw_", so renaming one without
    // the other drops its row. A pair with a missing time, for instance because of a filter, is
    // skipped.
    for (const char *op : {"load_all", "load_admin", "load_records"}) {
      auto it = ns_.find(op), raw = ns_.find(std::string("raw_") + op);
      if (it == ns_.end() || raw == ns_.end()) continue;
      // Times are kept in nanoseconds, so dividing by 1e6 gives milliseconds. A ratio of 1.00x
      // would mean the load costs no more than its requests and writes.
      std::printf("%-14s %12.1f %12.1f %7.2fx\n", op, it->second / 1e6, raw->second / 1e6,
                  it->second / raw->second);
    }
    auto batched = ns_.find("batched_load_all"), load = ns_.find("load_all");
    if (batched != ns_.end() && load != ns_.end())
      std::printf("%-14s %12.1f %12.1f %7.2fx   (against one transaction per store)\n", "load_all",
                  load->second / 1e6, batched->second / 1e6, load->second / batched->second);
    // Four calls for each of the 10,000 file sets make 40,000 additional requests, and their time
    // is shown as a percentage of one load_all.
    auto per = ns_.find("per_fileset"), all = ns_.find("load_all");
    if (per != ns_.end() && all != ns_.end())
      std::printf("per_fileset    %12.1f ms: %d repository requests more, %.0f%% of load_all\n",
                  per->second / 1e6, 4 * kRepositories * kFilesets, 100 * per->second / all->second);
  }

};

}  // namespace

int main(int argc, char **argv) {
  start_archives();
  // The three numbers become range(0) to range(2), which only BM_raw_load_all reads; the other
  // functions ignore them. The names have to match those print_ratios looks up.
  const struct {
    const char *name;
    void (*fn)(benchmark::State &);
    int admin, records, batched;
  } runs[] = {{"raw_load_all", BM_raw_load_all, 1, 1, 0},     {"batched_load_all", BM_raw_load_all, 1, 1, 1},
              {"load_all", BM_load_all, 1, 1, 0},             {"raw_load_admin", BM_raw_load_all, 1, 0, 0},
              {"load_admin", BM_load_admin, 1, 0, 0},         {"raw_load_records", BM_raw_load_all, 0, 1, 0},
              {"load_records", BM_load_records, 0, 1, 0},     {"per_fileset", BM_per_fileset, 0, 0, 0}};
  // Real time is used because part of the work happens in the archive processes, whose CPU time
  // this process does not see. Each run makes two loads, repeated three times, and the reporter
  // keeps the median of the three.
  for (const auto &run : runs)
    benchmark::RegisterBenchmark(run.name, run.fn)
        ->Args({run.admin, run.records, run.batched})
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2)
        ->Repetitions(3);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  // Comes after the last benchmark, since the raw runs and the loads all need the archives to
  // answer.
  stop_archives();
  benchmark::Shutdown();
  return 0;
}
