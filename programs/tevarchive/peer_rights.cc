/*
 * Finds out which user is at the other end of a socket and looks that user up in the permission
 * rows to decide on a right.
 */
#include "peer_rights.h"

#include <sys/socket.h>

#include "mirtal_admin.h"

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

struct Lookup {
  uint32_t uid;
  int32_t bits;
};

int find_row(const MirtalPermission *row, void *context) {
  auto *lookup = static_cast<Lookup *>(context);
  if (row->uid != lookup->uid) return 0;
  lookup->bits = row->bits;
  return 1;
}

}  // namespace

bool permitted(uid_t uid, tev::Right right) {
  if (right == tev::Right::kNone) return true;
  // The bits start at 0, so a user without a row is refused.
  Lookup lookup{static_cast<uint32_t>(uid), 0};
  if (mirtal_list_permissions(find_row, &lookup) != MIRTAL_OK) return false;
  if (right == tev::Right::kRead) return (lookup.bits & MIRTAL_PERM_READ) != 0;
  // Comparing with the whole mask demands both bits; a test for != 0 would let one suffice.
  return (lookup.bits & MIRTAL_PERM_CONFIGURE) == MIRTAL_PERM_CONFIGURE;
}

}  // namespace quill::archive
