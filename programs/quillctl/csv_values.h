// csv_values.h - the CSV lines of values that `archive feed` reads:
// point,time,value[,status], one value a line.
//
// time is "now" (or empty), seconds since 1970-01-01 UTC with up to six
// decimals (negative too), or an RFC 3339 time ("2027-01-02T03:04:05.25Z",
// "2027-01-02 03:04:05+01:00").  Spaces and tabs around a field are
// ignored; so are empty lines and lines starting with '#'.  The first line
// may be a header row (its first field is not a number).
#ifndef QUILLCTL_CSV_VALUES_H
#define QUILLCTL_CSV_VALUES_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "quillapi/history.h"

namespace quillctl {

// Parses one line into *v, with "now" at now_us.  Returns null, or why the
// line is no value.
const char *parse_value_line(std::string_view line, int64_t now_us, TevHistoryValue *v);

// An RFC 3339 time in microseconds since 1970 UTC; false when `text` is
// none or lies outside the years 0001 to 9999.
bool parse_rfc3339(std::string_view text, int64_t *us);

// Microseconds since 1970 UTC as RFC 3339 in UTC, with six decimals
// ("2027-01-02T03:04:05.250000Z").
std::string rfc3339(int64_t us);

// Splits input into lines and parses them, keeping the line numbers
// (1-based, every line counted) across calls.
class CsvValues {
 public:
  using Value = std::function<void(const TevHistoryValue &, int64_t line)>;
  using Bad = std::function<void(int64_t line, std::string_view text, const char *why)>;
  CsvValues(Value value, Bad bad) : value_(std::move(value)), bad_(std::move(bad)) {}

  // Parses the whole lines of `data`; with at_end a last line without its
  // newline too.  Returns the bytes used: the caller keeps the rest and
  // hands it in again in front of what follows.
  size_t parse(std::string_view data, bool at_end, int64_t now_us);
  int64_t lines() const { return line_; }

 private:
  void line(std::string_view text, int64_t now_us);
  Value value_;
  Bad bad_;
  int64_t line_ = 0;
  bool seen_data_ = false;
};

}  // namespace quillctl

#endif  // QUILLCTL_CSV_VALUES_H
