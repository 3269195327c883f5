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
#define QUILL_RUL_LIB_TO_ROOT "../.."
#endif
#ifndef QUILL_RUL_HELPER_DIR
#define QUILL_RUL_HELPER_DIR "libexec/quillapi"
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
// private library folder up to the prefix ("../../.." for a library in
// lib/<multiarch>/quillapi).  The build tree is laid out the same way.
// "." when the library's file cannot be named.
std::string installation_root() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void *>(&rul_get_logical), &info) == 0 || info.dli_fname == nullptr)
    return ".";
  char resolved[PATH_MAX];
  std::string dir = realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
  const size_t slash = dir.find_last_of('/');
  if (slash == std::string::npos) return ".";
  dir.resize(slash);
  return walk(dir, QUILL_RUL_LIB_TO_ROOT);
}

// The root directory of `prefix`, without a trailing separator;
// `*configured` tells whether a setting named it.
std::string root_of(const std::string &prefix, bool *configured) {
  std::string variable = RUL_ROOT_ENV_PREFIX;
  for (char c : prefix) variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Setting s = lookup_setting(variable.c_str(), "root." + prefix);
  *configured = s.value && !s.value->empty();
  std::string root = *configured ? with_slashes(*s.value) : installation_root();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// An installed tree keeps the programs the library starts in its helper
// folder (QUILL_RUL_HELPER_DIR), not in bin/: "bin/x" of the installation
// root leads there when that folder exists.  The build tree has none and
// keeps them in bin/; a configured root is taken as it is.
std::string program_folder(const std::string &root, const std::string &rest, bool configured) {
  if (configured || rest.rfind("/bin/", 0) != 0) return rest;
  const std::string helpers = std::string("/") + QUILL_RUL_HELPER_DIR;
  if (!is_directory((root == "/" ? "" : root) + helpers)) return rest;
  return helpers + rest.substr(4);
}

std::string resolve(const std::string &text) {
  if (text.size() < 2 || text[0] != '$') return with_slashes(text);
  size_t end = 1;
  while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
    ++end;
  if (end == 1 || (end < text.size() && !is_separator(text[end]))) return with_slashes(text);
  bool configured = false;
  const std::string root = root_of(text.substr(1, end - 1), &configured);
  const std::string rest = program_folder(root, with_slashes(text.substr(end)), configured);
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
