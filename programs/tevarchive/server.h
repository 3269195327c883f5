// server.h - the archive's socket: one per running archive, at
// "<data directory>/run/archive-<number>.sock", guarded by the lock file
// "archive-<number>.lock" beside it.
#ifndef QUILL_TEVARCHIVE_SERVER_H
#define QUILL_TEVARCHIVE_SERVER_H

#include <sys/types.h>

#include <string>

#include "archive.h"

namespace quill::archive {

class Server {
 public:
  // Takes the repository's lock (flock, released by the kernel when the
  // process ends however it ends).  False with *error and, when another
  // archive holds it, *running_pid set to that archive's process id.
  bool lock(const std::string &home, int number, int *running_pid, std::string *error);
  // The run directory is made (or checked) as safe_files.h says: mode
  // 3770, the home's group; the lock file is opened without following a
  // link, must be a trusted owner's, and stays open (and locked) for the
  // archive's whole life.

  // Listens on the socket (mode 0660, the home's group, whatever the
  // umask), replacing whatever had its name: we hold the lock.
  bool listen(std::string *error);
  // Serves requests until a stop request or SIGTERM/SIGINT.
  void serve(Archive &archive);
  // Removes the socket, only when it is still the one this archive bound
  // (same device and inode); no new request reaches the archive.
  void close_socket();

 private:
  std::string run_, socket_path_;
  int lock_fd_ = -1, listen_fd_ = -1;
  uid_t owner_ = static_cast<uid_t>(-1);
  gid_t group_ = static_cast<gid_t>(-1);
  dev_t socket_dev_ = 0;
  ino_t socket_ino_ = 0;
};

}  // namespace quill::archive

#endif  // QUILL_TEVARCHIVE_SERVER_H
