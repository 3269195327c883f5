// bench_record_db - the record database against the SQLite statements it
// is built on, measured in one run:
//   * an 11-field RDBVALS and WDBVALS (the 11 header fields a repository is
//     created from) against the same statements run on a raw connection
//     (BEGIN, the record row, one statement per field, COMMIT);
//   * RepositoryRecid and NAME2RECID on databases of 10 and 10,000
//     repository records, against the raw lookup statement, and the growth
//     from 10 to 10,000.
// Figures are printed as ratios at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ports/mirtal.h"
#include "ports/formats/field_tags.h"
#include "ports/formats/packing.h"
#include "statements.h"
#include "support/temp_home.h"

namespace {

namespace rf = quill::records::field;
namespace rt = quill::records::type;
using quill::mirtal::kStatementSql;
using quill::mirtal::Stmt;
using quill::records::tag;

constexpr int kFields = 11;
// kTags, kTypes and g_offsets are parallel: index i means the same field in all three. Two
// positions are relied on below: the text field comes first, so it starts the packed buffer, and
// numpts is at index 1, where the write benchmarks change it.
const int32_t kTags[kFields] = {tag(rf::kPath),       tag(rf::kNumpts),      tag(rf::kQueueSize),
                                tag(rf::kFuture),     tag(rf::kPast),        tag(rf::kFilesize),
                                tag(rf::kThreshold),  tag(rf::kTimespan),    tag(rf::kCache),
                                tag(rf::kInsertSize), tag(rf::kFilesetCount)};
const int16_t kTypes[kFields] = {rt::kText, rt::kInt32, rt::kInt32, rt::kInt32, rt::kInt32, rt::kInt32,
                                 rt::kReal, rt::kInt32, rt::kInt32, rt::kInt32, rt::kInt16};

struct Database {
  std::string dir;
  int records = 0;
};
// Filled by populate(). use() and the raw benchmarks look counts up with at(), which throws for a
// count that was not populated.
std::map<int, Database> g_databases;  // by record count

std::string repository_name(int n) { return "Repo" + std::to_string(n); }

// Fills the database in `dir` with `count` repository records numbered 1..count.
void populate(const std::string &dir, int count) {
  std::filesystem::create_directories(dir);
  // Must be set before the first library call below, so that the records go into this directory.
  // It stays set afterwards, which is why main() calls use(10) again.
  setenv("QUILL_HOME", dir.c_str(), 1);
  const int32_t definition = NAME2RECID("DiskHistoryDef", 14);
  for (int n = 1; n <= count; ++n) {
    const std::string name = repository_name(n);
    // Record ids start at 101: repository n gets id n + 100, so "Repo7" is record 107. The lookup
    // benchmarks check their results by this rule.
    int32_t id = n + 100;
    // Starts as a failure, so a call that does not set it is not taken for a success. 0 is
    // success.
    int16_t status = -3;
    CREATEREC(id, definition, name.c_str(), static_cast<int16_t>(name.size()), &status);
    const int32_t t = tag(rf::kRepositoryNumber);
    const int16_t type = rt::kInt16, number = static_cast<int16_t>(n);
    int16_t error = 0;
    // The repository number is what RepositoryRecid finds the record by. It is written only when
    // the record was created. It is an int16, which the largest count used here, 10,000, fits.
    if (status == 0) WDBVALS(id, 1, &t, &type, &number, &error, &status);
    if (status != 0) {
      std::fprintf(stderr, "populate failed at %d: %d\n", n, status);
      std::exit(1);
    }
  }
  g_databases[count] = {dir, count};
}

void use(int count) { setenv("QUILL_HOME", g_databases.at(count).dir.c_str(), 1); }

// A raw connection to a database file with the library's settings and
// every statement prepared once.
class Raw {
 public:
  explicit Raw(const std::string &dir) {
    // Opened without the create flag, so populate() must have made the database file first.
    sqlite3_open_v2((dir + "/mirtal.db").c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db_, 15000);
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // The SQL texts are indexed by Stmt, and stmts_ has one place for each value up to kCount, so
    // operator[] can use the enum value directly. Preparing happens here, outside the timed loops.
    for (size_t i = 0; i < stmts_.size(); ++i)
      sqlite3_prepare_v3(db_, kStatementSql[i], -1, SQLITE_PREPARE_PERSISTENT, &stmts_[i], nullptr);
  }
  ~Raw() {
    // Statements go before the connection: sqlite3_close refuses to close while a prepared
    // statement remains.
    for (auto *s : stmts_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  sqlite3_stmt *operator[](Stmt id) { return stmts_[static_cast<size_t>(id)]; }
  // For statements that return nothing needed, such as begin and commit. The reset makes the
  // statement ready for its next run.
  void run(Stmt id) {
    sqlite3_step((*this)[id]);
    sqlite3_reset((*this)[id]);
  }

 private:
  sqlite3 *db_ = nullptr;
  std::array<sqlite3_stmt *, static_cast<size_t>(Stmt::kCount)> stmts_{};
};

// The least a reader must do with a value row: copy it in its type.
void copy_column(sqlite3_stmt *q, int16_t type, unsigned char *dst) {
  // Text has to be stored at its full 255 bytes, as all writers here do. The pointer from SQLite
  // is valid only until the statement is stepped or reset, so callers copy first and reset after.
  if (type == rt::kText) {
    std::memcpy(dst, sqlite3_column_blob(q, 0), 255);
  } else if (type == rt::kReal) {
    const auto v = static_cast<float>(sqlite3_column_double(q, 0));
    std::memcpy(dst, &v, 4);
  } else {
    const auto v = static_cast<int32_t>(sqlite3_column_int64(q, 0));
    // For an int16 the first two bytes of the int32 are copied, which are its low half on a
    // little-endian machine.
    std::memcpy(dst, &v, type == rt::kInt16 ? 2 : 4);
  }
}

size_t g_offsets[kFields];
// Computing the size also fills g_offsets, so this one call lays out the buffer that all four
// 11-field benchmarks share.
const size_t g_size = quill::records::pack_offsets(kTypes, kFields, g_offsets);

void BM_RDBVALS_11(benchmark::State &state) {
  use(10);
  // Each kind of work has its own record: 101 is only read, 102 is written by WDBVALS and 103 by
  // the raw statements. The writes so never change what the read benchmarks see.
  const int32_t id = 101;
  std::vector<unsigned char> buffer(g_size);
  int16_t errors[kFields], status = -3;
  for (auto _ : state) {
    RDBVALS(id, kFields, kTags, kTypes, buffer.data(), errors, &status);
    benchmark::DoNotOptimize(buffer.data());
  }
  // Checked after the loop to keep the check out of the measured time, so it sees the status of
  // the last call.
  if (status != 0) state.SkipWithError("RDBVALS failed");
}

void BM_Raw_Read_11(benchmark::State &state) {
  Raw raw(g_databases.at(10).dir);
  const int32_t id = 101;
  std::vector<unsigned char> buffer(g_size);
  for (auto _ : state) {
    // One read transaction encloses the record row and the 11 value rows, so the locking is paid
    // once per pass and not once per statement.
    raw.run(Stmt::kBeginRead);
    sqlite3_stmt *rec = raw[Stmt::kSelectRecord];
    sqlite3_bind_int64(rec, 1, id);
    sqlite3_step(rec);
    benchmark::DoNotOptimize(sqlite3_column_int64(rec, 0));
    sqlite3_reset(rec);
    sqlite3_stmt *q = raw[Stmt::kSelectValue];
    for (int i = 0; i < kFields; ++i) {
      sqlite3_bind_int64(q, 1, id);
      sqlite3_bind_int64(q, 2, quill::records::field_of(kTags[i]));
      sqlite3_bind_int64(q, 3, 0);
      // The value goes to the same offset that RDBVALS uses for this field, so both benchmarks
      // fill the same buffer layout.
      if (sqlite3_step(q) == SQLITE_ROW) copy_column(q, kTypes[i], &buffer[g_offsets[i]]);
      sqlite3_reset(q);
    }
    raw.run(Stmt::kCommit);
    benchmark::DoNotOptimize(buffer.data());
  }
}

void BM_WDBVALS_11(benchmark::State &state) {
  use(10);
  const int32_t id = 102;
  // All bytes outside the text are 1, so an int32 field holds 16,843,009 and an int16 field 257.
  std::vector<unsigned char> buffer(g_size, 1);
  std::memset(buffer.data(), 'p', 255);
  int16_t errors[kFields], status = -3;
  for (auto _ : state) {
    // The byte wraps from 255 to 0, so the value still differs from the one written just before.
    ++buffer[g_offsets[1]];  // numpts changes with every write
    WDBVALS(id, kFields, kTags, kTypes, buffer.data(), errors, &status);
  }
  if (status != 0) state.SkipWithError("WDBVALS failed");
}

void BM_Raw_Write_11(benchmark::State &state) {
  Raw raw(g_databases.at(10).dir);
  const int32_t id = 103;
  std::vector<unsigned char> buffer(g_size, 1);
  std::memset(buffer.data(), 'p', 255);
  for (auto _ : state) {
    ++buffer[g_offsets[1]];  // numpts changes with every write
    raw.run(Stmt::kBeginWrite);
    sqlite3_stmt *rec = raw[Stmt::kSelectRecord];
    sqlite3_bind_int64(rec, 1, id);
    sqlite3_step(rec);
    benchmark::DoNotOptimize(sqlite3_column_int64(rec, 0));
    sqlite3_reset(rec);
    sqlite3_stmt *q = raw[Stmt::kUpsertValue];
    for (int i = 0; i < kFields; ++i) {
      sqlite3_bind_int64(q, 1, id);
      sqlite3_bind_int64(q, 2, quill::records::field_of(kTags[i]));
      sqlite3_bind_int64(q, 3, 0);
      if (kTypes[i] == rt::kText) {
        // The text is the first field, so it starts at the beginning of the buffer.
        // SQLITE_TRANSIENT makes SQLite take its own copy of the 255 bytes.
        sqlite3_bind_blob(q, 4, buffer.data(), 255, SQLITE_TRANSIENT);
      } else {
        int32_t v = 0;
        // v starts at 0 because an int16 fills only two of its four bytes. The bytes 01 01 give
        // 257 on a little-endian machine.
        std::memcpy(&v, &buffer[g_offsets[i]], kTypes[i] == rt::kInt16 ? 2 : 4);
        if (kTypes[i] == rt::kReal) {
          float f;
          // v holds the bits of a float here and not a number to convert, so they are copied into
          // f before it is widened to the double SQLite stores.
          std::memcpy(&f, &v, 4);
          sqlite3_bind_double(q, 4, static_cast<double>(f));
        } else {
          sqlite3_bind_int64(q, 4, v);
        }
      }
      sqlite3_step(q);
      sqlite3_reset(q);
    }
    raw.run(Stmt::kCommit);
  }
}

void BM_RepositoryRecid(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  use(count);
  int n = 0;
  for (auto _ : state) {
    // Runs through 1 to count and starts again: with 10 records, 10 is followed by 10 % 10 + 1 =
    // 1. Every record is looked up in turn instead of one that stays in a cache.
    n = n % count + 1;
    if (RepositoryRecid(static_cast<uint16_t>(n)) != n + 100) state.SkipWithError("wrong record");
  }
}

void BM_Raw_RepositoryRecid(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  Raw raw(g_databases.at(count).dir);
  sqlite3_stmt *q = raw[Stmt::kRecordByRepositoryNumber];
  int n = 0;
  for (auto _ : state) {
    n = n % count + 1;
    sqlite3_bind_int64(q, 1, n);
    sqlite3_step(q);
    if (sqlite3_column_int64(q, 0) != n + 100) state.SkipWithError("wrong record");
    // Without the reset the next bind would be refused, because a statement that has been stepped
    // cannot take new parameters.
    sqlite3_reset(q);
  }
}

void BM_NAME2RECID(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  use(count);
  // The names are built before the loop, so making strings is not measured.
  std::vector<std::string> names;
  for (int n = 1; n <= count; ++n) names.push_back(repository_name(n));
  int n = 0;
  for (auto _ : state) {
    n = n % count + 1;
    const std::string &name = names[static_cast<size_t>(n - 1)];
    if (NAME2RECID(name.c_str(), static_cast<int16_t>(name.size())) != n + 100)
      state.SkipWithError("wrong record");
  }
}

void BM_Raw_NAME2RECID(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  Raw raw(g_databases.at(count).dir);
  std::vector<std::string> names;
  // The lookup compares 15 bytes padded with blanks. Adding 15 blanks makes any name long enough,
  // and the bind below takes the first 15: "Repo7" is followed by 10 blanks, "Repo10000" by 6.
  for (int n = 1; n <= count; ++n) names.push_back(repository_name(n) + std::string(15, ' '));
  sqlite3_stmt *q = raw[Stmt::kRecordByName];
  int n = 0;
  for (auto _ : state) {
    n = n % count + 1;
    // SQLITE_STATIC lets SQLite use the bytes in place without a copy, which holds because `names`
    // is not changed while the loop runs.
    sqlite3_bind_blob(q, 1, names[static_cast<size_t>(n - 1)].data(), 15, SQLITE_STATIC);
    sqlite3_step(q);
    if (sqlite3_column_int64(q, 0) != n + 100) state.SkipWithError("wrong record");
    sqlite3_reset(q);
  }
}

// main() looks results up by these names, with the argument added as in "BM_NAME2RECID/10".
// Options that change the name, such as UseRealTime, which appends "/real_time", would make the
// ratio lines disappear without an error.
BENCHMARK(BM_RDBVALS_11);
BENCHMARK(BM_Raw_Read_11);
BENCHMARK(BM_WDBVALS_11);
BENCHMARK(BM_Raw_Write_11);
BENCHMARK(BM_RepositoryRecid)->Arg(10)->Arg(10000);
BENCHMARK(BM_Raw_RepositoryRecid)->Arg(10)->Arg(10000);
BENCHMARK(BM_NAME2RECID)->Arg(10)->Arg(10000);
BENCHMARK(BM_Raw_NAME2RECID)->Arg(10)->Arg(10000);

// Keeps every run's time per iteration for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None) {}
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration) ns_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void ratio(const char *what, const std::string &a, const std::string &b) const {
    const auto x = ns_.find(a), y = ns_.find(b);
    // Prints nothing when a benchmark was filtered out, and avoids dividing by zero. 1,500 ns
    // against 1,000 ns prints 1.50x.
    if (x == ns_.end() || y == ns_.end() || y->second <= 0) return;
    std::printf("  %-44s %6.2fx   (%s / %s)\n", what, x->second / y->second, a.c_str(), b.c_str());
  }

 private:
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char **argv) {
  quill::testing::TempHome home;
  populate((home.path() / "small").string(), 10);
  populate((home.path() / "large").string(), 10000);
  // Records 101 to 103 of the small database hold the 11 fields.
  use(10);
  std::vector<unsigned char> values(g_size, 0);
  std::memset(values.data(), 'p', 255);
  // All 11 rows must exist before the run: the raw read then finds a row for every field, and both
  // write benchmarks replace existing rows and do not insert new ones.
  for (int32_t id = 101; id <= 103; ++id) {
    int16_t errors[kFields], status = -3;
    WDBVALS(id, kFields, kTags, kTypes, values.data(), errors, &status);
    if (status != 0) return 1;
  }

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nRatios (real time per call):\n");
  reporter.ratio("RDBVALS, 11 fields, vs raw statements", "BM_RDBVALS_11", "BM_Raw_Read_11");
  reporter.ratio("WDBVALS, 11 fields, vs raw statements", "BM_WDBVALS_11", "BM_Raw_Write_11");
  reporter.ratio("RepositoryRecid, 10 records, vs raw", "BM_RepositoryRecid/10", "BM_Raw_RepositoryRecid/10");
  reporter.ratio("RepositoryRecid, 10,000 records, vs raw", "BM_RepositoryRecid/10000",
                 "BM_Raw_RepositoryRecid/10000");
  // The growth lines divide the library by itself at two sizes. A figure near 1 means that a
  // lookup costs the same among 10,000 records as among 10.
  reporter.ratio("RepositoryRecid growth, 10,000 / 10 records", "BM_RepositoryRecid/10000",
                 "BM_RepositoryRecid/10");
  reporter.ratio("NAME2RECID, 10 records, vs raw", "BM_NAME2RECID/10", "BM_Raw_NAME2RECID/10");
  reporter.ratio("NAME2RECID, 10,000 records, vs raw", "BM_NAME2RECID/10000", "BM_Raw_NAME2RECID/10000");
  reporter.ratio("NAME2RECID growth, 10,000 / 10 records", "BM_NAME2RECID/10000", "BM_NAME2RECID/10");
  benchmark::Shutdown();
  return 0;
}
