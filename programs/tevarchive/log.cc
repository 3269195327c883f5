/*
 * Keeps one log descriptor for the whole process: open_log() sets it and log_line() appends lines
 * stamped with UTC time to it, dropping them while it is -1.
 */
#include "log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <mutex>

namespace quill::archive {
namespace {

std::mutex g_mutex;
int g_fd = -1;

}  // namespace

bool open_log(const std::string &home, int number) {
  const std::string dir = home + "/log";
  // The umask can take bits from mkdir's mode, so a newly made directory gets its mode again; an
  // existing one keeps its own.
  if (mkdir(dir.c_str(), 0770) == 0) chmod(dir.c_str(), 0770);
  const std::string path = dir + "/archive-" + std::to_string(number) + ".log";
  g_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0660);
  return g_fd >= 0;
}

void log_line(const std::string &text) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm utc{};
  gmtime_r(&tv.tv_sec, &utc);
  char stamp[40];
  const size_t n = strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  snprintf(stamp + n, sizeof stamp - n, ".%03dZ ", static_cast<int>(tv.tv_usec / 1000));
  std::string line = std::string(stamp) + "[" + std::to_string(getpid()) + "] " + text + "\n";
  std::lock_guard lock(g_mutex);
  if (g_fd >= 0 && write(g_fd, line.data(), line.size()) < 0) {
    // A log that cannot be written is not a reason to stop archiving.
  }
}

}  // namespace quill::archive
