// library.cc - attach and detach, and the shared reads.
#include "library.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>

#include "failure.h"
#include "parameters.h"

namespace quillctl {

namespace {

// The admin store's file in a home (see platform/viravizodoze/README.md).
constexpr const char *kAdminStoreFile = "admin_store.mdb";

}  // namespace

bool holds_stores(const std::filesystem::path &home) {
  std::error_code ec;
  return std::filesystem::exists(home / kAdminStoreFile, ec);
}

void require_stores(const std::filesystem::path &home) {
  std::error_code ec;
  if (!std::filesystem::is_directory(home, ec))
    throw Failure(kExitNoHome, "no quill home at " + home.string() +
                                   ": the directory does not exist; run 'quillctl init' to "
                                   "create it, or choose the home with --home DIR or QUILL_HOME");
  if (!holds_stores(home))
    throw Failure(kExitNoHome, "no quill home at " + home.string() +
                                   ": the directory holds no stores, so it is not initialised; "
                                   "run 'quillctl init' to make it one, or choose the home with "
                                   "--home DIR or QUILL_HOME");
}

Library::Library(const std::filesystem::path &home, Access access, Stores stores) {
  if (stores == Stores::kExisting) require_stores(home);
  int32_t status = access == Access::kChange ? tev_initialize() : tev_initialize_new();
  if (status == TEV_E_PERMISSION)
    refuse(status, "user " + current_user() +
                       " may not change the configuration; an administrator can allow it with "
                       "'quillctl perms grant " +
                       current_user() + "'");
  check(status, "the stores in " + home.string() + " could not be opened");
}

Library::~Library() { (void)tev_uninitialize(); }

TuningParameters read_tuning() {
  TuningParameters t;
  std::memset(&t, 0, sizeof t);
  check(tev_get_tuning_param_V4(&t), "the tuning limits could not be read");
  return t;
}

bool tuning_is_set(const TuningParameters &t) {
  if (t.max_filesets != 0) return true;
  for (const Parameter &p : parameters()) {
    Value max = tuning_max(t, p);
    if (max.real ? max.f != 0.0f : max.i != 0) return true;
  }
  return false;
}

void require_initialised(const std::filesystem::path &home) {
  if (!tuning_is_set(read_tuning()))
    throw Failure(kExitNoHome,
                  "the quill home " + home.string() + " is not initialised: run 'quillctl init' first");
}

std::string current_user() {
  if (const passwd *pw = getpwuid(getuid()); pw != nullptr) return pw->pw_name;
  return std::to_string(getuid());
}

}  // namespace quillctl
