// home.h - the data directory that both stores live in.
#ifndef QUILLCTL_HOME_H
#define QUILLCTL_HOME_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillctl {

// The data directory: `option` when given (--home), else $QUILL_HOME, else
// $XDG_DATA_HOME/quill, else $HOME/.local/share/quill -- the rule the stores
// follow.  Nothing when none of these names a directory.
std::optional<std::filesystem::path> resolve_home(const std::string &option);

// Points the stores at `home` for the rest of this process: QUILL_HOME is
// set to its absolute form, so that the library, the admin store and the
// record database all open the same directory.
void select_home(const std::filesystem::path &home);

// Creates `home` and its missing parents; the home itself gets mode 03770
// (owner and group only, files take its group, members cannot delete each
// other's files).  Returns true when it was created, false when it
// existed already; throws std::filesystem::filesystem_error when it cannot
// be created or exists as something other than a directory.
bool create_home(const std::filesystem::path &home);

// The files directly inside `home`, by name, sorted.
std::vector<std::string> home_files(const std::filesystem::path &home);

}  // namespace quillctl

#endif  // QUILLCTL_HOME_H
