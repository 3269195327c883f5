// safe_files.h - files and directories in a home that a group shares:
// reading the files that steer what runs, the shared run/ and log/
// directories, files opened in them, and paths that must not lead through
// another user's symbolic link.
//
// The rule behind all of it: a process acts on a file another user
// controls only when that file cannot make it run, write or trust
// something that user chose.  Root, the home's owner and the calling user
// itself are trusted owners; every other user's file, directory or link is
// refused.
#ifndef QUILL_PLATFORM_OS_SAFE_FILES_H
#define QUILL_PLATFORM_OS_SAFE_FILES_H

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace quill::os {

// The owner (st_uid) of directory `dir`, or (uid_t)-1 when it cannot be
// examined.
uid_t owner_of(const std::string &dir);

// True for root, `home_owner` and the calling process's effective user.
bool trusted_owner(uid_t uid, uid_t home_owner);

// Why read_trusted_file refused a file.
enum class Trust {
  kOk,
  kMissing,     // no such file (ENOENT): the caller's defaults apply
  kNotRegular,  // a link in the last component, a FIFO, a device, a directory
  kUntrusted,   // owned by another user, or writable by group or others
  kTooLarge,    // larger than the bound
  kUnreadable,  // any other failure to open or read
};

// Reads the whole of `path` into *text when it is a regular file (a link
// in its last component is not followed), owned by a trusted owner,
// writable by neither its group nor others, and at most `max_bytes` long.
// It is opened without blocking (a FIFO put in its place never makes the
// call wait) and examined after opening, so what is read is what was
// checked.  Otherwise returns the refusal with a sentence in *why that
// names the file and how to mend it.
Trust read_trusted_file(const std::string &path, uid_t home_owner, size_t max_bytes, std::string *text,
                        std::string *why);

// Makes `dir` (one level) a directory that the home's group shares as the
// home itself is shared: mode 3770 (set-group-ID, so files take the
// home's group; sticky, so a member can remove or replace only its own
// files) whatever the umask, group `group`.  An existing `dir` must be a
// real directory (not a link) of a trusted owner, with no right for others
// and, where its group may write, the sticky bit; else false with a
// sentence in *error that says how to mend it.
bool prepare_shared_dir(const std::string &dir, uid_t home_owner, gid_t group, std::string *error);

// Opens `path` in a directory made by prepare_shared_dir with O_NOFOLLOW
// and the `flags` given (O_CREAT makes it with `mode` exactly, whatever
// the umask, and group `group` when not (gid_t)-1).  An existing file must
// be a regular file with one name, of a trusted owner; else -1 with a
// sentence in *error.  The descriptor is close-on-exec.
int open_shared_file(const std::string &path, int flags, mode_t mode, uid_t home_owner, gid_t group,
                     std::string *error);

// The first symbolic link on the way to `path` (each component of it and
// of the targets of the links met, up to a depth of 40 links) that is
// owned by neither root nor the calling user, into *link; false when there
// is none.  Components that do not exist end the walk.
bool foreign_link_on_path(const std::string &path, std::string *link);

}  // namespace quill::os

#endif  // QUILL_PLATFORM_OS_SAFE_FILES_H
