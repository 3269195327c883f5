// The settings file and its variables.  Contracts in settings.h.
#include "settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>

#include "ports/quillbase.h"
#include "ports/rul.h"
#include "safe_files.h"

namespace quill::rul {
namespace {

// Dropping '\r' lets a file with CRLF line ends parse like one with plain line ends; text of
// blanks alone gives an empty string.
std::string trim(const std::string &s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

constexpr size_t kMaxSettingsBytes = 64 * 1024;

// The data directory, or none when it cannot be named.
std::optional<std::string> data_home() {
  char home[4096];
  // A home that does not fit the buffer with its terminating null gives -1, so a truncated path is
  // never used.
  if (quill_data_home(home, sizeof home) < 0) return std::nullopt;
  return std::string(home);
}

// Says once per process and reason why the settings file is not used.
void report_refusal(const std::string &why) {
  static std::mutex mutex;
  static std::set<std::string> said;
  std::lock_guard lock(mutex);
  // The settings file is read anew at each lookup that reaches it, so without this set the same
  // refusal would be printed again and again.
  if (!said.insert(why).second) return;
  std::fprintf(stderr, "quill: %s; the settings have their defaults\n", why.c_str());
}

}  // namespace

Setting lookup_setting(const char *variable, const std::string &key) {
  Setting found;
  if (variable != nullptr) {
    const char *v = std::getenv(variable);
    // A variable that is set wins before the file is touched, so its value comes back with status
    // 0 even when the file would be refused. An empty variable counts as unset.
    if (v != nullptr && *v != '\0') {
      found.value = v;
      return found;
    }
  }
  const std::optional<std::string> home = data_home();
  if (!home) return found;
  std::string contents, why;
  switch (os::read_trusted_file(*home + "/" + RUL_SETTINGS_FILE, os::owner_of(*home), kMaxSettingsBytes, &contents,
                                &why)) {
    case os::Trust::kOk: break;
    case os::Trust::kMissing: return found;
    case os::Trust::kUnreadable: found.status = RUL_E_READ; return found;
    // A file that is not regular, not trusted or above kMaxSettingsBytes ends here: it is
    // reported, and the status keeps callers from taking it for a missing key.
    default:
      report_refusal(why);
      found.status = RUL_E_UNTRUSTED;
      return found;
  }
  std::istringstream file(contents);
  for (std::string line; std::getline(file, line);) {
    const std::string text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    // The first '=' splits the line, so "a = b=c" gives key "a" and value "b=c".
    const size_t eq = text.find('=');
    if (eq == std::string::npos) continue;
    // The loop runs on after a match so that a later line replaces an earlier one. "key =" yields
    // a present but empty value, not none.
    if (trim(text.substr(0, eq)) == key) found.value = trim(text.substr(eq + 1));
  }
  return found;
}

std::optional<int32_t> parse_int32(const std::string &text) {
  const std::string t = trim(text);
  if (t.empty()) return std::nullopt;
  char *end = nullptr;
  // strtoll sets errno only on failure, so an old error left here would reject a good number.
  errno = 0;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  if (errno != 0 || end == t.c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

}  // namespace quill::rul
