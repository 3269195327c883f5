// Whole-header creation, the listing summaries, the tuning data's change
// counter and the journal (intents and the lock).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "store_fixture.h"
#include "support/other_user.h"

namespace quill::testing {
namespace {

using Journal = StoreTest;

// Drives creation, summaries, counted tuning writes and intents within one process, and the
// journal lock with forked children. An intent is staged first and appears in the journal only
// with the next write that succeeds, so the tests stage, write and then read the list back. Header
// and tuning writes are guarded by change counters, so a test reads a record afresh before it
// updates it.
std::vector<VizIntent> intents() {
  // The first call offers no room and is made only for the count, so its status is ignored. The
  // second call, with a vector of that size, must succeed.
  int16_t count = 0;
  (void)GetVIRAvizOdozeIntents(0, nullptr, &count);
  std::vector<VizIntent> out(static_cast<size_t>(count));
  EXPECT_EQ(GetVIRAvizOdozeIntents(count, out.data(), &count), VIZ_OK);
  return out;
}

RepositoryHeader named(const char *name, int32_t status = REPOSITORY_CREATED) {
  RepositoryHeader h{};
  std::strcpy(h.name, name);
  h.repository_status = status;
  // An arbitrary value in a field other than name and status, so that reading it back shows the
  // whole header was stored.
  h.cache = 77;
  return h;
}

// Creates a repository, is refused the same name while it is in use, marks it not in use, and
// creates it again. The second creation takes over the old index and number instead of adding an
// entry.
TEST_F(Journal, CreationWritesTheWholeHeaderWithItsIntentAndTakesOverAFreeName) {
  int16_t index = 0, number = 0;
  RepositoryHeader h = named("alpha");
  ASSERT_EQ(CreateVIRAvizOdozeOneRepository(&h, &index, &number), VIZ_OK);
  EXPECT_EQ(header(index).cache, 77);
  EXPECT_EQ(header(index).repository_number, number);
  std::vector<VizIntent> pending = intents();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].kind, VIZ_INTENT_CREATION);
  EXPECT_EQ(pending[0].repository_number, number);

  int16_t again_index = 0, again_number = 0;
  EXPECT_EQ(CreateVIRAvizOdozeOneRepository(&h, &again_index, &again_number), VIZ_E_NAME_EXISTS);
  EXPECT_EQ(again_number, 0);
  // Read back from the store so that it carries the current change counter; an outdated one would
  // be refused as stale.
  RepositoryHeader freed = header(index);
  freed.repository_status = REPOSITORY_NOT_IN_USE;
  ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(0, index, &freed), VIZ_OK);
  // Differs from the first 77, so the last check can tell the new header from the old one.
  h.cache = 78;
  ASSERT_EQ(CreateVIRAvizOdozeOneRepository(&h, &again_index, &again_number), VIZ_OK);
  EXPECT_EQ(again_index, index);
  EXPECT_EQ(again_number, number);
  EXPECT_EQ(header(index).cache, 78);
}

// Makes one add, rename, status change and delete, then compares each summary with the header at
// its index, so a write that forgets the summary shows up.
TEST_F(Journal, SummariesFollowEveryWriteOfTheHeaders) {
  const int16_t a = add_repository("alpha");
  const int16_t b = add_repository("beta");
  RepositoryHeader renamed = header(b);
  std::strcpy(renamed.name, "gamma");
  renamed.repository_status = 1;
  ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(0, b, &renamed), VIZ_OK);
  ASSERT_EQ(DeleteVIRAvizOdozeOneRepository(a), VIZ_OK);
  auto expect_matching = [](const char *step) {
    int16_t count = 0;
    std::vector<VizRepositorySummary> s(4);
    ASSERT_EQ(GetVIRAvizOdozeRepositorySummaries(4, s.data(), &count), VIZ_OK) << step;
    // Still 2 after one delete: a deleted repository keeps its place in the listing.
    ASSERT_EQ(count, 2) << step;
    for (int16_t k = 0; k < count; ++k) {
      const RepositoryHeader h = header(s[static_cast<size_t>(k)].index);
      EXPECT_EQ(s[k].repository_number, h.repository_number) << step;
      EXPECT_EQ(s[k].repository_status, h.repository_status) << step;
      EXPECT_STREQ(s[k].name, h.name) << step;
    }
    // With too little room the call fails but still reports the full count, so a caller can size
    // its array and try again.
    EXPECT_EQ(GetVIRAvizOdozeRepositorySummaries(1, s.data(), &count), VIZ_E_ROOM);
    EXPECT_EQ(count, 2);
  };
  expect_matching("after the writes");
  ASSERT_EQ(SaveVIRAvizOdozeToConfig(), VIZ_OK);
  // Loading brings the headers in from the saved config, so the summaries must match along this
  // path too.
  ASSERT_EQ(LoadFromConfigIntoVIRAvizOdoze(), VIZ_OK);
  expect_matching("after a load");
}

// Two writes with the same counter: the first stores 5 and moves the counter, the second is
// refused and its 6 must not arrive.
TEST_F(Journal, AStaleTuningWriteIsRefused) {
  TuningData t{};
  uint32_t counter = 0;
  ASSERT_EQ(GetVIRAvizOdozeTuningDataCounted(&t, &counter), VIZ_OK);
  t.max_numpts = 5;
  ASSERT_EQ(PutVIRAvizOdozeTuningDataCounted(&t, counter), VIZ_OK);
  t.max_numpts = 6;
  EXPECT_EQ(PutVIRAvizOdozeTuningDataCounted(&t, counter), VIZ_E_STALE) << "the counter moved on";
  TuningData stored{};
  uint32_t now = 0;
  ASSERT_EQ(GetVIRAvizOdozeTuningDataCounted(&stored, &now), VIZ_OK);
  EXPECT_EQ(stored.max_numpts, 5);
  EXPECT_NE(now, counter);
  ASSERT_EQ(PutVIRAvizOdozeTuningData(&t), VIZ_OK);  // an unguarded write moves it too
  EXPECT_EQ(PutVIRAvizOdozeTuningDataCounted(&t, now), VIZ_E_STALE);
  // Counter 0 is accepted even though the stored one has moved on: it asks for a write without the
  // check.
  EXPECT_EQ(PutVIRAvizOdozeTuningDataCounted(&t, 0), VIZ_OK);
}

// A staged intent goes in with the next write, or not at all when that
// write is refused; one intent per repository, a CHANGE never weakening
// a pending CREATION; clearing removes it.
TEST_F(Journal, IntentsGoInWithTheirWriteOnly) {
  const int16_t index = add_repository("alpha");
  const int32_t number = header(index).repository_number;
  const VizIntent change{VIZ_INTENT_CHANGE, number, 0, 0};
  ASSERT_EQ(StageVIRAvizOdozeIntent(&change), VIZ_OK);
  RepositoryHeader stale = header(index);
  // Overwrites the change counter kept in these bytes, which makes the update stale and so
  // refused.
  std::memset(stale.reserved_2, 0xFF, sizeof stale.reserved_2);
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(0, index, &stale), VIZ_E_STALE);
  EXPECT_TRUE(intents().empty()) << "dropped with the refused write";

  ASSERT_EQ(StageVIRAvizOdozeIntent(&change), VIZ_OK);
  RepositoryHeader h = header(index);
  ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(0, index, &h), VIZ_OK);
  ASSERT_EQ(intents().size(), 1u);
  // A tuning intent belongs to no repository, so its number is 0, and it stands beside the
  // repository's intent instead of replacing it.
  const VizIntent tuning{VIZ_INTENT_TUNING, 0, 0, 0};
  ASSERT_EQ(StageVIRAvizOdozeIntent(&tuning), VIZ_OK);
  TuningData t{};
  ASSERT_EQ(PutVIRAvizOdozeTuningData(&t), VIZ_OK);
  std::vector<VizIntent> pending = intents();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].kind, VIZ_INTENT_CHANGE);
  EXPECT_EQ(pending[1].kind, VIZ_INTENT_TUNING);
  EXPECT_LT(pending[0].sequence, pending[1].sequence);

  RepositoryHeader created = named("beta");
  int16_t beta_index = 0, beta = 0;
  ASSERT_EQ(CreateVIRAvizOdozeOneRepository(&created, &beta_index, &beta), VIZ_OK);
  // The creation of beta left its own intent pending. The staged change must merge into it: the
  // list has 3 entries, not 4, and beta's still says CREATION.
  const VizIntent beta_change{VIZ_INTENT_CHANGE, beta, 0, 0};
  ASSERT_EQ(StageVIRAvizOdozeIntent(&beta_change), VIZ_OK);
  h = header(beta_index);
  ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(0, beta_index, &h), VIZ_OK);
  pending = intents();
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(pending[2].kind, VIZ_INTENT_CREATION);

  for (const VizIntent &i : pending) EXPECT_EQ(ClearVIRAvizOdozeIntent(&i), VIZ_OK);
  EXPECT_TRUE(intents().empty());
  // In turn: a kind of 0, a change without a repository, and a number above 32767, the largest
  // that the int16_t repository numbers can hold.
  const VizIntent bad[] = {{0, 1, 0, 0}, {VIZ_INTENT_CHANGE, 0, 0, 0}, {VIZ_INTENT_CREATION, 40000, 0, 0}};
  for (const VizIntent &i : bad) EXPECT_EQ(StageVIRAvizOdozeIntent(&i), VIZ_E_ARGUMENT);
}

// The journal lock excludes other processes until its holder unlocks or
// dies; it nests in its holder.
TEST_F(Journal, TheLockIsHeldUntilReleasedOrItsProcessDies) {
  ASSERT_EQ(LockVIRAvizOdozeJournal(), VIZ_OK);
  // Locked twice and unlocked once, so one level is still held when the child starts.
  ASSERT_EQ(LockVIRAvizOdozeJournal(), VIZ_OK);
  ASSERT_EQ(UnlockVIRAvizOdozeJournal(), VIZ_OK);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t waiter = fork();
  if (waiter == 0) {
    // The child attaches for itself, as a handle does not carry over a fork. It leaves through
    // _exit, so none of the test program's exit handling runs twice.
    if (AttachToVIRAvizOdozeSharedMemory() != 0 || LockVIRAvizOdozeJournal() != 0) _exit(1);
    const char byte = 'x';
    _exit(write(pipe_fds[1], &byte, 1) == 1 ? 0 : 2);
  }
  close(pipe_fds[1]);
  // The waiter cannot take the lock while this process holds it.
  usleep(100 * 1000);
  char byte = 0;
  // Without O_NONBLOCK the read would wait for the child. While the child lives and has sent
  // nothing, read gives -1; had it died early, with this process's write end closed, read would
  // give 0 and fail the check too.
  fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  EXPECT_EQ(read(pipe_fds[0], &byte, 1), -1) << "taken while held";
  ASSERT_EQ(UnlockVIRAvizOdozeJournal(), VIZ_OK);
  int status = 0;
  // The child ends without unlocking, and only after it took the lock, so waiting for it here
  // makes the next lock call a test of release by death.
  waitpid(waiter, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(pipe_fds[0]);
  // The waiter died holding it: the kernel released it.
  EXPECT_EQ(LockVIRAvizOdozeJournal(), VIZ_OK);
  EXPECT_EQ(UnlockVIRAvizOdozeJournal(), VIZ_OK);
  EXPECT_EQ(UnlockVIRAvizOdozeJournal(), VIZ_E_ARGUMENT) << "not held";
}

// The lock file is open to the home's group, so a member without rights
// can hold the lock: the owner's change then fails after the bound, with a
// status that names the lock, instead of waiting for ever.
TEST_F(Journal, AMemberHoldingTheLockMakesTheOwnerWaitOnlyForTheBound) {
  if (!share_home(home_.path())) GTEST_SKIP() << "needs root to become a second user";
  ASSERT_EQ(LockVIRAvizOdozeJournal(), VIZ_OK);  // makes the lock file
  ASSERT_EQ(UnlockVIRAvizOdozeJournal(), VIZ_OK);
  const std::string lock_file = (home_.path() / "admin_store.mdb-journal").string();
  // Gives the lock file to the shared group, so that the second user can open it for reading.
  ASSERT_EQ(chown(lock_file.c_str(), 0, kHomeGroup), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t member = fork();
  if (member == 0) {  // the member itself, so that killing it releases the lock
    // The groups go first: once setuid has given up root, the process may no longer change them.
    if (setgroups(1, &kHomeGroup) != 0 || setgid(kHomeGroup) != 0 || setuid(kOtherUser) != 0) _exit(100);
    const int fd = open(lock_file.c_str(), O_RDONLY);
    // A read lock on the first byte needs only read access, yet keeps out a write lock on it. The
    // other fields stay zero, as F_OFD_SETLK requires of l_pid.
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_len = 1;
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &fl) != 0) _exit(1);
    if (write(ready[1], "r", 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  // With this write end closed, a child that fails early ends the read with 0 and fails the test
  // instead of hanging it.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  // Shortens the wait to 200 ms. The time is checked as well, so giving up at once would not pass
  // as a timeout.
  setenv("QUILL_LOCK_WAIT_MS", "200", 1);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(LockVIRAvizOdozeJournal(), VIZ_E_LOCK_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(200));
  unsetenv("QUILL_LOCK_WAIT_MS");
  kill(member, SIGKILL);
  // Waits until the member is really gone, so that its descriptor is closed and the lock is free
  // for the next call.
  waitpid(member, nullptr, 0);
  EXPECT_EQ(LockVIRAvizOdozeJournal(), VIZ_OK);  // released with its holder
  EXPECT_EQ(UnlockVIRAvizOdozeJournal(), VIZ_OK);
}

}  // namespace
}  // namespace quill::testing
