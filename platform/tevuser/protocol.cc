/*
 * Moves frame bytes over a socket under a deadline and names the socket an archive is reached by.
 * The read and write loops try the transfer first and wait in poll only when the socket would
 * block, so bytes that are ready move even after the deadline has passed. Deadlines are absolute
 * times on the clock of now_ms, which lets one deadline cover the several reads and writes of an
 * exchange.
 */
#include "protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "ports/quillbase.h"

namespace quill::tev {

FrameHead make_head(Op op, uint32_t length, int32_t status) {
  return FrameHead{kMagic, kVersion, static_cast<uint16_t>(op), length, status};
}

int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace {

// Waits until fd is ready for `events` or the deadline passes.
int32_t wait_ready(int fd, short events, int64_t deadline_ms) {
  for (;;) {
    int timeout = -1;
    if (deadline_ms >= 0) {
      // The time left is worked out on every turn, so a wait broken by a signal does not start the
      // full timeout again.
      const int64_t left = deadline_ms - now_ms();
      if (left <= 0) return TEVUSER_E_TIMEOUT;
      timeout = static_cast<int>(left);
    }
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, timeout);
    // A hangup or socket error also counts as ready; the caller's next recv or send then reports
    // it.
    if (n > 0) return TEVUSER_OK;
    if (n == 0) return TEVUSER_E_TIMEOUT;
    if (errno != EINTR) return TEVUSER_E_NOT_RUNNING;
  }
}

}  // namespace

int32_t read_all(int fd, void *data, size_t n, int64_t deadline_ms) {
  auto *p = static_cast<char *>(data);
  while (n > 0) {
    // MSG_DONTWAIT keeps a blocking socket from waiting inside recv, where the deadline would not
    // be seen.
    const ssize_t got = recv(fd, p, n, MSG_DONTWAIT);
    if (got > 0) {
      p += got;
      n -= static_cast<size_t>(got);
      continue;
    }
    // As n is above 0 here, 0 means the peer closed; bytes read before that stay in the buffer.
    if (got == 0) return TEVUSER_E_NOT_RUNNING;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return TEVUSER_E_NOT_RUNNING;
    if (int32_t s = wait_ready(fd, POLLIN, deadline_ms); s != TEVUSER_OK) return s;
  }
  return TEVUSER_OK;
}

int32_t write_all(int fd, const void *data, size_t n, int64_t deadline_ms) {
  const auto *p = static_cast<const char *>(data);
  while (n > 0) {
    // With MSG_NOSIGNAL a closed peer gives an error instead of a SIGPIPE that could end the
    // process.
    const ssize_t put = send(fd, p, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put >= 0) {
      p += put;
      n -= static_cast<size_t>(put);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return TEVUSER_E_NOT_RUNNING;
    if (int32_t s = wait_ready(fd, POLLOUT, deadline_ms); s != TEVUSER_OK) return s;
  }
  return TEVUSER_OK;
}

std::string run_directory() {
  char home[4096];
  if (quill_data_home(home, sizeof home) < 0) return {};
  return std::string(home) + "/run";
}

std::string socket_path(int32_t repository_number) {
  std::string run = run_directory();
  // Without this check a missing data directory would give a path directly under "/".
  if (run.empty()) return {};
  return run + "/archive-" + std::to_string(repository_number) + ".sock";
}

}  // namespace quill::tev
