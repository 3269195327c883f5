// time_text.cc - RFC 3339 times in and out.
#include "time_text.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "csv_values.h"  // the one RFC 3339 reader

namespace quillctl {
namespace {

// Converts between microseconds since 1970 and the text people read or type. The store stamp and
// the archive check text are first reduced to microseconds and then formatted by time_text, so
// this one flag decides the time zone of them all. Input goes the other way and does not depend on
// the flag.
bool g_local = false;

// The whole text must be one number: "1.5" gives 1500000, while "2026-01-02" stops at the first
// dash and is left to the RFC 3339 reader.
std::optional<int64_t> parse_epoch(std::string_view t) {
  if (t.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::fixed);
  // from_chars also accepts "inf" and "nan", which have no place on the time line.
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
  const double micro = std::round(value * 1e6);
  // The bound lies just below the largest int64, about 9.223e18, so the cast cannot overflow.
  if (std::fabs(micro) > 9.2e18) return std::nullopt;
  return static_cast<int64_t>(micro);
}

}  // namespace

void use_local_time(bool local) { g_local = local; }

std::string time_text(int64_t microseconds, bool fraction) {
  int64_t seconds = microseconds / 1000000, micro = microseconds % 1000000;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 becomes second -1 with
  // 999999 microseconds, printed as 23:59:59.999999.
  if (micro < 0) {
    micro += 1000000;
    --seconds;
  }
  const auto when = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (g_local) {
    localtime_r(&when, &tm);
  } else {
    gmtime_r(&when, &tm);
  }
  char text[64];
  int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (fraction) n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%06lld", static_cast<long long>(micro));
  if (!g_local || tm.tm_gmtoff == 0) {
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "Z");
  } else {
    // The sign is printed separately, so the parts are taken from the absolute offset: -12600
    // gives 3 and 30, hence "-03:30".
    const long off = tm.tm_gmtoff < 0 ? -tm.tm_gmtoff : tm.tm_gmtoff;
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%c%02ld:%02ld", tm.tm_gmtoff < 0 ? '-' : '+',
                  off / 3600, off / 60 % 60);
  }
  return text;
}

std::optional<std::string> store_time_text(const unsigned char (&stamp)[8]) {
  int32_t seconds = 0, micro = 0;
  std::memcpy(&seconds, stamp, 4);
  std::memcpy(&micro, stamp + 4, 4);
  if ((seconds == 0 && micro == 0) || micro < 0 || micro > 999999) return std::nullopt;
  // Widened before multiplying, since 32 bits would overflow beyond 2147 seconds.
  return time_text(int64_t{seconds} * 1000000 + micro);
}

std::string check_time_text(const char *text) {
  std::string t(text);
  // 19 characters of date and time plus " UTC" make 23. Text of that shape that still does not
  // parse is returned unchanged.
  if (t.size() == 23 && t.compare(19, 4, " UTC") == 0)
    if (int64_t us = 0; parse_rfc3339(t.substr(0, 19) + "Z", &us)) return time_text(us, false);
  return t;
}

std::optional<int64_t> parse_time(std::string_view text) {
  if (std::optional<int64_t> us = parse_epoch(text)) return us;
  if (int64_t us = 0; parse_rfc3339(text, &us)) return us;
  return std::nullopt;
}

int64_t wall_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace quillctl
