// Who may ask an archive what: the library's gate, the archive's own check
// of the asking user on its socket, and the framing of requests.
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "integration/archive/archive_fixture.h"
#include "mirtal_admin.h"
#include "support/other_user.h"

namespace quill::testing {
namespace {

// Checks at three levels who gets an answer from an archive. Calls through the library are stopped
// before they reach the archive, which its log shows by having no refusal in it; direct calls
// reach the archive and are judged there by the rights of the asking user. The last part leaves
// the client library aside and writes frames by hand on the Unix socket, to see which malformed
// ones are answered and which end the connection.
std::string log_of(const TempHome &home, int32_t number) {
  return file_bytes(home.path() / "log" / ("archive-" + std::to_string(number) + ".log"));
}

TEST_F(ArchiveTest, ACallerWithoutRightsGetsMinus81AndTheArchiveReceivesNothing) {
  const int32_t number = add_repository("plant");
  start("plant", number);
  // The test takes the right from its own user, so the same process sees both the refusal and,
  // after the grant below, the success.
  ASSERT_EQ(mirtal_revoke(getuid(), MIRTAL_PERM_CONFIGURE), 0);
  EXPECT_EQ(tev_pause(number), TEV_E_PERMISSION);
  EXPECT_EQ(tev_stop(number), TEV_E_PERMISSION);
  EXPECT_EQ(tev_get_queue_summary(number, reinterpret_cast<intptr_t>(&queue_)), 0);  // reads need no right
  EXPECT_EQ(queue_.state, TEV_ARCHIVE_WRITING);
  EXPECT_EQ(log_of(home_, number).find("refused"), std::string::npos);

  // Asked directly, the archive makes the same check itself.
  EXPECT_EQ(tev_pause_local(number - 1), TEVUSER_E_PERMISSION);
  EXPECT_NE(log_of(home_, number).find("refused"), std::string::npos);
  ASSERT_EQ(mirtal_grant(getuid(), MIRTAL_PERM_CONFIGURE), 0);
  EXPECT_EQ(tev_pause(number), 0);
}

TEST_F(ArchiveTest, AnotherUsersDirectRequestsAreAnsweredOnlyAsTheRecordDatabasePermits) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to become another user";
  ASSERT_EQ(chown(home_.path().c_str(), 0, kHomeGroup), 0);
  // Group members may enter the home and others may not; the last check of this test relies on
  // that.
  ASSERT_EQ(chmod(home_.path().c_str(), 0770), 0);
  const int32_t number = add_repository("plant");
  start("plant", number);
  // The direct calls count repositories from zero, while the library's calls use the repository
  // number itself.
  const int32_t r = number - 1;
  // Packs five results into one number so that a single comparison covers them: 1 status read, 2
  // pause, 4 feed, 8 backup progress, 16 pause refused for lack of rights. With no rights the
  // result is 1 + 16 = 17; with the configure right it is 1 + 2 + 4 + 8 = 15. The pause comes
  // before the feed, so an accepted value stays in the queue.
  const auto try_all = [r] {
    int bits = 0;
    const TevValue value{now_us(), 1.0, 1, 0};
    bits |= tev_get_arc_running_status(r, 0, 0) == TEVUSER_OK ? 1 : 0;
    bits |= tev_pause_local(r) == TEVUSER_OK ? 2 : 0;
    bits |= tev_feed_values(r, &value, 1, nullptr) == TEVUSER_OK ? 4 : 0;
    bits |= tev_backup_progress_local(r, 0, 0) == TEVUSER_OK ? 8 : 0;
    bits |= tev_pause_local(r) == TEVUSER_E_PERMISSION ? 16 : 0;
    return bits;
  };
  EXPECT_EQ(as_other_user(kHomeGroup, try_all), 1 | 16);  // reads only
  TevQueueSummary q = queue(number);
  EXPECT_EQ(q.state, TEV_ARCHIVE_WRITING);
  EXPECT_EQ(q.received, 0);

  ASSERT_EQ(mirtal_grant(kOtherUser, MIRTAL_PERM_READ), 0);
  EXPECT_EQ(as_other_user(kHomeGroup, try_all), 1 | 8 | 16);
  ASSERT_EQ(mirtal_grant(kOtherUser, MIRTAL_PERM_CONFIGURE), 0);
  EXPECT_EQ(as_other_user(kHomeGroup, try_all), 1 | 2 | 4 | 8);
  EXPECT_EQ(queue(number).received, 1);  // paused by that user, so it waits

  // Outside the home's group the socket cannot even be reached.
  EXPECT_EQ(as_other_user(12345, [r] { return -tev_get_arc_running_status(r, 0, 0); }),
            -TEVUSER_E_NOT_RUNNING);
}

// ---------------------------------------------------------------- framing

struct Head {
  // The fields lie at offsets 0, 4, 6, 8 and 12 and fill 16 bytes without padding, so the struct
  // is sent and received as raw memory in the machine's byte order.
  uint32_t magic;
  uint16_t version, op;
  uint32_t length;
  int32_t status;
};
constexpr uint32_t kMagic = 0x43524151;
constexpr uint16_t kVersion = 2;
constexpr uint16_t kRunningStatus = 13;

// One blocking connection that sends whatever head it is given, valid or not. The constructor
// cannot use ASSERT, so it records the result of connect for the test to check.
class RawConnection {
 public:
  explicit RawConnection(const fs::path &socket) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    // An archive that stays silent makes recv fail after five seconds, so the test cannot hang.
    timeval bound{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    connected_ = connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  }
  ~RawConnection() { close(fd_); }
  bool connected() const { return connected_; }

  // The length in the head is sent as the caller set it and is not derived from the payload, which
  // lets a test announce bytes that never follow.
  void send_frame(Head head, const std::string &payload = {}) {
    std::string bytes(reinterpret_cast<const char *>(&head), sizeof head);
    bytes += payload;
    // With MSG_NOSIGNAL a connection closed by the archive gives an error here, where SIGPIPE
    // would end the whole test program.
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // The answer's head, its payload into *payload; false when the archive
  // closed the connection instead.
  bool answer(Head *head, std::string *payload) {
    // MSG_WAITALL gathers a head that arrives in pieces; an error or an early end gives another
    // size and counts as no answer.
    if (recv(fd_, head, sizeof *head, MSG_WAITALL) != sizeof *head) return false;
    payload->assign(head->length, '\0');
    return head->length == 0 ||
           recv(fd_, payload->data(), head->length, MSG_WAITALL) == static_cast<ssize_t>(head->length);
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

TEST_F(ArchiveTest, TheArchiveRefusesWhatItCannotParseAndAnswersTheRest) {
  const int32_t number = add_repository("plant");
  const pid_t pid = start("plant", number);
  Head head{};
  std::string payload;

  RawConnection c(socket_of(number));
  ASSERT_TRUE(c.connected());
  const struct {
    Head request;
    std::string payload;
    int32_t status;
  } cases[] = {
      {{kMagic, kVersion, 99, 0, 0}, "", TEVUSER_E_UNKNOWN},
      {{kMagic, kVersion, kRunningStatus, 4, 0}, "abcd", TEVUSER_E_MALFORMED},
      {{kMagic, kVersion, kRunningStatus, 0, 0}, "", TEVUSER_OK},
  };
  // The valid request has to stay last, since each answer overwrites the payload and the checks
  // after the loop read the one from the running status.
  for (const auto &k : cases) {  // one connection carries them all
    c.send_frame(k.request, k.payload);
    ASSERT_TRUE(c.answer(&head, &payload)) << k.request.op;
    EXPECT_EQ(head.magic, kMagic);
    EXPECT_EQ(head.op, k.request.op);
    EXPECT_EQ(head.status, k.status) << k.request.op;
  }
  ASSERT_EQ(payload.size(), 16u);
  int32_t answered[4];
  std::memcpy(answered, payload.data(), sizeof answered);
  EXPECT_EQ(answered[0], TEV_ARCHIVE_WRITING);
  EXPECT_EQ(answered[1], pid);
  EXPECT_EQ(answered[3], number);

  // An older or a newer version, an oversized frame: answered, then the
  // connection ends.
  for (Head bad : {Head{kMagic, 1, kRunningStatus, 0, 0}, Head{kMagic, kVersion + 1, kRunningStatus, 0, 0},
                   Head{kMagic, kVersion, kRunningStatus, 3u << 20, 0}}) {
    RawConnection d(socket_of(number));
    d.send_frame(bad);
    ASSERT_TRUE(d.answer(&head, &payload));
    // Versions 1 and 3 give the version error. The third frame has the right version but announces
    // 3 << 20 = 3,145,728 bytes and sends none, so it is refused on its length alone.
    EXPECT_EQ(head.status, bad.version != kVersion ? TEVUSER_E_VERSION : TEVUSER_E_MALFORMED);
    EXPECT_FALSE(d.answer(&head, &payload));
  }
  // Not this protocol at all: closed without an answer.
  RawConnection e(socket_of(number));
  // Version and operation are valid here, so only the magic number can cause the silent close.
  e.send_frame(Head{0x12345678, kVersion, kRunningStatus, 0, 0});
  EXPECT_FALSE(e.answer(&head, &payload));

  EXPECT_EQ(tev_get_archive_running_status(number, 0, 0), 0);  // none of it hurt the archive
}

}  // namespace
}  // namespace quill::testing
