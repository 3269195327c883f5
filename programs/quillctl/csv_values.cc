// The CSV reader of `archive feed` and the RFC 3339 times of quillctl's
// history output: no allocation per line, numbers with std::from_chars,
// dates by day arithmetic (no time zone database, no locale).
#include "csv_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quillctl {
namespace {

// Turns CSV bytes into history values and converts between RFC 3339 text and microseconds since
// 1970. CsvValues::parse() cuts the buffer into lines, line() skips blank lines and comments, and
// parse_value_line() checks the fields; the result goes to value_ or, with a reason, to bad_. The
// line count and the header state last from one parse() call to the next, so one CsvValues object
// serves one input, fed in order.
constexpr int64_t kUsPerSecond = 1000000;
constexpr int64_t kUsPerDay = 86400 * kUsPerSecond;
// The largest whole number of seconds whose microseconds fit in 64 bits.
constexpr int64_t kMaxSeconds = INT64_MAX / kUsPerSecond - 1;

// The carriage return is stripped at the end only, so lines ending in CR LF read like those ending
// in LF.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// std::from_chars takes no leading plus sign, hence the strip. Comparing `end` refuses trailing
// text: "12x" would otherwise read as 12.
template <class T>
bool whole(std::string_view s, T *out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// "inf" and "nan" are accepted here, so callers that need a finite number test for it themselves.
bool real(std::string_view s, double *out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, which puts the leap day at its end: January and February
  // belong to the year before. 1970-01-01 becomes year 1969, era 4, year of era 369, day of year
  // 306, day of era 135080; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted by 399 first to round down to
  // their era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
void civil_from_days(int64_t z, int64_t *y, unsigned *m, unsigned *d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March as 0, so 10 and 11 are January and February, which go back to the
  // following calendar year.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// The length test comes first, so a text that is too short gives false and is not read past its
// end.
bool digits(std::string_view s, size_t at, size_t n, unsigned *out) {
  if (at + n > s.size()) return false;
  unsigned v = 0;
  for (size_t k = at; k < at + n; ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
    v = v * 10 + static_cast<unsigned>(s[k] - '0');
  }
  *out = v;
  return true;
}

// Seconds with up to six decimals, exactly; more decimals are rounded.
bool seconds(std::string_view s, int64_t *us) {
  // Exponent forms such as "1.5e3" go through a double and are only as exact as that. The bound on
  // x keeps the product within what llround() can return.
  if (s.find_first_of("eE") != std::string_view::npos) {
    double x = 0;
    if (!real(s, &x) || !std::isfinite(x) || std::fabs(x) > static_cast<double>(kMaxSeconds)) return false;
    *us = std::llround(x * 1e6);
    return true;
  }
  // The sign is taken off and applied to the total, because "-0.5" has the integer part 0, which
  // cannot carry it. "-1.25" gives 1000000 + 250000, then -1250000.
  const bool negative = !s.empty() && s.front() == '-';
  if (negative || (!s.empty() && s.front() == '+')) s.remove_prefix(1);
  const size_t dot = s.find('.');
  const std::string_view integer = s.substr(0, dot);
  int64_t whole_seconds = 0;
  if (!integer.empty() && !whole(integer, &whole_seconds)) return false;
  // ".5" and "5." are both accepted; an empty text or a lone dot is not.
  if (integer.empty() && dot == std::string_view::npos) return false;
  if (whole_seconds > kMaxSeconds) return false;
  int64_t fraction = 0;
  if (dot != std::string_view::npos) {
    const std::string_view f = s.substr(dot + 1);
    if (f.empty() && integer.empty()) return false;
    int64_t scale = 100000;
    for (size_t k = 0; k < f.size(); ++k) {
      if (f[k] < '0' || f[k] > '9') return false;
      // Six digits are summed and the seventh only rounds. "0.9999995" gives 999999 + 1 = 1000000,
      // which carries into the seconds when the total is added. Later digits are checked but
      // change nothing.
      if (k < 6) {
        fraction += (f[k] - '0') * scale;
        scale /= 10;
      } else if (k == 6 && f[k] >= '5') {
        ++fraction;
      }
    }
  }
  const int64_t total = whole_seconds * kUsPerSecond + fraction;
  *us = negative ? -total : total;
  return true;
}

}  // namespace

bool parse_rfc3339(std::string_view s, int64_t *us) {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // 20 characters is the shortest full form, "2027-01-02T03:04:05Z". The size test must stand
  // before the first s[4], as the fixed positions are read without further checks.
  if (!digits(s, 0, 4, &year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, &month) || s[7] != '-' ||
      !digits(s, 8, 2, &day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, &hour) ||
      s[13] != ':' || !digits(s, 14, 2, &minute) || s[16] != ':' || !digits(s, 17, 2, &second))
    return false;
  static constexpr unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The table gives February 29 days, so the 29th of a year that is no leap year needs its own
  // test.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
      (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 60)
    return false;
  size_t at = 19;
  int64_t fraction = 0;
  if (at < s.size() && s[at] == '.') {
    int64_t scale = 100000;
    size_t k = at + 1;
    for (; k < s.size() && s[k] >= '0' && s[k] <= '9'; ++k) {
      // `at` is the position of the dot, so this takes the first six decimals. Further ones are
      // dropped, not rounded as in seconds().
      if (k - at <= 6) fraction += (s[k] - '0') * scale;
      scale /= 10;
    }
    if (k == at + 1) return false;
    at = k;
  }
  int64_t offset_minutes = 0;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z') && at + 1 == s.size()) {
    // UTC
  } else if (at + 6 == s.size() && (s[at] == '+' || s[at] == '-') && s[at + 3] == ':') {
    unsigned oh = 0, om = 0;
    if (!digits(s, at + 1, 2, &oh) || !digits(s, at + 4, 2, &om) || oh > 23 || om > 59) return false;
    // The offset is subtracted below to reach UTC: 12:00:00+02:00 gives 120 minutes and becomes
    // 10:00:00Z.
    offset_minutes = (s[at] == '-' ? -1 : 1) * static_cast<int64_t>(oh * 60 + om);
  } else {
    return false;
  }
  if (second == 60) second = 59;  // a leap second: the last second of the minute
  const int64_t days = days_from_civil(year, month, day);
  *us = days * kUsPerDay +
        (static_cast<int64_t>(hour) * 3600 + minute * 60 + second - offset_minutes * 60) * kUsPerSecond + fraction;
  return true;
}

std::string rfc3339(int64_t us) {
  int64_t days = us / kUsPerDay, rest = us % kUsPerDay;
  // Division truncates towards zero, so times before 1970 leave a negative rest. For -1 the day
  // becomes -1 and the rest 86399999999, printed as 1969-12-31T23:59:59.999999Z.
  if (rest < 0) {
    rest += kUsPerDay;
    --days;
  }
  int64_t y = 0;
  unsigned m = 0, d = 0;
  civil_from_days(days, &y, &m, &d);
  const int64_t s = rest / kUsPerSecond;
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%06lldZ", static_cast<long long>(y), m, d,
                static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60),
                static_cast<long long>(s % 60), static_cast<long long>(rest % kUsPerSecond));
  return text;
}

// Returns null on success, else a fixed text with the reason. *v is written only on success.
const char *parse_value_line(std::string_view line, int64_t now_us, TevHistoryValue *v) {
  std::string_view field[4];
  size_t n = 0;
  for (size_t start = 0;;) {
    const size_t comma = line.find(',', start);
    // Tested before storing, so a fifth field cannot run past the array. A comma after the fourth
    // field counts as a fifth, even with nothing behind it.
    if (n == 4) return "expected point,time,value[,status]: more than four fields";
    field[n++] = trim(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (n < 3) return "expected point,time,value[,status]";
  uint64_t point = 0;
  double real_point = 0;
  // A point written as a real number is accepted when it is whole, such as "12.0" or "1e3". Zero
  // passes this block and is refused by the range test after it.
  if (!whole(field[0], &point)) {
    if (!real(field[0], &real_point) || real_point != std::floor(real_point) || real_point < 0 ||
        real_point > 4294967295.0)
      return "the point is not a whole number from 1";
    point = static_cast<uint64_t>(real_point);
  }
  if (point < 1 || point > UINT32_MAX) return "the point is not a whole number from 1 to 4294967295";
  int64_t time = now_us;
  const std::string_view t = field[1];
  if (!t.empty() && t != "now") {
    const bool dated = t.size() > 4 && t[4] == '-';
    double number = 0;
    // Tells a number that is too large from text that is no number: "1e300" fails in seconds() but
    // still reads as a real, so the message names the range instead of the format.
    if (!dated && !seconds(t, &time) && real(t, &number)) return "the time lies outside the years 1 to 9999";
    if (dated ? !parse_rfc3339(t, &time) : !seconds(t, &time))
      return dated ? "the time is not an RFC 3339 time with its zone (2027-01-02T03:04:05Z)"
                   : "the time is not 'now', seconds since 1970, or an RFC 3339 time";
    // The archive keeps times of the years 1 to 9999 only; saying so here
    // names the line instead of leaving the refusal to the archive.
    constexpr int64_t kEarliestUs = -62135596800LL * 1000000, kLatestUs = 253402300800LL * 1000000;
    if (time < kEarliestUs || time >= kLatestUs) return "the time lies outside the years 1 to 9999";
  }
  double value = 0;
  if (!real(field[2], &value) || !std::isfinite(value)) return "the value is not a finite number";
  uint32_t status = 0;
  // An empty fourth field is the same as none and leaves the status 0.
  if (n == 4 && !field[3].empty() && (!whole(field[3], &status) || status > 255))
    return "the status is not 0 to 255";
  *v = TevHistoryValue{time, value, static_cast<uint32_t>(point), status};
  return nullptr;
}

void CsvValues::line(std::string_view text, int64_t now_us) {
  // Blank lines and comments count too, so the number reported matches the line in the input.
  ++line_;
  const std::string_view t = trim(text);
  if (t.empty() || t.front() == '#') return;
  TevHistoryValue v{};
  if (const char *why = parse_value_line(t, now_us, &v); why != nullptr) {
    // A header row: the first line, starting with a name, not a number.
    const bool header = !seen_data_ && ((t.front() >= 'a' && t.front() <= 'z') || (t.front() >= 'A' && t.front() <= 'Z'));
    // Set after a failed line as well, so only the first line with content can pass as a header. A
    // row such as "point,time,value" there is skipped without a report; later it is an error.
    seen_data_ = true;
    if (!header) bad_(line_, text, why);
    return;
  }
  seen_data_ = true;
  value_(v, line_);
}

// Returns how many bytes were used up. The caller has to present the rest again with more data
// behind it: "1,now,2\n1,no" gives 8, and "1,no" waits for its line end.
size_t CsvValues::parse(std::string_view data, bool at_end, int64_t now_us) {
  size_t start = 0;
  for (;;) {
    const void *nl = std::memchr(data.data() + start, '\n', data.size() - start);
    if (nl == nullptr) break;
    const size_t end = static_cast<size_t>(static_cast<const char *>(nl) - data.data());
    line(data.substr(start, end - start), now_us);
    start = end + 1;
  }
  // The last line may lack its newline, so it is taken only once no more data will follow. Data
  // that ends in a newline adds no empty line to the count.
  if (at_end && start < data.size()) {
    line(data.substr(start), now_us);
    start = data.size();
  }
  return start;
}

}  // namespace quillctl
