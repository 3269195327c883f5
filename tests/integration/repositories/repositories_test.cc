// Repositories on the real admin store and record database, each test in a
// fresh data directory: create, read both copies, change, list, rename,
// delete and restore, checking both stores.  The record database is read
// directly through RDBVALS.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ports/mirtal.h"
#include "ports/quillbase.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/field_tags.h"
#include "ports/formats/packing.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

namespace {

namespace field = quill::records::field;
namespace type = quill::records::type;
using quill::records::tag;

using quill::testing::wide_tuning;

// Changes go in through the exports, and the results are read back below them: the db_ helpers
// fetch a field of the record, admin_header() fetches the header from the admin store. A test can
// so tell which of the two stores a call reached.
class RepositoriesOnRealStores : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tev_initialize(), 0);
    TuningParameters t = wide_tuning();
    ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
  }
  void TearDown() override { tev_uninitialize(); }

  // Adds a repository with a path and a few values of its own.
  int32_t add(const char *name, int32_t numpts = 700) {
    char path[256];
    std::snprintf(path, sizeof path, "/data/%s", name);
    // The tests count on these values: numpts 700, queue size 800, future 30 (300 in the record,
    // which holds tenths) and threshold 2.5. What is passed as null gets its default.
    int32_t number = 0, queue_size = 800, future = 30;
    float threshold = 2.5f;
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failure
    // the caller gets whatever is in number, which starts at 0.
    EXPECT_EQ(tev_add_repository_V4(&number, name, path, nullptr, &numpts, &queue_size, &future, nullptr,
                                    nullptr, &threshold, nullptr, nullptr, nullptr, nullptr),
              0)
        << name;
    return number;
  }

  // One field of repository n's record.
  static int32_t db_i32(int32_t n, uint16_t f) { return read<int32_t>(n, f, type::kInt32); }
  static int16_t db_i16(int32_t n, uint16_t f) { return read<int16_t>(n, f, type::kInt16); }
  static float db_real(int32_t n, uint16_t f) { return read<float>(n, f, type::kReal); }
  // Text fields come back padded with blanks and without a terminating null. For text the width
  // itself is passed as the type, so the buffer must be exactly that wide.
  static std::string db_text(int32_t n, uint16_t f, int16_t width) {
    std::vector<char> buffer(static_cast<size_t>(width));
    read_into(n, f, width, buffer.data());
    std::string s(buffer.begin(), buffer.end());
    // With "beta" in 15 characters the last non-blank is at 3, so 4 characters are kept. For an
    // all-blank field the search gives npos, npos + 1 wraps to 0, and the result is empty.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // Zero or less means that the repository has no record; the deletion tests rely on this.
  static int32_t record_of(int32_t n) { return RepositoryRecid(static_cast<uint16_t>(n)); }

  // Takes two steps, since the admin store reads a header by its index and not by the repository
  // number. Valid indexes start at 1. If a step fails, the test is marked failed and the header
  // may come back zeroed.
  static RepositoryHeader admin_header(int32_t n) {
    int16_t index = 0;
    RepositoryHeader h{};
    EXPECT_EQ(SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(n), &index), 0);
    EXPECT_GT(index, 0);
    EXPECT_EQ(GetVIRAvizOdozeOneRepository(index, &h), 0);
    return h;
  }

 private:
  // V must have the size that belongs to type t, because RDBVALS writes through an untyped
  // pointer. A failed ASSERT in read_into() leaves that function alone, so this one still returns,
  // with a zero value.
  template <class V>
  static V read(int32_t n, uint16_t f, int16_t t) {
    V v{};
    read_into(n, f, t, &v);
    return v;
  }
  static void read_into(int32_t n, uint16_t f, int16_t t, void *out) {
    const int32_t tags[] = {tag(f)};
    const int16_t types[] = {t};
    // The status starts at a failing value, so a call that left it untouched would not pass for a
    // success.
    int16_t error = 0, status = -3;
    int32_t record = record_of(n);
    ASSERT_GT(record, 0) << "repository " << n << " has a record";
    RDBVALS(record, 1, tags, types, out, &error, &status);
    ASSERT_EQ(status, 0);
  }

  quill::testing::TempHome home_;
};

// The first argument of tev_get_parameters_V4 selects the copy to read. Both are fetched right
// after creation, where they must agree; the setters that follow then drive them apart.
TEST_F(RepositoriesOnRealStores, BothCopiesAgreeAfterCreationAndSettersChangeTheConfiguredOnes) {
  const int32_t n = add("alpha");
  ASSERT_GT(n, 0);

  char name0[32], name1[32], path0[256], path1[256], backup0[256], backup1[256];
  // Nine of the ten slots are used, in the order of the parameters: 0 is numpts, 4 the file size,
  // and 5 to 8 are those after the threshold.
  int32_t v0[10], v1[10];
  float t0 = 0, t1 = 0;
  ASSERT_EQ(tev_get_parameters_V4(0, n, name0, path0, backup0, &v0[0], &v0[1], &v0[2], &v0[3], &v0[4], &t0,
                                  &v0[5], &v0[6], &v0[7], &v0[8]),
            0);
  ASSERT_EQ(tev_get_parameters_V4(1, n, name1, path1, backup1, &v1[0], &v1[1], &v1[2], &v1[3], &v1[4], &t1,
                                  &v1[5], &v1[6], &v1[7], &v1[8]),
            0);
  EXPECT_STREQ(name0, "alpha");
  EXPECT_STREQ(name1, "alpha");
  EXPECT_STREQ(path0, path1);
  EXPECT_STREQ(path1, "/data/alpha/");
  EXPECT_EQ(t0, t1);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(v0[k], v1[k]) << k;
  EXPECT_EQ(v1[0], 700);
  EXPECT_EQ(v1[4], 100) << "default file size, decoded";

  // One parameter: the configured copies change in both stores, the
  // copies in effect stay.
  int32_t numpts = 500;
  ASSERT_EQ(tev_set_numpts(n, &numpts), 0);
  int32_t configured = 0, current = 0;
  ASSERT_EQ(tev_get_numpts(n, &configured, &current), 0);
  EXPECT_EQ(configured, 500);
  EXPECT_EQ(current, 700);
  EXPECT_EQ(db_i32(n, field::kNumpts), 500);
  EXPECT_EQ(db_i32(n, field::kCurrentNumpts), 700);

  // Units on the way to the record: time values tenfold, sizes decoded.
  int32_t timespan = 300000000, filesize = 300;
  ASSERT_EQ(tev_set_timespan_V2(n, &timespan), 0);
  ASSERT_EQ(tev_set_filesize_V3(n, &filesize), 0);
  EXPECT_EQ(admin_header(n).timespan, 300000000);
  // Tenfold, 300000000 would be 3000000000, more than an int32_t can hold, so the record gets the
  // largest value, 2147483647. The admin store keeps the value as given.
  EXPECT_EQ(db_i32(n, field::kTimespan), 2147483647);
  EXPECT_EQ(db_i32(n, field::kFilesize), 300);
  // The admin store holds the size in its encoded form, the record the plain 300.
  EXPECT_EQ(admin_header(n).filesize, EncodeFileSetSizeToInternalFormat(300));

  // The text is \data\\alpha_moved. The setter turns backslashes into slashes, folds the double
  // one into one and adds a closing slash, all in the caller's buffer, which must therefore be
  // writable and have room.
  char path[256] = "\\data\\\\alpha_moved";
  ASSERT_EQ(tev_set_path(n, path), 0);
  EXPECT_STREQ(path, "/data/alpha_moved/");
  EXPECT_EQ(db_text(n, field::kPath, 255), "/data/alpha_moved/");
  EXPECT_EQ(db_text(n, field::kCurrentPath, 255), "/data/alpha/");
}

TEST_F(RepositoriesOnRealStores, AllParametersAtOnceReachBothStores) {
  const int32_t n = add("beta");
  char path[256] = "/data/beta2";
  char backup[256] = "/backup/beta2";
  const int32_t numpts = 900, queue = 1200, future = 25, past = 35, filesize = 400, timespan = 5000,
                cache = 300, insert = 70, empty = 7;
  const float threshold = 4.5f;
  // The null name leaves the name as it is; every other value is given.
  ASSERT_EQ(tev_set_parameters_V4(n, nullptr, path, backup, &numpts, &queue, &future, &past, &filesize,
                                  &threshold, &timespan, &cache, &insert, &empty),
            0);
  const RepositoryHeader h = admin_header(n);
  EXPECT_STREQ(h.path, "/data/beta2/");
  EXPECT_STREQ(h.backup_path, "/backup/beta2/");
  EXPECT_EQ(h.numpts, 900);
  // Still the 700 from add(): setting parameters does not touch the values in effect.
  EXPECT_EQ(h.current_numpts, 700);
  EXPECT_EQ(h.future, 25);
  EXPECT_EQ(h.empty_filesets, 7);
  EXPECT_EQ(db_text(n, field::kPath, 255), "/data/beta2/");
  EXPECT_EQ(db_i32(n, field::kNumpts), 900);
  EXPECT_EQ(db_i32(n, field::kQueueSize), 1200);
  // Times are held in tenths in the record: 25 becomes 250, 35 becomes 350 and, below, 5000
  // becomes 50000.
  EXPECT_EQ(db_i32(n, field::kFuture), 250);
  EXPECT_EQ(db_i32(n, field::kPast), 350);
  EXPECT_EQ(db_i32(n, field::kFilesize), 400);
  EXPECT_EQ(db_real(n, field::kThreshold), 4.5f);
  EXPECT_EQ(db_i32(n, field::kTimespan), 50000);
  EXPECT_EQ(db_i32(n, field::kCache), 300);
  EXPECT_EQ(db_i32(n, field::kInsertSize), 70);

  // A name the record cannot hold changes the admin store only.
  ASSERT_EQ(tev_set_parameters_V4(n, "twenty_characters_xy", nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_STREQ(admin_header(n).name, "twenty_characters_xy");
  // Empty, so not even the first 15 of the 20 characters were written.
  EXPECT_EQ(db_text(n, field::kName, 15), "");

  // The listing cuts it to 15 characters.
  RepositoryListEntry entries[4];
  int16_t capacity = 4, count = 0;
  ASSERT_EQ(tev_get_all_repositories(&capacity, entries, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(entries[0].name, "twenty_characte");
}

TEST_F(RepositoriesOnRealStores, ListNameRenameDeleteAndRestore) {
  const int32_t a = add("alpha"), b = add("beta"), c = add("gamma");
  ASSERT_EQ(a, 1);
  ASSERT_EQ(b, 2);
  ASSERT_EQ(c, 3);

  int32_t count32 = 0;
  ASSERT_EQ(tev_numrep(&count32), 0);
  EXPECT_EQ(count32, 3);
  RepositoryListEntry entries[3];
  int16_t capacity = 2, count = 0;
  // Two entries are too few for three repositories. The call fails but still reports the count, so
  // a caller can come back with enough room, as is done next.
  EXPECT_EQ(tev_get_all_repositories(&capacity, entries, &count), -2041);
  EXPECT_EQ(count, 3);
  capacity = 3;
  ASSERT_EQ(tev_get_all_repositories(&capacity, entries, &count), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(entries[1].repository_number, 2);
  EXPECT_STREQ(entries[1].name, "beta");
  EXPECT_EQ(entries[1].repository_status, REPOSITORY_CREATED);

  int32_t number = 0;
  ASSERT_EQ(tev_get_num(&number, "gamma"), 0);
  EXPECT_EQ(number, 3);
  char name[32];
  ASSERT_EQ(tev_get_name(2, name), 0);
  EXPECT_STREQ(name, "beta");

  // Renaming writes the configured name of the record only.
  EXPECT_EQ(tev_set_name(b, "beta_renamed"), 0);
  EXPECT_EQ(db_text(b, field::kName, 15), "beta_renamed");
  EXPECT_EQ(db_text(b, field::kRecordName, 15), "beta");
  EXPECT_STREQ(admin_header(b).name, "beta");
  // The status is 0 for a refused name too, so the unchanged field below is the real check.
  EXPECT_EQ(tev_set_name(b, "gamma"), 0) << "taken: nothing written";
  EXPECT_EQ(db_text(b, field::kName, 15), "beta_renamed");

  // Deleting: the admin store keeps the header at 2; the record goes.
  ASSERT_EQ(tev_delrep(b), 0);
  int16_t status = 0;
  ASSERT_EQ(tev_get_repos_status(b, &status), 0);
  EXPECT_EQ(status, REPOSITORY_DELETED);
  EXPECT_LE(record_of(b), 0);
  EXPECT_GT(record_of(a), 0);

  ASSERT_EQ(tev_undelrep(b), 0);
  ASSERT_EQ(tev_get_repos_status(b, &status), 0);
  // A restored repository is in use, whereas a new one has the status created, as the listing
  // above shows.
  EXPECT_EQ(status, REPOSITORY_IN_USE);
  EXPECT_GT(record_of(b), 0) << "the deleted record is made anew from the header";

  // A record that still exists at 2 is restored with the header.
  {
    const int32_t tags[] = {tag(field::kRepositoryStatus)};
    const int16_t types[] = {type::kInt16};
    // Marks the record of "gamma" as deleted directly in the record database. The repository was
    // never deleted through an export, so its record is still there to be restored.
    int16_t two = REPOSITORY_DELETED, error = 0, st = -3;
    WDBVALS(record_of(c), 1, tags, types, &two, &error, &st);
    ASSERT_EQ(st, 0);
  }
  ASSERT_EQ(tev_undelrep(c), 0);
  EXPECT_EQ(db_i16(c, field::kRepositoryStatus), REPOSITORY_IN_USE);
}

TEST_F(RepositoriesOnRealStores, ARestoredRepositoryGetsARecordThatLaterChangesReach) {
  const int32_t a = add("alpha"), b = add("beta");
  int32_t numpts = 555;
  // Makes the configured and the current value differ before the deletion, so the checks below can
  // tell whether each was put back in its own field.
  ASSERT_EQ(tev_set_numpts(b, &numpts), 0);  // configured 555, in effect 700
  ASSERT_EQ(tev_delrep(b), 0);
  ASSERT_LE(record_of(b), 0);
  ASSERT_EQ(tev_undelrep(b), 0);

  ASSERT_GT(record_of(b), 0);
  // A restored repository that ended up on the record of "alpha" would pass many of the field
  // checks, so the two record numbers are compared.
  EXPECT_NE(record_of(b), record_of(a));
  EXPECT_EQ(db_text(b, field::kRecordName, 15), "beta");
  EXPECT_EQ(db_i16(b, field::kRepositoryNumber), b);
  EXPECT_EQ(db_i16(b, field::kRepositoryStatus), REPOSITORY_IN_USE);
  EXPECT_EQ(db_text(b, field::kPath, 255), "/data/beta/");
  EXPECT_EQ(db_i32(b, field::kNumpts), 555);
  EXPECT_EQ(db_i32(b, field::kCurrentNumpts), 700);
  EXPECT_EQ(db_i32(b, field::kFuture), 300) << "tenths";
  EXPECT_EQ(db_i32(b, field::kFilesize), 100) << "decoded";
  EXPECT_EQ(db_real(b, field::kCurrentThreshold), 2.5f);

  const int32_t queue_size = 1500;
  ASSERT_EQ(tev_set_queue_size(b, &queue_size), 0);
  EXPECT_EQ(admin_header(b).queue_size, 1500);
  EXPECT_EQ(db_i32(b, field::kQueueSize), 1500);
  // The neighbour keeps the 800 from add(), so the setter hit one record and not both.
  EXPECT_EQ(db_i32(a, field::kQueueSize), 800);
}

TEST_F(RepositoriesOnRealStores, AfterTheHighestIsDeletedSettersReachTheNewRepositorysOwnRecord) {
  const int32_t a = add("alpha"), b = add("beta");
  ASSERT_EQ(tev_delrep(b), 0);
  const int32_t c = add("gamma");
  // The deleted repository keeps its header, so its number 2 is not handed out again and the next
  // one is 3.
  ASSERT_EQ(c, 3);
  int32_t numpts = 4321;
  ASSERT_EQ(tev_set_numpts(c, &numpts), 0);
  // Checks that the record found belongs to "gamma"; the last line checks that the change did not
  // land in the record of "alpha".
  EXPECT_EQ(db_text(c, field::kRecordName, 15), "gamma");
  EXPECT_EQ(db_i32(c, field::kNumpts), 4321);
  EXPECT_EQ(db_i32(a, field::kNumpts), 700);
}

}  // namespace
