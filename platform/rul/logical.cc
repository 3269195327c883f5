// Logical names: "$prefix\rest" rooted at the prefix's directory.
// Contract in ports/rul.h.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>

#include "ports/rul.h"
#include "settings.h"

namespace quill::rul {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string with_slashes(std::string s) {
  for (char &c : s)
    if (c == '\\') c = '/';
  return s;
}

#ifndef QUILL_RUL_LIB_TO_ROOT
#define QUILL_RUL_LIB_TO_ROOT ".."
#endif

// `dir` with the relative path `up` applied ("..": its parent; other
// parts are appended); "/" at the top.
std::string walk(std::string dir, const std::string &up) {
  for (size_t at = 0; at < up.size();) {
    const size_t end = std::min(up.find('/', at), up.size());
    const std::string part = up.substr(at, end - at);
    if (part == "..") {
      const size_t slash = dir.find_last_of('/');
      dir.resize(slash == std::string::npos ? 0 : slash);
    } else if (!part.empty() && part != ".") {
      dir += "/" + part;
    }
    at = end + 1;
  }
  return dir.empty() ? "/" : dir;
}

bool is_directory(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The installation root, without a trailing '/': the directory that holds
// this library followed by QUILL_RUL_LIB_TO_ROOT, the path from the
// installed library directory up to the prefix ("../.." for a library in
// lib/<multiarch>).  The build tree keeps its libraries one level below its
// root, so where that root has no bin/ the library's parent is taken.  "."
// when the library's file cannot be named.
std::string installation_root() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void *>(&rul_get_logical), &info) == 0 || info.dli_fname == nullptr)
    return ".";
  char resolved[PATH_MAX];
  std::string dir = realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
  const size_t slash = dir.find_last_of('/');
  if (slash == std::string::npos) return ".";
  dir.resize(slash);
  const std::string installed = walk(dir, QUILL_RUL_LIB_TO_ROOT);
  if (is_directory(installed + "/bin")) return installed;
  return walk(dir, "..");
}

// The root directory of `prefix`, without a trailing separator.
std::string root_of(const std::string &prefix) {
  std::string variable = RUL_ROOT_ENV_PREFIX;
  for (char c : prefix) variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Setting s = lookup_setting(variable.c_str(), "root." + prefix);
  std::string root = s.value && !s.value->empty() ? with_slashes(*s.value) : installation_root();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string resolve(const std::string &text) {
  if (text.size() < 2 || text[0] != '$') return with_slashes(text);
  size_t end = 1;
  while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
    ++end;
  if (end == 1 || (end < text.size() && !is_separator(text[end]))) return with_slashes(text);
  const std::string root = root_of(text.substr(1, end - 1));
  const std::string rest = with_slashes(text.substr(end));
  return root == "/" && !rest.empty() ? rest : root + rest;
}

}  // namespace
}  // namespace quill::rul

extern "C" {

const char *rul_get_logical(const char *text) {
  thread_local std::string resolved;
  resolved = text != nullptr ? quill::rul::resolve(text) : std::string();
  return resolved.c_str();
}

}  // extern "C"
