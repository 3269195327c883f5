// The database halves of the file set functions, called directly.
#include <limits>

#include "mirror/fileset_occurrences.h"
#include "mirror/fileset_record_lifecycle.h"
#include "ports/mirtal.h"
#include "unit/filesets/fileset_fixture.h"

namespace quill::testing {
namespace {

// Calls the record-side file set functions directly on a record seeded through the fakes, with no
// exported function in between. The helper occurrence() builds the starting record. The tests then
// check the status returned, the occurrence offered and the number of occurrences left behind. A
// refused or failed call must leave that number as it was.
class OccurrencesTest : public FileSetTest {
 protected:
  // Occurrence k with a record status and a configured and current path.
  void occurrence(int16_t k, int16_t status, const char *path, const char *current) {
    // The count is only ever raised here, so seeding a lower occurrence later does not cut off
    // higher ones. A failed ASSERT leaves this helper only; the calling test runs on.
    if (occurrences() < k) {
      ASSERT_EQ(setNumFilesets(record_, k), 0);
    }
    fakes::set_i16(record_, tag(field::kFsRecordStatus, k), status);
    fakes::set_text(record_, tag(field::kFsPath, k), path);
    fakes::set_text(record_, tag(field::kCurrentFsPath, k), current);
  }
};

struct SearchCase {
  const char *name;
  // Occurrence to leave out of the search, 0 for none.
  int16_t exclude;
  const char *path;
  int32_t status;
  int16_t found;
};

TEST_F(OccurrencesTest, SearchComparesPathsByteForByte) {
  occurrence(1, 1, "/a/", "/a/");
  occurrence(2, 0, "/empty/", "/empty/");
  occurrence(3, 0, "/b/", "/old/b/");
  occurrence(4, 2, "/c/", "/c/");
  const SearchCase cases[] = {
      {"a path in use", 0, "/a/", TEV_E_PATH_IN_USE, 0},
      {"a deleted occurrence holds it", 0, "/c/", TEV_E_PATH_IN_USE, 0},
      {"letter case counts", 0, "/A/", TEV_OK, 2},
      {"an empty occurrence of that path comes first", 0, "/b/", TEV_OK, 3},
      {"its current path counts too", 0, "/old/b/", TEV_OK, 3},
      {"otherwise the lowest empty one", 0, "/new/", TEV_OK, 2},
      {"left out, the path in use is its own", 1, "/a/", TEV_OK, 0},
      {"with an exclusion nothing is offered", 1, "/b/", TEV_OK, 0},
      {"with an exclusion others still refuse", 3, "/a/", TEV_E_PATH_IN_USE, 0},
  };
  for (const SearchCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from -1 shows that the search sets the result to 0 itself when it refuses or has
    // nothing to offer.
    int16_t found = -1;
    EXPECT_EQ(mirror::find_fileset_occurrence(number_, c.exclude, c.path, &found), c.status);
    EXPECT_EQ(found, c.found);
  }
  EXPECT_EQ(fakes::count("RDBVALS"), static_cast<int>(std::size(cases))) << "one read per search";
  int16_t found = -1;
  EXPECT_EQ(mirror::find_fileset_occurrence(77, 0, "/a/", &found), TEV_E_NOT_FOUND);
  EXPECT_EQ(found, 0);
}

TEST_F(OccurrencesTest, PlacingAnOccurrenceChecksBeforeItRaisesTheCount) {
  mirror::OccurrenceValues v;
  v.path = "/p/";
  v.fs_record_status = 3;
  // 113 is the highest occurrence accepted, so 114 gets the range error.
  EXPECT_EQ(mirror::append_fileset_occurrence(number_, 114, &v), TEV_E_FILESET_RANGE);
  EXPECT_EQ(mirror::append_fileset_occurrence(number_, 0, &v), TEV_E_NOT_FOUND);
  EXPECT_EQ(mirror::append_fileset_occurrence(number_, 1, nullptr), TEV_E_NOT_FOUND);
  EXPECT_EQ(fakes::count("setNumFilesets"), 0);

  // The failure hits one write only, so the same call succeeds when repeated.
  fakes::fail("WDBVALS", -4321, 1);
  EXPECT_EQ(mirror::append_fileset_occurrence(number_, 113, &v), -4321);
  EXPECT_EQ(occurrences(), 0) << "the count is put back";
  ASSERT_EQ(mirror::append_fileset_occurrence(number_, 113, &v), TEV_OK);
  EXPECT_EQ(occurrences(), 113);
  EXPECT_EQ(db_i16(field::kFsRecordStatus, 113), 3);
}

TEST_F(OccurrencesTest, AnAddedFileSetsOwnValuesAreCheckedAgainstTheDatabaseLimits) {
  struct Case {
    const char *name;
    int32_t size;
    float threshold;
    int32_t timespan;
    int32_t status;
  };
  const Case cases[] = {
      {"within", 5, 1.0f, 600, TEV_OK},
      {"size", 2001, 1.0f, 600, TEV_E_FILESIZE_RANGE},
      {"NaN threshold", 5, std::numeric_limits<float>::quiet_NaN(), 600, TEV_E_THRESHOLD_RANGE},
      {"time span in tenths", 5, 1.0f, -1001, TEV_E_TIMESPAN_RANGE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Without a fresh record, the occurrence added by the first case would spoil the expected
    // count of 0 in the others.
    SetUp();
    mirror::AddedFileSet added;
    added.fileset = 1;
    added.path = "/x";
    added.size = c.size;
    added.threshold = c.threshold;
    added.timespan = c.timespan;
    EXPECT_EQ(mirror::mirror_added_fileset(number_, added), c.status);
    EXPECT_EQ(occurrences(), c.status == TEV_OK ? 1 : 0);
  }
}

}  // namespace
}  // namespace quill::testing
