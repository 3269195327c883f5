// paths.h - a directory given on the command line, on its way to the
// library.
#ifndef QUILLCTL_PATHS_H
#define QUILLCTL_PATHS_H

#include <string>
#include <vector>

namespace quillctl {

// Stops with exit code 2 when `path` (given with `option`) is plainly a
// mistake: empty, beginning or ending with a blank (a copying slip that
// would name another directory), holding a control character, or a
// Windows path with a drive letter.
void check_path(const std::string &option, const std::string &path);

// A writable buffer holding `path` made absolute, at least 256 bytes long:
// the library normalises paths in place.  A backslash is a separator, as
// it is for the library; it becomes '/' first, so that a path written with
// backslashes is made absolute and normalised like its '/' form.
std::vector<char> path_buffer(const std::string &option, std::string path);

}  // namespace quillctl

#endif  // QUILLCTL_PATHS_H
