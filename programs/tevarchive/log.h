// log.h - the archive's log file, "<data directory>/log/archive-<number>.log".
#ifndef QUILL_TEVARCHIVE_LOG_H
#define QUILL_TEVARCHIVE_LOG_H

#include <string>

namespace quill::archive {

// Opens (creating, appending) the log of repository `number`; the log
// directory is made with mode 0770 when missing.  False when it cannot be
// opened: the archive then logs nowhere.
bool open_log(const std::string &home, int number);

// Appends one line, with the time, to the log.  Safe from any thread.
void log_line(const std::string &text);

}  // namespace quill::archive

#endif  // QUILL_TEVARCHIVE_LOG_H
