// The settings file and its variables.  Contracts in settings.h.
#include "settings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "ports/quillbase.h"
#include "ports/rul.h"

namespace quill::rul {
namespace {

std::string trim(const std::string &s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  // At least one other character exists here, so find_last_not_of cannot fail. Counting '\r' as a
  // blank lets files with CRLF line ends work.
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The settings file's path, or none when no data directory can be named.
std::optional<std::string> settings_path() {
  char home[4096];
  if (quill_data_home(home, sizeof home) < 0) return std::nullopt;
  return std::string(home) + "/" + RUL_SETTINGS_FILE;
}

}  // namespace

Setting lookup_setting(const char *variable, const std::string &key) {
  Setting found;
  if (variable != nullptr) {
    const char *v = std::getenv(variable);
    if (v != nullptr && *v != '\0') {
      found.value = v;
      return found;
    }
  }
  const std::optional<std::string> path = settings_path();
  if (!path) return found;
  std::ifstream file(*path);
  if (!file.is_open()) {
    // A file that does not exist means no settings, not an error. errno is that of the failed
    // open, so no call may come in between.
    if (errno != ENOENT) found.status = RUL_E_READ;
    return found;
  }
  for (std::string line; std::getline(file, line);) {
    const std::string text = trim(line);
    // The test sees the trimmed text, so an indented '#' also starts a comment.
    if (text.empty() || text[0] == '#') continue;
    const size_t eq = text.find('=');
    if (eq == std::string::npos) continue;
    // The line splits at the first '=', so "root.x = /a=b" yields "/a=b". "key =" yields an empty
    // value, which differs from none and replaces an earlier entry.
    if (trim(text.substr(0, eq)) == key) found.value = trim(text.substr(eq + 1));
  }
  // Reaching the end does not set bad(), a read error does. The value is then dropped, since an
  // unread line might have replaced it.
  if (file.bad()) {
    found.status = RUL_E_READ;
    found.value.reset();
  }
  return found;
}

std::optional<int32_t> parse_int32(const std::string &text) {
  const std::string t = trim(text);
  if (t.empty()) return std::nullopt;
  char *end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a stale value would reject
  // good numbers. The *end test refuses "12x".
  errno = 0;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  if (errno != 0 || end == t.c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

}  // namespace quill::rul
