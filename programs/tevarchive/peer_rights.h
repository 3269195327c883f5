// peer_rights.h - what the record database permits a user that asks the
// archive through its socket.
#ifndef QUILL_TEVARCHIVE_PEER_RIGHTS_H
#define QUILL_TEVARCHIVE_PEER_RIGHTS_H

#include <sys/types.h>

#include <cstdint>

#include "protocol.h"

namespace quill::archive {

// The user id of the process at the other end of a connected Unix socket
// (SO_PEERCRED); false when the kernel does not tell.
bool peer_uid(int fd, uid_t *uid);

// True when the record database grants `uid` the right a request needs:
// the configuration rights (both bits) or the read bit.  A database that
// cannot be read grants nothing.
bool permitted(uid_t uid, tev::Right right);

}  // namespace quill::archive

#endif  // QUILL_TEVARCHIVE_PEER_RIGHTS_H
