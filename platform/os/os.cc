// quillos - directory probe, directory creation and data file sizes on
// POSIX.  Contracts in ports/os.h.
#include "ports/os.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "safe_files.h"

extern "C" {

int32_t quill_os_probe_directory(const char *path, int32_t *is_directory) {
  if (is_directory != nullptr) *is_directory = 0;
  if (path == nullptr || is_directory == nullptr) return QUILL_OS_E_ARGUMENT;
  struct stat st {};
  if (stat(path, &st) != 0) {
    // A missing name, or a parent that is missing or no directory, is an
    // answer: the path is not a directory.
    return errno == ENOENT || errno == ENOTDIR ? QUILL_OS_OK : QUILL_OS_E_PROBE;
  }
  *is_directory = S_ISDIR(st.st_mode) ? 1 : 0;
  return QUILL_OS_OK;
}

int32_t quill_os_make_directory(const char *path) {
  if (path == nullptr || *path == '\0') return QUILL_OS_E_ARGUMENT;
  std::string link;
  if (quill::os::foreign_link_on_path(path, &link)) {
    errno = ELOOP;
    return QUILL_OS_E_LINK;
  }
  if (mkdir(path, 0777) == 0) return QUILL_OS_OK;
  if (errno != EEXIST) return QUILL_OS_E_CREATE;
  const int saved = errno;
  struct stat st {};
  if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) return QUILL_OS_OK;
  errno = saved;
  return QUILL_OS_E_CREATE;
}

int32_t quill_os_file_size(const char *path, int64_t *size) {
  if (path == nullptr || size == nullptr || path[0] != '/') return QUILL_OS_E_ARGUMENT;
  struct stat st {};
  if (stat(path, &st) != 0) return QUILL_OS_E_OPEN;
  if (!S_ISREG(st.st_mode)) return QUILL_OS_E_NOT_REGULAR;
  // O_NONBLOCK: should the name be replaced by a FIFO between the two
  // looks, the open still does not wait for a writer.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return QUILL_OS_E_OPEN;
  int32_t status = QUILL_OS_OK;
  if (fstat(fd, &st) != 0)
    status = QUILL_OS_E_SIZE;
  else if (!S_ISREG(st.st_mode))
    status = QUILL_OS_E_NOT_REGULAR;
  else
    *size = static_cast<int64_t>(st.st_size);
  const int saved = errno;
  close(fd);
  errno = saved;
  return status;
}

}  // extern "C"
