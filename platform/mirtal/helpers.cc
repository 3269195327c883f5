// Helpers: blank padding, the time forms (mirtal_time.h), folder settings
// and reloading.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "connection.h"
#include "mirtal_time.h"
#include "ports/mirtal.h"

namespace quill::mirtal {
namespace {

constexpr int kTextWidth = 23;  // "YYYY-MM-DD HH:MM:SS.mmm"

bool is_no_time(const MirtalAdminTime &t) { return t.seconds == 0 && t.microseconds == 0; }
bool is_unset(const MirtalDbTime &t) {
  return t.seconds == MIRTAL_DB_TIME_UNSET_SECONDS && t.nanoseconds == 0;
}

// The 23-character UTC text of an admin-store stamp; false when it has none.
bool format_time(const MirtalAdminTime &t, char (&text)[kTextWidth + 1]) {
  if (is_no_time(t) || t.microseconds < 0 || t.microseconds > 999999) return false;
  const time_t seconds = t.seconds;
  std::tm parts{};
  if (gmtime_r(&seconds, &parts) == nullptr) return false;
  const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.tm_year + 1900,
                              parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                              t.microseconds / 1000);
  return n == kTextWidth;
}

}  // namespace
}  // namespace quill::mirtal

using namespace quill::mirtal;

extern "C" {

// MOVESPFILL: target[0..width) = source up to `length` characters or its
// NUL, then blanks.  Nothing for a null target or a width below 1.
void MOVESPFILL(const char *source, int16_t length, char *target, int16_t width) {
  if (target == nullptr || width <= 0) return;
  size_t n = 0;
  if (source != nullptr && length > 0) {
    const size_t limit = static_cast<size_t>(length < width ? length : width);
    while (n < limit && source[n] != '\0') ++n;
    std::memcpy(target, source, n);
  }
  std::memset(target + n, ' ', static_cast<size_t>(width) - n);
}

// XUST2XTS / XTS2XUST: 0; MIRTAL_E_ARGUMENT for a null pointer;
// MIRTAL_E_TIME for a stamp outside its form or one the other form cannot
// carry (mirtal_time.h); the target is untouched on failure.
int16_t XUST2XTS(const void *admin_time, void *db_time) {
  if (admin_time == nullptr || db_time == nullptr) return MIRTAL_E_ARGUMENT;
  MirtalAdminTime in;
  std::memcpy(&in, admin_time, sizeof in);
  MirtalDbTime out{MIRTAL_DB_TIME_UNSET_SECONDS, 0};
  if (!is_no_time(in)) {
    if (in.microseconds < 0 || in.microseconds > 999999) return MIRTAL_E_TIME;
    out = {in.seconds, in.microseconds * 1000};
    if (is_unset(out)) return MIRTAL_E_TIME;
  }
  std::memcpy(db_time, &out, sizeof out);
  return MIRTAL_OK;
}

int16_t XTS2XUST(const void *db_time, void *admin_time) {
  if (db_time == nullptr || admin_time == nullptr) return MIRTAL_E_ARGUMENT;
  MirtalDbTime in;
  std::memcpy(&in, db_time, sizeof in);
  MirtalAdminTime out{0, 0};
  if (!is_unset(in)) {
    if (in.nanoseconds < 0 || in.nanoseconds > 999999999) return MIRTAL_E_TIME;
    out = {in.seconds, in.nanoseconds / 1000};
    if (is_no_time(out)) return MIRTAL_E_TIME;
  }
  std::memcpy(admin_time, &out, sizeof out);
  return MIRTAL_OK;
}

// USTS2ASCII: writes `length` characters: "YYYY-MM-DD HH:MM:SS.mmm" (UTC,
// milliseconds cut), cut to or blank-padded to `length`; no terminator.
// *error 0; MIRTAL_E_TIME for the no-time stamp (all zero) or microseconds
// outside 0..999999; MIRTAL_E_ARGUMENT for null pointers or a length below
// 1.  The text is untouched on error.
void USTS2ASCII(const void *admin_time, char *text, int16_t length, int16_t *error) {
  int16_t result = MIRTAL_E_ARGUMENT;
  if (admin_time != nullptr && text != nullptr && length > 0) {
    MirtalAdminTime in;
    std::memcpy(&in, admin_time, sizeof in);
    char formatted[kTextWidth + 1];
    result = MIRTAL_E_TIME;
    if (format_time(in, formatted)) {
      MOVESPFILL(formatted, kTextWidth, text, length);
      result = MIRTAL_OK;
    }
  }
  if (error != nullptr) *error = result;
}

int16_t OBXFolderSettings(const char *path) {
  // The record database keeps no settings per folder: it checks the path
  // it is handed and has nothing further to apply.
  if (path != nullptr && strnlen(path, 256) > 255) return MIRTAL_E_ARGUMENT;
  return MIRTAL_OK;
}

// load_from_file: closes the process's connection and opens the database
// of the current data directory again.  0, MIRTAL_E_ARGUMENT for a mode
// other than 0 or inside the calling thread's batch, or an open status.
int16_t load_from_file(int32_t mode) {
  if (mode != 0) return MIRTAL_E_ARGUMENT;
  try {
    return reopen_database();
  } catch (...) {
    return MIRTAL_E_NO_MEMORY;
  }
}

}  // extern "C"
