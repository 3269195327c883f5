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
#include <thread>

#include "log.h"
#include "peer_rights.h"

namespace quill::archive {
namespace {

constexpr int kBacklog = 64;
constexpr int kMaxConnections = 128;
constexpr int64_t kIdleMs = 60000;  // between requests on one connection
constexpr int64_t kFrameMs = 5000;  // for the rest of a request once its head began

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

bool known_op(uint16_t op) {
  return op >= static_cast<uint16_t>(tev::Op::kStop) && op <= static_cast<uint16_t>(tev::Op::kFeed);
}

// One connection: requests one after the other until the peer closes, a
// frame is broken, or a stop was answered.
void serve_connection(int fd, Archive &archive) {
  uid_t uid = 0;
  const bool known = peer_uid(fd, &uid);
  std::vector<char> payload, answer;
  for (;;) {
    tev::FrameHead head{};
    if (tev::read_all(fd, &head, sizeof head, tev::now_ms() + kIdleMs) != TEVUSER_OK) break;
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
    if (!known_op(head.op)) {
      if (!send_answer(fd, op, TEVUSER_E_UNKNOWN, {})) break;
      continue;
    }
    const tev::Right right = tev::right_of(op);
    if (right != tev::Right::kNone && (!known || !permitted(uid, right))) {
      log_line("request " + std::to_string(head.op) + " refused to user " + std::to_string(uid) +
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
  close(fd);
}

}  // namespace

bool Server::lock(const std::string &home, int number, int *running_pid, std::string *error) {
  run_ = home + "/run";
  struct stat home_st {};
  if (stat(home.c_str(), &home_st) == 0) group_ = home_st.st_gid;
  if (mkdir(run_.c_str(), 0770) == 0) {
    chmod(run_.c_str(), 0770);
    if (chown(run_.c_str(), static_cast<uid_t>(-1), group_) != 0) {
      // The process may not give the directory the home's group; the mode
      // still keeps everyone else out.
    }
  } else if (errno != EEXIST) {
    *error = run_ + ": " + std::strerror(errno);
    return false;
  }
  const std::string lock_path = run_ + "/archive-" + std::to_string(number) + ".lock";
  socket_path_ = run_ + "/archive-" + std::to_string(number) + ".sock";
  lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
  if (lock_fd_ < 0) {
    *error = lock_path + ": " + std::strerror(errno);
    return false;
  }
  if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    char text[32] = {};
    if (pread(lock_fd_, text, sizeof text - 1, 0) > 0) *running_pid = atoi(text);
    *error = errno == EWOULDBLOCK ? "another archive serves this repository"
                                  : lock_path + ": " + std::strerror(errno);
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
  unlink(socket_path_.c_str());  // left by an archive that was killed: we hold the lock
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      chmod(socket_path_.c_str(), 0660) != 0 || ::listen(listen_fd_, kBacklog) != 0) {
    *error = socket_path_ + ": " + std::strerror(errno);
    return false;
  }
  if (chown(socket_path_.c_str(), static_cast<uid_t>(-1), group_) != 0) {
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
  unlink(socket_path_.c_str());
}

}  // namespace quill::archive
