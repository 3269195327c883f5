// The files the stores create carry the home's group modes whatever the
// umask, so that a member of the home's group granted the configuration
// rights can change the configuration.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mirtal_admin.h"
#include "quillapi/quillapi.h"
#include "support/temp_home.h"

namespace {

// Creates a home as root under a umask of 022 and checks that its regular files stay readable and
// writable for the group. A forked child then becomes an ordinary member of that group and changes
// the repository made by the parent. The grant is stored and the parent detached before the fork,
// so the child attaches afresh and depends only on what is on disk. Its exit code tells the parent
// which step failed.
constexpr uid_t kMember = 65534;  // another user, made a member of the home's group below

// The umask belongs to the whole process, so the destructor puts it back even when a failed ASSERT
// returns early from the block.
struct UmaskGuard {
  explicit UmaskGuard(mode_t m) : old(umask(m)) {}
  ~UmaskGuard() { umask(old); }
  mode_t old;
};

TEST(GroupModes, AMemberGrantedConfigureRightsChangesAHomeMadeUnderUmask022) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another member of the home's group";
  quill::testing::TempHome temp;
  // The other user has to pass through this directory to reach the home inside it.
  ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
  const std::filesystem::path home = temp.path() / "home";
  setenv("QUILL_HOME", home.c_str(), 1);
  {
    UmaskGuard usual(022);
    ASSERT_EQ(tev_initialize(), 0);
    int32_t number = 0;
    ASSERT_EQ(tev_add_repository_V4(&number, "plant", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    ASSERT_EQ(mirtal_grant(kMember, MIRTAL_PERM_CONFIGURE), 0);
    ASSERT_EQ(tev_uninitialize(), 0);
  }
  struct stat st {};
  ASSERT_EQ(stat(home.c_str(), &st), 0);
  const gid_t group = st.st_gid;
  for (const auto &entry : std::filesystem::directory_iterator(home)) {
    if (!entry.is_regular_file() || entry.path().filename() == "mirtal_permissions.db") continue;
    ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0060, 0060u) << entry.path().filename() << " is not group read-write";
  }

  const pid_t pid = fork();
  if (pid == 0) {
    // The user id changes last, because setgroups and setgid need the root rights that setuid
    // gives up. The home's group stays only as a supplementary group.
    if (setgroups(1, &group) != 0 || setgid(kMember) != 0 || setuid(kMember) != 0) _exit(10);
    if (tev_initialize() != 0) _exit(11);
    char path[256] = "/data/plant2";
    const int32_t changed =
        tev_set_parameters_V4(1, nullptr, path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr);
    if (changed != 0) {
      std::fprintf(stderr, "the change gave %d\n", changed);
      _exit(12);
    }
    _exit(tev_uninitialize() == 0 ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no other user, 11 attach, 12 the change, 13 detach";
}

}  // namespace
