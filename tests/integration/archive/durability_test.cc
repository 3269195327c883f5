// The archive under a slow feed, a full disk and requests that name
// nothing: values become durable within the sync interval, the data files
// stay free while the writer waits for room, and file set numbers are
// checked before they are used.
#include <sys/resource.h>

#include "archive_fixture.h"

namespace quill::testing {
namespace {

// Runs real archives with chosen arguments and process limits, then compares what they report with
// the bytes in their files and the lines in their logs. The tests cover the sync interval, a
// writer that cannot append, the limits on file set numbers and value times, summaries, and
// restarts on damaged or foreign files. Processes started here join the fixture's list, so its
// teardown kills and reaps them. Unlike the fixture's start, spawn_with does not wait for an
// answer, so a test that expects the archive to serve has to poll for it first.
class DurabilityTest : public ArchiveTest {
 protected:
  // Starts tevarchive -r<name> with `extra` arguments; `in_child` runs in
  // the new process before the program (limits, signals).
  pid_t spawn_with(const std::string &name, const std::vector<std::string> &extra,
                   const std::function<void()> &in_child = {}) {
    std::vector<std::string> args{archive_program(), "-r" + name};
    args.insert(args.end(), extra.begin(), extra.end());
    // The pointers refer to the strings in args, so args must be complete before this loop; adding
    // to it later could move the strings.
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (in_child) in_child();
      execv(argv[0], argv.data());
      // Reached only when execv fails; without it the child would go on running the test as a
      // second copy.
      _exit(127);
    }
    started_.push_back(pid);
    return pid;
  }
  std::string log_of(int32_t number) const {
    return file_bytes(home_.path() / "log" / ("archive-" + std::to_string(number) + ".log"));
  }
};

TEST_F(DurabilityTest, ASlowFeedIsSyncedWithinTheIntervalLongBeforeTheCacheFills) {
  const int32_t number = add_repository("plant");  // cache 16
  spawn_with("plant", {"-s200"});
  ASSERT_TRUE(eventually([&] { return tev_get_archive_running_status(number, 0, 0) == 0; }));
  // Five values stay well below the cache of 16, so a full cache cannot be what empties it; only
  // the interval can.
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(feed(number, 1, i), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  // Written at once, synced (nothing cached) within the interval.
  EXPECT_TRUE(eventually(
      [&] {
        const TevQueueSummary q = queue(number);
        return q.written == 5 && q.cached == 0;
      },
      2));
  EXPECT_NE(log_of(number).find("sync interval 200 ms"), std::string::npos);
}

TEST_F(DurabilityTest, TheSyncIntervalComesFromTheCommandLineElseTheSettingsElseOneSecond) {
  const int32_t number = add_repository("plant");
  // The temporary stream closes at the end of the statement, so the settings are complete on disk
  // before the archive starts.
  std::ofstream(home_.path() / "rul.conf") << "archive.sync_interval_ms = 250\n";
  const pid_t pid = start("plant", number);
  EXPECT_NE(log_of(number).find("sync interval 250 ms"), std::string::npos) << log_of(number);
  ASSERT_EQ(tev_stop(number), 0);
  ASSERT_EQ(exit_code(pid), 0);

  // A value that is not a number falls back to the default of 1000 ms and does not keep the
  // archive from starting.
  std::ofstream(home_.path() / "rul.conf") << "archive.sync_interval_ms = soon\n";
  const pid_t again = start("plant", number);
  EXPECT_NE(log_of(number).find("sync interval 1000 ms"), std::string::npos) << log_of(number);
  ASSERT_EQ(tev_stop(number), 0);
  ASSERT_EQ(exit_code(again), 0);

  // A missing number, a negative one, one millisecond more than an hour and trailing text each end
  // the program with code 2.
  for (const char *bad : {"-s", "-s-1", "-s3600001", "-s1x"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(exit_code(spawn_with("plant", {bad})), 2);
  }
}

TEST_F(DurabilityTest, WhileTheDiskIsFullTheDataFilesStayFreeForRequests) {
  const int32_t number = add_repository("plant", 3, 5000);
  // Writes past 64 KiB fail as they would on a full disk (EFBIG instead
  // of ENOSPC); the writer keeps the values and tries again.
  spawn_with("plant", {}, [] {
    // SIGXFSZ would by default kill the process at the limit. Both the ignored signal and the
    // limit survive execv, so the archive's own write fails with EFBIG.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  ASSERT_TRUE(eventually([&] { return tev_get_archive_running_status(number, 0, 0) == 0; }));
  // After the 32-byte head, 65,536 bytes have room for 2,729 whole values of 24 bytes, so 4,000
  // cannot all be written. The queue of 5,000 takes them all, and the feed itself succeeds.
  ASSERT_EQ(feed(number, 4000), 4000);  // 96,000 bytes of arc.dat
  // The requests below prove something only once the writer has failed and is waiting to try
  // again.
  ASSERT_TRUE(eventually([&] { return log_of(number).find("cannot append") != std::string::npos; }));
  // A short timeout turns a data file held by the waiting writer into a failed request.
  tev_user_set_timeout(1000);
  for (int i = 0; i < 5; ++i) {
    TevSummaryRecord summary{};
    EXPECT_EQ(tev_get_summary(number, 1, 1, &summary), 0);
    EXPECT_EQ(tev_free_summary(reinterpret_cast<intptr_t>(&summary)), 0);
    int16_t status = 0;
    char path[256];
    uint8_t start_time[8], end_time[8];
    int32_t size = 0, timespan = 0;
    float threshold = 0;
    EXPECT_EQ(tev_get_arc_gbl(number - 1, 0, &status, path, start_time, end_time, &size, &threshold,
                              &timespan, nullptr),
              0);
  }
  EXPECT_GT(queue(number).count, 0);  // kept, not dropped
  tev_user_set_timeout(5000);
}

TEST_F(DurabilityTest, FileSetNumbersAreCheckedBeforeUseAndDismountedOnesAreNotReported) {
  const int32_t number = add_repository("plant", 2);
  start("plant", number);
  // These numbers lie at the edges of 32-bit and 16-bit integers: adding one to INT32_MAX
  // overflows, and 40000 cut to a signed 16-bit number becomes -25536. A number converted before
  // its check could pass for another file set.
  for (int32_t f : {INT32_MAX, INT32_MAX - 1, 32766, 32767, 40000}) {
    SCOPED_TRACE(f);
    TevSummaryRecord summary{};
    EXPECT_EQ(tev_summary_local(number - 1, f, 1, &summary), TEVUSER_E_NO_FILESET);
    EXPECT_EQ(tev_mount_local(number - 1, f, 0, 0), TEVUSER_E_NO_FILESET);
    EXPECT_EQ(tev_dismount_local(number - 1, f, 0), TEVUSER_E_NO_FILESET);
    int16_t status = 0;
    char path[256];
    uint8_t start_time[8], end_time[8];
    int32_t size = 0, timespan = 0;
    float threshold = 0;
    EXPECT_EQ(tev_get_arc_gbl(number - 1, f, &status, path, start_time, end_time, &size, &threshold,
                              &timespan, nullptr),
              TEVUSER_E_NO_FILESET);
  }
  EXPECT_EQ(tev_get_archive_running_status(number, 0, 0), 0);  // still serving

  TevSummaryRecord summary{};
  // The local calls count file sets from zero, so 1 here is the file set that the next call
  // dismounts as 2. This first success shows that the later refusal comes from the dismount.
  ASSERT_EQ(tev_summary_local(number - 1, 1, 1, &summary), 0);
  tev_free_summary_local(reinterpret_cast<intptr_t>(&summary));
  ASSERT_EQ(tev_dismount(number, 2, 0), 0);
  EXPECT_EQ(tev_summary_local(number - 1, 1, 1, &summary), TEVUSER_E_NO_FILESET);
  EXPECT_EQ(tev_get_summary(number, 2, 1, &summary), TEV_E_ARCHIVE);
}

}  // namespace
}  // namespace quill::testing

namespace quill::testing {
namespace {

TEST_F(DurabilityTest, TimesOutsideTheYears1To9999AreRefusedWhateverTheLimits) {
  const int32_t number = add_repository("plant");
  start("plant", number);
  const int32_t none = 0;
  // Zero switches off both windows, as the accepted times in years 1 and 9999 show, so only the
  // fixed range is left to refuse a value.
  ASSERT_EQ(tev_put_past_future(number - 1, &none, &none), 0);
  // The first microsecond of year 1 and the last one of year 9999, in UTC, counted from 1970.
  constexpr int64_t kEarliest = -62135596800LL * 1000000, kLatest = 253402300800LL * 1000000 - 1;
  struct Case {
    int64_t time_us;
    bool taken;
  };
  // Each limit is tried on both sides, one microsecond apart. -1500000 is 1.5 seconds before 1970,
  // a negative time that is not a whole second.
  for (const Case c :
       {Case{INT64_MIN, false}, Case{kEarliest - 1, false}, Case{kEarliest, true}, Case{-1500000, true},
        Case{kLatest, true}, Case{kLatest + 1, false}, Case{INT64_MAX, false}}) {
    SCOPED_TRACE(c.time_us);
    const TevValue v{c.time_us, 1.5, 1, 0};
    // Starting from -1 shows whether the call sets the count even when it refuses the value.
    int32_t accepted = -1;
    EXPECT_EQ(tev_feed_values(number - 1, &v, 1, &accepted), c.taken ? TEVUSER_OK : TEVUSER_E_VALUES);
    EXPECT_EQ(accepted, c.taken ? 1 : 0);
  }
}

TEST_F(DurabilityTest, ThePastAndFutureWindowsAreWholeStoreUnits) {
  const int32_t number = add_repository("plant");
  start("plant", number);
  const int32_t hundred = 100;
  ASSERT_EQ(tev_put_past_future(number - 1, &hundred, &hundred), 0);
  const int64_t now = now_us(), second = 1000000;
  struct Case {
    int64_t offset_s;
    bool taken;
  };
  // A window of 100 takes 50 seconds and refuses 150, so it is counted in seconds. The 15-second
  // cases would fail if it were counted in tenths, which would make it 10 seconds wide. No case
  // lies near the limit, so a slow run does not change the result.
  for (const Case c : {Case{-150, false}, Case{-50, true}, Case{-15, true}, Case{15, true}, Case{50, true},
                       Case{150, false}}) {
    SCOPED_TRACE(c.offset_s);
    const TevValue v{now + c.offset_s * second, 1, 1, 0};
    int32_t accepted = -1;
    tev_feed_values(number - 1, &v, 1, &accepted);
    EXPECT_EQ(accepted, c.taken ? 1 : 0);
  }
}

TEST_F(DurabilityTest, TheSummaryGivesTheOldestAndNewestTimesAndExactlyTheCountAskedFor) {
  const int32_t number = add_repository("plant", 3, 5000);
  const pid_t pid = start("plant", number);
  // Thirty seconds back, so that even the value moved five seconds ahead is not in the future.
  const int64_t base = now_us() - 30 * 1000000LL;
  // Two batches (insert size 64) whose newest value is not the last fed.
  std::vector<TevValue> values;
  // With 64 values to a batch, index 50 falls in the first one, so the newest time cannot be taken
  // from the last batch or the last value.
  for (int i = 0; i < 100; ++i) values.push_back(TevValue{base + (i == 50 ? 5000000 : i), 1.0 * i, 1, 0});
  int32_t accepted = 0;
  ASSERT_EQ(tev_feed_values(number - 1, values.data(), 100, &accepted), 0);
  ASSERT_TRUE(written(number, 100));
  const auto check_summary = [&] {
    for (int32_t count : {1, 2, 10, 11}) {
      SCOPED_TRACE(count);
      TevSummaryRecord summary{};
      ASSERT_EQ(tev_get_summary(number, 1, count, &summary), 0);
      EXPECT_EQ(summary.first_time_us, base);
      EXPECT_EQ(summary.last_time_us, base + 5000000);
      // Entries that do not fit in the first record are counted in the one behind more, which
      // stays null when all fit; the two counts add up to the number asked for.
      EXPECT_EQ(summary.entry_count, std::min(count, TEV_SUMMARY_RECORD_ENTRIES));
      EXPECT_EQ(summary.more == nullptr ? 0 : summary.more->count,
                std::max(0, count - TEV_SUMMARY_RECORD_ENTRIES));
      // Entries begin with the value fed last, 99, and not with the one that has the newest time,
      // 50.
      EXPECT_FLOAT_EQ(summary.entries[0].value, 99.0f);
      tev_free_summary(reinterpret_cast<intptr_t>(&summary));
    }
  };
  check_summary();
  // The same once the archive has read the files anew.
  ASSERT_EQ(tev_stop(number), 0);
  ASSERT_EQ(exit_code(pid), 0);
  start("plant", number);
  check_summary();
}

TEST_F(DurabilityTest, AZeroedKeyTailAfterACrashCostsNoValueAndIsLogged) {
  const int32_t number = add_repository("plant");
  pid_t pid = start("plant", number);
  ASSERT_EQ(feed(number, 200), 200);
  ASSERT_TRUE(written(number, 200));
  ASSERT_EQ(tev_stop(number), 0);
  ASSERT_EQ(exit_code(pid), 0);
  const fs::path dir = fileset_dir("plant", 1);
  // 32 zero bytes are the size of one key entry. They are added while the archive is stopped, so
  // the next start finds them as a crash could leave them.
  std::ofstream(dir / "arc.key", std::ios::binary | std::ios::app) << std::string(32, '\0');
  pid = start("plant", number);
  TevSummaryRecord summary{};
  ASSERT_EQ(tev_get_summary(number, 1, 1, &summary), 0);
  EXPECT_EQ(summary.value_count, 200);
  // The data file keeps 32 + 200 * 24 = 4,832 bytes, so dropping the empty key entry removes no
  // value.
  EXPECT_EQ(bytes_of(dir / "arc.dat"), kHeadBytes + 200 * kValueBytes);
  EXPECT_NE(log_of(number).find("file set 1 recovered after a crash: kept"), std::string::npos)
      << log_of(number);
  EXPECT_NE(log_of(number).find("32 bytes of arc.key (1 entries)"), std::string::npos) << log_of(number);
}

TEST_F(DurabilityTest, AShortForeignFileIsLeftAsItIsAndItsFileSetNotMounted) {
  const int32_t number = add_repository("plant", 2);
  const fs::path dir = fileset_dir("plant", 2);
  fs::create_directories(dir);
  // Five bytes are fewer than the 32-byte head, so the file could be mistaken for an unfinished
  // one and overwritten. It has to be there before the archive first starts.
  std::ofstream(dir / "arc.dat", std::ios::binary) << "ours!";
  start("plant", number);
  EXPECT_EQ(file_bytes(dir / "arc.dat"), "ours!");
  TevSummaryRecord summary{};
  EXPECT_EQ(tev_summary_local(number - 1, 1, 1, &summary), TEVUSER_E_NO_FILESET);
  // With file set 2 left out, the current one is the only one mounted, and the shift has no
  // target.
  EXPECT_EQ(tev_shift(number), TEV_E_ARCHIVE) << "nothing else to write to";
  EXPECT_NE(log_of(number).find("file set 2 not mounted"), std::string::npos) << log_of(number);
}

}  // namespace
}  // namespace quill::testing
