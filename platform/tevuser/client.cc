/*
 * Carries out one request to a repository's archive over a Unix socket, with a fresh connection
 * for each call. request() fixes a deadline, connects, sends head and payload, then reads and
 * checks the answer's head before its payload. The timeout is the one piece of shared state, an
 * atomic read once per request, so a change affects later requests only. Callers count
 * repositories from 0, while socket names count from 1.
 */
#include "client.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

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
};

// Connects without blocking past the deadline: a Unix socket whose archive
// does not accept (backlog full, process stopped) would otherwise block.
int32_t connect_archive(int32_t r, int64_t deadline, Socket *s) {
  const std::string path = socket_path(r + 1);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The size test uses >= because the terminating NUL copied below must fit into sun_path as well.
  if (path.empty() || path.size() >= sizeof address.sun_path) return TEVUSER_E_NOT_RUNNING;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  s->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s->fd < 0) return TEVUSER_E_NOT_RUNNING;
  if (connect(s->fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) return TEVUSER_OK;
  if (errno != EINPROGRESS && errno != EAGAIN) return TEVUSER_E_NOT_RUNNING;
  // A Unix socket that cannot connect at once has a full backlog: retry
  // until the deadline.
  while (now_ms() < deadline) {
    // Pauses a millisecond between tries on the same socket. EISCONN means an earlier try has
    // meanwhile succeeded.
    usleep(1000);
    if (connect(s->fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 || errno == EISCONN)
      return TEVUSER_OK;
    if (errno != EINPROGRESS && errno != EAGAIN && errno != EALREADY) return TEVUSER_E_NOT_RUNNING;
  }
  return TEVUSER_E_TIMEOUT;
}

}  // namespace

bool valid_repository(int32_t r) { return r >= 0 && r < kHighestRepository; }

int32_t request(int32_t r, Op op, const void *payload, size_t length, std::vector<char> *answer) {
  if (!valid_repository(r)) return TEVUSER_E_NUMBER;
  // One absolute deadline covers connecting, sending and receiving: with 5000 ms, a connect that
  // takes 3000 leaves 2000 for the rest.
  const int64_t deadline = now_ms() + g_timeout_ms.load();
  Socket s;
  if (int32_t status = connect_archive(r, deadline, &s); status != TEVUSER_OK) return status;
  const FrameHead head = make_head(op, static_cast<uint32_t>(length));
  if (int32_t status = write_all(s.fd, &head, sizeof head, deadline); status != TEVUSER_OK) return status;
  if (length > 0) {
    if (int32_t status = write_all(s.fd, payload, length, deadline); status != TEVUSER_OK) return status;
  }
  FrameHead reply{};
  if (int32_t status = read_all(s.fd, &reply, sizeof reply, deadline); status != TEVUSER_OK) return status;
  // The length is checked before answer is resized, which bounds the allocation by kMaxPayload.
  // Magic goes before version, so that a peer speaking something else is a protocol error and not
  // a version mismatch.
  if (reply.magic != kMagic || reply.length > kMaxPayload) return TEVUSER_E_PROTOCOL;
  if (reply.version != kVersion) return TEVUSER_E_VERSION;
  if (reply.op != static_cast<uint16_t>(op)) return TEVUSER_E_PROTOCOL;
  answer->resize(reply.length);
  if (reply.length > 0) {
    if (int32_t status = read_all(s.fd, answer->data(), reply.length, deadline); status != TEVUSER_OK)
      return status;
  }
  // The payload has been read by now whatever the status, so *answer may be filled on a failure
  // too.
  return reply.status;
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
