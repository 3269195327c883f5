// settings.h - the settings of the runtime library: the file RUL_SETTINGS_FILE
// in the data directory, with environment variables above its entries.
#ifndef QUILL_PLATFORM_RUL_SETTINGS_H
#define QUILL_PLATFORM_RUL_SETTINGS_H

#include <cstdint>
#include <optional>
#include <string>

namespace quill::rul {

// One value looked up in the settings.  `status` is RUL_OK, RUL_E_READ
// when the settings file exists but cannot be read, or RUL_E_UNTRUSTED
// when it is not used (ports/rul.h, RUL_SETTINGS_FILE); the value is then
// none.
struct Setting {
  int32_t status = 0;
  std::optional<std::string> value;
};

// The value of `variable` when it is set and not empty, else the value of
// `key` in the settings file, else none.  The file is read on every call,
// so a change takes effect at the next lookup.
//
// File format: one "key = value" per line; blanks around key and value are
// dropped; empty lines and lines starting with '#' are skipped, as are
// lines without '='.  When a key appears more than once, the last counts.
Setting lookup_setting(const char *variable, const std::string &key);

// `text` as a whole decimal 32-bit number (leading and trailing blanks
// allowed), or none.
std::optional<int32_t> parse_int32(const std::string &text);

}  // namespace quill::rul

#endif  // QUILL_PLATFORM_RUL_SETTINGS_H
