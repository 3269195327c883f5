// Permission bits, their administration and the event log.
#include <fcntl.h>
#include <grp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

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

  // Another user's bits, read by uid: its row, or 0 without one.
  ASSERT_EQ(mirtal_grant(4242, MIRTAL_PERM_READ), 0);
  int32_t bits = -1;
  EXPECT_EQ(mirtal_permission_of(4242, &bits), 0);
  EXPECT_EQ(bits, MIRTAL_PERM_READ);
  EXPECT_EQ(mirtal_permission_of(4343, &bits), 0);
  EXPECT_EQ(bits, 0);
  EXPECT_EQ(mirtal_permission_of(me, &bits), 0);
  EXPECT_EQ(bits, 0x10000);
  EXPECT_EQ(mirtal_permission_of(me, nullptr), MIRTAL_E_ARGUMENT);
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

// A home of an earlier version kept its table inside the database: the
// first open by the home's owner takes the rows over.
TEST_F(RecordDbTest, TheTableOfAnEarlierVersionIsTakenOver) {
  ASSERT_EQ(my_bits(), MIRTAL_PERM_ALL);  // makes both files
  const auto home = home_.path();
  std::filesystem::remove(home / "mirtal_permissions.db");
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open((home / "mirtal.db").c_str(), &db), SQLITE_OK);
  const std::string rows =
      "INSERT INTO permissions(uid, bits) VALUES(" + std::to_string(getuid()) + ", 65664), (4242, 1)";
  ASSERT_EQ(sqlite3_exec(db, rows.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_EQ(load_from_file(0), MIRTAL_OK);
  EXPECT_EQ(permission_table(),
            (std::map<uint32_t, int32_t>{{getuid(), MIRTAL_PERM_CONFIGURE}, {4242, MIRTAL_PERM_READ}}));
}

// A link where a database file belongs (planted by a member of the group)
// is not followed: the file it names stays as it was.
TEST(RecordDbFiles, ALinkInPlaceOfADatabaseFileIsNotFollowed) {
  for (const char *name : {"mirtal.db", "mirtal.db-wal", "mirtal.db-shm", "mirtal_permissions.db"}) {
    TempHome home;
    const auto victim = home.path() / "victim";
    std::ofstream(victim) << "precious";
    std::filesystem::create_symlink(victim, home.path() / name);
    ASSERT_EQ(load_from_file(0), std::string(name) == "mirtal_permissions.db" ? MIRTAL_OK : MIRTAL_E_OPEN)
        << name;
    EXPECT_EQ(my_bits(), 0) << name;
    std::string content;
    std::getline(std::ifstream(victim), content);
    EXPECT_EQ(content, "precious") << name;
    EXPECT_TRUE(std::filesystem::is_symlink(home.path() / name)) << name;
  }
}

// Another operating-system user who is a member of the home's group, as
// the home is shared: needs root to switch to it.  The home is made as an
// administrator makes a shared one: its group is the members' group, mode
// 3770.
class OtherUserTest : public RecordDbTest {
 protected:
  static constexpr uid_t kOther = 65534;
  static constexpr gid_t kGroup = 65534;
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "switching users needs root";
    ASSERT_EQ(chown(home_.path().c_str(), 0, kGroup), 0);
    ASSERT_EQ(chmod(home_.path().c_str(), 03770), 0);
    ASSERT_NE(my_bits(), 0);  // creates the database as the home's owner
  }
  // Runs fn as the other user, the home's group its supplementary group.
  static int as_member(const std::function<int()> &fn) {
    return run_child([&] {
      const gid_t groups[] = {kGroup};
      return setgroups(1, groups) == 0 && setgid(kGroup) == 0 && setuid(kOther) == 0 ? fn() : 99;
    });
  }
  std::string file(const char *name) const { return (home_.path() / name).string(); }
};

TEST_F(OtherUserTest, AMemberHoldsWhatItIsGrantedAndCannotChangeTheTable) {
  EXPECT_EQ(as_member([] {
              if (my_bits() != 0) return 1;
              return mirtal_grant(kOther, MIRTAL_PERM_ALL) == MIRTAL_E_PERMISSION ? 0 : 2;
            }),
            0);
  // Even the right to grant does not make the table's file writable.
  ASSERT_EQ(mirtal_grant(kOther, MIRTAL_PERM_READ | MIRTAL_PERM_ADMIN), 0);
  const std::string table = file("mirtal_permissions.db");
  EXPECT_EQ(as_member([&] {
              if (my_bits() != (MIRTAL_PERM_READ | MIRTAL_PERM_ADMIN)) return 1;
              if (mirtal_grant(4242, MIRTAL_PERM_READ) != MIRTAL_E_PERMISSION) return 2;
              if (open(table.c_str(), O_RDWR) >= 0 || errno != EACCES) return 3;
              // Any SQLite client: the file opens read-only at best.
              sqlite3 *db = nullptr;
              sqlite3_open_v2(table.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
              const int rc = sqlite3_exec(db, "UPDATE permissions SET bits = -1", nullptr, nullptr, nullptr);
              sqlite3_close(db);
              return rc == SQLITE_OK ? 4 : 0;
            }),
            0);
  EXPECT_EQ(permission_table().count(4242), 0u);
  ASSERT_EQ(mirtal_revoke(kOther, MIRTAL_PERM_ALL), 0);
  EXPECT_EQ(as_member([] { return my_bits() == 0 ? 0 : 1; }), 0);
}

TEST_F(OtherUserTest, AMemberCannotDeleteOrReplaceTheStoreFilesOfTheHomesOwner) {
  LogOBXEvent(0, 0, 17, 0, 0, 0, 0, 0);
  const std::vector<std::string> files = {file("mirtal.db"), file("mirtal.db-wal"), file("mirtal.db-shm"),
                                          file("mirtal_permissions.db")};
  EXPECT_EQ(as_member([&] {
              for (const std::string &f : files) {
                if (unlink(f.c_str()) == 0 || errno != EPERM) return 1;
                const std::string planted = f + ".planted";
                if (std::FILE *p = std::fopen(planted.c_str(), "w")) std::fclose(p);
                if (rename(planted.c_str(), f.c_str()) == 0 || errno != EPERM) return 2;
              }
              return 0;
            }),
            0);
  EXPECT_EQ(events().size(), 1u) << "the event log is still there";
  EXPECT_EQ(my_bits(), MIRTAL_PERM_ALL);
}

// Gone however it went: the database is made anew by a member.  That
// gives the member no right, and the home's owner does not use a file that
// the member owns.
TEST_F(OtherUserTest, ARecreatedDatabaseGivesItsMakerNoRight) {
  for (const char *f : {"mirtal.db", "mirtal.db-wal", "mirtal.db-shm"}) unlink(file(f).c_str());
  EXPECT_EQ(as_member([] {
              if (my_bits() != 0) return 1;
              if (mirtal_grant(kOther, MIRTAL_PERM_ALL) != MIRTAL_E_PERMISSION) return 2;
              return my_bits() == 0 ? 0 : 3;
            }),
            0);
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file("mirtal_permissions.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt *q = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(db, "SELECT group_concat(uid || ':' || bits) FROM permissions", -1, &q, nullptr),
      SQLITE_OK);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)), "0:-1") << "the table is as it was";
  sqlite3_finalize(q);
  sqlite3_close(db);
  struct stat st {};
  ASSERT_EQ(stat(file("mirtal.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOther);
  EXPECT_EQ(load_from_file(0), MIRTAL_E_OPEN) << "the member's file is not the owner's database";
}

// With no table yet, a member's process cannot make one (it would own it);
// the home's owner's first use does, giving the home's owner every bit.
TEST_F(OtherUserTest, OnlyTheHomesOwnerMakesTheTable) {
  for (const char *f : {"mirtal_permissions.db", "mirtal.db", "mirtal.db-wal", "mirtal.db-shm"})
    unlink(file(f).c_str());
  EXPECT_EQ(as_member([] { return my_bits() == 0 ? 0 : 1; }), 0);
  EXPECT_FALSE(std::filesystem::exists(file("mirtal_permissions.db")));
}

}  // namespace
}  // namespace quill::testing
