// Permission bits, their administration and the event log.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "child_process.h"
#include "record_db_fixture.h"

namespace quill::testing {
namespace {

int32_t my_bits() {
  int32_t unused_1 = 7, bits = 7, unused_3 = 7;
  GETDBPERMIS(0x531FF, &unused_1, &bits, &unused_3);
  return bits;
}

std::map<uint32_t, int32_t> permission_table() {
  std::map<uint32_t, int32_t> rows;
  EXPECT_EQ(mirtal_list_permissions(
                [](const MirtalPermission *row, void *context) {
                  (*static_cast<std::map<uint32_t, int32_t> *>(context))[row->uid] = row->bits;
                  return 0;
                },
                &rows),
            0);
  return rows;
}

std::vector<MirtalEvent> events() {
  std::vector<MirtalEvent> out;
  EXPECT_EQ(mirtal_list_events(
                0, 1000,
                [](const MirtalEvent *e, void *context) {
                  static_cast<std::vector<MirtalEvent> *>(context)->push_back(*e);
                  return 0;
                },
                &out),
            0);
  return out;
}

TEST_F(RecordDbTest, CreatorHoldsEveryBitAndCanRevokeAndGrant) {
  const uint32_t me = getuid();
  EXPECT_EQ(my_bits(), MIRTAL_PERM_ALL);

  ASSERT_EQ(mirtal_revoke(me, MIRTAL_PERM_ALL), 0);
  EXPECT_EQ(my_bits(), 0);
  EXPECT_EQ(permission_table().count(me), 0u);

  // The file owner may grant again although it holds no bit now.
  ASSERT_EQ(mirtal_grant(me, MIRTAL_PERM_CONFIGURE), 0);
  EXPECT_EQ(my_bits(), MIRTAL_PERM_CONFIGURE);
  ASSERT_EQ(mirtal_revoke(me, 0x80), 0);
  EXPECT_EQ(my_bits(), 0x10000);
  EXPECT_EQ(mirtal_revoke(4242, MIRTAL_PERM_ALL), 0);

  const auto log = events();
  ASSERT_GE(log.size(), 3u);
  const MirtalEvent &last = log.back();
  EXPECT_EQ(last.source, MIRTAL_EVENT_SOURCE);
  EXPECT_EQ(last.event, MIRTAL_EVENT_REVOKE);
  EXPECT_EQ(last.args[0], 4242);
  const MirtalEvent &narrowed = log[log.size() - 2];
  EXPECT_EQ(narrowed.args[1], 0x80);
  EXPECT_EQ(narrowed.args[2], 0x10000);
}

TEST_F(RecordDbTest, EventLogRecordsTimeUserProcessAndArguments) {
  LogOBXEvent(0, 2, 17, 1, 2, 3, 4, 5);
  const auto log = events();
  ASSERT_EQ(log.size(), 1u);
  const MirtalEvent &e = log[0];
  EXPECT_EQ(e.event, 17);
  EXPECT_EQ(e.severity, 2);
  EXPECT_EQ(e.uid, getuid());
  EXPECT_EQ(e.pid, getpid());
  EXPECT_GT(e.time_us, 1600000000LL * 1000000);
  std::string comm;
  std::getline(std::ifstream("/proc/self/comm"), comm);
  EXPECT_EQ(std::string(e.process), comm);
  EXPECT_EQ(std::vector<int32_t>(e.args, e.args + 5), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(RecordDbTest, UnopenableDatabaseAnswersNoBits) {
  const auto file = home_.path() / "file";
  std::ofstream(file) << "x";
  setenv("QUILL_HOME", file.c_str(), 1);
  EXPECT_EQ(my_bits(), 0);
  EXPECT_EQ(mirtal_grant(getuid(), 1), MIRTAL_E_OPEN);
}

// Another operating-system user: needs root to switch to it.
class OtherUserTest : public RecordDbTest {
 protected:
  static constexpr uid_t kOther = 65534;
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "switching users needs root";
    ASSERT_NE(my_bits(), 0);  // creates the database as this user
    chmod(home_.path().c_str(), 0777);
    for (const char *f : {"mirtal.db", "mirtal.db-wal", "mirtal.db-shm"})
      chmod((home_.path() / f).c_str(), 0666);
  }
  // Runs fn as the other user in a child process.
  static int as_other(const std::function<int()> &fn) {
    return run_child([&] { return setgid(kOther) == 0 && setuid(kOther) == 0 ? fn() : 99; });
  }
};

TEST_F(OtherUserTest, HoldsNothingUntilGrantedAndCannotGrant) {
  EXPECT_EQ(as_other([] {
              if (my_bits() != 0) return 1;
              if (mirtal_grant(kOther, MIRTAL_PERM_ALL) != MIRTAL_E_PERMISSION) return 2;
              return my_bits() == 0 ? 0 : 3;
            }),
            0);

  ASSERT_EQ(mirtal_grant(kOther, MIRTAL_PERM_READ | MIRTAL_PERM_ADMIN), 0);
  EXPECT_EQ(as_other([] {
              if (my_bits() != (MIRTAL_PERM_READ | MIRTAL_PERM_ADMIN)) return 1;
              // The admin bit lets it grant to others.
              return mirtal_grant(4242, MIRTAL_PERM_READ) == 0 ? 0 : 2;
            }),
            0);
  EXPECT_EQ(permission_table()[4242], MIRTAL_PERM_READ);

  ASSERT_EQ(mirtal_revoke(kOther, MIRTAL_PERM_ALL), 0);
  EXPECT_EQ(as_other([] { return my_bits() == 0 ? 0 : 1; }), 0);
}

// The file's creator holds every bit, not whichever user's process happens
// to fill a database file that another user made (beforehand, or first in
// a race): here the other user owns the empty file, this user fills it.
TEST(RecordDbCreator, TheOwnerOfTheFileHoldsEveryBit) {
  if (geteuid() != 0) GTEST_SKIP() << "a file of another user needs root";
  constexpr uid_t kOther = 65534;
  TempHome home;
  chmod(home.path().c_str(), 0777);
  const auto file = home.path() / "mirtal.db";
  std::ofstream(file).close();
  ASSERT_EQ(chown(file.c_str(), kOther, kOther), 0);
  chmod(file.c_str(), 0666);

  EXPECT_EQ(my_bits(), 0) << "this user did not create the file";
  EXPECT_EQ(permission_table(), (std::map<uint32_t, int32_t>{{kOther, MIRTAL_PERM_ALL}}));
  EXPECT_EQ(run_child([] {
              if (setgid(kOther) != 0 || setuid(kOther) != 0) return 99;
              return my_bits() == MIRTAL_PERM_ALL ? 0 : 1;
            }),
            0);
}

}  // namespace
}  // namespace quill::testing
