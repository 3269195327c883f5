// home.cc - finding, selecting and creating the data directory.
#include "home.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace quillctl {
namespace {

// Owner and group only; set-group-ID (files take the home's group) and
// sticky (a member cannot delete or replace another member's files).
constexpr mode_t kHomeMode = 03770;

// An empty variable counts as unset, so the next rule applies. The value is copied because a later
// setenv, as in select_home, may invalidate the pointer getenv returned.
std::optional<std::string> env(const char *name) {
  const char *v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

}  // namespace

std::optional<std::filesystem::path> resolve_home(const std::string &option) {
  if (!option.empty()) return std::filesystem::path(option);
  if (auto v = env("QUILL_HOME")) return std::filesystem::path(*v);
  if (auto v = env("XDG_DATA_HOME")) return std::filesystem::path(*v) / "quill";
  if (auto v = env("HOME")) return std::filesystem::path(*v) / ".local/share/quill";
  return std::nullopt;
}

void select_home(const std::filesystem::path &home) {
  // The normal form works on the text alone and follows no symbolic links: /srv/a/../quill becomes
  // /srv/quill even where a is a link.
  std::filesystem::path absolute = std::filesystem::absolute(home).lexically_normal();
  std::string text = absolute.string();
  // lexically_normal keeps a trailing slash, so /srv/quill/ is cut to /srv/quill; the size test
  // leaves the root / whole.
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  setenv("QUILL_HOME", text.c_str(), 1);
}

bool create_home(const std::filesystem::path &home) {
  namespace fs = std::filesystem;
  if (fs::exists(home)) {
    if (!fs::is_directory(home))
      throw fs::filesystem_error("exists and is not a directory", home,
                                 std::make_error_code(std::errc::not_a_directory));
    return false;
  }
  // Parents get the ordinary mode under the umask, not kHomeMode. A bare relative name such as
  // quill has no parent to create.
  if (home.has_parent_path()) fs::create_directories(home.parent_path());
  if (mkdir(home.c_str(), kHomeMode) != 0)
    throw fs::filesystem_error("cannot create", home, std::error_code(errno, std::generic_category()));
  // mkdir applies the umask and drops the special bits.
  if (chmod(home.c_str(), kHomeMode) != 0)
    throw fs::filesystem_error("cannot set mode 3770 on", home,
                               std::error_code(errno, std::generic_category()));
  return true;
}

// Subdirectories are listed too, without descending into them. If the directory cannot be opened,
// ec takes the error and the result is empty.
std::vector<std::string> home_files(const std::filesystem::path &home) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(home, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quillctl
