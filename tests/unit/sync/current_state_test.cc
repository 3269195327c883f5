// The values in effect from the archives into both stores, and the limits
// back to the archives, on the fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "ports/tevuser.h"
#include "quillapi/quillapi.h"
#include "ports/formats/field_tags.h"
#include "support/wide_tuning.h"

namespace quill::testing {
namespace {

namespace field = records::field;
using records::tag;

// The tests run the loads, which carry an archive's values in effect into the admin store or the
// record database, and the writes, which send the past and future limits the other way. SetUp
// builds two repositories with running archives; a test then alters an archive or makes a fake
// call fail, runs the calls, and reads the stores and the recorded calls. The two stores differ in
// units, which many expected numbers rest on: the admin store keeps sizes in bytes and times as
// the archive gives them, the record keeps MiB and tenths.
constexpr int32_t MiB = 1 << 20;

// Two repositories in both stores, "alpha" with three file sets and
// "beta" with one, each with a running archive whose values in effect
// differ from every configured and current value.
class CurrentStateTest : public ::testing::Test {
 protected:
  // Tests with a table of cases call this again for each row, so it must start from reset fakes.
  // The calls are cleared last, or those made while seeding would enter the counts.
  void SetUp() override {
    fakes::reset();
    // The limits must admit the archives' values set in add, because the admin store load checks
    // them before it writes.
    TuningParameters t = wide_tuning();
    ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
    alpha_ = add("alpha", 3);
    beta_ = add("beta", 1);
    fakes::clear_calls();
  }

  // Builds the header, record and archive of one repository under the number it returns. The
  // copies hold different values on purpose, so a result shows its source: the threshold is 1 in
  // the header, 2.5 in the record and 4.5 in the archive.
  int16_t add(const char *name, int filesets) {
    RepositoryHeader h{};
    std::strcpy(h.name, name);
    h.repository_status = REPOSITORY_IN_USE;
    h.numpts = h.current_numpts = 100;
    h.queue_size = h.current_queue_size = 100;
    h.threshold = h.current_threshold = 1;
    h.timespan = h.current_timespan = 100;
    h.cache = h.current_cache = 1;
    h.insert_size = h.current_insert_size = 1;
    h.filesize = 10 * MiB;
    h.future = 70, h.past = 3600;
    const int16_t number = fakes::add_repository(h);
    const int32_t record = fakes::add_repository_record(name, number);
    // The record counts in MiB, so this is 20 MiB, against 10 in the header and 40 in the archive.
    fakes::set_i32(record, tag(field::kFilesize), 20);
    fakes::set_real(record, tag(field::kCurrentThreshold), 2.5f);
    fakes::set_i32(record, tag(field::kCurrentTimespan), 7770);
    // These are tenths with a remainder, to show how the division rounds: 36005 becomes 3600 and
    // -15 becomes -1, toward zero.
    fakes::set_i32(record, tag(field::kPast), 36005);
    fakes::set_i32(record, tag(field::kFuture), -15);
    fakes::set_occurrences(record, static_cast<int16_t>(filesets));

    fakes::Archive &a = fakes::archive(number);
    a.path = std::string("/data/") + name;
    a.numpts = 500, a.queue_size = 700, a.threshold = 4.5f, a.timespan = 3000;
    a.cache = 16, a.insert_size = 64, a.empty_filesets = 3;
    a.filesize = 40 * MiB;
    // File sets count from 1, and their values follow the number: file set 2 has status 12, size
    // 32 MiB and time span 602, so a mix-up between file sets would show.
    for (int k = 1; k <= filesets; ++k) {
      FileSetEntry e{};
      e.fs_record_status = 1;
      // Well apart from the archive's 75, so a test can tell which of the two status values was
      // stored.
      e.fs_status_value = 0.25f * static_cast<float>(k);
      fakes::add_fileset(static_cast<uint16_t>(number), e);
      fakes::ArchiveFileSet f;
      f.status = static_cast<int16_t>(10 + k);
      f.path = a.path + "/fs" + std::to_string(k) + "/";
      f.start_time = {1, 0, 0, 0, 5, 0, 0, 0};  // seconds 1, microseconds 5
      f.size = (30 + k) * MiB, f.threshold = 5.5f, f.timespan = 600 + k;
      f.status_value = 75;
      a.filesets.push_back(f);
    }
    return number;
  }

  static RepositoryHeader &header(int16_t n) { return fakes::repository(static_cast<uint16_t>(n))->header; }
  // The fake's pointer is dereferenced unchecked, so the repository and the file set must exist.
  static FileSetEntry &entry(int16_t n, int16_t k) { return *fakes::fileset(static_cast<uint16_t>(n), k); }
  static int32_t record(int16_t n) { return fakes::record_id(header(n).name); }
  // Reads occurrence k of a field that the record repeats for each file set, with k counted from
  // 1.
  static int32_t occ_i32(int16_t n, uint16_t f, int16_t k) {
    return fakes::get_i32(record(n), tag(f, static_cast<uint16_t>(k)));
  }

  int16_t alpha_ = 0, beta_ = 0;
};

TEST_F(CurrentStateTest, AdminStoreLoadStoresTheValuesInEffectAsCurrentCopiesOnly) {
  ASSERT_EQ(loadOneReposCurrentNew(alpha_), 0);
  const RepositoryHeader &h = header(alpha_);
  EXPECT_EQ(h.current_numpts, 500);
  EXPECT_EQ(h.current_queue_size, 700);
  EXPECT_FLOAT_EQ(h.current_threshold, 4.5f);
  EXPECT_EQ(h.current_timespan, 3000);
  EXPECT_EQ(h.current_cache, 16);
  EXPECT_EQ(h.current_insert_size, 64);
  EXPECT_EQ(h.current_empty_filesets, 3);
  EXPECT_EQ(h.numpts, 100);  // configured copies untouched
  EXPECT_EQ(h.timespan, 100);
  for (int16_t k = 1; k <= 3; ++k) {
    const FileSetEntry &e = entry(alpha_, k);
    EXPECT_EQ(e.fs_status, 10 + k);
    EXPECT_EQ(e.fs_start_time[0], 1);
    EXPECT_EQ(e.current_fs_size, (30 + k) * MiB);
    EXPECT_FLOAT_EQ(e.current_fs_threshold, 5.5f);
    EXPECT_EQ(e.current_fs_timespan, 600 + k);
    // This load takes the status value from the archive, replacing the 0.25, 0.5 and 0.75 that add
    // stored.
    EXPECT_FLOAT_EQ(e.fs_status_value, 75);
    EXPECT_EQ(e.fs_size, 0);  // configured copy untouched
  }
  const auto updates = fakes::calls_of("UpdateVIRAvizOdozeOneRepositoryHeader");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].i(0), 0);  // change flag 0: nothing configured changed
  for (const auto &c : fakes::calls_of("UpdateVIRAvizOdozeOneFileSet")) EXPECT_EQ(c.i(0), 0);
  EXPECT_EQ(fakes::count("tev_get_rep_data"), 1);  // once per repository, not per file set
  EXPECT_EQ(fakes::count("WDBVALS"), 0);
}

// The load is a change like any other: the audit trail has each copy in
// effect it changed, with the value before and after.
TEST_F(CurrentStateTest, AdminStoreLoadAppendsTheCopiesInEffectItChangedToTheAuditTrail) {
  // Only entries from here on belong to the load, whatever the setup appended.
  const size_t before = fakes::audit_entries().size();
  ASSERT_EQ(loadOneReposCurrentNew(alpha_), 0);
  std::vector<std::string> changes;
  for (size_t k = before; k < fakes::audit_entries().size(); ++k) {
    const MirtalAuditEntry &e = fakes::audit_entries()[k];
    EXPECT_EQ(e.repository_number, alpha_);
    EXPECT_STREQ(e.repository_name, "alpha");
    // File set number 0 stands for the repository itself, so its change of numpts reads "0 numpts
    // in effect: 100 -> 500".
    changes.push_back(std::to_string(e.fileset_number) + " " + e.field + ": " + e.before + " -> " + e.after);
  }
  for (const char *expected : {"0 numpts in effect: 100 -> 500", "0 queue_size in effect: 100 -> 700",
                               "0 cache in effect: 1 -> 16", "2 timespan in effect: 0 -> 602"})
    EXPECT_NE(std::find(changes.begin(), changes.end(), expected), changes.end()) << expected;
  // A configured field would appear without "in effect", as in "0 numpts: ", and the load must not
  // touch one.
  for (const std::string &c : changes) EXPECT_EQ(c.find(" numpts: "), std::string::npos) << c;
  // Loading again changes nothing and appends nothing.
  const size_t settled = fakes::audit_entries().size();
  ASSERT_EQ(loadOneReposCurrentNew(alpha_), 0);
  EXPECT_EQ(fakes::audit_entries().size(), settled);
}

// A file set whose size is -1, whose threshold or time span is 0 or less
// takes its repository's three values: the archive's for the admin store,
// the record's for the database.
TEST_F(CurrentStateTest, UnusableFileSetValuesTakeTheRepositorysInBothStores) {
  // One unusable value replaces all three: a threshold of 0 beside a good size of 31 MiB and time
  // span of 600 still gives 40 MiB, 4.5 and 3000. For the size only -1 counts as unusable, so -2
  // is stored as it is.
  struct Case {
    int32_t size;
    float threshold;
    int32_t timespan;
    bool replaced;
  } cases[] = {{-1, 5.5f, 600, true},     {31 * MiB, 0, 600, true},   {31 * MiB, -1, 600, true},
               {31 * MiB, 5.5f, 0, true}, {31 * MiB, 5.5f, -3, true}, {31 * MiB, 0.01f, 1, false},
               {-2, 5.5f, 600, false}};
  for (const Case &c : cases) {
    SetUp();
    fakes::ArchiveFileSet &f = fakes::archive(alpha_).filesets[0];
    f.size = c.size, f.threshold = c.threshold, f.timespan = c.timespan;
    ASSERT_EQ(loadOneReposCurrentNew(alpha_), 0);
    ASSERT_EQ(loadOneReposCurrent(alpha_), 0);
    const FileSetEntry &e = entry(alpha_, 1);
    const int32_t rec = record(alpha_);
    if (c.replaced) {
      EXPECT_EQ(e.current_fs_size, 40 * MiB) << c.size;
      EXPECT_FLOAT_EQ(e.current_fs_threshold, 4.5f);
      EXPECT_EQ(e.current_fs_timespan, 3000);
      // The size comes from the record's configured 20 MiB, not from the archive's 40.
      EXPECT_EQ(fakes::get_i32(rec, tag(field::kCurrentFsSize, 1)), 20);
      // The record's current copies, which the load has just set from the
      // archive, in tenths already.
      EXPECT_FLOAT_EQ(fakes::get_real(rec, tag(field::kCurrentFsThreshold, 1)), 4.5f);
      EXPECT_EQ(fakes::get_i32(rec, tag(field::kCurrentFsTimespan, 1)), 30000);
    } else {
      EXPECT_EQ(e.current_fs_size, c.size) << c.size;
      EXPECT_FLOAT_EQ(e.current_fs_threshold, c.threshold);
      EXPECT_EQ(e.current_fs_timespan, c.timespan);
      // A file set's own time span is converted on its way to the record: 600 becomes 6000 tenths.
      EXPECT_EQ(fakes::get_i32(rec, tag(field::kCurrentFsTimespan, 1)), c.timespan * 10);
    }
  }
}

TEST_F(CurrentStateTest, AValueOutsideTheTuningLimitsLeavesTheHeaderAndItsFileSetsAsTheyWere) {
  struct Case {
    // Each function spoils a single value and leaves the rest usable, so the status must name that
    // value.
    void (*spoil)(fakes::Archive &);
    int32_t status;
  } cases[] = {
      {[](fakes::Archive &a) { a.numpts = 0; }, TEV_E_NUMPTS_RANGE},
      {[](fakes::Archive &a) { a.queue_size = 100001; }, TEV_E_QUEUE_SIZE_RANGE},
      {[](fakes::Archive &a) { a.threshold = 101; }, TEV_E_THRESHOLD_RANGE},
      {[](fakes::Archive &a) { a.timespan = 0; }, TEV_E_TIMESPAN_RANGE},
      {[](fakes::Archive &a) { a.cache = -1; }, TEV_E_CACHE_RANGE},
      {[](fakes::Archive &a) { a.insert_size = 0; }, TEV_E_INSERT_SIZE_RANGE},
      {[](fakes::Archive &a) { a.empty_filesets = 51; }, TEV_E_EMPTY_FILESETS_RANGE},
  };
  for (const Case &c : cases) {
    SetUp();
    c.spoil(fakes::archive(alpha_));
    EXPECT_EQ(loadOneReposCurrentNew(alpha_), c.status);
    EXPECT_EQ(header(alpha_).current_numpts, 100);
    // The file sets' own values were fine. They stay unwritten because the repository's values are
    // checked before the first update.
    EXPECT_EQ(entry(alpha_, 1).current_fs_size, 0);
    EXPECT_EQ(fakes::count("UpdateVIRAvizOdozeOneRepositoryHeader"), 0);
    EXPECT_EQ(fakes::count("UpdateVIRAvizOdozeOneFileSet"), 0);
  }
  SetUp();
  fakes::archive(alpha_).empty_filesets = -5;  // no lower bound
  EXPECT_EQ(loadOneReposCurrentNew(alpha_), 0);
  EXPECT_EQ(header(alpha_).current_empty_filesets, -5);
}

TEST_F(CurrentStateTest, RecordLoadStoresTenthsDecodedSizesAndDatabaseTimeStamps) {
  // In tenths this would be 2147483650, three more than INT32_MAX, so it must stop at the maximum
  // instead of wrapping to a negative time span. The next file set's 100 still becomes an ordinary
  // 1000.
  fakes::archive(alpha_).filesets[1].timespan = 214748365;
  fakes::archive(alpha_).filesets[2].timespan = 100;
  ASSERT_EQ(loadOneReposCurrent(alpha_), 0);
  const int32_t rec = record(alpha_);
  EXPECT_EQ(fakes::get_i32(rec, tag(field::kCurrentNumpts)), 500);
  EXPECT_EQ(fakes::get_i32(rec, tag(field::kCurrentQueueSize)), 700);
  EXPECT_FLOAT_EQ(fakes::get_real(rec, tag(field::kCurrentThreshold)), 4.5f);
  EXPECT_EQ(fakes::get_i32(rec, tag(field::kCurrentTimespan)), 30000);
  EXPECT_EQ(fakes::get_i32(rec, tag(field::kCurrentCache)), 16);
  EXPECT_EQ(fakes::get_i32(rec, tag(field::kCurrentInsertSize)), 64);
  EXPECT_EQ(fakes::get_i32(rec, tag(field::kNumpts)), 0);  // configured untouched

  // The archive's 31 MiB in bytes is stored as the plain number 31.
  EXPECT_EQ(occ_i32(alpha_, field::kCurrentFsSize, 1), 31);
  EXPECT_EQ(occ_i32(alpha_, field::kCurrentFsTimespan, 1), 6010);
  EXPECT_EQ(occ_i32(alpha_, field::kCurrentFsTimespan, 2), INT32_MAX);
  EXPECT_EQ(occ_i32(alpha_, field::kCurrentFsTimespan, 3), 1000);
  EXPECT_EQ(fakes::get_i16(rec, tag(field::kFsStatus, 2)), 12);
  // The status value is the admin store's, not the archive's.
  EXPECT_FLOAT_EQ(fakes::get_real(rec, tag(field::kFsStatusValue, 2)), 0.5f);
  // Start: seconds 1 and microseconds 5 as a database stamp; end: unset.
  const auto start = fakes::get_bytes(rec, tag(field::kFsStartTime, 1));
  // The stamp is two 32-bit words, copied out because the bytes carry no alignment. The second
  // word is finer than the archive's by a factor of 1000, so 5 microseconds become 5000.
  int32_t words[2];
  std::memcpy(words, start.data(), sizeof words);
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[1], 5000);
  EXPECT_EQ(fakes::get_bytes(rec, tag(field::kFsEndTime, 1)), fakes::unset_stamp());
  EXPECT_EQ(fakes::count("UpdateVIRAvizOdozeOneFileSet"), 0);
}

TEST_F(CurrentStateTest, RecordLoadCapsAt113OccurrencesWhileTheAdminStoreTakesEveryFileSet) {
  // Alpha already has three file sets, so this brings both the admin store and the archive to 120.
  // The archive's new ones copy the first, hence 31 MiB at number 120.
  for (int k = 4; k <= 120; ++k) {
    fakes::add_fileset(static_cast<uint16_t>(alpha_), FileSetEntry{});
    fakes::archive(alpha_).filesets.push_back(fakes::archive(alpha_).filesets[0]);
  }
  fakes::set_occurrences(record(alpha_), 120);
  ASSERT_EQ(loadOneReposCurrentNew(alpha_), 0);
  EXPECT_EQ(fakes::count("UpdateVIRAvizOdozeOneFileSet"), 120);
  EXPECT_EQ(entry(alpha_, 120).current_fs_size, 31 * MiB);
  fakes::clear_calls();
  ASSERT_EQ(loadOneReposCurrent(alpha_), 0);
  // The archive is asked once for each file set, so the load stops at the cap and does not fetch
  // the other seven just to drop them.
  EXPECT_EQ(fakes::count("tev_get_arc_gbl"), 113);
  EXPECT_EQ(occ_i32(alpha_, field::kCurrentFsSize, 113), 31);
  // Argument 2 is the tag, which carries the occurrence. No write may go past the cap, even though
  // the record has 120 occurrences.
  for (const auto &c : fakes::calls_of("WDBVALS"))
    EXPECT_LE(records::occurrence_of(static_cast<int32_t>(c.i(2))), 113);
}

TEST_F(CurrentStateTest, WholeSystemLoadsCoverEveryRepositoryAndRecordsInUseDeletedOrCreated) {
  const int16_t gamma = add("gamma", 1);
  // Only the record is marked as created; gamma's header stays in use.
  fakes::set_i16(record(gamma), tag(field::kRepositoryStatus), REPOSITORY_CREATED);
  fakes::archive(beta_).numpts = 0;  // beta's header is refused; the others go on
  // A refused repository does not turn the whole load into a failure. This call fills both stores,
  // so the record checks below need no second load.
  ASSERT_EQ(loadAllReposCurrentNew(), 0);
  EXPECT_EQ(header(alpha_).current_numpts, 500);
  EXPECT_EQ(header(beta_).current_numpts, 100);
  EXPECT_EQ(entry(beta_, 1).current_fs_size, 0);
  EXPECT_EQ(header(gamma).current_numpts, 500);  // the admin store's side has no status rule
  EXPECT_EQ(fakes::get_i32(record(alpha_), tag(field::kCurrentNumpts)), 500);
  EXPECT_EQ(fakes::get_i32(record(beta_), tag(field::kCurrentNumpts)), 0);
  // Status 3 is what every record is created with: loaded like 1 and 2.
  EXPECT_EQ(fakes::get_i32(record(gamma), tag(field::kCurrentNumpts)), 500);
  // Rights are checked once for the whole call, not for each repository.
  EXPECT_EQ(fakes::count("GETDBPERMIS"), 1);
}

// A load is one change: every record write of it goes into one batch of
// the record database, committed once with its intent's sequence.
TEST_F(CurrentStateTest, AWholeSystemLoadIsOneRecordDatabaseTransaction) {
  ASSERT_EQ(loadAllReposCurrentNew(), 0);
  // Several writes were made, so the single begin and end below show that they were grouped.
  EXPECT_GT(fakes::count("WDBVALS"), 2);
  EXPECT_EQ(fakes::count("BeginMirtalBatch"), 1);
  EXPECT_EQ(fakes::count("EndMirtalBatch"), 1);
  // An intent left open would mean the change was never marked as finished.
  EXPECT_TRUE(fakes::unfinished_intents().empty());
  EXPECT_GT(fakes::applied_sequence(), 0u);
}

TEST_F(CurrentStateTest, ArchiveCountThatCannotBeReadLoadsAndSendsNothing) {
  // The archive library's own status is replaced by TEV_E_ARCHIVE_COUNT, for loads and writes
  // alike.
  fakes::fail("tev_get_number_repositories", TEVUSER_E_STORE);
  EXPECT_EQ(loadAllReposCurrentNew(), TEV_E_ARCHIVE_COUNT);
  EXPECT_EQ(writeAllReposCurrentNew(), TEV_E_ARCHIVE_COUNT);
  EXPECT_EQ(fakes::count("tev_get_rep_gbl"), 0);
  EXPECT_EQ(fakes::count("getReposList"), 0);
  EXPECT_EQ(fakes::count("tev_put_past_future"), 0);

  // The reset also drops the failure set above. A count of 0 is a valid answer, unlike a count
  // that can't be read.
  fakes::reset();
  fakes::set_archive_repository_count(0);
  ASSERT_EQ(loadAllReposCurrentNew(), 0);  // nothing to load, yet the records are walked
  EXPECT_EQ(fakes::count("getReposList"), 1);
}

TEST_F(CurrentStateTest, LimitsGoToTheArchivesInTheStoreUnit) {
  const int16_t gamma = add("gamma", 1);
  fakes::set_i16(record(gamma), tag(field::kRepositoryStatus), REPOSITORY_CREATED);
  ASSERT_EQ(writeAllReposCurrentNew(), 0);  // the header's values as they are
  EXPECT_EQ(fakes::archive(alpha_).past, 3600);
  EXPECT_EQ(fakes::archive(alpha_).future, 70);
  EXPECT_EQ(fakes::archive(gamma).past, 3600);

  // The first call already set these limits. Clearing them makes sure the values below come from
  // the second call.
  fakes::archive(alpha_).past = fakes::archive(gamma).past = 0;
  ASSERT_EQ(writeAllReposCurrent(), 0);  // the record's tenths, divided
  EXPECT_EQ(fakes::archive(alpha_).past, 3600);
  // The record's -15 divided by 10 gives -1; rounding down would give -2. The header's 70 is not
  // used here.
  EXPECT_EQ(fakes::archive(alpha_).future, -1);
  EXPECT_EQ(fakes::archive(beta_).past, 3600);
  EXPECT_EQ(fakes::archive(gamma).past, 3600);  // status 3 (created): sent too
  EXPECT_EQ(fakes::count("WDBVALS"), 0);
  EXPECT_EQ(fakes::count("UpdateVIRAvizOdozeOneRepositoryHeader"), 0);
}

// Only the low 16 bits of an archive status count, read as signed: 0x1FFFE leaves 0xFFFE, which is
// -2 and so TEVUSER_E_TIMEOUT. 0x10000 and -65536 leave 0, which would read as success, so they
// become TEV_E_ARCHIVE. 0x1FFF6 leaves -10, one of the codes that are not passed on.
TEST_F(CurrentStateTest, SingleRecordStatusesAreSixteenBitAndAFailureNeverReadsAsSuccess) {
  struct Case {
    int32_t archive_status;
    int32_t expected;
  } cases[] = {{0, 0},
               {TEVUSER_E_NOT_RUNNING, TEVUSER_E_NOT_RUNNING},
               {0x10000, TEV_E_ARCHIVE},
               {0x1FFFE, TEVUSER_E_TIMEOUT},
               {-65536, TEV_E_ARCHIVE},
               // Codes the library or the record database use too are not passed on.
               {TEVUSER_E_PROTOCOL, TEV_E_ARCHIVE},
               {0x1FFF6, TEV_E_ARCHIVE},
               {TEVUSER_E_PERMISSION, TEV_E_ARCHIVE}};
  for (const Case &c : cases) {
    SetUp();
    if (c.archive_status != 0) fakes::fail("tev_put_past_future", c.archive_status);
    EXPECT_EQ(writeOneReposCurrent(record(alpha_), alpha_), c.expected) << c.archive_status;
    SetUp();
    if (c.archive_status != 0) fakes::fail("tev_get_rep_gbl", c.archive_status);
    EXPECT_EQ(loadOneReposCurrent(alpha_), c.expected) << c.archive_status;
  }
  SetUp();
  // The record and the archive number are separate arguments and need not belong together: alpha's
  // limits reach beta's archive, and alpha's own stays at 0.
  ASSERT_EQ(writeOneReposCurrent(record(alpha_), beta_), 0);  // the record's limits, the number's archive
  EXPECT_EQ(fakes::archive(beta_).past, 3600);
  EXPECT_EQ(fakes::archive(beta_).future, -1);
  EXPECT_EQ(fakes::archive(alpha_).past, 0);
}

TEST_F(CurrentStateTest, SingleRepositoryFailuresAreReported) {
  EXPECT_EQ(loadOneReposCurrent(99), TEV_E_NOT_FOUND);  // no record
  // Number 99 has neither archive nor repository, and the missing archive is reported, so this
  // load asks the archive first.
  EXPECT_EQ(loadOneReposCurrentNew(99), TEVUSER_E_NOT_RUNNING);
  // Asking the fake for an archive creates it, which takes the load past the archive to the
  // missing repository.
  fakes::archive(99);
  EXPECT_EQ(loadOneReposCurrentNew(99), TEV_E_NOT_FOUND);  // an archive but no repository
  fakes::fail("tev_get_rep_gbl", TEVUSER_E_PROTOCOL);
  EXPECT_EQ(loadOneReposCurrentNew(alpha_), TEV_E_ARCHIVE);  // not the library's -3
  fakes::fail("tev_get_rep_gbl", TEVUSER_E_TIMEOUT);
  EXPECT_EQ(loadOneReposCurrentNew(alpha_), TEVUSER_E_TIMEOUT);
  // A failure of the record database is passed on unchanged, unlike an unreadable archive count.
  fakes::fail("getReposList", -3105);
  EXPECT_EQ(loadAllReposCurrent(), -3105);
  EXPECT_EQ(writeAllReposCurrent(), -3105);
}

TEST_F(CurrentStateTest, ACallerWithoutRightsGetsMinus81OnceAndNothingIsLoadedWrittenOrSent) {
  // Lambdas without captures convert to plain function pointers, so calls with different arguments
  // fit one table. They can't use the fixture's members and name the repository by number or by
  // name.
  int32_t (*const calls[])() = {
      [] { return loadAllReposCurrentNew(); },
      [] { return loadOneReposCurrentNew(1); },
      [] { return loadAllReposCurrent(); },
      [] { return loadOneReposCurrent(1); },
      [] { return writeAllReposCurrentNew(); },
      [] { return writeAllReposCurrent(); },
      [] { return writeOneReposCurrent(fakes::record_id("alpha"), 1); },
  };
  for (auto call : calls) {
    SetUp();
    fakes::set_permission_bits(0x10000);
    EXPECT_EQ(call(), TEV_E_PERMISSION);
    // A refusal is logged once per call, even when the call covers every repository.
    EXPECT_EQ(fakes::events().size(), 1u);
    EXPECT_EQ(fakes::events()[0].event, 17);
    // The list includes reads from the archives: the refusal must come before their values are
    // fetched, not just before the stores are written.
    for (const char *changed : {"UpdateVIRAvizOdozeOneRepositoryHeader", "UpdateVIRAvizOdozeOneFileSet",
                                "WDBVALS", "tev_put_past_future", "tev_get_rep_gbl", "tev_get_arc_gbl"})
      EXPECT_EQ(fakes::count(changed), 0) << changed;
  }
}

}  // namespace
}  // namespace quill::testing
