// library.cc - attach and detach, and the shared reads.
#include "library.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "failure.h"
#include "home.h"
#include "mirtal_admin.h"
#include "ports/mirtal_status.h"
#include "parameters.h"
#include "status_text.h"

namespace quillctl {

namespace {

// The admin store's file in a home (see platform/viravizodoze/README.md).
constexpr const char *kAdminStoreFile = "admin_store.mdb";

std::string group_name(gid_t gid) {
  if (const group *gr = getgrgid(gid); gr != nullptr) return gr->gr_name;
  return std::to_string(gid);
}

std::string owner_name(uid_t uid) {
  if (const passwd *pw = getpwuid(uid); pw != nullptr) return pw->pw_name;
  return std::to_string(uid);
}

// Stops with exit code 3 when `home` exists but this user may not look
// into it: its stores could then be neither found nor opened, and "not
// initialised" would send the user to init instead of to the home's owner.
void require_readable(const std::filesystem::path &home) {
  struct stat st {};
  if (stat(home.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return;  // missing: said by the caller
    throw Failure(kExitNoHome, "cannot reach the quill home at " + home.string() + ": " +
                                   std::strerror(errno) + "; a directory above it is closed to user " +
                                   current_user());
  }
  if (S_ISDIR(st.st_mode) && access(home.c_str(), R_OK | W_OK | X_OK) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    throw Failure(kExitNoHome, "cannot use the quill home at " + home.string() + ": user " + current_user() +
                                   " may not read and write it (owner " + owner_name(st.st_uid) + ", group " +
                                   group_name(st.st_gid) + ", mode " + mode +
                                   "); ask its owner for access, for instance to be added to group " +
                                   group_name(st.st_gid));
  }
}

// After a gate refused this process: the reason when the record database
// could not be used at all (its status word holds the open or database
// error), so that the rights could not even be asked for and no refusal
// could be logged.  Empty when the database answered: a real refusal.
std::string database_fault() {
  int16_t word = 0;
  (void)tev_history_status(&word);
  if (word == MIRTAL_OK || word == MIRTAL_S_NOT_OPEN) return {};
  char path[4096];
  const std::string where = mirtal_database_path(path, sizeof path) > 0 ? path : "in the home";
  std::string advice = word == MIRTAL_E_OPEN
                           ? "check that user " + current_user() + " may read and write it and its directory"
                           : "it is damaged or is not a record database: restore it from a backup";
  return "the record database " + where + " cannot be used (" + format_status(word) + "); " + advice;
}

}  // namespace

bool holds_stores(const std::filesystem::path &home) {
  std::error_code ec;
  return std::filesystem::exists(home / kAdminStoreFile, ec);
}

// Stops with exit code 3 when this user may not use the home or one of the
// store files that every user of the home reads and writes.
void require_access(const std::filesystem::path &home) {
  require_readable(home);
  for (const char *name :
       {"admin_store.mdb", "admin_store.mdb-lock", "mirtal.db", "mirtal.db-wal", "mirtal.db-shm"}) {
    const std::filesystem::path file = home / name;
    if (access(file.c_str(), F_OK) == 0 && access(file.c_str(), R_OK | W_OK) != 0)
      throw Failure(kExitNoHome, "cannot use the quill home at " + home.string() + ": user " +
                                     current_user() + " may not read and write its file " + name +
                                     "; ask the home's owner for access");
  }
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
  if (status == TEV_E_PERMISSION) {
    if (const std::string fault = database_fault(); !fault.empty())
      throw Failure(kExitRefused,
                    std::to_string(status) + " TEV_E_PERMISSION: the rights of user " + current_user() +
                        " could not be checked, so nothing was changed and no refusal could be logged.\n  " +
                        fault,
                    status);
  }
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
