// Files and directories in a shared home.  Contracts in safe_files.h.
#include "safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>

namespace quill::os {
namespace {

// Masks off the file type bits, so that mode 0100664 reads "0664".
std::string octal(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string user_text(uid_t uid) { return "user " + std::to_string(uid); }

// Empty parts are dropped, so "/a//b/" gives "a" and "b". "." and ".." are kept for the caller to
// resolve.
std::deque<std::string> components(const std::string &path) {
  std::deque<std::string> parts;
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

}  // namespace

uid_t owner_of(const std::string &dir) {
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

// owner_of answers -1 when it cannot look, so that value must not count as an owner to match.
bool trusted_owner(uid_t uid, uid_t home_owner) {
  return uid == 0 || uid == geteuid() || (home_owner != static_cast<uid_t>(-1) && uid == home_owner);
}

Trust read_trusted_file(const std::string &path, uid_t home_owner, size_t max_bytes, std::string *text,
                        std::string *why) {
  text->clear();
  // The open comes first and all checks use the descriptor, so the file checked is the file read,
  // even if the name is replaced meanwhile. O_NOFOLLOW makes a link in the last component fail
  // with ELOOP, and O_NONBLOCK keeps a FIFO from blocking the open.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Trust::kMissing;
    if (errno == ELOOP) {
      *why = path + " is a symbolic link: only a regular file is read; replace the link by the file";
      return Trust::kNotRegular;
    }
    *why = path + ": " + std::strerror(errno);
    return Trust::kUnreadable;
  }
  struct stat st {};
  Trust result = Trust::kOk;
  if (fstat(fd, &st) != 0) {
    *why = path + ": " + std::strerror(errno);
    result = Trust::kUnreadable;
  } else if (!S_ISREG(st.st_mode)) {
    *why = path + " is not a regular file (a FIFO, a device or a directory): remove it";
    result = Trust::kNotRegular;
  } else if (!trusted_owner(st.st_uid, home_owner)) {
    *why = path + " belongs to " + user_text(st.st_uid) +
           ", neither root nor the home's owner: it is not used; the home's owner may replace it";
    result = Trust::kUntrusted;
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *why = path + " has mode " + octal(st.st_mode) +
           ": a file that others may write is not used; mend with chmod go-w " + path;
    result = Trust::kUntrusted;
  } else if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    *why = path + " is larger than " + std::to_string(max_bytes) + " bytes: it is not read";
    result = Trust::kTooLarge;
  }
  if (result == Trust::kOk) {
    // Read at most one byte past the bound: a file that grows while it is
    // read is refused as well.
    char buffer[65536];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR)) continue;
      if (got < 0) {
        *why = path + ": " + std::strerror(errno);
        result = Trust::kUnreadable;
        break;
      }
      if (got == 0) break;
      text->append(buffer, static_cast<size_t>(got));
      // Checked after each chunk is appended, so text can briefly exceed the bound by up to one
      // buffer.
      if (text->size() > max_bytes) {
        *why = path + " is larger than " + std::to_string(max_bytes) + " bytes: it is not read";
        result = Trust::kTooLarge;
        break;
      }
    }
  }
  close(fd);
  // A caller never receives part of a refused or half-read file.
  if (result != Trust::kOk) text->clear();
  return result;
}

bool prepare_shared_dir(const std::string &dir, uid_t home_owner, gid_t group, std::string *error) {
  // Setgid makes new entries take the directory's group; the sticky bit lets only an entry's
  // owner, the directory's owner or root remove or rename it; others get no access.
  constexpr mode_t kShared = 03770;
  if (mkdir(dir.c_str(), 0700) == 0) {
    // Made private first, then opened to the group: no moment with the
    // umask's looser mode.
    if (group != static_cast<gid_t>(-1) && chown(dir.c_str(), static_cast<uid_t>(-1), group) != 0) {
      // A process that may not give it the home's group keeps its own;
      // the mode still keeps everyone else out.
    }
    if (chmod(dir.c_str(), kShared) != 0) {
      *error = dir + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  if (errno != EEXIST) {
    *error = dir + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // lstat, not stat: a link to a directory must fail the next check instead of passing as its
  // target.
  if (lstat(dir.c_str(), &st) != 0) {
    *error = dir + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = dir + " is not a directory (a link or a file): remove it and start again";
    return false;
  }
  if (!trusted_owner(st.st_uid, home_owner)) {
    *error = dir + " belongs to " + user_text(st.st_uid) +
             ", neither root nor the home's owner: the home's owner or root must remove it (rm -r " + dir +
             ") and start again";
    return false;
  }
  // Mode 0770 is loose, since any group member could remove another's files; 01770 is not, nor is
  // 0750. 0755 is loose because others have access. A mode that is not loose is left as it is,
  // even if it is not 3770.
  const bool loose = (st.st_mode & S_IRWXO) != 0 || ((st.st_mode & S_IWGRP) != 0 && (st.st_mode & S_ISVTX) == 0);
  if (loose && chmod(dir.c_str(), kShared) != 0) {
    *error = dir + " has mode " + octal(st.st_mode) + " and cannot be given mode 3770 (" +
             std::strerror(errno) + "): mend with chmod 3770 " + dir;
    return false;
  }
  return true;
}

int open_shared_file(const std::string &path, int flags, mode_t mode, uid_t home_owner, gid_t group,
                     std::string *error) {
  // O_CREAT and O_EXCL are taken out so that the second open below can only find an existing file.
  const int base = (flags & ~(O_CREAT | O_EXCL)) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  if ((flags & O_CREAT) != 0) {
    // Exclusive creation tells a file made here, which needs its group and mode set, from one
    // already there, which needs its checks. It stays 0600 until fchmod, which the umask does not
    // affect, grants the final mode.
    fd = open(path.c_str(), base | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      if (group != static_cast<gid_t>(-1) && fchown(fd, static_cast<uid_t>(-1), group) != 0) {
        // Kept with this process's group; the mode still holds.
      }
      if (fchmod(fd, mode) != 0) {
        *error = path + ": " + std::strerror(errno);
        close(fd);
        return -1;
      }
    } else if (errno != EEXIST || (flags & O_EXCL) != 0) {
      *error = path + ": " + std::strerror(errno);
      return -1;
    }
  }
  if (fd < 0) {
    fd = open(path.c_str(), base);
    if (fd < 0) {
      *error = errno == ELOOP ? path + " is a symbolic link: remove it and start again"
                              : path + ": " + std::strerror(errno);
      return -1;
    }
    struct stat st {};
    std::string wrong;
    // A link count above 1 means the same file is also reachable under another name, where writes
    // made here would show up too.
    if (fstat(fd, &st) != 0)
      wrong = path + ": " + std::strerror(errno);
    else if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
      wrong = path + " is not a regular file with one name: remove it and start again";
    else if (!trusted_owner(st.st_uid, home_owner))
      wrong = path + " belongs to " + user_text(st.st_uid) +
              ", neither root nor the home's owner: the home's owner or root must remove it";
    if (!wrong.empty()) {
      *error = wrong;
      close(fd);
      return -1;
    }
  }
  // The flag was added only for the open; reads and writes get the blocking mode the caller asked
  // for.
  if ((flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Walks the path one component at a time, as the kernel would, and stops at the first link owned
// by neither root nor this user. current holds the part already resolved, free of links, with an
// empty string standing for the root.
bool foreign_link_on_path(const std::string &path, std::string *link) {
  std::deque<std::string> todo = components(path);
  std::string current;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return false;
    current = cwd;
    if (current == "/") current.clear();
  }
  int links = 0;
  while (!todo.empty()) {
    const std::string part = todo.front();
    todo.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      const size_t slash = current.find_last_of('/');
      // Since current holds no links, cutting its last part gives the true parent: "/a/b" becomes
      // "/a", and the root stays empty.
      current.resize(slash == std::string::npos ? 0 : slash);
      continue;
    }
    const std::string next = current + "/" + part;
    struct stat st {};
    // When the next name cannot be looked up, typically because it does not exist yet, the walk
    // ends with no foreign link found.
    if (lstat(next.c_str(), &st) != 0) return false;
    if (!S_ISLNK(st.st_mode)) {
      current = next;
      continue;
    }
    if (st.st_uid != 0 && st.st_uid != geteuid()) {
      *link = next;
      return true;
    }
    // Bounds the walk when links point at each other in a circle.
    if (++links > 40) return false;
    char target[PATH_MAX];
    const ssize_t n = readlink(next.c_str(), target, sizeof target - 1);
    if (n <= 0) return false;
    const std::string to(target, static_cast<size_t>(n));
    if (to[0] == '/') current.clear();
    std::deque<std::string> more = components(to);
    // The target's parts go ahead of what remains. With "/a/l/c" and l pointing to "x/y", current
    // stays "/a" and x, y, c follow; an absolute target restarts from the root. Links inside the
    // target are thus checked as well.
    todo.insert(todo.begin(), more.begin(), more.end());
  }
  return false;
}

}  // namespace quill::os
