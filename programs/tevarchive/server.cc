#include "server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "log.h"
#include "peer_rights.h"
#include "safe_files.h"

namespace quill::archive {
namespace {

constexpr int kBacklog = 64;
constexpr int kMaxConnections = 128;
// A user that holds no bit (and is neither root, the home's owner nor the
// archive's user) may keep only a few connections, and all such users
// together half of them, so that they can never keep the owner or a
// holder of rights from being served.
constexpr int kMaxPerUntrustedUser = 4;
constexpr int kMaxUntrusted = kMaxConnections / 2;
constexpr int64_t kIdleMs = 60000;           // between requests on one connection
constexpr int64_t kUntrustedIdleMs = 5000;   // the same, for a user without bits
constexpr int64_t kFrameMs = 5000;  // for the rest of a request once its first byte came

// The connections of users without bits, by user.
std::mutex g_peers_mutex;
std::map<uid_t, int> g_untrusted;
int g_untrusted_total = 0;

// Counts a connection of an untrusted user while it lives; false when
// that user or all of them together hold as many as they may.
class UntrustedSlot {
 public:
  explicit UntrustedSlot(uid_t uid) : uid_(uid) {
    std::lock_guard lock(g_peers_mutex);
    int &mine = g_untrusted[uid];
    if (mine >= kMaxPerUntrustedUser || g_untrusted_total >= kMaxUntrusted) return;
    ++mine;
    ++g_untrusted_total;
    taken_ = true;
  }
  ~UntrustedSlot() {
    if (!taken_) return;
    std::lock_guard lock(g_peers_mutex);
    if (--g_untrusted[uid_] == 0) g_untrusted.erase(uid_);
    --g_untrusted_total;
  }
  UntrustedSlot(const UntrustedSlot &) = delete;
  UntrustedSlot &operator=(const UntrustedSlot &) = delete;
  bool taken() const { return taken_; }

 private:
  uid_t uid_;
  bool taken_ = false;
};

int g_wake[2] = {-1, -1};  // written by a stop request or a signal

void on_signal(int) {
  const char c = 's';
  if (write(g_wake[1], &c, 1) < 0) {
  }
}

void wake_main() { on_signal(0); }

bool send_answer(int fd, tev::Op op, int32_t status, const std::vector<char> &payload) {
  const tev::FrameHead head = tev::make_head(op, static_cast<uint32_t>(payload.size()), status);
  const int64_t deadline = tev::now_ms() + kFrameMs;
  return tev::write_all(fd, &head, sizeof head, deadline) == TEVUSER_OK &&
         (payload.empty() || tev::write_all(fd, payload.data(), payload.size(), deadline) == TEVUSER_OK);
}

// A request head: its first byte within `idle_ms` (a connection may wait
// between requests), the rest within kFrameMs, so a half-sent head holds
// a connection only briefly.
bool read_head(int fd, tev::FrameHead *head, int64_t idle_ms) {
  auto *bytes = reinterpret_cast<char *>(head);
  return tev::read_all(fd, bytes, 1, tev::now_ms() + idle_ms) == TEVUSER_OK &&
         tev::read_all(fd, bytes + 1, sizeof *head - 1, tev::now_ms() + kFrameMs) == TEVUSER_OK;
}

// Requests one after the other until the peer closes, a frame is broken,
// or a stop was answered.
void serve_requests(int fd, Archive &archive, bool known, uid_t uid, PeerRights &rights, int64_t idle_ms) {
  std::vector<char> payload, answer;
  for (;;) {
    tev::FrameHead head{};
    if (!read_head(fd, &head, idle_ms)) break;
    if (head.magic != tev::kMagic) break;  // not this protocol: nothing to answer
    const auto op = static_cast<tev::Op>(head.op);
    if (head.version != tev::kVersion) {
      send_answer(fd, op, TEVUSER_E_VERSION, {});
      break;
    }
    if (head.length > tev::kMaxPayload) {
      send_answer(fd, op, TEVUSER_E_MALFORMED, {});
      break;
    }
    payload.resize(head.length);
    if (head.length > 0 &&
        tev::read_all(fd, payload.data(), head.length, tev::now_ms() + kFrameMs) != TEVUSER_OK)
      break;
    if (!tev::known_op(head.op)) {
      if (!send_answer(fd, op, TEVUSER_E_UNKNOWN, {})) break;
      continue;
    }
    const tev::Right right = tev::right_of(op);
    if (right != tev::Right::kNone && (!known || !rights.permits(right))) {
      log_refusal(uid, "request " + std::to_string(head.op) + " refused to user " + std::to_string(uid) +
                           ": the record database does not permit it");
      if (!send_answer(fd, op, TEVUSER_E_PERMISSION, {})) break;
      continue;
    }
    const int32_t status = archive.handle(op, payload, &answer);
    const bool sent = send_answer(fd, op, status, answer);
    if (op == tev::Op::kStop && status == TEVUSER_OK) {
      wake_main();
      break;
    }
    if (!sent) break;
  }
}

// One connection.  The peer's rights are looked up once for it (and again
// only when the permission table changes); a peer that holds none is held
// to its share of connections and to a short idle time.
void serve_connection(int fd, Archive &archive) {
  uid_t uid = 0;
  const bool known = peer_uid(fd, &uid);
  PeerRights rights(uid);
  if (known && rights.trusted()) {
    serve_requests(fd, archive, known, uid, rights, kIdleMs);
  } else {
    UntrustedSlot slot(uid);
    if (slot.taken()) {
      serve_requests(fd, archive, known, uid, rights, kUntrustedIdleMs);
    } else {
      log_refusal(uid, "a connection of user " + std::to_string(uid) +
                           " was closed: users without rights hold as many as they may");
    }
  }
  close(fd);
}

}  // namespace

bool Server::lock(const std::string &home, int number, int *running_pid, std::string *error) {
  run_ = home + "/run";
  struct stat home_st {};
  if (stat(home.c_str(), &home_st) == 0) {
    owner_ = home_st.st_uid;
    group_ = home_st.st_gid;
  }
  if (!os::prepare_shared_dir(run_, owner_, group_, error)) return false;
  const std::string lock_path = run_ + "/archive-" + std::to_string(number) + ".lock";
  socket_path_ = run_ + "/archive-" + std::to_string(number) + ".sock";
  lock_fd_ = os::open_shared_file(lock_path, O_RDWR | O_CREAT, 0660, owner_, group_, error);
  if (lock_fd_ < 0) return false;
  if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    char text[32] = {};
    if (pread(lock_fd_, text, sizeof text - 1, 0) > 0) *running_pid = atoi(text);
    *error = errno == EWOULDBLOCK ? "another archive serves this repository"
                                  : lock_path + ": " + std::strerror(errno);
    return false;
  }
  // The lock counts only while its name still leads to the file locked:
  // one removed or replaced meanwhile would let a second archive lock
  // another file of the same name.
  struct stat held {}, named {};
  if (fstat(lock_fd_, &held) != 0 || lstat(lock_path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino) {
    *error = lock_path + " was removed or replaced while it was locked: start again";
    return false;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(lock_fd_, 0) != 0 || pwrite(lock_fd_, pid.data(), pid.size(), 0) < 0) {
    // The pid in the file is for people; the lock itself holds.
  }
  return true;
}

bool Server::listen(std::string *error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path_.size() >= sizeof address.sun_path) {
    *error = socket_path_ + ": the path is too long for a socket";
    return false;
  }
  std::memcpy(address.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
  // Whatever has the name was left by an archive that was killed, or put
  // there by another user: we hold the lock, so it is nobody's socket.
  if (unlink(socket_path_.c_str()) != 0 && errno != ENOENT) {
    *error = socket_path_ + " cannot be replaced (" + std::strerror(errno) + "): remove it and start again";
    return false;
  }
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      chmod(socket_path_.c_str(), 0660) != 0 || ::listen(listen_fd_, kBacklog) != 0) {
    *error = socket_path_ + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (lstat(socket_path_.c_str(), &st) == 0) {
    socket_dev_ = st.st_dev;
    socket_ino_ = st.st_ino;
  }
  if (lchown(socket_path_.c_str(), static_cast<uid_t>(-1), group_) != 0) {
  }
  return true;
}

namespace {

// Connections are served by threads that wait in accept() themselves, so
// a request costs no thread start and no hand-over.  kIdleWorkers wait at
// all times; when the last waiting one takes a connection it starts
// another, up to kMaxConnections, and a thread that finds enough others
// waiting ends after its connection.
constexpr int kIdleWorkers = 4;
std::atomic<int> g_workers{0}, g_waiting{0};

void worker(int listen_fd, Archive &archive) {
  for (;;) {
    ++g_waiting;
    const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    --g_waiting;
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;  // the socket was shut down: the archive stops
    }
    if (g_waiting.load() == 0 && g_workers.load() < kMaxConnections) {
      ++g_workers;
      std::thread(worker, listen_fd, std::ref(archive)).detach();
    }
    serve_connection(fd, archive);
    if (g_waiting.load() >= kIdleWorkers) break;
  }
  --g_workers;
}

}  // namespace

void Server::serve(Archive &archive) {
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  for (int i = 0; i < kIdleWorkers; ++i) {
    ++g_workers;
    std::thread(worker, listen_fd_, std::ref(archive)).detach();
  }
  for (;;) {
    pollfd wake{g_wake[0], POLLIN, 0};
    if (poll(&wake, 1, -1) > 0) break;
    if (errno != EINTR) break;
  }
}

void Server::close_socket() {
  if (listen_fd_ >= 0) shutdown(listen_fd_, SHUT_RDWR);  // wakes the threads in accept()
  listen_fd_ = -1;
  // Only the socket this archive bound: one that replaced it is not ours.
  struct stat st {};
  if (lstat(socket_path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == socket_dev_ &&
      st.st_ino == socket_ino_)
    unlink(socket_path_.c_str());
}

}  // namespace quill::archive
