#include "peer_rights.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "mirtal_admin.h"
#include "ports/quillbase.h"
#include "safe_files.h"

namespace quill::archive {

bool peer_uid(int fd, uid_t *uid) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
    return false;
  *uid = credentials.uid;
  return true;
}

namespace {

// The bits of `uid`; 0 when the table cannot be read.
int32_t bits_of(uid_t uid) {
  int32_t bits = 0;
  (void)mirtal_permission_of(static_cast<uint32_t>(uid), &bits);  // 0 when it fails
  return bits;
}

bool grants(int32_t bits, tev::Right right) {
  if (right == tev::Right::kNone) return true;
  if (right == tev::Right::kRead) return (bits & MIRTAL_PERM_READ) != 0;
  return (bits & MIRTAL_PERM_CONFIGURE) == MIRTAL_PERM_CONFIGURE;
}

const std::string &home() {
  static const std::string dir = [] {
    char text[4096];
    return quill_data_home(text, sizeof text) >= 0 ? std::string(text) : std::string();
  }();
  return dir;
}

// The permission table's version: device and inode of its file and the
// change counter of the database's head (bytes 24..27, which every
// committed write changes).  All zero when the file cannot be read.
void table_version(uint64_t (&version)[3]) {
  version[0] = version[1] = version[2] = 0;
  const std::string path = home() + "/mirtal_permissions.db";
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  unsigned char counter[4] = {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && pread(fd, counter, sizeof counter, 24) == 4) {
    version[0] = st.st_dev;
    version[1] = st.st_ino;
    version[2] = (uint64_t{counter[0]} << 24) | (uint64_t{counter[1]} << 16) | (uint64_t{counter[2]} << 8) |
                 counter[3];
  }
  close(fd);
}

}  // namespace

PeerRights::PeerRights(uid_t uid) : uid_(uid) {}

void PeerRights::refresh() {
  uint64_t now[3];
  table_version(now);
  // An unreadable table is looked up each time: it may come back.
  if (looked_up_ && now[2] != 0 && now[0] == version_[0] && now[1] == version_[1] && now[2] == version_[2])
    return;
  bits_ = bits_of(uid_);
  looked_up_ = true;
  for (int i = 0; i < 3; ++i) version_[i] = now[i];
}

bool PeerRights::permits(tev::Right right) {
  if (right == tev::Right::kNone) return true;
  refresh();
  return grants(bits_, right);
}

bool PeerRights::trusted() {
  if (os::trusted_owner(uid_, os::owner_of(home()))) return true;
  refresh();
  return bits_ != 0;
}

}  // namespace quill::archive
