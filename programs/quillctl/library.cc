// library.cc - attach and detach, and the shared reads.
#include "library.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "failure.h"
#include "home.h"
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

void require_access(const std::filesystem::path &home) {
  if (access(home.c_str(), F_OK) != 0 && errno != EACCES) return;  // missing: said elsewhere
  auto refuse_access = [&home](const std::string &what) {
    throw Failure(kExitNoHome, "the quill home " + home.string() + " exists, but user " + current_user() +
                                   " cannot read and write " + what +
                                   " (permission denied); its owner or "
                                   "root can give access, for instance by adding " +
                                   current_user() +
                                   " to the home's group (the home is meant for owner and "
                                   "group, mode 0770)");
  };
  if (access(home.c_str(), R_OK | W_OK | X_OK) != 0) refuse_access("it");
  for (const std::string &name : home_files(home))
    if ((name.starts_with("admin_store") || name.starts_with("mirtal")) &&
        access((home / name).c_str(), R_OK | W_OK) != 0)
      refuse_access("its file " + name);
}

void require_stores(const std::filesystem::path &home) {
  require_access(home);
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
  if (stores == Stores::kCreate) require_access(home);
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

void note_if_uninitialised(const std::filesystem::path &home) {
  if (!tuning_is_set(read_tuning()))
    std::cerr << "quillctl: note: the quill home " << home.string()
              << " has no tuning limits yet (its stores were made by a host program); 'quillctl init' "
                 "sets the default limits\n";
}

std::string current_user() {
  if (const passwd *pw = getpwuid(getuid()); pw != nullptr) return pw->pw_name;
  return std::to_string(getuid());
}

}  // namespace quillctl
