// bench_history - what reading the history back and reading values in
// costs above the bytes themselves.
//
//   read_1m    every one of 1,000,000 stored values (one file set, batches
//              of 1,000) through tev_history_read in pages of 65,536
//              raw: read() of the same three data files in 128 KiB
//              blocks in this process, as cat does
//              cat: cat of the same three files to /dev/null (a process)
//   range_1k   1,000 values (1,000 seconds) from the middle of a file set
//              of 1,000,000 batches of one value a second (11.6 days)
//              through one tev_history_read
//              raw: open the three data files, pread() exactly the 1,000
//              key entries and the 1,000 records and quality bytes of the
//              range, close them
//   csv_1m     1,000,000 CSV lines "point, RFC 3339 time, value" parsed
//              by quillctl's reader (programs/quillctl/csv_values.cc)
//              raw: sqlite3 :memory: ".import --csv" of the same file
//   feed_100k  100,000 CSV lines "point,seconds,value" through `quillctl
//              archive feed` to a running archive, until every value is
//              taken
//              raw: the same 100,000 values through tev_history_feed in
//              requests of 8,192 (the library path)
//
// The data files and the CSV files are written once on a temporary home.
// After the table the ratio history / raw is printed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "csv_values.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/data_files.h"
#include "support/bench_support.h"

namespace {

namespace fs = std::filesystem;
using quill::records::DataFileHead;
using quill::records::DataRecord;
using quill::records::KeyEntry;

// kValues must stay a multiple of kBatch: setup() gives every key entry a full kBatch records, so
// a remainder would leave the last entry claiming records that were not written. 1,000,000 / 1,000
// makes 1,000 entries.
constexpr int kValues = 1000000;
constexpr int kBatch = 1000;
constexpr int64_t kStart = 1798761600LL * 1000000;  // 2027-01-01T00:00:00Z

constexpr int kLongBatches = 1000000;
constexpr int kRangeValues = 1000;
// Times are microseconds since 1970, and the long file set has one batch a second from kStart, so
// 500,000 seconds after kStart is the time of batch 500,000. The range of 1,000 ends well before
// the last batch.
constexpr int64_t kRangeFrom = kStart + 500000LL * 1000000;  // batch 500,000

constexpr int kFeedValues = 100000;
constexpr int kFeedBatch = 8192;

// setup() fills these before a benchmark is run. The two file set paths end in a slash, because
// file names are appended to them directly.
std::string g_home, g_fileset, g_long_fileset, g_csv, g_feed_csv;
int32_t g_repository = 0, g_long = 0, g_feeder = 0;
pid_t g_archive = -1;

// Stored values carry wall clock time, so this takes the system clock and not a steady one.
int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Follows the link to the running program, so tevarchive and quillctl are looked for beside this
// binary whatever the working directory is.
fs::path bin_dir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

[[noreturn]] void die(const char *what) { quill::bench::die("bench_history", what); }

// Writes a file head and then `n` bytes of `data` as they lie in memory. `size` is the size of one
// record and has to agree with the layout of `data`. The raw range benchmark counts on the head
// taking 32 bytes. The directory must exist already, since opening a stream does not create it.
void write_file(const std::string &path, const char (&magic)[8], uint32_t size, const void *data, size_t n) {
  DataFileHead head{};
  std::memcpy(head.magic, magic, sizeof head.magic);
  head.version = quill::records::kDataFormatVersion;
  head.record_size = size;
  head.repository = 1;
  head.fileset = 1;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(&head), sizeof head);
  out.write(static_cast<const char *>(data), static_cast<std::streamsize>(n));
  if (!out) die("a data file cannot be written");
}

// Adds repository `name` with one active file set in `dir`; returns its number.
int32_t add_repository(const std::string &name, const std::string &dir) {
  char path[256];
  std::snprintf(path, sizeof path, "%s/%s", g_home.c_str(), name.c_str());
  int32_t number = 0;
  if (tev_add_repository_V4(&number, name.c_str(), path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
    die("a repository cannot be added");
  int16_t repo_index = 0, fileset = 0, index = 0;
  FileSetEntry e{};
  SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(number), &repo_index);
  // The new entry is read back, changed in two fields and stored again, so whatever else the
  // library put into it is kept.
  if (AddVIRAvizOdozeOneFileSet(repo_index, &fileset, &index) != 0 || GetVIRAvizOdozeOneFileSet(index, &e) != 0)
    die("a file set cannot be added");
  e.fs_record_status = 1;
  std::snprintf(e.fs_path, sizeof e.fs_path, "%s", dir.c_str());
  UpdateVIRAvizOdozeOneFileSet(1, repo_index, index, &e);
  // The callers write the data files straight after this returns, so the directory has to be there
  // by then.
  fs::create_directories(dir);
  return number;
}

// The file set of kLongBatches batches of one value, a second apart.
void write_long_fileset() {
  g_long_fileset = g_home + "/long/fs1/";
  g_long = add_repository("long", g_long_fileset);
  std::vector<DataRecord> records(kLongBatches);
  std::vector<uint8_t> quality(kLongBatches);
  std::vector<KeyEntry> keys(kLongBatches);
  for (int k = 0; k < kLongBatches; ++k) {
    // The LL suffix keeps the product in 64 bits: k * 1000000 would overflow an int from k = 2,148
    // on.
    const int64_t t = kStart + k * 1000000LL;
    records[static_cast<size_t>(k)] = DataRecord{t, k * 0.5, static_cast<uint32_t>(1 + k % 1000), 0};
    quality[static_cast<size_t>(k)] = static_cast<uint8_t>(k);
    // Batch k is the single record k, so its first and last time are the same. Batch 500,000
    // points at record 500,000 and covers only the second kRangeFrom. BM_raw_range_1k depends on
    // batch number, record number and seconds since kStart being equal.
    keys[static_cast<size_t>(k)] = KeyEntry{static_cast<uint64_t>(k), 1, 0, t, t};
  }
  write_file(g_long_fileset + "arc.dat", quill::records::kDatMagic, 24, records.data(), records.size() * 24);
  write_file(g_long_fileset + "arc.byte", quill::records::kByteMagic, 1, quality.data(), quality.size());
  write_file(g_long_fileset + "arc.key", quill::records::kKeyMagic, 32, keys.data(), keys.size() * 32);
}

// A home with one repository whose one file set holds kValues values.
void setup() {
  g_home = quill::bench::make_home("bench_history");
  g_fileset = g_home + "/plant/fs1/";
  g_repository = add_repository("plant", g_fileset);

  std::vector<DataRecord> records(kValues);
  std::vector<uint8_t> quality(kValues);
  std::vector<KeyEntry> keys;
  for (int k = 0; k < kValues; ++k) {
    // Values lie 1 ms apart and the point numbers run 1 to 1,000 and start again, so a batch of
    // 1,000 holds every point once.
    records[static_cast<size_t>(k)] = DataRecord{kStart + k * 1000LL, k * 0.5, static_cast<uint32_t>(1 + k % 1000), 0};
    quality[static_cast<size_t>(k)] = static_cast<uint8_t>(k);
  }
  // An entry names the first record of its batch, the record count, and the first and last time.
  // For k = 1000 that is records 1000 to 1999, from kStart + 1.000 s to kStart + 1.999 s.
  for (int k = 0; k < kValues; k += kBatch)
    keys.push_back(KeyEntry{static_cast<uint64_t>(k), kBatch, 0, kStart + k * 1000LL, kStart + (k + kBatch - 1) * 1000LL});
  write_file(g_fileset + "arc.dat", quill::records::kDatMagic, 24, records.data(), records.size() * 24);
  write_file(g_fileset + "arc.byte", quill::records::kByteMagic, 1, quality.data(), quality.size());
  write_file(g_fileset + "arc.key", quill::records::kKeyMagic, 32, keys.data(), keys.size() * 32);
  write_long_fileset();

  // Another repository, "feeder", with a queue that holds a whole feed
  // and a running archive.
  char path[256];
  int16_t repo_index = 0, number = 0, index = 0;
  FileSetEntry e{};
  std::snprintf(path, sizeof path, "%s/feeder", g_home.c_str());
  // add_repository() passes no sizes, so this repository is added by hand. The queue is twice
  // kFeedValues, 200,000, which leaves room for a whole pass of 100,000 even when part of the pass
  // before is still waiting.
  int32_t numpts = 1000, queue = 2 * kFeedValues, filesize = 2000, cache = kFeedValues, insert = 1000;
  if (tev_add_repository_V4(&g_feeder, "feeder", path, nullptr, &numpts, &queue, nullptr, nullptr, &filesize,
                            nullptr, nullptr, &cache, &insert, nullptr) != 0)
    die("the feeder repository cannot be added");
  SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(g_feeder), &repo_index);
  if (AddVIRAvizOdozeOneFileSet(repo_index, &number, &index) != 0 || GetVIRAvizOdozeOneFileSet(index, &e) != 0)
    die("a file set cannot be added");
  e.fs_record_status = 1;
  std::snprintf(e.fs_path, sizeof e.fs_path, "%s/feeder/fs1/", g_home.c_str());
  UpdateVIRAvizOdozeOneFileSet(1, repo_index, index, &e);
  const std::string program = (bin_dir() / "tevarchive").string();
  g_archive = fork();
  if (g_archive == 0) {
    execl(program.c_str(), program.c_str(), "-rfeeder", static_cast<char *>(nullptr));
    // Reached only when execl fails. _exit ends the child without running the exit handlers or
    // flushing the stdio buffers it inherited from this process.
    _exit(127);
  }
  // Status 0 means that the archive answers. It is asked up to 1,000 times, 10 ms apart, so a
  // start that fails is given up after about 10 seconds.
  for (int i = 0; i < 1000 && tev_get_archive_running_status(g_feeder, 0, 0) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (tev_get_archive_running_status(g_feeder, 0, 0) != 0) die("the archive does not answer");
  g_feed_csv = g_home + "/feed.csv";
  std::ofstream feed(g_feed_csv);
  // Whole seconds, a minute back. The file is written once, so every pass of BM_history_feed_100k
  // sends the same lines.
  const int64_t seconds = now_us() / 1000000 - 60;
  for (int k = 0; k < kFeedValues; ++k) feed << 1 + k % 1000 << "," << seconds << "." << k % 1000000 << "," << k << "\n";
  if (!feed) die("the feed file cannot be written");

  g_csv = g_home + "/values.csv";
  std::ofstream csv(g_csv);
  // The same times and points as in the file set of read_1m. The blank after each comma is part of
  // what the reader has to parse.
  for (int k = 0; k < kValues; ++k)
    csv << 1 + k % 1000 << ", " << quillctl::rfc3339(kStart + k * 1000LL) << ", " << k * 0.5 << "\n";
  if (!csv) die("the CSV file cannot be written");
}

void BM_raw_read_1m(benchmark::State &state) {
  std::vector<char> block(128 * 1024);
  for (auto _ : state) {
    size_t total = 0;
    for (const char *name : {"arc.dat", "arc.byte", "arc.key"}) {
      const int fd = open((g_fileset + name).c_str(), O_RDONLY);
      for (ssize_t got; (got = read(fd, block.data(), block.size())) > 0;) total += static_cast<size_t>(got);
      close(fd);
    }
    // Keeps the compiler from dropping the sum, which nothing else uses.
    benchmark::DoNotOptimize(total);
  }
}

// std::system goes through a shell, so the figure holds the start of the shell and of cat as well
// as the reading.
void BM_cat_read_1m(benchmark::State &state) {
  const std::string command =
      "cat " + g_fileset + "arc.dat " + g_fileset + "arc.byte " + g_fileset + "arc.key > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
}

void BM_history_read_1m(benchmark::State &state) {
  std::vector<TevHistoryValue> page(65536);
  // The widest possible time range. With it the read has to return all kValues values, which the
  // check after the loop confirms.
  const TevHistoryRange range{INT64_MIN, INT64_MAX, nullptr, 0, 0};
  for (auto _ : state) {
    // The cursor carries the position from one page to the next and sets `done` at the end. It
    // must be new for each pass, because a finished one would skip the loop and read nothing. At
    // 65,536 values a page, 1,000,000 values take at least 16 calls.
    TevHistoryCursor cursor{};
    int64_t total = 0;
    while (cursor.done == 0) {
      int32_t n = 0;
      if (tev_history_read(g_repository, &range, &cursor, page.data(), 65536, &n) != 0) {
        state.SkipWithError("tev_history_read failed");
        return;
      }
      total += n;
    }
    if (total != kValues) state.SkipWithError("not every value was read");
    benchmark::DoNotOptimize(total);
  }
}

void BM_raw_range_1k(benchmark::State &state) {
  std::vector<KeyEntry> keys(kRangeValues);
  std::vector<DataRecord> records(kRangeValues);
  std::vector<uint8_t> quality(kRangeValues);
  // No search is needed: with one batch a second, the seconds since kStart are the index in all
  // three files, here 500,000.
  const int64_t first = (kRangeFrom - kStart) / 1000000;
  for (auto _ : state) {
    const int dat = open((g_long_fileset + "arc.dat").c_str(), O_RDONLY);
    const int byte = open((g_long_fileset + "arc.byte").c_str(), O_RDONLY);
    const int key = open((g_long_fileset + "arc.key").c_str(), O_RDONLY);
    // Offsets are the 32-byte head plus the index times the record size: 16,000,032 in the key
    // file, 12,000,032 in the record file and 500,032 in the quality file. A short read counts as
    // a failure, and so does a file that did not open, since pread then returns -1.
    const bool ok = pread(key, keys.data(), kRangeValues * 32, 32 + first * 32) == kRangeValues * 32 &&
                    pread(dat, records.data(), kRangeValues * 24, 32 + first * 24) == kRangeValues * 24 &&
                    pread(byte, quality.data(), kRangeValues, 32 + first) == kRangeValues;
    close(dat), close(byte), close(key);
    if (!ok) state.SkipWithError("the data files cannot be read");
    benchmark::DoNotOptimize(records.data());
  }
}

void BM_history_range_1k(benchmark::State &state) {
  std::vector<TevHistoryValue> page(kRangeValues);
  // Both ends belong to the range, hence the - 1: from second 500,000 to second 500,999 is 1,000
  // values. An end one second later would match 1,001, more than the page holds.
  const TevHistoryRange range{kRangeFrom, kRangeFrom + (kRangeValues - 1) * 1000000LL, nullptr, 0, 0};
  for (auto _ : state) {
    TevHistoryCursor cursor{};
    int32_t n = 0;
    // The count and the first time are both checked, so a read that is fast because it returns the
    // wrong values is not taken for a good figure.
    if (tev_history_read(g_long, &range, &cursor, page.data(), kRangeValues, &n) != 0 || n != kRangeValues ||
        page[0].time_us != kRangeFrom) {
      state.SkipWithError("tev_history_read did not give the range");
      return;
    }
    benchmark::DoNotOptimize(page.data());
  }
}

void BM_raw_csv_1m(benchmark::State &state) {
  // The error output is thrown away, so the exit status is the only sign of a failure, such as a
  // missing sqlite3.
  const std::string command = "sqlite3 :memory: '.import --csv " + g_csv + " t' 2>/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 .import failed (is sqlite3 installed?)");
}

void BM_history_csv_1m(benchmark::State &state) {
  std::vector<char> block(1 << 20);
  for (auto _ : state) {
    int64_t values = 0, bad = 0;
    // The callbacks only count, so the figure is the cost of reading and parsing without storing
    // anything.
    quillctl::CsvValues reader([&](const TevHistoryValue &, int64_t) { ++values; },
                               [&](int64_t, std::string_view, const char *) { ++bad; });
    const int fd = open(g_csv.c_str(), O_RDONLY);
    std::string pending;
    // At the end of the file the loop runs once more with open_ false, which tells the parser that
    // no more text follows and that what is left in `pending` is final.
    for (bool open_ = true; open_;) {
      const ssize_t got = read(fd, block.data(), block.size());
      if (got <= 0) open_ = false;
      else pending.append(block.data(), static_cast<size_t>(got));
      // parse() returns how many bytes it has used up. Only those are erased, so a line cut by the
      // end of a 1 MiB block stays in `pending` and is completed by the next block.
      pending.erase(0, reader.parse(pending, !open_, kStart));
    }
    close(fd);
    // Also catches a file that could not be opened or was read only in part, because the count
    // then falls short.
    if (values != kValues || bad != 0) state.SkipWithError("the CSV was not read whole");
  }
}

void BM_raw_feed_100k(benchmark::State &state) {
  std::vector<TevHistoryValue> values(kFeedValues);
  for (auto _ : state) {
    // New times are taken for each pass, starting a minute back. The 100,000 values lie 1 us apart
    // and span 0.1 s, so none is in the future. Building them is part of the measured time.
    const int64_t now = now_us() - 60'000'000;
    for (int k = 0; k < kFeedValues; ++k)
      values[static_cast<size_t>(k)] = TevHistoryValue{now + k, static_cast<double>(k), static_cast<uint32_t>(1 + k % 1000), 0};
    // 100,000 values make 12 requests of 8,192 and a last one of 1,696. A request that is accepted
    // only in part ends the benchmark, so a figure always stands for whole passes.
    for (int first = 0; first < kFeedValues; first += kFeedBatch) {
      const int32_t n = std::min(kFeedBatch, kFeedValues - first);
      int32_t accepted = 0;
      if (tev_history_feed(g_feeder, values.data() + first, n, 60000, &accepted, nullptr) != 0 || accepted != n) {
        state.SkipWithError("tev_history_feed refused values");
        return;
      }
    }
  }
}

void BM_history_feed_100k(benchmark::State &state) {
  // Each pass starts a shell and a new quillctl, and the figure includes both.
  const std::string command = (bin_dir() / "quillctl").string() + " archive feed feeder < " + g_feed_csv + " > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("quillctl archive feed failed");
}

class RatioReporter : public quill::bench::TimesReporter {
 public:
  void print_ratios() const {
    std::printf("\n%-10s %14s %14s %8s\n", "operation", "history us", "raw us", "ratio");
    // `op` is looked up with "history_" in front and `anchor` as it stands, so both must match the
    // names registered in main(). read_1m is listed twice because it has two anchors.
    const struct {
      const char *op, *anchor;
    } pairs[] = {{"read_1m", "raw_read_1m"},
                 {"read_1m", "cat_read_1m"},
                 {"range_1k", "raw_range_1k"},
                 {"csv_1m", "raw_csv_1m"},
                 {"feed_100k", "raw_feed_100k"}};
    for (const auto &p : pairs) {
      auto a = ns_.find(std::string("history_") + p.op), r = ns_.find(p.anchor);
      // A pair is left out when one side has no figure, for example when a benchmark filter on the
      // command line dropped it.
      if (a == ns_.end() || r == ns_.end()) continue;
      // Times are kept in nanoseconds and printed in microseconds: 3,000,000 ns against 1,500,000
      // ns prints 3000.0, 1500.0 and 2.00x.
      std::printf("%-10s %14.1f %14.1f %7.2fx  (against %s)\n", p.op, a->second / 1000, r->second / 1000,
                  a->second / r->second, p.anchor);
    }
  }

};

}  // namespace

int main(int argc, char **argv) {
  // Comes before everything else, because the benchmarks use the files, the repository numbers and
  // the running archive that it leaves in the globals.
  setup();
  // Real time is used throughout because much of the work is done in other processes, such as cat,
  // sqlite3 and quillctl, whose processor time is not counted for this one.
  benchmark::RegisterBenchmark("raw_read_1m", BM_raw_read_1m)->UseRealTime()->Repetitions(5);
  benchmark::RegisterBenchmark("cat_read_1m", BM_cat_read_1m)->UseRealTime()->Repetitions(5);
  benchmark::RegisterBenchmark("history_read_1m", BM_history_read_1m)->UseRealTime()->Repetitions(5);
  benchmark::RegisterBenchmark("raw_range_1k", BM_raw_range_1k)->UseRealTime()->Repetitions(5);
  benchmark::RegisterBenchmark("history_range_1k", BM_history_range_1k)->UseRealTime()->Repetitions(5);
  benchmark::RegisterBenchmark("raw_csv_1m", BM_raw_csv_1m)->UseRealTime()->Iterations(3)->Repetitions(3);
  benchmark::RegisterBenchmark("history_csv_1m", BM_history_csv_1m)->UseRealTime()->Iterations(3)->Repetitions(3);
  // The pass count is fixed because every pass adds 100,000 values to the feeder: 5 iterations in
  // 3 repetitions store 1,500,000, and the quillctl benchmark below adds as many again.
  benchmark::RegisterBenchmark("raw_feed_100k", BM_raw_feed_100k)->UseRealTime()->Iterations(5)->Repetitions(3);
  benchmark::RegisterBenchmark("history_feed_100k", BM_history_feed_100k)->UseRealTime()->Iterations(5)->Repetitions(3);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  // The order matters: the archive is asked to stop, then waited for, and only then is the library
  // closed and the home deleted, so the archive does not lose its files while it still runs.
  tev_stop(g_feeder);
  waitpid(g_archive, nullptr, 0);
  tev_uninitialize();
  std::error_code ec;
  // With an error code the call does not throw, so a leftover file cannot turn a finished run into
  // a failure.
  fs::remove_all(g_home, ec);
  benchmark::Shutdown();
  return 0;
}
