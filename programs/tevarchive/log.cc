/*
 * Appends time-stamped lines to one log file, rotates it by size and thins out repeated refusals
 * per user. open_log sets up the descriptor, path, size and limit that the rest share; until it
 * succeeds, lines are dropped silently. log_line and log_refusal take the one mutex and both go
 * through write_line, which calls rotate when a line would pass the limit.
 */
#include "log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>

#include "safe_files.h"

namespace quill::archive {
namespace {

constexpr int kKeptLogs = 3;
constexpr int64_t kDefaultLimit = int64_t{4} << 20;
constexpr int64_t kLeastLimit = int64_t{64} << 10;
constexpr int kRefusalsPerWindow = 5;
constexpr int64_t kRefusalWindowUs = 10'000'000;

std::mutex g_mutex;
int g_fd = -1;
int64_t g_size = 0;
int64_t g_limit = kDefaultLimit;
std::string g_path;
uid_t g_owner = static_cast<uid_t>(-1);
gid_t g_group = static_cast<gid_t>(-1);

// One user's current window. It starts at a refusal, not on a fixed grid; the zero start makes a
// user's first refusal open a new one.
struct Refusals {
  int64_t window_start_us = 0;
  int logged = 0;
  int64_t folded = 0;
};
std::map<uid_t, Refusals> g_refusals;

int64_t wall_us() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

// Unset, empty, non-numeric, zero or negative settings give the default, and so does a suffix such
// as "8M"; a smaller number such as 1000 is raised to 65536.
int64_t configured_limit() {
  const char *text = std::getenv("QUILL_ARCHIVE_LOG_BYTES");
  if (text == nullptr || *text == '\0') return kDefaultLimit;
  char *end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (*end != '\0' || v <= 0) return kDefaultLimit;
  return v < kLeastLimit ? kLeastLimit : static_cast<int64_t>(v);
}

}  // namespace

std::string escape_controls(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  // Unsigned, so bytes from 0x80 up, as in UTF-8 names, pass unchanged instead of comparing as
  // negative.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

// archive-N.log.2 -> .3, .1 -> .2, the log -> .1, then a new log.  Called
// with the mutex held.  The directory is sticky and the archive's: a file
// another user put at one of these names is replaced, never written.
void rotate() {
  // Highest number first, so that no rename overwrites a log still to be moved; only the old .3 is
  // lost.
  for (int k = kKeptLogs - 1; k >= 1; --k)
    (void)rename((g_path + "." + std::to_string(k)).c_str(), (g_path + "." + std::to_string(k + 1)).c_str());
  (void)rename(g_path.c_str(), (g_path + ".1").c_str());
  std::string error;
  (void)unlink(g_path.c_str());  // should another user have put a file there meanwhile
  const int fd = os::open_shared_file(g_path, O_WRONLY | O_CREAT | O_EXCL | O_APPEND, 0660, g_owner, g_group, &error);
  if (fd < 0) return;  // the old log goes on
  close(g_fd);
  g_fd = fd;
  g_size = 0;
}

// Needs the mutex held and does not take it: log_refusal calls this up to twice under one lock,
// and std::mutex is not recursive.
void write_line(const std::string &text) {
  const int64_t now = wall_us();
  const time_t seconds = static_cast<time_t>(now / 1000000);
  tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[40];
  const size_t n = strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  snprintf(stamp + n, sizeof stamp - n, ".%03dZ ", static_cast<int>(now % 1000000 / 1000));
  const std::string line = std::string(stamp) + "[" + std::to_string(getpid()) + "] " + escape_controls(text) + "\n";
  if (g_fd < 0) return;
  // An empty log is never rotated, so a single line longer than the limit is still written.
  if (g_size + static_cast<int64_t>(line.size()) > g_limit && g_size > 0) rotate();
  const ssize_t put = write(g_fd, line.data(), line.size());
  // A log that cannot be written is not a reason to stop archiving.
  if (put > 0) g_size += put;
}

}  // namespace

bool open_log(const std::string &home, int number, std::string *error) {
  struct stat home_st {};
  if (stat(home.c_str(), &home_st) == 0) {
    g_owner = home_st.st_uid;
    g_group = home_st.st_gid;
  }
  const std::string dir = home + "/log";
  if (!os::prepare_shared_dir(dir, g_owner, g_group, error)) return false;
  const std::string path = dir + "/archive-" + std::to_string(number) + ".log";
  const int fd = os::open_shared_file(path, O_WRONLY | O_CREAT | O_APPEND, 0660, g_owner, g_group, error);
  if (fd < 0) return false;
  struct stat st {};
  std::lock_guard lock(g_mutex);
  g_fd = fd;
  g_path = path;
  // Appending continues an earlier log, so its existing bytes count towards the limit.
  g_size = fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  g_limit = configured_limit();
  return true;
}

void log_line(const std::string &text) {
  std::lock_guard lock(g_mutex);
  write_line(text);
}

void log_refusal(uid_t uid, const std::string &text) {
  std::lock_guard lock(g_mutex);
  Refusals &r = g_refusals[uid];
  const int64_t now = wall_us();
  // With 8 refusals in one window, 5 are logged and 3 folded; the user's next refusal after the
  // window writes the "3 more" line, then its own.
  if (now - r.window_start_us >= kRefusalWindowUs) {
    if (r.folded > 0)
      write_line(std::to_string(r.folded) + " more refusals of user " + std::to_string(uid) +
                 " were not logged one by one");
    r = Refusals{now, 0, 0};
  }
  if (r.logged < kRefusalsPerWindow) {
    ++r.logged;
    write_line(text);
  } else {
    ++r.folded;
  }
}

}  // namespace quill::archive
