// The status exports: a name and a sentence for every code of the library
// and of the stores, a generic text with the number for any other value.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <barrier>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "ports/mirtal_status.h"
#include "quillapi/quillapi.h"
#include "ports/viravizodoze_status.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The tests compare tev_status_name and tev_status_text with the status tables themselves,
// expanded by macros into rows of this type, so a code added to a table is covered without an edit
// here. The archive library's codes are checked through chosen examples instead. The remaining
// tests cover values outside the tables and two threads asking for unknown texts at once.
struct Code {
  int32_t code;
  const char *name;
  const char *prefix;  // how the sentence starts: the component
};

// Each macro turns one table entry into an initializer with its own trailing comma, so the entries
// run together as an array. The sentence is dropped, and the tests check its form only.
#define QUILL_LIBRARY_CODE_(name, value, text) {value, #name, ""},
#define QUILL_ADMIN_STORE_CODE_(name, value, text) {value, #name, "admin store: "},
#define QUILL_RECORD_DATABASE_CODE_(name, value, text) {value, #name, "record database: "},
const Code kLibraryCodes[] = {TEV_STATUS_TABLE(QUILL_LIBRARY_CODE_)};
const Code kStoreCodes[] = {VIRAVIZODOZE_STATUS_TABLE(QUILL_ADMIN_STORE_CODE_)
                                MIRTAL_STATUS_TABLE(QUILL_RECORD_DATABASE_CODE_)};

// The wording must match the library's exactly, number included, since the tests compare whole
// strings.
std::string unknown_text(int32_t code) {
  return "unknown status " + std::to_string(code) +
         " (not a code of the library, the admin store, the record database or the archive library)";
}

TEST(StatusTest, EveryCodeOfTheLibraryAndTheStoresHasANameAndASentence) {
  for (const Code &c : kLibraryCodes) {
    EXPECT_STREQ(tev_status_name(c.code), c.name);
    const std::string text = tev_status_text(c.code);
    EXPECT_GT(text.size(), 6u) << c.name;
    // A code with a name but no sentence would fall through to the generic text, which is long
    // enough to pass the length check.
    EXPECT_NE(text, unknown_text(c.code)) << c.name;
  }
  for (const Code &c : kStoreCodes) {
    const std::string text = tev_status_text(c.code);
    // Success and "not found" are shared with the library and read as its.
    if (c.code == TEV_OK || c.code == TEV_E_NOT_FOUND) {
      EXPECT_THAT(tev_status_name(c.code), StartsWith("TEV_")) << c.name;
      continue;
    }
    EXPECT_STREQ(tev_status_name(c.code), c.name);
    EXPECT_THAT(text, StartsWith(c.prefix)) << c.name;
    EXPECT_GT(text.size(), std::string(c.prefix).size() + 6) << c.name;
  }
}

TEST(StatusTest, NamesAndSentencesOfSomeCodes) {
  struct Case {
    int32_t code;
    const char *name;
    const char *says;
  } cases[] = {
      {0, "TEV_OK", "success"},
      {-3, "TEV_E_NOT_FOUND", "no such repository"},
      {-81, "TEV_E_PERMISSION", "permission denied"},
      {-2046, "TEV_E_QUEUE_SIZE_RANGE", "queue size"},
      {-9, "MIRTAL_E_RECORD_EXISTS", "record database: "},
      {1, "MIRTAL_S_NOT_OPEN", "not opened"},
      {-3122, "MIRTAL_E_BUSY", "locked"},
      {-5010, "VIZ_E_STALE", "admin store: the record changed"},
      {-1, "TEVUSER_E_NOT_RUNNING", "archive library: no archive answers"},
      {-2, "TEVUSER_E_TIMEOUT", "archive library: "},
      {-15, "TEVUSER_E_NO_MEMORY", "archive library: "},
      {-17, "TEVUSER_E_PEER", "archive library: the process at the archive's socket"},
      {-9, "MIRTAL_E_RECORD_EXISTS", "record database: "},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(tev_status_name(c.code), c.name);
    EXPECT_THAT(tev_status_text(c.code), HasSubstr(c.says)) << c.code;
  }
}

TEST(StatusTest, AnyOtherValueIsUnknownWithItsNumber) {
  // The two ends of int32_t show that the number is printed in full with its sign.
  for (int32_t code : {-18, -30, 2, -5099, -3199, -2056, 12345, INT32_MIN, INT32_MAX}) {
    EXPECT_STREQ(tev_status_name(code), "UNKNOWN") << code;
    EXPECT_EQ(tev_status_text(code), unknown_text(code));
  }
}

TEST(StatusTest, AnUnknownTextIsNotOverwrittenByAnotherThread) {
  std::barrier both(2);
  std::string seen[2];
  auto ask = [&](int k, int32_t code) {
    // The pointer is kept across the barrier and copied only afterwards. With one buffer for both
    // threads, the later text would stand in both results and one comparison would fail. The copy
    // is made inside the thread because storage belonging to a thread ends with it.
    const char *text = tev_status_text(code);
    both.arrive_and_wait();  // the other thread has formatted its text too
    seen[k] = text;
  };
  std::thread first(ask, 0, -1111), second(ask, 1, -2222);
  first.join();
  second.join();
  EXPECT_EQ(seen[0], unknown_text(-1111));
  EXPECT_EQ(seen[1], unknown_text(-2222));
}

}  // namespace
