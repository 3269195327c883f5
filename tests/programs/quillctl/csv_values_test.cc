// The CSV reader of `archive feed` and the RFC 3339 times of `history
// read`, on their own: every accepted form of a line, and what is refused.
#include "csv_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillctl {
namespace {

// Checks three things in isolation: parse_value_line on single lines, the CsvValues reader on text
// that arrives in pieces, and rfc3339 with parse_rfc3339 in both directions. Times are
// microseconds since 1970. This fixed instant is passed in as the present, so `now` and an empty
// time field have one exact expected value whenever the tests run.
constexpr int64_t kNow = 1798859045LL * 1000000;  // 2027-01-02T03:04:05Z

TEST(CsvValues, EachFormOfALineGivesItsValue) {
  // The columns do not follow the order of the line: a line reads point, time, value, status,
  // while a row lists time, value, point, status.
  struct Case {
    const char *line;
    int64_t time_us;
    double value;
    uint32_t point, status;
  } cases[] = {
      {"1,now,2", kNow, 2, 1, 0},
      {"1,,2", kNow, 2, 1, 0},
      {" 7 , 1767225600.25 , -3.5 , 9 ", 1767225600250000, -3.5, 7, 9},
      {"1,-1.5,0", -1500000, 0, 1, 0},
      {"1,0.0000005,0", 1, 0, 1, 0},            // the seventh decimal rounds
      {"1,12.3456789,0", 12345679, 0, 1, 0},
      {"1,.5,0", 500000, 0, 1, 0},
      {"1.0,now,+4", kNow, 4, 1, 0},
      {"4294967295,now,1e-3", kNow, 0.001, 4294967295u, 0},
      {"1,2027-01-02T03:04:05Z,1", kNow, 1, 1, 0},
      {"1,2027-01-02t03:04:05.25z,1", kNow + 250000, 1, 1, 0},
      {"1,2027-01-02 04:04:05.000001+01:00,1", kNow + 1, 1, 1, 0},
      {"1,2027-01-01T23:04:05-04:00,1", kNow, 1, 1, 0},
      {"1,2028-02-29T00:00:00Z,1", 1835395200LL * 1000000, 1, 1, 0},
      {"1,1969-12-31T23:59:59.5Z,1", -500000, 1, 1, 0},
      {"1,1e9,1", 1000000000LL * 1000000, 1, 1, 0},
      {"1,now,1,255", kNow, 1, 1, 255},
      {"1,now,1,", kNow, 1, 1, 0},
  };
  for (const Case &c : cases) {
    TevHistoryValue v{};
    const char *why = parse_value_line(c.line, kNow, &v);
    // Streaming `why` is sound although it is null on success, because gtest evaluates the message
    // only when the assertion fails.
    ASSERT_EQ(why, nullptr) << c.line << ": " << why;
    EXPECT_EQ(v.time_us, c.time_us) << c.line;
    EXPECT_EQ(v.value, c.value) << c.line;
    EXPECT_EQ(v.point, c.point) << c.line;
    EXPECT_EQ(v.status, c.status) << c.line;
  }
}

TEST(CsvValues, WhatIsNoValueIsRefusedWithItsReason) {
  struct Case {
    const char *line, *reason;
  } cases[] = {
      {"1,now", "expected point,time,value"},
      {"1,now,1,2,3", "more than four fields"},
      {"0,now,1", "the point"},
      {"4294967296,now,1", "the point"},
      {"1.5,now,1", "the point"},
      {"x,now,1", "the point"},
      {"1,yesterday,1", "the time"},
      {"1,1e300,1", "the time"},       // no 64-bit microsecond time
      {"1,9.3e12,1", "the time"},
      {"1,99999999999999,1", "the time"},
      {"1,1.2.3,1", "the time"},
      {"1,2027-01-02T03:04:05,1", "RFC 3339"},   // no zone
      {"1,2027-02-29T00:00:00Z,1", "RFC 3339"},  // 2027 is no leap year
      {"1,2027-13-01T00:00:00Z,1", "RFC 3339"},
      {"1,2027-01-02T24:00:00Z,1", "RFC 3339"},
      {"1,2027-01-02T03:04:05.Z,1", "RFC 3339"},
      {"1,2027-01-02T03:04:05+1:00,1", "RFC 3339"},
      {"1,now,nan", "finite"},
      {"1,now,inf", "finite"},
      {"1,now,", "finite"},
      {"1,now,1,256", "status"},
      {"1,now,1,-1", "status"},
  };
  for (const Case &c : cases) {
    TevHistoryValue v{};
    const char *why = parse_value_line(c.line, kNow, &v);
    // This has to stop the test on null, since the next line builds a std::string from `why`.
    ASSERT_NE(why, nullptr) << c.line;
    EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << c.line << ": " << why;
  }
}

TEST(CsvValues, LinesAreNumberedAcrossPiecesAndOnlyTheFirstMayBeAHeader) {
  const std::string input = "point, time, value\n1,now,1\nbad\n\n# note\r\n2,now,2\r\nname,now,3\n3,now,3";
  for (size_t cut = 0; cut <= input.size(); ++cut) {
    std::vector<int64_t> good, bad;
    CsvValues reader([&](const TevHistoryValue &, int64_t line) { good.push_back(line); },
                     [&](int64_t line, std::string_view, const char *) { bad.push_back(line); });
    std::string pending = input.substr(0, cut);
    // parse returns how many bytes it has used; the unused tail stays in front of the next piece.
    // The last line has no newline, so only the final call, with true, can complete it.
    pending.erase(0, reader.parse(pending, false, kNow));
    pending += input.substr(cut);
    pending.erase(0, reader.parse(pending, true, kNow));
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(good, (std::vector<int64_t>{2, 6, 8})) << "cut at " << cut;
    EXPECT_EQ(bad, (std::vector<int64_t>{3, 7})) << "cut at " << cut;
  }
}

TEST(CsvValues, TimesArePrintedInRfc3339AndReadBack) {
  // The last two values are the first microsecond of year 1 and the last of year 9999.
  for (int64_t us : {int64_t{0}, kNow + 250000, int64_t{-1500000}, int64_t{-62135596800000000},
                     int64_t{253402300799999999}}) {
    int64_t back = 0;
    ASSERT_TRUE(parse_rfc3339(rfc3339(us), &back)) << rfc3339(us);
    EXPECT_EQ(back, us) << rfc3339(us);
  }
  // Times before 1970 round down to the second: -1.5 s is second -2 plus 500000 microseconds,
  // hence 58.5 and not 59 with a negative fraction.
  EXPECT_EQ(rfc3339(-1500000), "1969-12-31T23:59:58.500000Z");
  EXPECT_EQ(rfc3339(kNow + 250000), "2027-01-02T03:04:05.250000Z");
}

}  // namespace
}  // namespace quillctl
