// detached.h - the programs quillctl has the library start detached (the
// archive through tev_start and the detach program, the check program
// through tev_check).
//
// They are no children of quillctl.  To see how they end, quillctl makes
// itself their subreaper for its own lifetime: a started program whose
// parent ends becomes quillctl's child, so that quillctl learns an
// archive's early end or waits for a check.
#ifndef QUILLCTL_DETACHED_H
#define QUILLCTL_DETACHED_H

#include <optional>

namespace quillctl {

// Makes quillctl the subreaper of the programs started from now on.
void become_subreaper();

// The exit code of a started program that has ended, or none.
std::optional<int> ended_child();

}  // namespace quillctl

#endif  // QUILLCTL_DETACHED_H
