// Requests that change something need both configuration bits at the
// archive's own socket: half of them, or none, changes nothing.
#include <grp.h>

#include "integration/archive/archive_fixture.h"
#include "mirtal_admin.h"

namespace quill::testing {
namespace {

constexpr uid_t kPeer = 65534;
constexpr gid_t kPeerGroup = 65534;

// Runs `fn` as user kPeer of the home's group; its exit code.
int as_peer(const std::function<int()> &fn) {
  const pid_t pid = fork();
  if (pid == 0) {
    const gid_t group = kPeerGroup;
    if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(kPeer) != 0) _exit(100);
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ArchiveTest, HalfTheConfigurationRightsIsNoRightToChangeAnything) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to become another user";
  ASSERT_EQ(chown(home_.path().c_str(), 0, kPeerGroup), 0);
  ASSERT_EQ(chmod(home_.path().c_str(), 0770), 0);
  const int32_t number = add_repository("plant", 2);
  start("plant", number);
  const int32_t r = number - 1;
  // One bit per request the archive took (its status was not a refusal).
  const auto try_changes = [r] {
    int taken = 0;
    const TevValue value{now_us(), 1.0, 1, 0};
    const int32_t past = 7;
    taken |= tev_feed_values(r, &value, 1, nullptr) != TEVUSER_E_PERMISSION ? 1 : 0;
    taken |= tev_put_past_future(r, &past, nullptr) != TEVUSER_E_PERMISSION ? 2 : 0;
    taken |= tev_mount_local(r, 1, 0, 0) != TEVUSER_E_PERMISSION ? 4 : 0;
    taken |= tev_shift_local(r) != TEVUSER_E_PERMISSION ? 8 : 0;
    taken |= tev_stop_local(r) != TEVUSER_E_PERMISSION ? 16 : 0;
    return taken;
  };
  const int32_t kLow = MIRTAL_PERM_CONFIGURE & 0xFF, kHigh = MIRTAL_PERM_CONFIGURE & ~0xFF;
  for (const int32_t bits : {0, MIRTAL_PERM_READ, kLow, kHigh, MIRTAL_PERM_READ | kHigh}) {
    SCOPED_TRACE(bits);
    ASSERT_EQ(mirtal_revoke(kPeer, ~0), 0);
    if (bits != 0) {
      ASSERT_EQ(mirtal_grant(kPeer, bits), 0);
    }
    EXPECT_EQ(as_peer(try_changes), 0);
    EXPECT_EQ(tev_get_archive_running_status(number, 0, 0), 0) << "still serving";
    EXPECT_EQ(queue(number).received, 0);
    EXPECT_EQ(current_fileset(number), 1);
  }
  int32_t past = 0;
  ASSERT_EQ(tev_get_rep_data(0, r, nullptr, nullptr, nullptr, &past, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_NE(past, 7);

  ASSERT_EQ(mirtal_grant(kPeer, MIRTAL_PERM_CONFIGURE), 0);
  EXPECT_EQ(as_peer(try_changes), 1 | 2 | 4 | 8 | 16);
}

}  // namespace
}  // namespace quill::testing
