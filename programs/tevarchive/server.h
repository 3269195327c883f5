// server.h - the archive's socket: one per running archive, at
// "<data directory>/run/archive-<number>.sock", guarded by the lock file
// "archive-<number>.lock" beside it.
#ifndef QUILL_TEVARCHIVE_SERVER_H
#define QUILL_TEVARCHIVE_SERVER_H

#include <string>

#include "archive.h"

namespace quill::archive {

class Server {
 public:
  // Takes the repository's lock (flock, released by the kernel when the
  // process ends however it ends).  False with *error and, when another
  // archive holds it, *running_pid set to that archive's process id.
  bool lock(const std::string &home, int number, int *running_pid, std::string *error);
  // Makes the run directory (mode 0770, the data directory's group) and
  // listens on the socket (mode 0660), replacing one left by an archive
  // that was killed.
  bool listen(std::string *error);
  // Serves requests until a stop request or SIGTERM/SIGINT.
  void serve(Archive &archive);
  // Removes the socket; no new request reaches the archive.
  void close_socket();

 private:
  std::string run_, socket_path_;
  int lock_fd_ = -1, listen_fd_ = -1;
  gid_t group_ = static_cast<gid_t>(-1);
};

}  // namespace quill::archive

#endif  // QUILL_TEVARCHIVE_SERVER_H
