// What a member of the home's group without rights can no longer make root
// do through the archive: write through its links, use the files and
// directories it prepared, pass for the archive, crowd out the owner's
// connections or fill the disk with refusals.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>

#include "integration/archive/archive_fixture.h"
#include "mirtal_admin.h"
#include "support/other_user.h"

namespace quill::testing {
namespace {

mode_t mode_of(const fs::path &p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class MemberTest : public ArchiveTest {
 protected:
  void SetUp() override {
    if (getuid() != 0) GTEST_SKIP() << "needs root to become a second user";
    ArchiveTest::SetUp();
    ASSERT_TRUE(share_home(home_.path()));
    victim_ = home_.path() / "root-only" / "precious";
    fs::create_directory(victim_.parent_path());
    chmod(victim_.parent_path().c_str(), 0700);
    std::ofstream(victim_) << "precious\n";
  }
  // root's file is as it was.
  void expect_victim_untouched() const { EXPECT_EQ(file_bytes(victim_), "precious\n"); }

  fs::path run() const { return home_.path() / "run"; }
  fs::path logs() const { return home_.path() / "log"; }
  fs::path lock_of(int32_t number) const { return run() / ("archive-" + std::to_string(number) + ".lock"); }
  fs::path log_file(int32_t number) const { return logs() / ("archive-" + std::to_string(number) + ".log"); }
  // run/ or log/ as the archive makes it.
  void make_shared_dir(const fs::path &dir) const {
    fs::create_directory(dir);
    ASSERT_EQ(chown(dir.c_str(), 0, kHomeGroup), 0);
    ASSERT_EQ(chmod(dir.c_str(), 03770), 0);
  }

  fs::path victim_;
};

TEST_F(MemberTest, RunAndLogAreSharedLikeTheHomeWhateverTheUmaskAndTheLockCannotBeTakenAway) {
  const int32_t number = add_repository("plant");
  fs::create_directory(run());  // as an earlier version left it: root's, 0770, not sticky
  ASSERT_EQ(chmod(run().c_str(), 0770), 0);
  const mode_t old_umask = umask(077);
  const pid_t first = start("plant", number);
  umask(old_umask);
  EXPECT_EQ(mode_of(run()), 03770u);
  EXPECT_EQ(mode_of(logs()), 03770u);
  EXPECT_EQ(mode_of(lock_of(number)), 0660u);
  EXPECT_EQ(mode_of(log_file(number)), 0660u);
  EXPECT_EQ(mode_of(socket_of(number)), 0660u);

  // The sticky bit keeps the member from removing or replacing them.
  const fs::path lock = lock_of(number), log = log_file(number), socket = socket_of(number);
  EXPECT_EQ(as_member([&] {
              int taken = 0;
              for (const fs::path &p : {lock, log, socket})
                if (unlink(p.c_str()) == 0 || rename(p.c_str(), (p.string() + ".x").c_str()) == 0) ++taken;
              return taken;
            }),
            0);
  // So a second archive for the repository finds the lock held.
  EXPECT_EQ(exit_code(spawn("plant")), 3);
  TevQueueSummary q{};
  EXPECT_EQ(tev_get_queue_summary(number, reinterpret_cast<intptr_t>(&q)), 0);
  EXPECT_EQ(tev_stop(number), 0);
  EXPECT_EQ(exit_code(first), 0);
}

TEST_F(MemberTest, ARunOrLogDirectoryOrFileThatAMemberPreparedIsRefusedAndNothingIsWrittenThroughIt) {
  const int32_t number = add_repository("plant");
  const fs::path victim = victim_;
  const struct {
    const char *what;
    std::function<void()> prepare;  // as root, before the member acts
    std::function<int()> member;
  } cases[] = {
      {"log/ made by the member, mode 0777", [] {},
       [&] { return mkdir(logs().c_str(), 0777) == 0 && chmod(logs().c_str(), 0777) == 0 ? 0 : 1; }},
      {"run/ made by the member", [] {}, [&] { return mkdir(run().c_str(), 03770) == 0 ? 0 : 1; }},
      {"the lock file a link to root's file", [&] { make_shared_dir(run()); },
       [&] { return symlink(victim.c_str(), lock_of(number).c_str()); }},
      {"the log file a link to root's file", [&] { make_shared_dir(logs()); },
       [&] { return symlink(victim.c_str(), log_file(number).c_str()); }},
      {"the lock file the member's own", [&] { make_shared_dir(run()); },
       [&] {
         const int fd = open(lock_of(number).c_str(), O_RDWR | O_CREAT, 0666);
         return fd >= 0 ? 0 : 1;
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(run());
    fs::remove_all(logs());
    c.prepare();
    ASSERT_EQ(as_member(c.member), 0);
    EXPECT_EQ(exit_code(spawn("plant")), 1);
    expect_victim_untouched();
  }
}

// A member that serves a socket of its own where the archive's belongs
// (before the archive starts, or once it could remove it) is not believed.
TEST_F(MemberTest, AFakeArchiveOfAMemberIsNotBelieved) {
  const int32_t number = add_repository("plant");
  make_shared_dir(run());
  const std::string path = socket_of(number).string();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t fake = fork();
  if (fake == 0) {
    close(ready[0]);
    if (setgroups(1, &kHomeGroup) != 0 || setgid(kHomeGroup) != 0 || setuid(kOtherUser) != 0) _exit(100);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(s, 8) != 0) _exit(101);
    chmod(path.c_str(), 0666);
    if (write(ready[1], "r", 1) != 1) _exit(102);
    for (;;) {  // answers every request "done", with a made-up state
      const int c = accept(s, nullptr, nullptr);
      if (c < 0) continue;
      uint32_t head[4];
      while (recv(c, head, sizeof head, MSG_WAITALL) == sizeof head) {
        const int32_t answer[4] = {TEV_ARCHIVE_WRITING, 4242, 0, number};
        uint32_t reply[4] = {head[0], head[1], static_cast<uint32_t>(sizeof answer), 0};
        if (send(c, reply, sizeof reply, MSG_NOSIGNAL) < 0 || send(c, answer, sizeof answer, MSG_NOSIGNAL) < 0)
          break;
      }
      close(c);
    }
  }
  started_.push_back(fake);
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);

  const int32_t r = number - 1;
  int32_t state = 0, pid = 0;
  EXPECT_EQ(tev_get_arc_running_status(r, reinterpret_cast<intptr_t>(&state), reinterpret_cast<intptr_t>(&pid)),
            TEVUSER_E_PEER);
  EXPECT_EQ(tev_get_archive_running_status(number, 0, 0), TEV_E_NOT_FOUND);  // the library's own statuses
  EXPECT_EQ(tev_stop(number), TEV_E_ARCHIVE);
  EXPECT_EQ(pid, 0);

  // Who answers is what counts: a holder of the configuration rights is
  // trusted to serve the archive.
  ASSERT_EQ(mirtal_grant(kOtherUser, MIRTAL_PERM_CONFIGURE), 0);
  EXPECT_EQ(tev_get_arc_running_status(r, reinterpret_cast<intptr_t>(&state), reinterpret_cast<intptr_t>(&pid)),
            0);
  EXPECT_EQ(pid, 4242);
}

TEST_F(MemberTest, NoFileSetDirectoryOrDataFileIsReachedThroughAMembersLink) {
  const int32_t number = add_repository("plant", 1);
  const fs::path root_only = victim_.parent_path(), member_dir = home_.path() / "member";
  const fs::path mylink = home_.path() / "mylink", datalink = home_.path() / "datalink";
  const std::string victim = victim_.string();
  ASSERT_EQ(as_member([&] {
              bool ok = symlink(root_only.c_str(), mylink.c_str()) == 0;
              ok = ok && mkdir(member_dir.c_str(), 0777) == 0 && mkdir((member_dir / "fsA").c_str(), 0777) == 0 &&
                   mkdir((member_dir / "fsB").c_str(), 0777) == 0;
              ok = ok && symlink(victim.c_str(), (member_dir / "fsA" / "arc.dat").c_str()) == 0;
              ok = ok && symlink(member_dir.c_str(), datalink.c_str()) == 0;
              chmod(member_dir.c_str(), 0777);
              return ok ? 0 : 1;
            }),
            0);

  // Creating a directory through the member's link is refused: root would
  // make it wherever the member points.
  int16_t fileset = 0;
  char path[256];
  std::snprintf(path, sizeof path, "%s", (mylink / "fsX").c_str());
  EXPECT_EQ(tev_addfs_with_auto_create_dir(static_cast<int16_t>(number), &fileset, path, 1, 0, 0.0f, 0),
            TEV_E_MKDIR);
  EXPECT_FALSE(fs::exists(root_only / "fsX"));

  // The archive mounts neither a file set whose data file is a link nor
  // one reached through a member's link, and writes through neither.
  add_fileset(number, member_dir / "fsA");
  add_fileset(number, datalink / "fsB");
  start("plant", number);
  ASSERT_EQ(feed(number, 100), 100);
  ASSERT_TRUE(written(number, 100));
  expect_victim_untouched();
  EXPECT_FALSE(fs::exists(member_dir / "fsB" / "arc.dat"));
  const std::string log = file_bytes(log_file(number));
  EXPECT_NE(log.find("a symbolic link, not followed"), std::string::npos) << log;
  EXPECT_NE(log.find("a symbolic link of another user"), std::string::npos) << log;

  // The check says so too.
  const std::string check = (fs::path(archive_program()).parent_path() / "tevarcmanlck").string();
  for (int32_t f : {2, 3}) {
    const std::string command = check + " -r" + std::to_string(number) + " -a" + std::to_string(f) + " > /dev/null";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1) << f;
  }
}

TEST_F(MemberTest, RefusalsOfAMemberAreFoldedInTheArchiveLogAndInTheEventLog) {
  const int32_t number = add_repository("plant");
  start("plant", number);
  for (const auto &entry : fs::directory_iterator(home_.path())) {  // the stores a member uses
    if (entry.is_regular_file()) {
      ASSERT_EQ(chown(entry.path().c_str(), 0, kHomeGroup), 0);
    }
  }
  const int32_t r = number - 1;
  EXPECT_EQ(as_member([r] {
              int refused = 0;
              for (int i = 0; i < 2000; ++i) refused += tev_pause_local(r) == TEVUSER_E_PERMISSION ? 1 : 0;
              for (int i = 0; i < 2000; ++i) refused += tev_initialize() == TEV_E_PERMISSION ? 1 : 0;
              return refused == 4000 ? 0 : 1;
            }),
            0);
  // The event log stays a faithful record: every refusal counted, in few rows.
  struct Tally {
    int rows = 0, refusals = 0;
  } tally;
  ASSERT_EQ(mirtal_list_events(
                0, 100000,
                [](const MirtalEvent *e, void *context) {
                  auto *t = static_cast<Tally *>(context);
                  if (e->event != 17 || e->uid != kOtherUser) return 0;
                  ++t->rows;
                  t->refusals += e->count;
                  return 0;
                },
                &tally),
            0);
  EXPECT_EQ(tally.refusals, 2000);
  EXPECT_LE(tally.rows, 3);
  const std::string log = file_bytes(log_file(number));
  size_t lines = 0;
  for (size_t at = log.find("refused to user"); at != std::string::npos; at = log.find("refused to user", at + 1))
    ++lines;
  EXPECT_GE(lines, 1u);
  EXPECT_LE(lines, 10u);
  EXPECT_LT(log.size(), 4096u);
}

// A member holding many connections, idle or with a request half sent,
// keeps neither the owner nor a holder of rights from being served.
TEST_F(MemberTest, AMembersIdleAndHalfSentConnectionsDoNotStarveTheOwner) {
  const int32_t number = add_repository("plant");
  start("plant", number);
  const std::string path = socket_of(number).string();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t member = fork();
  if (member == 0) {
    close(ready[0]);
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    if (setgroups(1, &kHomeGroup) != 0 || setgid(kHomeGroup) != 0 || setuid(kOtherUser) != 0) _exit(100);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    for (int i = 0; i < 1000; ++i) {
      const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && i % 2 == 1)
        (void)send(s, "QAR", 3, MSG_NOSIGNAL);  // a head begun, never finished
    }
    if (write(ready[1], "r", 1) != 1) _exit(102);
    pause();
    _exit(0);
  }
  started_.push_back(member);
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);

  // Twenty requests at once, each on a connection of its own.
  std::atomic<int> answered{0};
  std::vector<std::thread> askers;
  for (int i = 0; i < 20; ++i)
    askers.emplace_back([&] { answered += tev_get_archive_running_status(number, 0, 0) == 0 ? 1 : 0; });
  for (std::thread &t : askers) t.join();
  EXPECT_EQ(answered.load(), 20);
}

// The log keeps to its size limit: it rotates into three older files and
// drops the oldest, so no flood of any kind fills the disk.
TEST_F(ArchiveTest, TheArchiveLogRotatesAtItsLimitKeepingThreeOlderFiles) {
  setenv("QUILL_ARCHIVE_LOG_BYTES", "65536", 1);
  const int32_t number = add_repository("plant");
  const pid_t first = start("plant", number);
  unsetenv("QUILL_ARCHIVE_LOG_BYTES");
  const fs::path log = home_.path() / "log" / ("archive-" + std::to_string(number) + ".log");
  for (int i = 0; i < 6000; ++i) ASSERT_EQ(tev_mount_local(number - 1, 0, 0, 0), 0);
  for (const char *suffix : {"", ".1", ".2", ".3"}) {
    const int64_t size = bytes_of(log.string() + suffix);
    EXPECT_GT(size, 0) << suffix;
    EXPECT_LE(size, 65536) << suffix;
  }
  EXPECT_FALSE(fs::exists(log.string() + ".4"));
  // One connection carried all those requests, and still carries more
  // after the archive that served it stopped and another started.
  ASSERT_EQ(tev_stop(number), 0);
  ASSERT_EQ(exit_code(first), 0);  // gone, its lock released
  start("plant", number);
  EXPECT_EQ(tev_mount_local(number - 1, 0, 0, 0), 0);
}

// An archive that stops removes its socket only while it is still the one
// it bound: never the socket of another archive that took the name since.
TEST_F(ArchiveTest, AStoppingArchiveRemovesOnlyTheSocketItBound) {
  const int32_t number = add_repository("plant");
  const pid_t pid = start("plant", number);
  const std::string path = socket_of(number).string();
  ASSERT_EQ(unlink(path.c_str()), 0);
  const int other = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(exit_code(pid), 0);
  EXPECT_TRUE(fs::exists(path));
  close(other);
}

}  // namespace
}  // namespace quill::testing
