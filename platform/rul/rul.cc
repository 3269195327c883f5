// rul - the common runtime library.  Contracts in ports/rul.h.
#include "ports/rul.h"

#include <cstdio>
#include <cstring>
#include <ctime>

extern "C" {

const char *rul_ctime(const int32_t *seconds) {
  thread_local char text[RUL_CTIME_SIZE];
  std::memset(text, '?', RUL_CTIME_LENGTH);
  text[RUL_CTIME_LENGTH] = '\0';
  if (seconds == nullptr) return text;
  const time_t t = static_cast<time_t>(*seconds);
  struct tm tm {};
  if (gmtime_r(&t, &tm) == nullptr) return text;
  // Every 32-bit time lies in the years 1901 to 2038, so the form below
  // always has exactly RUL_CTIME_LENGTH characters.
  char formatted[64];
  const int n = std::snprintf(formatted, sizeof formatted, "%04d-%02d-%02d %02d:%02d:%02d UTC",
                              tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (n == RUL_CTIME_LENGTH) std::memcpy(text, formatted, RUL_CTIME_SIZE);
  return text;
}

}  // extern "C"
