// time_text.h - the one style of every time quillctl prints and reads.
//
// Output: RFC 3339, in UTC ("2026-01-02T03:04:05.250000Z"), or with
// --local in the local time zone with its offset
// ("2026-01-02T04:04:05.250000+01:00").  Input: RFC 3339 (a "Z" or an
// offset; fractions allowed; "T" or a space between date and time) or
// seconds since 1970-01-01 UTC (fractions allowed).
#ifndef QUILLCTL_TIME_TEXT_H
#define QUILLCTL_TIME_TEXT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillctl {

// Whether times are printed in the local time zone (--local) rather than
// in UTC; for the whole run, set once by main.
void use_local_time(bool local);

// Microseconds since 1970-01-01 UTC; `fraction` adds the six digits of
// the microseconds.
std::string time_text(int64_t microseconds, bool fraction = true);

// The admin store's 8-byte time (int32 seconds, int32 microseconds,
// little-endian); nothing for the all-zero stamp (no time yet) or for
// microseconds outside 0..999999.
std::optional<std::string> store_time_text(const unsigned char (&stamp)[8]);

// The archive check's "YYYY-MM-DD hh:mm:ss UTC" in this style; any other
// text (an empty one: never checked) as it is.
std::string check_time_text(const char *text);

// A time of the command line: microseconds since 1970-01-01 UTC, or
// nothing when `text` is neither RFC 3339 nor seconds since 1970.
std::optional<int64_t> parse_time(std::string_view text);

// Now, in microseconds since 1970-01-01 UTC (the wall clock).
int64_t wall_us();

}  // namespace quillctl

#endif  // QUILLCTL_TIME_TEXT_H
