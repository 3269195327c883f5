// Blank padding, the time forms and the folder settings of the record
// database, as the library relies on them.
#include "mirtal/mirtal_time.h"
#include "record_db_fixture.h"

namespace quill::testing {
namespace {

// Checks blank padding, the conversion between the two time forms, the time text and the folder
// settings by running tables of inputs through the helpers. Targets are prefilled with marker
// values, so that a write past the given width or on a refused call shows up. Only the last case
// runs on the database fixture; the others need no stores.
TEST(MoveSpFill, PadsCutsAndBlanks) {
  struct Case {
    const char *source;
    int16_t length;
    int16_t width;
    std::string expected;
  } cases[] = {
      {"abc", 3, 6, "abc   "}, {"abcdefgh", 8, 4, "abcd"}, {"ab\0cd", 5, 5, "ab   "},
      {nullptr, 5, 3, "   "},  {"abc", 0, 3, "   "},
  };
  // The length bounds the source and a NUL ends it sooner: "ab\0cd" with length 5 gives "ab" and
  // three blanks. A null source or a length of 0 gives blanks only.
  for (const Case &c : cases) {
    std::string target(static_cast<size_t>(c.width) + 1, '#');
    MOVESPFILL(c.source, c.length, target.data(), c.width);
    EXPECT_EQ(target.substr(0, static_cast<size_t>(c.width)), c.expected);
    EXPECT_EQ(target.back(), '#') << "no terminator is written";
  }
}

TEST(TimeForms, ConvertBothWaysAndKeepUnset) {
  struct Case {
    MirtalAdminTime admin;
    MirtalDbTime db;
  } cases[] = {
      {{1700000000, 123456}, {1700000000, 123456000}},
      {{0, 0}, {-1, 0}},              // no time <-> unset stamp
      {{-86400, 5}, {-86400, 5000}},  // before 1970
      {{0, 1}, {0, 1000}},
  };
  // Fractions scale by 1000, so 123456 microseconds are 123456000 nanoseconds. Only the pair {0,
  // 0} means no time; {0, 1} converts like any other.
  for (const Case &c : cases) {
    MirtalDbTime db{};
    ASSERT_EQ(XUST2XTS(&c.admin, &db), 0);
    EXPECT_EQ(db.seconds, c.db.seconds);
    EXPECT_EQ(db.nanoseconds, c.db.nanoseconds);
    MirtalAdminTime admin{};
    ASSERT_EQ(XTS2XUST(&c.db, &admin), 0);
    EXPECT_EQ(admin.seconds, c.admin.seconds);
    EXPECT_EQ(admin.microseconds, c.admin.microseconds);
  }
}

TEST(TimeForms, RefuseStampsThatCannotBeCarried) {
  MirtalDbTime db{7, 7};
  const MirtalAdminTime bad_admin[] = {{5, 1000000}, {5, -1}, {-1, 0}};
  for (const auto &a : bad_admin) {
    EXPECT_EQ(XUST2XTS(&a, &db), MIRTAL_E_TIME);
    EXPECT_EQ(db.seconds, 7) << "nothing written on failure";
  }
  MirtalAdminTime admin{7, 7};
  // {0, 999} is refused since 999 nanoseconds are less than one microsecond, and cutting them off
  // would give {0, 0}, the form of no time.
  const MirtalDbTime bad_db[] = {{5, 1000000000}, {5, -1}, {0, 999}};
  for (const auto &d : bad_db) EXPECT_EQ(XTS2XUST(&d, &admin), MIRTAL_E_TIME);
  EXPECT_EQ(XUST2XTS(nullptr, &db), MIRTAL_E_ARGUMENT);
}

TEST(TimeText, Gives23CharactersOrAnError) {
  // 123999 microseconds must print as .123, so the text cuts and does not round.
  const MirtalAdminTime t{1700000000, 123999};
  char text[24];
  std::memset(text, '#', sizeof text);
  int16_t error = -1;
  USTS2ASCII(&t, text, 23, &error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(std::string(text, 23), "2023-11-14 22:13:20.123");
  EXPECT_EQ(text[23], '#');

  const MirtalAdminTime unconvertible[] = {{0, 0}, {5, 1000000}};
  for (const auto &u : unconvertible) {
    std::memset(text, '#', sizeof text);
    USTS2ASCII(&u, text, 23, &error);
    EXPECT_EQ(error, MIRTAL_E_TIME);
    EXPECT_EQ(text[0], '#') << "text untouched on error";
  }
  USTS2ASCII(&t, nullptr, 23, &error);
  EXPECT_EQ(error, MIRTAL_E_ARGUMENT);
}

TEST_F(RecordDbContract, OtherHelpers) {
  EXPECT_EQ(OBXFolderSettings(nullptr), 0);
  EXPECT_EQ(OBXFolderSettings("/data/hist/"), 0);
  EXPECT_EQ(OBXFolderSettings(std::string(256, 'p').c_str()), MIRTAL_E_ARGUMENT);
}

}  // namespace
}  // namespace quill::testing
