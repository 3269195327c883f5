// The values in effect of running archives loaded into both real stores,
// and the limits of both stores sent back to the archives.
#include <unistd.h>

#include "integration/sync/sync_fixture.h"
#include "support/unfinished_intents.h"

namespace quill::testing {
namespace {

constexpr int32_t MiB = 1 << 20;

TEST_F(SyncTest, ValuesInEffectOfEveryRunningArchiveReachBothStores) {
  const int32_t plant = add_synced("plant", 2, 700), mill = add_synced("mill", 1, 800);
  const int32_t dock = add_synced("dock", 1, 900, false);  // its record as created: status 3
  const pid_t plant_pid = start("plant", plant);
  start("mill", mill);
  start("dock", dock);

  // A configured change waits for the archive; the current copies are
  // spoiled so that the load shows where each value comes from.
  const int32_t queue = 1000;
  for (int32_t n : {plant, mill, dock}) {
    ASSERT_EQ(tev_set_queue_size(n, &queue), 0);
    RepositoryHeader h = stored_header(n);
    h.current_queue_size = h.current_numpts = 1;
    put_header(n, h);
    set_record<int32_t>(n, tag(rf::kCurrentQueueSize), rt::kInt32, 1);
  }

  ASSERT_EQ(loadAllReposCurrentNew(), 0);
  const int32_t in_effect[] = {700, 800, 900};
  int i = 0;
  for (int32_t n : {plant, mill, dock}) {
    const RepositoryHeader h = stored_header(n);
    EXPECT_EQ(h.current_queue_size, in_effect[i]) << n;
    EXPECT_EQ(h.queue_size, 1000);  // still pending
    EXPECT_EQ(h.current_numpts, 500);
    EXPECT_EQ(record_i32(n, tag(rf::kQueueSize)), 1000);
    // Status 3 (as created) too: a record keeps it until a restore.
    EXPECT_EQ(record_i32(n, tag(rf::kCurrentQueueSize)), in_effect[i]);
    ++i;
  }
  // The file sets' values in effect: their own, in both stores' units.
  const FileSetEntry second = stored_fileset(plant, 2);
  EXPECT_EQ(second.current_fs_size, 2 * MiB);
  EXPECT_EQ(second.current_fs_timespan, 200);
  EXPECT_FLOAT_EQ(second.current_fs_threshold, 2.5f);
  EXPECT_EQ(second.fs_status, TEV_FS_MOUNTED);
  EXPECT_EQ(stored_fileset(plant, 1).fs_status, TEV_FS_MOUNTED | TEV_FS_CURRENT);
  EXPECT_TRUE(time_set(stored_fileset(plant, 1).fs_start_time));
  EXPECT_EQ(record_i32(plant, tag(rf::kCurrentFsSize, 2)), 2);
  EXPECT_EQ(record_i32(plant, tag(rf::kCurrentFsTimespan, 2)), 2000);
  EXPECT_EQ(record_value<int16_t>(plant, tag(rf::kFsStatus, 1), rt::kInt16), TEV_FS_MOUNTED | TEV_FS_CURRENT);

  // Restarted, the archive takes the change into effect; a load shows it.
  restart("plant", plant, plant_pid);
  ASSERT_EQ(loadOneReposCurrentNew(plant), 0);
  ASSERT_EQ(loadOneReposCurrent(plant), 0);
  EXPECT_EQ(stored_header(plant).current_queue_size, 1000);
  EXPECT_EQ(record_i32(plant, tag(rf::kCurrentQueueSize)), 1000);
}

// A whole-system load whose process dies after the admin store committed
// it and before the record database did (its outer batch keeps the record
// database's transaction open; dying rolls it back) is finished at the
// next attach: the load's record writes are carried out.
TEST_F(SyncTest, ALoadKilledBetweenTheCommitsIsFinishedAtTheNextAttach) {
  const int32_t plant = add_synced("plant", 2, 700);
  start("plant", plant);
  set_record<int32_t>(plant, tag(rf::kCurrentQueueSize), rt::kInt32, 1);
  const pid_t pid = fork();
  if (pid == 0) {
    if (tev_initialize() != 0 || BeginMirtalBatch() != 0) _exit(1);
    _exit(loadAllReposCurrentNew() == 0 ? 0 : 2);
  }
  ASSERT_EQ(exit_code(pid), 0);
  EXPECT_EQ(stored_header(plant).current_queue_size, 700);
  EXPECT_EQ(record_i32(plant, tag(rf::kCurrentQueueSize)), 1) << "the record half was not committed";
  EXPECT_EQ(unfinished_intents(), 1);

  ASSERT_EQ(tev_uninitialize(), 0);
  ASSERT_EQ(tev_initialize(), 0);
  EXPECT_EQ(unfinished_intents(), 0);
  EXPECT_EQ(record_i32(plant, tag(rf::kCurrentQueueSize)), 700);
  EXPECT_EQ(record_i32(plant, tag(rf::kCurrentFsSize, 2)), 2);
}

TEST_F(SyncTest, ALongTimeSpanIsClampedInTheRecordOnly) {
  const int32_t plant = add_synced("plant", 1, 700);
  const int32_t timespan = 214748365;
  ASSERT_EQ(tev_set_timespan_V2(plant, &timespan), 0);
  // The file set takes the repository's values from now on.
  const int16_t flag = 0;
  ASSERT_EQ(tev_set_fs_use_global_flag(static_cast<int16_t>(plant), 1, &flag), 0);
  start("plant", plant);
  ASSERT_EQ(loadAllReposCurrentNew(), 0);
  EXPECT_EQ(stored_header(plant).current_timespan, timespan);
  EXPECT_EQ(stored_fileset(plant, 1).current_fs_timespan, timespan);
  EXPECT_EQ(record_i32(plant, tag(rf::kCurrentTimespan)), INT32_MAX);
  EXPECT_EQ(record_i32(plant, tag(rf::kCurrentFsTimespan, 1)), INT32_MAX);
}

TEST_F(SyncTest, LimitsOfEitherStoreAreTakenOverByTheArchives) {
  const int32_t plant = add_synced("plant", 1, 700), mill = add_synced("mill", 1, 700);
  start("plant", plant);
  start("mill", mill);
  set_record<int32_t>(plant, tag(rf::kPast), rt::kInt32, 36005);
  set_record<int32_t>(plant, tag(rf::kFuture), rt::kInt32, -15);
  auto limits = [](int32_t n) {
    int32_t past = 0, future = 0;
    EXPECT_EQ(tev_get_rep_data(0, n - 1, nullptr, nullptr, &future, &past, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    return std::pair{past, future};
  };
  ASSERT_EQ(writeAllReposCurrent(), 0);
  EXPECT_EQ(limits(plant), std::pair(3600, -1));
  EXPECT_EQ(limits(mill), std::pair(120, 60));  // the record's 1200 and 600 tenths

  const int32_t past = 30, future = 40;
  ASSERT_EQ(tev_set_past_V2(mill, &past), 0);
  ASSERT_EQ(tev_set_future_V2(mill, &future), 0);
  ASSERT_EQ(writeAllReposCurrentNew(), 0);
  EXPECT_EQ(limits(plant), std::pair(120, 60));  // the admin store's, as they are
  EXPECT_EQ(limits(mill), std::pair(30, 40));
  EXPECT_EQ(writeOneReposCurrent(record_of(plant), plant), 0);
  EXPECT_EQ(limits(plant), std::pair(3600, -1));
}

TEST_F(SyncTest, WithoutArchivesNothingIsLoadedAndTheRepositoryAsksTell) {
  const int32_t plant = add_synced("plant", 1, 700);
  ASSERT_EQ(loadAllReposCurrentNew(), 0);  // failures per repository are not reported
  EXPECT_EQ(loadOneReposCurrentNew(plant), TEVUSER_E_NOT_RUNNING);
  EXPECT_EQ(loadOneReposCurrent(plant), TEVUSER_E_NOT_RUNNING);
  EXPECT_EQ(writeOneReposCurrent(record_of(plant), plant), TEVUSER_E_NOT_RUNNING);
  EXPECT_STREQ(tev_status_name(TEVUSER_E_NOT_RUNNING), "TEVUSER_E_NOT_RUNNING");
}

TEST_F(SyncTest, ACallerWithoutRightsChangesNothingAndIsLoggedOnce) {
  const int32_t plant = add_synced("plant", 1, 700);
  start("plant", plant);
  set_record<int32_t>(plant, tag(rf::kCurrentQueueSize), rt::kInt32, 1);
  ASSERT_EQ(mirtal_revoke(getuid(), MIRTAL_PERM_CONFIGURE), 0);
  auto denials = [] {
    int n = 0;
    mirtal_list_events(
        0, 1000,
        [](const MirtalEvent *e, void *context) {
          if (e->event == 17) *static_cast<int *>(context) += e->count;
          return 0;
        },
        &n);
    return n;
  };
  EXPECT_EQ(loadAllReposCurrentNew(), TEV_E_PERMISSION);
  EXPECT_EQ(denials(), 1);
  EXPECT_EQ(writeAllReposCurrentNew(), TEV_E_PERMISSION);
  EXPECT_EQ(denials(), 2);
  ASSERT_EQ(mirtal_grant(getuid(), MIRTAL_PERM_CONFIGURE), 0);
  EXPECT_EQ(record_i32(plant, tag(rf::kCurrentQueueSize)), 1);
}

}  // namespace
}  // namespace quill::testing
