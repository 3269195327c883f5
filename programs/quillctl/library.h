// library.h - attaching to the stores of the selected home, and the few
// reads that many commands share.
#ifndef QUILLCTL_LIBRARY_H
#define QUILLCTL_LIBRARY_H

#include <filesystem>
#include <string>

#include "quillapi/quillapi.h"

namespace quillctl {

// What a command is about to do with the stores.
enum class Access {
  kRead,    // reads only: attaches with tev_initialize_new (no permission
            // check, so that reading logs no refusal)
  kChange,  // changes something: attaches with tev_initialize, which checks
            // the caller's configuration rights first
};

// Whether attaching may create the stores.
enum class Stores {
  kExisting,  // the home must hold them already (every command but init)
  kCreate,    // attaching creates them when missing (init)
};

// The library attached to the stores of `home` for the lifetime of the
// object.  The constructor stops with exit code 3 when `home` holds no
// stores and `stores` is kExisting (see require_stores), and with exit code
// 1 when the attach is refused; the destructor detaches (tev_uninitialize).
class Library {
 public:
  Library(const std::filesystem::path &home, Access access, Stores stores = Stores::kExisting);
  ~Library();
  Library(const Library &) = delete;
  Library &operator=(const Library &) = delete;
};

// True when `home` holds the admin store's file.
bool holds_stores(const std::filesystem::path &home);

// Stops with exit code 3 when `home` is not a directory holding the admin
// store's file.  Attaching creates missing stores, so without this check a
// mistyped --home naming some existing directory would get store files
// written into it by a command that then reports "not initialised".
void require_stores(const std::filesystem::path &home);

// The tuning record (tev_get_tuning_param_V4); stops with exit code 1 when
// the admin store cannot be read.
TuningParameters read_tuning();

// True when the tuning record holds limits: any largest value is not zero.
// A home that `quillctl init` has not set up holds an all-zero record.
bool tuning_is_set(const TuningParameters &t);

// Stops with exit code 3 when the home's tuning record holds no limits.
void require_initialised(const std::filesystem::path &home);

// For commands that only show: a home whose stores a host program made
// (tev_initialize, no tuning limits yet) is shown as it is, with a note on
// standard error that `quillctl init` sets the limits.
void note_if_uninitialised(const std::filesystem::path &home);

// Stops with exit code 3 when `home`, or a store file in it, exists but
// this user cannot read and write it: the stores open their files for
// both even to read, and advising `quillctl init` would be wrong.
void require_access(const std::filesystem::path &home);

// The name of the operating-system user running quillctl.
std::string current_user();

}  // namespace quillctl

#endif  // QUILLCTL_LIBRARY_H
