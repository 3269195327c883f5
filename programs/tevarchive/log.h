// log.h - the archive's log file, "<data directory>/log/archive-<number>.log".
//
// The log directory is shared like run/ (safe_files.h): mode 3770, the
// home's group.  The log is opened without following a link; it rotates
// when it passes its size limit (QUILL_ARCHIVE_LOG_BYTES, 4 MiB by
// default, 64 KiB at least) into archive-<number>.log.1 .. .3, the oldest
// dropped.  Control characters of a line (a newline or ESC in a name) are
// written escaped as \xNN, so one call is always one line.
#ifndef QUILL_TEVARCHIVE_LOG_H
#define QUILL_TEVARCHIVE_LOG_H

#include <sys/types.h>

#include <string>

namespace quill::archive {

// Opens (creating, appending) the log of repository `number`, making the
// log directory when missing.  False with *error (what is wrong and how to
// mend it) when the directory or the file is not safe to use or cannot be
// opened: the archive then logs nowhere.
bool open_log(const std::string &home, int number, std::string *error);

// `text` with each control character (below 0x20, and 0x7f) as \xNN.
std::string escape_controls(const std::string &text);

// Appends one line, with the time, to the log.  Safe from any thread.
void log_line(const std::string &text);

// Logs a refusal of a request of user `uid`: at most a few lines per user
// in a window of seconds; the refusals beyond are counted and said in one
// line when the user is next logged.
void log_refusal(uid_t uid, const std::string &text);

}  // namespace quill::archive

#endif  // QUILL_TEVARCHIVE_LOG_H
