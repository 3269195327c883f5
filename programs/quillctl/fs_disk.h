// fs_disk.h - a file set's data files on disk: their sizes and the
// archive checks (started detached through tev_check, their statuses).
#ifndef QUILLCTL_FS_DISK_H
#define QUILLCTL_FS_DISK_H

#include <cstdint>
#include <string>

#include "commands.h"

namespace quillctl {

// The arguments of fs check.
struct CheckOptions {
  std::string repository, fileset;
  bool content = false, wait = false;
  int32_t timeout = 60;
};

// fs sizes: the bytes of arc.dat, arc.byte and arc.key in the directory in effect.
void run_fs_sizes(Globals &g, const std::string &repo_arg, const std::string &fs_arg);

// fs check-status: the two archive-check statuses with their times.
void run_fs_check_status(Globals &g, const std::string &repo_arg, const std::string &fs_arg);

// fs check: starts the check program; with --wait follows it to its end
// and shows its result.
void run_fs_check(Globals &g, const CheckOptions &o);

}  // namespace quillctl

#endif  // QUILLCTL_FS_DISK_H
