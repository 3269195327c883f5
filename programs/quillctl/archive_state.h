// archive_state.h - what the archive of a repository says of itself, in
// the words quillctl prints: whether it runs, its state, its file sets'
// and backups' states, and why a request to it failed.
#ifndef QUILLCTL_ARCHIVE_STATE_H
#define QUILLCTL_ARCHIVE_STATE_H

#include <cstdint>
#include <string>

#include "repository.h"

namespace quillctl {

struct ArchiveState {
  bool running = false;
  int32_t state = 0, pid = 0, current_fileset = 0, queued = 0;
  std::string answer = "running";  // else "not running", "not responding" or "not trusted"
};

// The archive of repository `number` (1-based), asked now.
ArchiveState archive_state(int32_t number);

// What quillctl says of an archive that is not served as it should be;
// empty for one that runs or is simply not running.
std::string answer_detail(const ArchiveState &a);

// "writing", "paused", "stopping", else "state N".
std::string state_text(int32_t state);
// "none", "running", "done", "failed", "stopped", else "state N".
std::string backup_state_text(int32_t state);
// "not mounted", or "mounted" with ", current", ", read-only", ", changed".
std::string fs_state_text(int32_t bits);

// Why an archive request failed, for the message: the archive does not
// run, or it refused.
[[noreturn]] void refuse_request(int32_t status, const RepositoryRef &repo, const std::string &refused);

// A file set number of the command line, 1 to 32767; a usage error else.
int32_t parse_fileset(const std::string &text);

// {"repository", "name", "started", "archive": as `archive status`}.
void print_archive_json(const RepositoryRef &repo, bool started);

}  // namespace quillctl

#endif  // QUILLCTL_ARCHIVE_STATE_H
