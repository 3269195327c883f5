// time_text.cc - RFC 3339 times in and out.
#include "time_text.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace quillctl {
namespace {

bool g_local = false;

// Days since 1970-01-01 of a proleptic Gregorian date (no time zone
// database involved).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// `count` decimal digits at text[at]; advances `at`.
bool digits(std::string_view text, size_t &at, size_t count, int &out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (size_t k = 0; k < count; ++k) {
    const char c = text[at + k];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  at += count;
  return true;
}

bool expect(std::string_view text, size_t &at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

std::optional<int64_t> parse_rfc3339(std::string_view t) {
  size_t at = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(t, at, 4, year) || !expect(t, at, '-') || !digits(t, at, 2, month) || !expect(t, at, '-') ||
      !digits(t, at, 2, day))
    return std::nullopt;
  if (at >= t.size() || (t[at] != 'T' && t[at] != 't' && t[at] != ' ')) return std::nullopt;
  ++at;
  if (!digits(t, at, 2, hour) || !expect(t, at, ':') || !digits(t, at, 2, minute) || !expect(t, at, ':') ||
      !digits(t, at, 2, second))
    return std::nullopt;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap) ||
      hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  int64_t micro = 0;
  if (at < t.size() && t[at] == '.') {
    ++at;
    int64_t scale = 100000;
    const size_t first = at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
      micro += (t[at] - '0') * scale;  // digits past the microseconds are cut
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;
  }
  int64_t offset = 0;
  if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
    ++at;
  } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
    const int sign = t[at] == '-' ? -1 : 1;
    ++at;
    int oh = 0, om = 0;
    if (!digits(t, at, 2, oh) || !expect(t, at, ':') || !digits(t, at, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    offset = sign * (oh * 3600 + om * 60);
  } else {
    return std::nullopt;  // a time without its zone names no instant
  }
  if (at != t.size()) return std::nullopt;
  const int64_t seconds = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                          hour * 3600 + minute * 60 + second - offset;
  return seconds * 1000000 + micro;
}

std::optional<int64_t> parse_epoch(std::string_view t) {
  if (t.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
  const double micro = std::round(value * 1e6);
  if (std::fabs(micro) > 9.2e18) return std::nullopt;
  return static_cast<int64_t>(micro);
}

}  // namespace

void use_local_time(bool local) { g_local = local; }

std::string time_text(int64_t microseconds, bool fraction) {
  int64_t seconds = microseconds / 1000000, micro = microseconds % 1000000;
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
  return time_text(int64_t{seconds} * 1000000 + micro);
}

std::string check_time_text(const char *text) {
  std::string t(text);
  if (t.size() == 23 && t.compare(19, 4, " UTC") == 0)
    if (const std::optional<int64_t> us = parse_rfc3339(t.substr(0, 19) + "Z")) return time_text(*us, false);
  return t;
}

std::optional<int64_t> parse_time(std::string_view text) {
  if (std::optional<int64_t> us = parse_epoch(text)) return us;
  return parse_rfc3339(text);
}

int64_t wall_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace quillctl
