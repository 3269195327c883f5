// The history family on real archives: feeding without silent drops,
// reading the values back from the data files, dated backups and their
// restoration.
#include <fcntl.h>

#include <map>
#include <set>
#include <tuple>

#include "archive_fixture.h"
#include "ports/formats/data_files.h"

namespace quill::testing {
namespace {

using Values = std::vector<TevHistoryValue>;

// Every value of `range`, read `page` values a call.
Values read_all(int32_t number, const TevHistoryRange &range, int32_t page, int32_t *status = nullptr) {
  Values all;
  TevHistoryCursor cursor{};
  std::vector<TevHistoryValue> buffer(static_cast<size_t>(page));
  for (int calls = 0; cursor.done == 0 && calls < 100000; ++calls) {
    int32_t n = -1;
    const int32_t s = tev_history_read(number, &range, &cursor, buffer.data(), page, &n);
    if (status != nullptr) *status = s;
    if (s != TEV_OK) break;
    all.insert(all.end(), buffer.begin(), buffer.begin() + n);
  }
  return all;
}

std::tuple<int64_t, double, uint32_t, uint32_t> key(const TevHistoryValue &v) {
  return {v.time_us, v.value, v.point, v.status};
}

// A file set's data files written directly, as the archive writes them:
// a batch's records to arc.dat, its quality bytes to arc.byte, then its
// entry to arc.key.  Batches are gathered and appended by flush().
class DataFilesWriter {
 public:
  explicit DataFilesWriter(fs::path dir) : dir_(std::move(dir)) {
    fs::create_directories(dir_);
    cut_back();
  }
  // Cuts the three files back to their heads in place, as reusing the
  // file set does (same files, same heads).
  void cut_back() {
    records_ = 0;
    const struct {
      const char *name;
      const char (&magic)[8];
      uint32_t size;
    } files[] = {{"arc.dat", records::kDatMagic, 24}, {"arc.byte", records::kByteMagic, 1},
                 {"arc.key", records::kKeyMagic, 32}};
    for (const auto &f : files) {
      records::DataFileHead head{};
      std::memcpy(head.magic, f.magic, sizeof head.magic);
      head.version = records::kDataFormatVersion;
      head.record_size = f.size;
      head.repository = head.fileset = 1;
      head.created_us = created_us_;
      std::ofstream(dir_ / f.name, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char *>(&head), sizeof head);
    }
  }
  void batch(const Values &values) {
    records::KeyEntry e{records_, static_cast<uint32_t>(values.size()), 0, INT64_MAX, INT64_MIN};
    for (const TevHistoryValue &v : values) {
      const records::DataRecord r{v.time_us, v.value, v.point, 0};
      dat_.append(reinterpret_cast<const char *>(&r), sizeof r);
      byte_ += static_cast<char>(v.status);
      e.min_time_us = std::min(e.min_time_us, v.time_us);
      e.max_time_us = std::max(e.max_time_us, v.time_us);
    }
    key(e);
    records_ += values.size();
  }
  // A key entry as given, with no records of its own.
  void key(const records::KeyEntry &e) { key_.append(reinterpret_cast<const char *>(&e), sizeof e); }
  void flush() {
    for (auto [name, bytes] : {std::pair{"arc.dat", &dat_}, {"arc.byte", &byte_}, {"arc.key", &key_}}) {
      std::ofstream(dir_ / name, std::ios::binary | std::ios::app) << *bytes;
      bytes->clear();
    }
  }

 private:
  fs::path dir_;
  int64_t created_us_ = now_us();
  uint64_t records_ = 0;
  std::string dat_, byte_, key_;
};

// The values of `all` (in time order) that lie in `range`.
Values in_range(const Values &all, const TevHistoryRange &range) {
  Values want;
  for (const TevHistoryValue &v : all)
    if (v.time_us >= range.from_us && v.time_us <= range.to_us &&
        (range.point_count == 0 || std::count(range.points, range.points + range.point_count, v.point) > 0))
      want.push_back(v);
  return want;
}

void expect_values(const Values &got, const Values &want, const std::string &what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t k = 0; k < want.size(); ++k) ASSERT_EQ(key(got[k]), key(want[k])) << what << ", value " << k;
}

// Batches of two values, `count` of them from batch `first` on, batch b
// at t0 + 100 b (+ 1), values from `value` on.
Values pairs(int64_t t0, int first, int count, double value) {
  Values v;
  for (int b = first; b < first + count; ++b)
    for (int j = 0; j < 2; ++j)
      v.push_back({t0 + 100 * b + j, value + static_cast<double>(v.size()), static_cast<uint32_t>(1 + j), 0});
  return v;
}

void write_pairs(DataFilesWriter *w, const Values &values) {
  for (size_t k = 0; k + 1 < values.size(); k += 2) w->batch({values[k], values[k + 1]});
  w->flush();
}

class HistoryTest : public ArchiveTest {
 protected:
  // Feeds `values` and waits until the archive wrote them.
  void put(int32_t number, const Values &values) {
    const int64_t before = queue(number).written;
    int32_t accepted = 0;
    ASSERT_EQ(tev_history_feed(number, values.data(), static_cast<int32_t>(values.size()), 5000, &accepted,
                               nullptr),
              TEV_OK);
    ASSERT_EQ(accepted, static_cast<int32_t>(values.size()));
    ASSERT_TRUE(written(number, before + static_cast<int64_t>(values.size())));
  }
  void stop(int32_t number, pid_t pid) {
    ASSERT_EQ(tev_stop(number), 0);
    ASSERT_EQ(exit_code(pid), 0);
  }
};

TEST_F(HistoryTest, ReadsValuesBackByPointAndTimeInTimeOrderAcrossFileSets) {
  const int32_t number = add_repository("plant");
  const pid_t pid = start("plant", number);
  const int64_t t0 = now_us() - 30'000'000;  // within the past window
  // File set 1: times in order (batches of 64 follow each other in time);
  // file set 2: a later feed and then a backfill into the middle of it,
  // so its batches overlap in time.
  Values first, second, backfill;
  for (int i = 0; i < 400; ++i)
    first.push_back({t0 + i * 1000, i * 0.5, static_cast<uint32_t>(1 + i % 10), static_cast<uint32_t>(i % 256)});
  for (int i = 0; i < 300; ++i)
    second.push_back({t0 + 1'000'000 + i * 1000, -i * 1.0, static_cast<uint32_t>(1 + i % 10), 3});
  for (int i = 0; i < 50; ++i) backfill.push_back({t0 + 1'100'000 + i * 500 + 1, 1e6 + i, 7, 9});
  put(number, first);
  ASSERT_EQ(tev_shift(number), 0);
  put(number, second);
  put(number, backfill);

  Values everything = first;
  everything.insert(everything.end(), second.begin(), second.end());
  everything.insert(everything.end(), backfill.begin(), backfill.end());
  std::stable_sort(everything.begin(), everything.end(),
                   [](const TevHistoryValue &a, const TevHistoryValue &b) { return a.time_us < b.time_us; });
  const auto expect = [&](int64_t from, int64_t to, std::set<uint32_t> points) {
    Values want;
    for (const TevHistoryValue &v : everything)
      if (v.time_us >= from && v.time_us <= to && (points.empty() || points.count(v.point) == 1))
        want.push_back(v);
    return want;
  };
  const uint32_t seven[] = {7}, two_points[] = {3, 7};
  struct Case {
    const char *what;
    TevHistoryRange range;
    std::set<uint32_t> points;
  } cases[] = {
      {"everything", {INT64_MIN, INT64_MAX, nullptr, 0, 0}, {}},
      {"point 7 between two times", {t0 + 150'000, t0 + 1'200'000, seven, 1, 0}, {7}},
      {"two points, the backfill's range", {t0 + 1'100'000, t0 + 1'125'000, two_points, 2, 0}, {3, 7}},
      {"one instant", {t0 + 5000, t0 + 5000, nullptr, 0, 0}, {}},
      {"before everything", {0, t0 - 1, nullptr, 0, 0}, {}},
  };
  for (const Case &c : cases) {
    const Values want = expect(c.range.from_us, c.range.to_us, c.points);
    for (int32_t page : {1, 7, 64, 100000}) {
      const Values got = read_all(number, c.range, page);
      ASSERT_EQ(got.size(), want.size()) << c.what << ", page " << page;
      for (size_t k = 0; k < want.size(); ++k)
        ASSERT_EQ(key(got[k]), key(want[k])) << c.what << ", page " << page << ", value " << k;
    }
  }

  // No archive is needed, and values of equal time come once each, in
  // file set order, however the pages fall.
  stop(number, pid);
  EXPECT_EQ(read_all(number, {INT64_MIN, INT64_MAX, nullptr, 0, 0}, 3).size(), everything.size());
}

TEST_F(HistoryTest, ReadsOnlyWholeBatchesAndSkipsForeignFiles) {
  const int32_t number = add_repository("plant", 2);
  const pid_t pid = start("plant", number);
  Values values;
  const int64_t t0 = now_us() - 60'000'000;
  for (int i = 0; i < 100; ++i) values.push_back({t0 + i, static_cast<double>(i), 1, 0});
  put(number, values);
  stop(number, pid);
  const TevHistoryRange all{INT64_MIN, INT64_MAX, nullptr, 0, 0};
  ASSERT_EQ(read_all(number, all, 1000).size(), 100u);

  // Records without their key entry (a batch being written), and a torn
  // and a zeroed key entry after the last whole one: none of them is read.
  const fs::path dir = fileset_dir("plant", 1);
  {
    std::ofstream dat(dir / "arc.dat", std::ios::binary | std::ios::app);
    const std::string record(24 * 5, '\x01');
    dat << record;
    std::ofstream byte(dir / "arc.byte", std::ios::binary | std::ios::app);
    byte << std::string(5, '\0');
    std::ofstream key(dir / "arc.key", std::ios::binary | std::ios::app);
    key << std::string(32 + 10, '\0');
  }
  EXPECT_EQ(read_all(number, all, 1000).size(), 100u);

  // A file set whose files are of another format holds no values.
  const fs::path other = fileset_dir("plant", 2);
  fs::create_directories(other);
  for (const char *name : {"arc.dat", "arc.byte", "arc.key"})
    std::ofstream(other / name, std::ios::binary) << std::string(64, 'x');
  EXPECT_EQ(read_all(number, all, 1000).size(), 100u);

  // A file set that this user cannot read is an error, not "no values".
  if (geteuid() != 0) {
    fs::permissions(dir / "arc.key", fs::perms::none);
    int32_t status = 0;
    read_all(number, all, 1000, &status);
    EXPECT_EQ(status, TEV_E_HISTORY_READ);
    fs::permissions(dir / "arc.key", fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(HistoryTest, ValuesWrittenOutOfTimeOrderComeBackInTimeOrder) {
  const int32_t number = add_repository("plant", 1);
  const pid_t pid = start("plant", number);
  const int64_t t0 = now_us() - 20'000'000;
  // Written while paused, so that the batches are whole groups of 64 (the
  // insert size): the first two groups' batches follow each other in time
  // though the times fall within each (pairs of equal times); the third
  // group's lie before them.
  const auto group = [&](int64_t base) {
    Values g;
    for (int i = 0; i < 64; ++i) g.push_back({base + (63 - i) / 2 * 10, static_cast<double>(g.size()), 1, 0});
    return g;
  };
  for (const bool overlapping : {false, true}) {
    ASSERT_EQ(tev_pause(number), 0);
    Values values;
    for (int64_t base : overlapping ? std::vector<int64_t>{t0 + 5'000'000} : std::vector<int64_t>{t0 + 1'000'000, t0 + 2'000'000})
      for (TevHistoryValue v : group(base)) {
        v.value = static_cast<double>(values.size()) + (overlapping ? 1000 : 0);
        values.push_back(v);
      }
    int32_t accepted = 0;
    ASSERT_EQ(tev_history_feed(number, values.data(), static_cast<int32_t>(values.size()), 5000, &accepted, nullptr), 0);
    const int64_t before = queue(number).written;
    ASSERT_EQ(tev_process(number), 0);
    ASSERT_TRUE(written(number, before + static_cast<int64_t>(values.size())));
    for (int32_t page : {1, 7, 64, 1000}) {
      const Values got = read_all(number, {INT64_MIN, INT64_MAX, nullptr, 0, 0}, page);
      ASSERT_EQ(got.size(), overlapping ? 192u : 128u) << page;
      for (size_t k = 1; k < got.size(); ++k) {
        ASSERT_LE(got[k - 1].time_us, got[k].time_us) << page << ", value " << k;
        if (got[k - 1].time_us == got[k].time_us) {
          ASSERT_LT(got[k - 1].value, got[k].value) << page << ", value " << k;  // the order written
        }
      }
    }
  }
  stop(number, pid);
}

TEST_F(HistoryTest, ALongHistoryReadInPagesGivesEveryValueOfTheRangeOnce) {
  // 200,000 batches of one to three values, a batch a second.
  const int32_t number = add_repository("plant", 1);
  DataFilesWriter w(fileset_dir("plant", 1));
  const int64_t t0 = 1798761600LL * 1000000;
  Values all;
  for (int b = 0; b < 200000; ++b) {
    Values batch;
    for (int j = 0; j <= b % 3; ++j)
      batch.push_back({t0 + b * 1000000LL + j, b * 10.0 + j, static_cast<uint32_t>(1 + (b + j) % 5),
                       static_cast<uint32_t>((b + j) % 256)});
    w.batch(batch);
    all.insert(all.end(), batch.begin(), batch.end());
  }
  w.flush();
  const uint32_t two[] = {2, 4};
  const struct {
    const char *what;
    TevHistoryRange range;
    int32_t page;
  } cases[] = {
      {"everything", {INT64_MIN, INT64_MAX, nullptr, 0, 0}, 4093},
      {"ten minutes from a batch of one value", {t0 + 99999000000LL, t0 + 100599000000LL, nullptr, 0, 0}, 97},
      {"a minute from inside a batch", {t0 + 150002000001LL, t0 + 150062000000LL, nullptr, 0, 0}, 1000},
      {"two points of the last hour", {t0 + 196400000000LL, INT64_MAX, two, 2, 0}, 101},
  };
  for (const auto &c : cases) expect_values(read_all(number, c.range, c.page), in_range(all, c.range), c.what);
}

TEST_F(HistoryTest, EntriesAppendedAfterAReadAreCheckedBeforeTheyCount) {
  // After a read, a whole batch, a zeroed key entry (what a crash leaves)
  // and a batch whose entry follows on: the zeroed entry ends the entries.
  const int32_t number = add_repository("plant", 1);
  DataFilesWriter w(fileset_dir("plant", 1));
  const int64_t t0 = 1798761600LL * 1000000;
  Values all = pairs(t0, 0, 1000, 0);
  write_pairs(&w, all);
  const TevHistoryRange everything{INT64_MIN, INT64_MAX, nullptr, 0, 0};
  expect_values(read_all(number, everything, 256), all, "first read");

  const Values whole = pairs(t0, 1000, 1, 5000), after = pairs(t0, 1001, 1, 6000);
  w.batch(whole);
  w.key(records::KeyEntry{});
  w.batch(after);
  w.flush();
  all.insert(all.end(), whole.begin(), whole.end());
  for (int32_t page : {3, 256, 4096}) expect_values(read_all(number, everything, page), all, "after the tail");
  const TevHistoryRange tail{t0 + 100 * 999, INT64_MAX, nullptr, 0, 0};
  expect_values(read_all(number, tail, 10), in_range(all, tail), "the tail alone");
}

TEST_F(HistoryTest, AFileSetCutBackAndRewrittenBetweenPagesIsReadAnew) {
  // The same files cut back to their heads and written again with as many
  // batches, now from the latest time back to the earliest, between the
  // first page and the next.
  const int32_t number = add_repository("plant", 1);
  const int64_t t0 = 1798761600LL * 1000000;
  const uint32_t one[] = {1};
  for (const TevHistoryRange range :
       {TevHistoryRange{INT64_MIN, INT64_MAX, nullptr, 0, 0}, TevHistoryRange{INT64_MIN, INT64_MAX, one, 1, 0}}) {
    DataFilesWriter w(fileset_dir("plant", 1));
    write_pairs(&w, pairs(t0, 0, 1000, 0));
    TevHistoryCursor cursor{};
    std::vector<TevHistoryValue> page(300);
    int32_t n = 0;
    ASSERT_EQ(tev_history_read(number, &range, &cursor, page.data(), 300, &n), TEV_OK);
    ASSERT_EQ(n, 300);

    w.cut_back();
    Values reversed;
    for (int b = 999; b >= 0; --b) {
      const Values batch = pairs(t0 + 50, b, 1, 10000 + b * 2);
      w.batch(batch);
      reversed.insert(reversed.end(), batch.begin(), batch.end());
    }
    w.flush();
    Values sorted = reversed;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TevHistoryValue &a, const TevHistoryValue &b) { return a.time_us < b.time_us; });
    const int64_t resumed_at = cursor.next_us;
    Values rest;
    while (cursor.done == 0) {
      ASSERT_EQ(tev_history_read(number, &range, &cursor, page.data(), 300, &n), TEV_OK);
      rest.insert(rest.end(), page.begin(), page.begin() + n);
    }
    const std::string what = range.point_count == 0 ? "every point" : "point 1";
    expect_values(rest, in_range(sorted, {resumed_at, INT64_MAX, range.points, range.point_count, 0}),
                  what + ", the pages after");
    expect_values(read_all(number, range, 300), in_range(sorted, range), what + ", read again");
  }
}

TEST_F(HistoryTest, ABatchOfEarlierTimesAppendedAfterAReadIsFound) {
  // After a read of batches in time order, one batch whose times lie
  // among theirs: the file set is read batch by batch from then on.
  const int32_t number = add_repository("plant", 1);
  DataFilesWriter w(fileset_dir("plant", 1));
  const int64_t t0 = 1798761600LL * 1000000;
  Values all = pairs(t0, 0, 1000, 0);
  write_pairs(&w, all);
  const uint32_t one[] = {1};
  const TevHistoryRange around{t0 + 100 * 500, t0 + 100 * 501 + 1, nullptr, 0, 0},
      around_one{around.from_us, around.to_us, one, 1, 0};
  expect_values(read_all(number, around, 10), in_range(all, around), "first read");

  const Values earlier = pairs(t0 + 10, 500, 1, 5000);
  write_pairs(&w, earlier);
  all.insert(all.begin() + 1002, earlier.begin(), earlier.end());
  for (const TevHistoryRange &r : {around, around_one, TevHistoryRange{INT64_MIN, INT64_MAX, nullptr, 0, 0}})
    for (int32_t page : {1, 1000}) expect_values(read_all(number, r, page), in_range(all, r), "after the batch");
}

TEST_F(HistoryTest, ReadRefusesWhatNamesNoRange) {
  const int32_t number = add_repository("plant", 1);
  const TevHistoryRange all{INT64_MIN, INT64_MAX, nullptr, 0, 0};
  const uint32_t one[] = {1};
  TevHistoryValue v[4];
  int32_t n = -1;
  struct Case {
    const char *what;
    int32_t repository;
    TevHistoryRange range;
    int32_t capacity;
    int32_t status;
  } cases[] = {
      {"no file had values yet", number, all, 4, TEV_OK},
      {"no such repository", number + 5, all, 4, TEV_E_NOT_FOUND},
      {"capacity 0", number, all, 0, TEV_E_ARGUMENT},
      {"to before from", number, {10, 9, nullptr, 0, 0}, 4, TEV_E_ARGUMENT},
      {"points null with a count", number, {0, 9, nullptr, 1, 0}, 4, TEV_E_ARGUMENT},
      {"a negative point count", number, {0, 9, one, -1, 0}, 4, TEV_E_ARGUMENT},
  };
  for (const Case &c : cases) {
    TevHistoryCursor cursor{};
    EXPECT_EQ(tev_history_read(c.repository, &c.range, &cursor, v, c.capacity, &n), c.status) << c.what;
    EXPECT_EQ(n, 0) << c.what;
  }
  TevHistoryCursor cursor{};
  EXPECT_EQ(tev_history_read(number, nullptr, &cursor, v, 4, &n), TEV_E_ARGUMENT);
  EXPECT_EQ(tev_history_read(number, &all, nullptr, v, 4, &n), TEV_E_ARGUMENT);
}

TEST_F(HistoryTest, FeedingWaitsWhileTheQueueIsFullAndNamesEachRefusedValue) {
  const int32_t number = add_repository("plant", 1, 100);
  const pid_t pid = start("plant", number);
  ASSERT_EQ(tev_pause(number), 0);
  const int64_t now = now_us();
  Values values;
  for (int i = 0; i < 1000; ++i) values.push_back({now + i, static_cast<double>(i), static_cast<uint32_t>(1 + i % 400), 0});
  values[17].point = 0;           // no such point
  values[500].point = 501;        // above numpts (500)

  // Without waiting, a full queue leaves the rest untaken, and says so.
  std::vector<uint8_t> outcomes(values.size(), 0xff);
  int32_t accepted = -1;
  EXPECT_EQ(tev_history_feed(number, values.data(), 1000, 0, &accepted, outcomes.data()),
            TEV_E_HISTORY_QUEUE_FULL);
  EXPECT_EQ(accepted, 100);
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), TEV_HISTORY_TAKEN), 100);
  EXPECT_EQ(outcomes[17], TEV_HISTORY_REFUSED);
  EXPECT_EQ(outcomes[999], TEV_HISTORY_NOT_TAKEN);

  // Waiting: the archive goes on writing meanwhile and every valid value is
  // taken; the refused ones are named.
  ASSERT_EQ(tev_save_cache(number, TEV_SAVE_CACHE_QUEUE, 0), 0);
  std::thread resume([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    tev_process(number);
  });
  EXPECT_EQ(tev_history_feed(number, values.data(), 1000, 20000, &accepted, outcomes.data()),
            TEV_E_HISTORY_REFUSED);
  resume.join();
  std::vector<size_t> refused;
  for (size_t k = 0; k < outcomes.size(); ++k)
    if (outcomes[k] != TEV_HISTORY_TAKEN) refused.push_back(k);
  EXPECT_EQ(refused, (std::vector<size_t>{17, 500}));
  EXPECT_EQ(accepted, 998);
  ASSERT_TRUE(written(number, 100 + 998));
  stop(number, pid);

  EXPECT_EQ(tev_history_feed(number, values.data(), 1, 0, &accepted, nullptr), TEV_E_ARCHIVE);  // not running
  EXPECT_EQ(tev_history_feed(number, nullptr, 1, 0, &accepted, nullptr), TEV_E_ARGUMENT);
  EXPECT_EQ(tev_history_feed(number, values.data(), 65537, 0, &accepted, nullptr), TEV_E_ARGUMENT);
}

TEST_F(HistoryTest, BackupsAreDatedSetsThatCanBeListedAndRestored) {
  const int32_t number = add_repository("plant", 2);
  const pid_t pid = start("plant", number);
  const int64_t t0 = now_us() - 60'000'000;
  Values values;
  for (int i = 0; i < 150; ++i) values.push_back({t0 + i, static_cast<double>(i), 1, 0});
  const auto backup = [&] {
    EXPECT_EQ(tev_start_backup(number), 0);
    int32_t state = -1;
    EXPECT_TRUE(eventually([&] {
      return tev_backup_progress(number, 0, reinterpret_cast<intptr_t>(&state)) == 0 && state != TEV_BACKUP_RUNNING;
    }));
    EXPECT_EQ(state, TEV_BACKUP_DONE);
  };
  put(number, Values(values.begin(), values.begin() + 100));
  backup();
  put(number, Values(values.begin() + 100, values.end()));
  backup();  // within the same second, most likely: both are kept

  TevBackupSet sets[4]{};
  int32_t count = 0;
  ASSERT_EQ(tev_history_list_backups(number, sets, 4, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_LT(sets[0].bytes, sets[1].bytes);
  EXPECT_LE(sets[0].time_us, sets[1].time_us);
  EXPECT_EQ(sets[0].complete + sets[1].complete, 2);
  EXPECT_EQ(tev_history_list_backups(number, sets, 1, &count), TEV_E_CAPACITY);
  EXPECT_EQ(count, 2);

  TevRestoredFileset results[4]{};
  int32_t restored = 0;
  EXPECT_EQ(tev_history_restore(number, sets[0].name, results, 4, &restored), TEV_E_HISTORY_RUNNING);
  stop(number, pid);
  EXPECT_EQ(tev_history_restore(number, "20000101T000000Z", results, 4, &restored), TEV_E_NOT_FOUND);
  EXPECT_EQ(tev_history_restore(number, "../x", results, 4, &restored), TEV_E_ARGUMENT);

  ASSERT_EQ(tev_history_restore(number, sets[0].name, results, 4, &restored), TEV_OK);
  ASSERT_EQ(restored, 1);
  EXPECT_EQ(results[0].fileset, 1);
  EXPECT_EQ(results[0].check_status, 1);
  EXPECT_EQ(read_all(number, {INT64_MIN, INT64_MAX, nullptr, 0, 0}, 64).size(), 100u);

  // A set with a file missing, or whose backup did not end done, is not
  // restored.
  const fs::path byte = home_.path() / "backup" / "plant" / sets[1].name / "1" / "arc.byte";
  fs::rename(byte, byte.string() + ".away");
  EXPECT_EQ(tev_history_restore(number, sets[1].name, results, 4, &restored), TEV_E_HISTORY_READ);
  EXPECT_EQ(read_all(number, {INT64_MIN, INT64_MAX, nullptr, 0, 0}, 64).size(), 100u);
  fs::rename(byte.string() + ".away", byte);
  fs::remove(home_.path() / "backup" / "plant" / sets[1].name / "complete");
  EXPECT_EQ(tev_history_restore(number, sets[1].name, results, 4, &restored), TEV_E_HISTORY_INCOMPLETE);
  EXPECT_EQ(read_all(number, {INT64_MIN, INT64_MAX, nullptr, 0, 0}, 64).size(), 100u);
}

}  // namespace
}  // namespace quill::testing
