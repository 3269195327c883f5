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

// The rights of the user at one connection: the configuration rights
// (both bits) or the read bit, as the record database grants them (a
// table that cannot be read grants nothing), looked up when first needed and again only when the permission table changed since (its
// file's identity and the change counter its database keeps in its head),
// not once per request.
class PeerRights {
 public:
  explicit PeerRights(uid_t uid);
  // Whether the user may make a request that needs `right`.
  bool permits(tev::Right right);
  // Whether the user holds any bit, or is root, the home's owner or the
  // archive's own user: such a peer is never held to the per-user limit of
  // connections.
  bool trusted();

 private:
  void refresh();
  uid_t uid_;
  int32_t bits_ = 0;
  bool looked_up_ = false;
  uint64_t version_[3] = {0, 0, 0};
};

}  // namespace quill::archive

#endif  // QUILL_TEVARCHIVE_PEER_RIGHTS_H
