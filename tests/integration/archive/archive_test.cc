// The life of a real archive process: start, serve, stop; one archive per
// repository; a killed archive restarts cleanly.
#include "integration/archive/archive_fixture.h"

namespace quill::testing {
namespace {

TEST_F(ArchiveTest, StartsServesItsSocketTakesTheFirstFileSetAndStopsLeavingNothing) {
  const int32_t number = add_repository("plant");
  EXPECT_EQ(tev_get_archive_running_status(number, 0, 0), TEV_E_NOT_FOUND);
  const pid_t pid = start("plant", number);

  int32_t state = 0, archive_pid = 0;
  EXPECT_EQ(tev_get_archive_running_status(number, reinterpret_cast<intptr_t>(&state),
                                           reinterpret_cast<intptr_t>(&archive_pid)),
            0);
  EXPECT_EQ(state, TEV_ARCHIVE_WRITING);
  EXPECT_EQ(archive_pid, pid);
  EXPECT_TRUE(fs::exists(socket_of(number)));
  EXPECT_EQ(fs::status(home_.path() / "run").permissions() & fs::perms::all, fs::perms(0770));
  EXPECT_EQ(current_fileset(number), 1);
  EXPECT_TRUE(time_set(stored_fileset(number, 1).fs_start_time));
  EXPECT_FALSE(time_set(stored_fileset(number, 1).fs_end_time));
  EXPECT_EQ(bytes_of(fileset_dir("plant", 1) / "arc.dat"), kHeadBytes);
  EXPECT_GT(bytes_of(home_.path() / "log" / ("archive-" + std::to_string(number) + ".log")), 0);

  EXPECT_EQ(tev_stop(number), 0);
  EXPECT_EQ(exit_code(pid), 0);
  EXPECT_FALSE(fs::exists(socket_of(number)));
  EXPECT_EQ(tev_get_archive_running_status(number, 0, 0), TEV_E_NOT_FOUND);
  EXPECT_EQ(tev_stop(number), TEV_E_ARCHIVE);

  // Nothing left behind blocks the next start, which goes on with the
  // file set that was current.
  start("plant", number);
  EXPECT_EQ(current_fileset(number), 1);
}

TEST_F(ArchiveTest, StopWritesTheWholeQueueEvenWhenPaused) {
  const int32_t number = add_repository("plant");
  const pid_t pid = start("plant", number);
  ASSERT_EQ(tev_pause(number), 0);
  ASSERT_EQ(feed(number, 300), 300);
  EXPECT_EQ(tev_stop(number), 0);
  EXPECT_EQ(exit_code(pid), 0);
  EXPECT_EQ(bytes_of(fileset_dir("plant", 1) / "arc.dat"), kHeadBytes + 300 * kValueBytes);
}

TEST_F(ArchiveTest, ASecondArchiveForTheSameRepositoryIsRefusedAtOnce) {
  const int32_t number = add_repository("plant");
  const pid_t first = start("plant", number);
  EXPECT_EQ(exit_code(spawn("plant")), 3);
  int32_t archive_pid = 0;
  EXPECT_EQ(tev_get_archive_running_status(number, 0, reinterpret_cast<intptr_t>(&archive_pid)), 0);
  EXPECT_EQ(archive_pid, first);
}

TEST_F(ArchiveTest, UnknownOrDeletedRepositoriesAndBadCommandLinesDoNotStart) {
  const int32_t number = add_repository("plant");
  EXPECT_EQ(exit_code(spawn("nosuch")), 1);
  ASSERT_EQ(tev_delrep(number), 0);
  EXPECT_EQ(exit_code(spawn("plant")), 1);
  EXPECT_FALSE(fs::exists(socket_of(number)));

  const std::string program = archive_program();
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), "--bogus", static_cast<char *>(nullptr));
    _exit(127);
  }
  EXPECT_EQ(exit_code(pid), 2);
}

TEST_F(ArchiveTest, AKilledArchiveRestartsCleanlyAndKeepsItsWrittenValues) {
  const int32_t number = add_repository("plant");
  const pid_t pid = start("plant", number);
  ASSERT_EQ(feed(number, 100), 100);
  ASSERT_TRUE(written(number, 100));
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(fs::exists(socket_of(number)));  // left behind, and no obstacle
  // A batch cut short by the kill: half a value without its key entry.
  const fs::path dat = fileset_dir("plant", 1) / "arc.dat";
  std::ofstream(dat, std::ios::binary | std::ios::app) << std::string(10, 'x');

  start("plant", number);
  EXPECT_EQ(current_fileset(number), 1);
  EXPECT_EQ(bytes_of(dat), kHeadBytes + 100 * kValueBytes);
  TevSummaryRecord summary{};
  ASSERT_EQ(tev_get_summary(number, 1, 1, &summary), 0);
  EXPECT_EQ(summary.value_count, 100);
  EXPECT_FLOAT_EQ(summary.entries[0].value, 99.0f);
  ASSERT_EQ(feed(number, 5, 1000), 5);
  EXPECT_TRUE(written(number, 5));
  EXPECT_TRUE(eventually([&] { return bytes_of(dat) == kHeadBytes + 105 * kValueBytes; }));
}

TEST_F(ArchiveTest, AStoppedProcessGivesAFailureWithinTheBoundNotAHang) {
  const int32_t number = add_repository("plant");
  const pid_t pid = start("plant", number);
  tev_user_set_timeout(300);
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  // The signal is only sent when kill returns; wait until the archive has
  // really stopped, or it may still answer the first request.
  int stopped = 0;
  ASSERT_EQ(waitpid(pid, &stopped, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(stopped));
  const auto before = std::chrono::steady_clock::now();
  // A failure of the archive library, never an answer: the deadline passes
  // while the request waits (on a loaded machine the connection itself may
  // already be refused).
  const int32_t asked = tev_get_arc_running_status(number - 1, 0, 0);
  EXPECT_TRUE(asked == TEVUSER_E_TIMEOUT || asked == TEVUSER_E_NOT_RUNNING) << asked;
  EXPECT_EQ(tev_pause(number), TEV_E_ARCHIVE);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  tev_user_set_timeout(0);
  EXPECT_TRUE(eventually([&] { return tev_get_archive_running_status(number, 0, 0) == 0; }));
}

TEST_F(ArchiveTest, RepositoryNumbersThatNameNothingAreRefusedWithoutARequest) {
  for (int32_t r : {-1, -2, 32767, 65536, INT32_MAX})
    EXPECT_EQ(tev_get_arc_running_status(r, 0, 0), TEVUSER_E_NUMBER) << r;
  EXPECT_EQ(tev_stop(0), TEV_E_ARCHIVE);
  EXPECT_EQ(tev_backup_progress(INT32_MIN, 0, 0), TEV_E_ARCHIVE);
}

}  // namespace
}  // namespace quill::testing
