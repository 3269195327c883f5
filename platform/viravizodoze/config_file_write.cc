// config_file_write.cc - replacing the configuration file so that a reader
// or a crash sees the old file or the new one whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "config_file.h"

namespace quill::viz::config {
namespace {

// Readable by the group, writable by its owner only: a file that others
// may write is never loaded (config_file_validate.cc).
constexpr mode_t kFileMode = 0640;

bool write_all(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool sync_directory(const std::string &dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// Temporary file beside the target, fsync, rename over the target, fsync
// of the directory.  The file gets mode 0640.
int32_t write_atomically(const std::string &dir, const std::string &text) {
  const std::string target = dir + kConfigFile;
  std::string temp = target + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return VIZ_E_CONFIG_WRITE;
  bool ok = ::fchmod(fd, kFileMode) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return VIZ_E_CONFIG_WRITE;
  }
  return sync_directory(dir) ? VIZ_OK : VIZ_E_CONFIG_WRITE;
}

}  // namespace quill::viz::config
