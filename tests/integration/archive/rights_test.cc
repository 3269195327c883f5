// Requests that change something need both configuration bits at the
// archive's own socket: half of them, or none, changes nothing.
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "integration/archive/archive_fixture.h"
#include "mirtal_admin.h"
#include "protocol.h"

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

// One request on `fd`: the answer's status, its payload into *answer;
// INT32_MIN when the archive answered nothing.
int32_t ask(int fd, tev::Op op, const std::string &payload, std::string *answer) {
  const tev::FrameHead head = tev::make_head(op, static_cast<uint32_t>(payload.size()));
  const int64_t deadline = tev::now_ms() + 5000;
  tev::FrameHead got{};
  if (tev::write_all(fd, &head, sizeof head, deadline) != 0 ||
      tev::write_all(fd, payload.data(), payload.size(), deadline) != 0 ||
      tev::read_all(fd, &got, sizeof got, deadline) != 0 || got.op != head.op)
    return INT32_MIN;
  answer->assign(got.length, '\0');
  if (tev::read_all(fd, answer->data(), got.length, deadline) != 0) return INT32_MIN;
  return got.status;
}

int connect_to(const fs::path &socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

template <class T>
std::string bytes_of_record(const T &record) {
  return std::string(reinterpret_cast<const char *>(&record), sizeof record);
}

// The requests a reader may make: the reads, and the backup progress.
// Every other request of the table changes something and needs the
// configuration rights; it is sent with a payload of the size its row
// gives (the feed, the limits and the mount with values that would change
// something).
constexpr tev::Op kReads[] = {tev::Op::kBackupProgress,   tev::Op::kRunningStatus, tev::Op::kQueueSummary,
                              tev::Op::kFilesetSummary,   tev::Op::kShiftFlag,     tev::Op::kBackupInfo,
                              tev::Op::kRepositoryValues, tev::Op::kFilesetValues};
struct ConfigureRequest {
  tev::Op op;
  const char *name;
  std::string payload;
};
std::vector<ConfigureRequest> configure_requests() {
  std::vector<ConfigureRequest> all;
#define QUILL_CONFIGURE_REQUEST(name, value, right, in, out)                                 \
  if (std::find(std::begin(kReads), std::end(kReads), tev::Op::k##name) == std::end(kReads)) \
    all.push_back(                                                                           \
        {tev::Op::k##name, #name, std::string(tev::Payload<tev::In<tev::Op::k##name>>::fixed, '\0')});
  QUILL_ARCHIVE_OPS(QUILL_CONFIGURE_REQUEST)
#undef QUILL_CONFIGURE_REQUEST
  for (auto &k : all) {
    if (k.op == tev::Op::kFeed)
      k.payload = bytes_of_record(tev::FeedHead{1, 0}) + bytes_of_record(TevValue{now_us(), 1.0, 1, 0});
    if (k.op == tev::Op::kPutPastFuture) k.payload = bytes_of_record(tev::PastFutureArgs{1, 7, 1, 7});
    if (k.op == tev::Op::kMount) k.payload = bytes_of_record(tev::FilesetArgs{1, TEV_MOUNT_READ_ONLY});
  }
  return all;
}

// What the archive shows of itself to a reader: the answers of the reads.
std::string archive_view(int fd, int filesets) {
  std::string view, answer;
  for (tev::Op op : {tev::Op::kRunningStatus, tev::Op::kQueueSummary, tev::Op::kShiftFlag,
                     tev::Op::kBackupInfo, tev::Op::kBackupProgress, tev::Op::kRepositoryValues}) {
    view += std::to_string(ask(fd, op, "", &answer)) + ":" + answer + "|";
  }
  for (int32_t f = 0; f < filesets; ++f) {
    view +=
        std::to_string(ask(fd, tev::Op::kFilesetValues, bytes_of_record(tev::FilesetArgs{f, 0}), &answer));
    view += ":" + answer + "|";
    view +=
        std::to_string(ask(fd, tev::Op::kFilesetSummary, bytes_of_record(tev::SummaryArgs{f, 10}), &answer));
    view += ":" + answer + "|";
  }
  return view;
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

TEST_F(ArchiveTest, EveryRequestNeedingTheConfigurationRightsIsRefusedToAReader) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to become another user";
  ASSERT_EQ(chown(home_.path().c_str(), 0, kPeerGroup), 0);
  ASSERT_EQ(chmod(home_.path().c_str(), 0770), 0);
  const int32_t number = add_repository("plant", 3);
  start("plant", number);
  ASSERT_EQ(mirtal_grant(kPeer, MIRTAL_PERM_READ), 0);
  const fs::path socket = socket_of(number);
  const int own = connect_to(socket);
  ASSERT_GE(own, 0);
  const std::string before = archive_view(own, 3);

  const auto requests = configure_requests();
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(requests[i].name);
    // 0 refused; 1 the reader's own read was not answered; 2 taken.
    const int outcome = as_peer([&] {
      const int fd = connect_to(socket);
      std::string answer;
      if (fd < 0 || ask(fd, tev::Op::kRunningStatus, "", &answer) != TEVUSER_OK) return 1;
      return ask(fd, requests[i].op, requests[i].payload, &answer) == TEVUSER_E_PERMISSION && answer.empty()
                 ? 0
                 : 2;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_TRUE(archive_view(own, 3) == before) << "the archive changed";
  }
  close(own);
  EXPECT_EQ(queue(number).received, 0);
}

// Anyone who reaches the socket may ask the values in effect: the answer
// holds them in the current members of a header and nothing else of the
// repository (its name, its configured copies, the store's own fields).
TEST_F(ArchiveTest, TheRepositoryValuesCarryTheValuesInEffectAndNothingElse) {
  const int32_t number = add_repository("plant", 2, 777);
  start("plant", number);
  const int fd = connect_to(socket_of(number));
  ASSERT_GE(fd, 0);
  std::string payload;
  ASSERT_EQ(ask(fd, tev::Op::kRepositoryValues, "", &payload), TEVUSER_OK);
  close(fd);
  ASSERT_EQ(payload.size(), sizeof(tev::RepositoryAnswer));
  tev::RepositoryAnswer a{};
  std::memcpy(&a, payload.data(), sizeof a);
  const RepositoryHeader &h = a.in_effect;
  EXPECT_EQ(h.current_queue_size, 777);
  EXPECT_EQ(h.current_numpts, 500);
  EXPECT_EQ(h.past, 120);
  EXPECT_EQ(std::string(h.current_path), (home_.path() / "plant").string() + "/");
  EXPECT_EQ(a.fileset_count, 2);
  EXPECT_EQ(a.state, TEV_ARCHIVE_WRITING);
  const RepositoryHeader none{};
  EXPECT_EQ(std::memcmp(h.name, none.name, sizeof h.name), 0);
  EXPECT_EQ(h.path[0], '\0');
  EXPECT_EQ(h.queue_size, 0);
  EXPECT_EQ(h.repository_number, 0);
  EXPECT_EQ(h.fileset_count, 0);
}

}  // namespace
}  // namespace quill::testing
