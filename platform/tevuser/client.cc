#include "client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "mirtal_admin.h"
#include "ports/quillbase.h"
#include "safe_files.h"

namespace quill::tev {
namespace {

constexpr int32_t kDefaultTimeoutMs = 5000;
// An exclusive bound on the 0-based index: 0 to 32766 pass and become the socket numbers 1 to
// 32767.
constexpr int32_t kHighestRepository = 32767;
std::atomic<int32_t> g_timeout_ms{kDefaultTimeoutMs};

// Closes the socket on every path.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
  int release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

// One idle connection per socket path, kept for the next request of this
// process.  A connection is taken out while a request uses it, so threads
// never share one; a forked child never uses its parent's.
struct Idle {
  int fd;
  pid_t pid;
};
std::mutex g_idle_mutex;
std::map<std::string, Idle> *g_idle = new std::map<std::string, Idle>;  // never destroyed: usable at exit

// An idle connection to `path` that the archive has not closed, or -1.
int take_idle(const std::string &path) {
  Idle idle{-1, 0};
  {
    std::lock_guard lock(g_idle_mutex);
    const auto found = g_idle->find(path);
    if (found == g_idle->end()) return -1;
    idle = found->second;
    g_idle->erase(found);
  }
  pollfd p{idle.fd, POLLIN, 0};
  // Readable while idle: the archive closed it (or sent what nobody asked).
  if (idle.pid != getpid() || poll(&p, 1, 0) != 0) {
    close(idle.fd);
    return -1;
  }
  return idle.fd;
}

void keep_idle(const std::string &path, int fd) {
  {
    std::lock_guard lock(g_idle_mutex);
    if (g_idle->emplace(path, Idle{fd, getpid()}).second) return;
  }
  close(fd);
}

// Whether the process listening at the other end may answer as the
// archive: root, the home's owner, this process's own user, or a user
// holding both configuration bits.
int32_t check_peer(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer)
    return TEVUSER_E_PEER;
  char home[4096];
  const uid_t owner = quill_data_home(home, sizeof home) >= 0 ? os::owner_of(home) : static_cast<uid_t>(-1);
  if (os::trusted_owner(peer.uid, owner)) return TEVUSER_OK;
  int32_t bits = 0;
  if (mirtal_permission_of(static_cast<uint32_t>(peer.uid), &bits) != MIRTAL_OK) return TEVUSER_E_PEER;
  return (bits & MIRTAL_PERM_CONFIGURE) == MIRTAL_PERM_CONFIGURE ? TEVUSER_OK : TEVUSER_E_PEER;
}

// Connects without blocking past the deadline: a Unix socket whose archive
// does not accept (backlog full, process stopped) would otherwise block.
int32_t connect_path(const std::string &path, int64_t deadline, Socket *s) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return TEVUSER_E_NOT_RUNNING;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  s->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s->fd < 0) return TEVUSER_E_NOT_RUNNING;
  if (connect(s->fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) return TEVUSER_OK;
  if (errno != EINPROGRESS && errno != EAGAIN) return TEVUSER_E_NOT_RUNNING;
  // A Unix socket that cannot connect at once has a full backlog: retry
  // until the deadline.
  while (now_ms() < deadline) {
    usleep(1000);
    if (connect(s->fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 || errno == EISCONN)
      return TEVUSER_OK;
    if (errno != EINPROGRESS && errno != EAGAIN && errno != EALREADY) return TEVUSER_E_NOT_RUNNING;
  }
  return TEVUSER_E_TIMEOUT;
}

int32_t connect_archive(const std::string &path, int64_t deadline, Socket *s) {
  if (int32_t status = connect_path(path, deadline, s); status != TEVUSER_OK) return status;
  return check_peer(s->fd);
}

// One request and its answer on a connected socket.  *unsent is set when
// the connection had ended before the archive read the request.
int32_t exchange(int fd, Op op, const void *payload, size_t length, int64_t deadline, std::vector<char> *answer,
                 bool *unsent) {
  *unsent = false;
  const FrameHead head = make_head(op, static_cast<uint32_t>(length));
  int32_t status = write_all(fd, &head, sizeof head, deadline);
  if (status == TEVUSER_OK && length > 0) status = write_all(fd, payload, length, deadline);
  FrameHead reply{};
  if (status == TEVUSER_OK) status = read_all(fd, &reply, sizeof reply, deadline);
  if (status != TEVUSER_OK) {
    // The archive ends a connection only between requests (idle, stop):
    // an end before any answer means the request was not taken.
    *unsent = status == TEVUSER_E_NOT_RUNNING;
    return status;
  }
  if (reply.magic != kMagic || reply.length > kMaxPayload) return TEVUSER_E_PROTOCOL;
  if (reply.version != kVersion) return TEVUSER_E_VERSION;
  if (reply.op != static_cast<uint16_t>(op)) return TEVUSER_E_PROTOCOL;
  answer->resize(reply.length);
  if (reply.length > 0) {
    if (status = read_all(fd, answer->data(), reply.length, deadline); status != TEVUSER_OK) return status;
  }
  return reply.status;
}

}  // namespace

bool valid_repository(int32_t r) { return r >= 0 && r < kHighestRepository; }

int32_t request(int32_t r, Op op, const void *payload, size_t length, std::vector<char> *answer) {
  if (!valid_repository(r)) return TEVUSER_E_NUMBER;
  const int64_t deadline = now_ms() + g_timeout_ms.load();
  const std::string path = socket_path(r + 1);
  Socket s;
  s.fd = take_idle(path);
  const bool reused = s.fd >= 0;
  bool unsent = false;
  int32_t status = TEVUSER_E_NOT_RUNNING;
  if (reused) {
    status = exchange(s.fd, op, payload, length, deadline, answer, &unsent);
    if (unsent) close(s.release());  // closed by the archive meanwhile: once more, anew
  }
  if (!reused || unsent) {
    if (status = connect_archive(path, deadline, &s); status != TEVUSER_OK) return status;
    status = exchange(s.fd, op, payload, length, deadline, answer, &unsent);
  }
  // A connection that carried a whole answer serves the next request; one
  // that failed midway, or a stop's, is closed.
  const bool whole = status == TEVUSER_OK || status < TEVUSER_E_PROTOCOL;
  if (whole && status != TEVUSER_E_VERSION && op != Op::kStop) keep_idle(path, s.release());
  return status;
}

}  // namespace quill::tev

using namespace quill::tev;

extern "C" void tev_user_set_timeout(int32_t milliseconds) {
  // Zero or a negative value restores the default of 5000 ms.
  g_timeout_ms.store(milliseconds > 0 ? milliseconds : kDefaultTimeoutMs);
}

extern "C" int32_t tev_user_socket_path(int32_t r, char *buffer, size_t size) {
  if (buffer == nullptr || !valid_repository(r)) return -1;
  const std::string path = socket_path(r + 1);
  // The buffer needs room for the NUL, which the returned length leaves out.
  if (path.empty() || path.size() + 1 > size) return -1;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<int32_t>(path.size());
}
