// archive_process.h - the archive process of a repository: started in the
// background as a host of the library starts it, run by quillctl itself,
// stopped.
#ifndef QUILLCTL_ARCHIVE_PROCESS_H
#define QUILLCTL_ARCHIVE_PROCESS_H

#include <string>

#include "commands.h"

namespace quillctl {

// archive start: through tev_start and the detach program; waits until
// the archive answers (10 seconds at most) and says so.
void run_archive_start(Globals &g, const std::string &which);

// archive run: the tevarchive beside quillctl, started directly and left
// running; with `foreground` quillctl becomes the archive (exec) until it
// is stopped.
void run_archive_run(Globals &g, const std::string &which, bool foreground);

// archive stop: the archive writes its queue and exits; waits until its
// process is gone (10 seconds at most).
void run_archive_stop(Globals &g, const std::string &which);

}  // namespace quillctl

#endif  // QUILLCTL_ARCHIVE_PROCESS_H
