// The time text of the common runtime library.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "ports/rul.h"

namespace {

// Compares rul_ctime with known texts at the epoch, on a leap day, one second before 1970 and at
// both ends of the 32-bit range, and checks that the length stays the same.
TEST(RulCtime, EveryTimeHasOneFormAndLengthInUtc) {
  struct Case {
    int32_t seconds;
    const char *text;
  } const cases[] = {{0, "1970-01-01 00:00:00 UTC"},
                     {951825599, "2000-02-29 11:59:59 UTC"},
                     {-1, "1969-12-31 23:59:59 UTC"},
                     {INT32_MAX, "2038-01-19 03:14:07 UTC"},
                     {INT32_MIN, "1901-12-13 20:45:52 UTC"}};
  for (const Case &c : cases) {
    const char *text = rul_ctime(&c.seconds);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(RUL_CTIME_LENGTH));
  }
  // A null pointer is answered with a filler text, not with null.
  EXPECT_STREQ(rul_ctime(nullptr), "???????????????????????");
}

}  // namespace
