// Counting, listing, naming, deleting and restoring repositories, on the
// fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "quillapi/quillapi.h"
#include "unit/repository_parameters/repository_fixture.h"

// The listing takes its temporary block with new (std::nothrow)[]; these
// replacements let the tests refuse it and see that it is given back.
namespace {
// While this is false, operator new[] below neither refuses a request nor records a block, so
// allocations outside a listing test leave the counters alone.
bool g_tracking = false;  // only while a listing test runs
// Takes effect only together with g_tracking; a refused request returns before it is recorded or
// counted.
bool g_refuse_blocks = false;
int g_blocks_taken = 0;
// Static storage starts as null, and null marks a free slot. The table holds 16 blocks at a time;
// a block taken while it is full is still counted in g_blocks_taken but not in live_blocks().
void *g_live[16];

// Runs for each array delete that reaches the replacements below. A pointer that was never
// recorded matches no slot and leaves the table as it is; null is skipped because it would match
// the free slots.
void forget(void *p) {
  for (void *&slot : g_live)
    if (p != nullptr && slot == p) slot = nullptr;
}
int live_blocks() {
  int n = 0;
  for (void *slot : g_live) n += slot != nullptr ? 1 : 0;
  return n;
}
}  // namespace

// Replaces the global operator for the whole test program, which is why everything special depends
// on g_tracking. It is noexcept, so refusal is reported by a null return, which is what the code
// under test has to check for.
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  if (g_tracking && g_refuse_blocks) return nullptr;
  // A request for 0 bytes still gets 1, because malloc(0) may return null and the caller would
  // take that for a failure.
  void *p = std::malloc(size == 0 ? 1 : size);
  if (!g_tracking) return p;
  for (void *&slot : g_live)
    if (slot == nullptr) {
      // Only the first free slot is filled; without the break one block would occupy every free
      // slot.
      slot = p;
      break;
    }
  ++g_blocks_taken;
  return p;
}
// Memory from the nothrow form is given back through the ordinary delete[], so the slot is cleared
// here. This does not depend on g_tracking, so a block freed after tracking ends still leaves the
// table.
void operator delete[](void *p) noexcept {
  forget(p);
  std::free(p);
}
// The compiler may choose this sized form instead of the one above, so it has to clear the slot as
// well; otherwise a freed block would still count as live.
void operator delete[](void *p, std::size_t) noexcept {
  forget(p);
  std::free(p);
}

namespace quill::testing {
namespace {

// ---------------------------------------------------------------- counting

class RepositoryListingTest : public RepositoryTest {
 protected:
  // Tracking is switched on last, so blocks taken while the base fixture is prepared are not
  // counted. The refusal flag is cleared too, in case an earlier test stopped at a failed ASSERT
  // before resetting it.
  void SetUp() override {
    RepositoryTest::SetUp();
    g_refuse_blocks = false;
    g_blocks_taken = 0;
    g_tracking = true;
  }
  // The leak check runs after each listing test, so the tests need no check of their own unless
  // they want one midway.
  void TearDown() override {
    g_tracking = false;
    EXPECT_EQ(live_blocks(), 0) << "the temporary block is freed";
  }

  // Four more repositories after "alpha"; the last has a name of 20
  // characters and a status with high bits set.
  void add_four() {
    // The fixture's "alpha" is number 1, so these become 2 to 5 in the order they are added.
    fakes::add_repository("beta", REPOSITORY_DELETED);
    fakes::add_repository("gamma", REPOSITORY_CREATED);
    fakes::add_repository("delta", REPOSITORY_NOT_IN_USE);
    // 0x10003 does not fit in the listing's 16-bit status; its low half is 3, which is the value
    // the listing is expected to show.
    fakes::add_repository("twenty_characters_xy", 0x10003);
    // Forgets the calls made so far, so that later counts cover only the functions under test.
    fakes::clear_calls();
  }
};

TEST_F(RepositoryListingTest, NumrepCountsAndPassesFailuresThrough) {
  add_four();
  int32_t count = -1;
  EXPECT_EQ(tev_numrep(&count), 0);
  EXPECT_EQ(count, 5);
  const fakes::Call *header = fakes::last("GetVIRAvizOdozeHeader");
  ASSERT_NE(header, nullptr);
  // Argument 2 is the request flag for the count. The next check adds up the other four flags, and
  // a sum of 0 shows that none of them is set.
  EXPECT_EQ(header->i(2), 1) << "only repository_count is asked for";
  EXPECT_EQ(header->i(0) + header->i(1) + header->i(3) + header->i(4), 0);

  fakes::fail("GetVIRAvizOdozeHeader", -31, 1);
  EXPECT_EQ(tev_numrep(&count), -31);
  // The variable still held 5 from the successful call, so 0 proves that the failing call wrote to
  // it.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(tev_numrep(nullptr), -10);
}

TEST_F(RepositoryListingTest, ListsEveryRepositoryWithNamesCutTo15Characters) {
  add_four();
  RepositoryListEntry entries[5];
  // Fills the array with a byte that is neither a terminator nor part of an expected name, so a
  // zero found in name[15] must have been written by the listing.
  std::memset(entries, 0x7F, sizeof entries);
  int16_t capacity = 5, count = -1;
  ASSERT_EQ(tev_get_all_repositories(&capacity, entries, &count), 0);
  ASSERT_EQ(count, 5);
  struct Expected {
    int16_t number, status;
    const char *name;
  };
  // The statuses follow from add_four(): deleted gives 2, created 3, not in use 0, and 0x10003
  // keeps only its low 16 bits, 3. The last name loses five of its 20 characters, leaving
  // "twenty_characte".
  const Expected expected[] = {
      {1, 1, "alpha"}, {2, 2, "beta"}, {3, 3, "gamma"}, {4, 0, "delta"}, {5, 3, "twenty_characte"}};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(entries[k].repository_number, expected[k].number);
    EXPECT_EQ(entries[k].repository_status, expected[k].status);
    // strnlen stops at the end of the field, so a name without a terminator gives a failed
    // comparison and not a read past the array.
    EXPECT_EQ(std::string(entries[k].name, strnlen(entries[k].name, sizeof entries[k].name)),
              expected[k].name);
    EXPECT_EQ(entries[k].name[15], '\0');
  }
  // Five repositories are counted and 5 + 10 = 15 summaries are requested, which leaves room for
  // some created between the two requests.
  EXPECT_EQ(fakes::last("GetVIRAvizOdozeRepositorySummaries")->i(0), 15) << "ten more than counted";
  EXPECT_EQ(g_blocks_taken, 1);
}

// With room for 3 and 5 repositories present, the call returns -2041 and still sets the count to
// 5, so a caller can allocate and ask again. The byte comparison would also catch a partly filled
// array.
TEST_F(RepositoryListingTest, ArrayTooSmallGivesTheNumberNeededAndIsNotTouched) {
  add_four();
  RepositoryListEntry entries[3];
  std::memset(entries, 0x7F, sizeof entries);
  RepositoryListEntry untouched[3];
  std::memcpy(untouched, entries, sizeof entries);
  int16_t capacity = 3, count = -1;
  EXPECT_EQ(tev_get_all_repositories(&capacity, entries, &count), -2041);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(std::memcmp(entries, untouched, sizeof entries), 0);

  capacity = 0;  // asking for the number only
  // A null array is accepted here because the capacity is 0; with a capacity of 5 the same null
  // gives -10, as the failure test below shows.
  EXPECT_EQ(tev_get_all_repositories(&capacity, nullptr, &count), -2041);
  EXPECT_EQ(count, 5);
}

TEST_F(RepositoryListingTest, NoRepositoriesMeansNoListRequest) {
  // Removes the fixture's "alpha" as well, so the store is empty. A count of 0 ends the call
  // successfully before a block is taken or a list is requested.
  fakes::reset();
  int16_t capacity = 4, count = -1;
  RepositoryListEntry entries[4];
  EXPECT_EQ(tev_get_all_repositories(&capacity, entries, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(fakes::count("GetVIRAvizOdozeRepositorySummaries"), 0);
  EXPECT_EQ(g_blocks_taken, 0);
}

TEST_F(RepositoryListingTest, FailuresOnEveryPathFreeTheBlock) {
  add_four();
  RepositoryListEntry entries[5];
  int16_t capacity = 5, count = -1;

  fakes::fail("GetVIRAvizOdozeHeader", -31, 1);
  EXPECT_EQ(tev_get_all_repositories(&capacity, entries, &count), -31);
  EXPECT_EQ(count, 0);

  // This time the count is read successfully and the list request fails, which happens while the
  // temporary block is held. It is the path on which a missing delete[] would show.
  fakes::fail("GetVIRAvizOdozeRepositorySummaries", -32, 1);
  EXPECT_EQ(tev_get_all_repositories(&capacity, entries, &count), -32);
  EXPECT_EQ(count, 0) << "the count the store delivered";
  EXPECT_EQ(live_blocks(), 0);

  g_refuse_blocks = true;
  count = -1;
  EXPECT_EQ(tev_get_all_repositories(&capacity, entries, &count), -2005);
  EXPECT_EQ(count, 0);
  // The one request was made by the -32 call above. The -31 call ended at the header, and the call
  // without a block ended before asking.
  EXPECT_EQ(fakes::count("GetVIRAvizOdozeRepositorySummaries"), 1) << "not asked without a block";
  g_refuse_blocks = false;

  // Each pointer is checked in turn with the other arguments valid, so each -10 can only come from
  // the null one.
  EXPECT_EQ(tev_get_all_repositories(&capacity, entries, nullptr), -10);
  EXPECT_EQ(tev_get_all_repositories(nullptr, entries, &count), -10);
  EXPECT_EQ(tev_get_all_repositories(&capacity, nullptr, &count), -10);
}

// ------------------------------------------------------- name and number

using RepositoryNamingTest = RepositoryTest;

TEST_F(RepositoryNamingTest, GetNumFindsByNameWithinTheLengthLimit) {
  // 31 characters is the longest name accepted; with its terminator it fills 32 bytes.
  const std::string name31(31, 'n');
  fakes::add_repository(name31);
  int32_t number = -1;
  EXPECT_EQ(tev_get_num(&number, name31.c_str()), 0);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(tev_get_num(&number, "alpha"), 0);
  EXPECT_EQ(number, 1);
  // An unknown name is no error: the status is 0 and the number 0 means not found, so callers must
  // look at both.
  EXPECT_EQ(tev_get_num(&number, "absent"), 0);
  EXPECT_EQ(number, 0);

  // The searches above were recorded, so they are cleared before checking that a 32-character name
  // is refused without a search.
  fakes::clear_calls();
  number = -1;
  EXPECT_EQ(tev_get_num(&number, std::string(32, 'n').c_str()), -10);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(fakes::count("SearchVIRAvizOdozeRepositoryByName"), 0);
  number = -1;
  EXPECT_EQ(tev_get_num(&number, nullptr), -10);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(tev_get_num(nullptr, "alpha"), -10);

  fakes::fail("SearchVIRAvizOdozeRepositoryByName", -33, 1);
  // Set back to -1 before each failing call, so that the 0 afterwards is known to come from that
  // call.
  number = -1;
  EXPECT_EQ(tev_get_num(&number, "alpha"), -33);
  EXPECT_EQ(number, 0);
}

// The buffer is 8 bytes longer than the 32 that may be written; bytes 32 to 39 serve as a guard
// that must keep their '#'.
TEST_F(RepositoryNamingTest, GetNameCopiesAtMost32Bytes) {
  char buffer[40];
  std::memset(buffer, '#', sizeof buffer);
  ASSERT_EQ(tev_get_name(number_, buffer), 0);
  EXPECT_STREQ(buffer, "alpha");

  // A stored name that fills all 32 bytes without a terminator.
  std::memset(header().name, 'z', sizeof header().name);
  std::memset(buffer, '#', sizeof buffer);
  ASSERT_EQ(tev_get_name(number_, buffer), 0);
  // Of the 32 stored characters 31 are handed out, because byte 31 of the result is needed for the
  // terminator.
  EXPECT_EQ(std::string(buffer), std::string(31, 'z'));
  for (size_t k = 32; k < sizeof buffer; ++k) EXPECT_EQ(buffer[k], '#') << k;

  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(tev_get_name(99, buffer), -3);
  EXPECT_STREQ(buffer, "") << "a failed call leaves an empty name";
  fakes::fail("GetVIRAvizOdozeOneRepository", -34, 1);
  EXPECT_EQ(tev_get_name(number_, buffer), -34);
  EXPECT_EQ(tev_get_name(number_, nullptr), -10);
}

TEST_F(RepositoryNamingTest, ReposStatusGivesTheLow16Bits) {
  // The low half of 0x20002 is 2; the high bit must not reach the 16-bit output.
  header().repository_status = 0x20002;
  int16_t status = -1;
  EXPECT_EQ(tev_get_repos_status(number_, &status), 0);
  EXPECT_EQ(status, 2);
  // A null output is accepted here and the call still succeeds, unlike tev_get_name, which answers
  // -10.
  EXPECT_EQ(tev_get_repos_status(number_, nullptr), 0);
  EXPECT_EQ(tev_get_repos_status(99, &status), -3);
  fakes::fail("SearchVIRAvizOdozeRepositoryByNumber", -35, 1);
  EXPECT_EQ(tev_get_repos_status(number_, &status), -35);
}

TEST_F(RepositoryNamingTest, SetNameWritesOnlyTheConfiguredNameOfTheRecord) {
  const RepositoryHeader before = header();
  const Snapshot db_before = db_snapshot();
  EXPECT_EQ(tev_set_name(number_, "fifteen_chars_x"), 0);
  // Comparing the set of changed fields proves both that the name field was written and that no
  // other field was.
  EXPECT_EQ(db_changed(db_before), std::set<uint16_t>{field::kName});
  EXPECT_EQ(db_text(field::kName), "fifteen_chars_x");
  EXPECT_EQ(fakes::record(record_)->name, "alpha") << "the record's own name stays";
  EXPECT_TRUE(header_is(before)) << "the admin store is not changed";
}

// Each case returns 0 although nothing is stored, so the status does not tell a caller whether the
// name was taken. The first case is one character over the 15 that the record's name field holds.
TEST_F(RepositoryNamingTest, SetNameThatCannotBeRecordedChangesNothingAndReturnsZero) {
  fakes::add_record("taken", fakes::disk_history_def_id());
  struct Case {
    const char *what;
    const char *name;
    void (*arrange)();
  };
  const Case cases[] = {
      {"16 characters", "sixteen_chars_xy", [] {}},
      {"name of an existing record", "taken", [] {}},
      {"null name", nullptr, [] {}},
      {"no record", "beta", [] { fakes::fail("RepositoryRecid", 0); }},
      {"write refused", "beta", [] { fakes::fail("WDBVALS", -4); }},
      {"permission", "beta", [] { fakes::set_permission_bits(0x10000); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // gtest runs SetUp once per test, so the loop resets the fakes and runs it again for each
    // case. This also removes "taken", which therefore has to be added again.
    fakes::reset();
    SetUp();
    fakes::add_record("taken", fakes::disk_history_def_id());
    // Both copies are made before arrange(), so the failure or permission it sets up can only
    // affect the call under test.
    const RepositoryHeader before = header();
    const Snapshot db_before = db_snapshot();
    c.arrange();
    EXPECT_EQ(tev_set_name(number_, c.name), 0);
    EXPECT_TRUE(db_changed(db_before).empty());
    EXPECT_TRUE(header_is(before));
    // The case is picked by its text, so changing the word in the table would silently drop this
    // check.
    if (std::string(c.what) == "permission") expect_refused();
  }
}

// ------------------------------------------------- deleting and restoring

using RepositoryLifecycleTest = RepositoryTest;

// Three steps in a fixed order: the record is made unusable, the admin store marks the repository
// deleted, and only then is the record deleted. A failure in one of the first two can therefore
// stop the call while the record still exists.
TEST_F(RepositoryLifecycleTest, DelrepTakesTheRecordOutOfUseMarksTheRepositoryAndDeletesTheRecord) {
  EXPECT_EQ(tev_delrep(number_), 0);
  EXPECT_EQ(header().repository_status, REPOSITORY_DELETED);
  EXPECT_EQ(fakes::record(record_), nullptr) << "record deleted";
  EXPECT_EQ(fakes::last("NAME2RECID")->s(0), "alpha");
  const auto names = fakes::call_names();
  // Gives the index of the first call with that name, or the length of the list if there was none.
  auto at = [&](const char *n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("MAKUNUSA"), at("DeleteVIRAvizOdozeOneRepository"));
  EXPECT_LT(at("DeleteVIRAvizOdozeOneRepository"), at("DELETREC"));
}

TEST_F(RepositoryLifecycleTest, DelrepRefusals) {
  struct Case {
    const char *what;
    void (*arrange)();
    int32_t repository, status;
    // False only where the admin store refuses: by then MAKUNUSA has succeeded, and the call does
    // not make the record usable again.
    bool record_usable;
  };
  const Case cases[] = {
      {"permission", [] { fakes::set_permission_bits(0x80); }, 1, -81, true},
      {"no such repository", [] {}, 99, -3, true},
      {"search fails", [] { fakes::fail("SearchVIRAvizOdozeRepositoryByNumber", -36, 1); }, 1, -36, true},
      {"header read fails", [] { fakes::fail("GetVIRAvizOdozeOneRepository", -37, 1); }, 1, -37, true},
      {"record cannot be made unusable", [] { fakes::fail("MAKUNUSA", -5); }, 1, -80, true},
      {"admin store refuses the delete", [] { fakes::fail("DeleteVIRAvizOdozeOneRepository", -38); }, 1, -38,
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fakes::reset();
    SetUp();
    const RepositoryHeader before = header();
    c.arrange();
    EXPECT_EQ(tev_delrep(c.repository), c.status);
    EXPECT_TRUE(header_is(before)) << "the admin store is unchanged";
    // An ASSERT, because the next line dereferences the record.
    ASSERT_NE(fakes::record(record_), nullptr);
    EXPECT_EQ(fakes::record(record_)->usable, c.record_usable);
    EXPECT_EQ(fakes::count("DELETREC"), 0);
    if (c.status == -81) expect_refused();
  }
}

// Once the admin store has marked the repository deleted, the call reports success whether the
// record cannot be deleted or is not found at all.
TEST_F(RepositoryLifecycleTest, DelrepIgnoresTheDatabaseStep) {
  fakes::fail("DELETREC", -6);
  EXPECT_EQ(tev_delrep(number_), 0);
  EXPECT_EQ(header().repository_status, REPOSITORY_DELETED);

  fakes::reset();
  SetUp();
  fakes::fail("RepositoryRecid", 0);  // no record to delete
  EXPECT_EQ(tev_delrep(number_), 0);
  EXPECT_EQ(header().repository_status, REPOSITORY_DELETED);
}

TEST_F(RepositoryLifecycleTest, UndelrepRestoresBothStores) {
  header().repository_status = REPOSITORY_DELETED;
  // The status is kept twice, in the admin store's header and in a field of the record, so the
  // test sets both to deleted first.
  fakes::set_i16(record_, tag(field::kRepositoryStatus), REPOSITORY_DELETED);
  EXPECT_EQ(tev_undelrep(number_), 0);
  EXPECT_EQ(header().repository_status, REPOSITORY_IN_USE);
  EXPECT_EQ(fakes::last("UpdateVIRAvizOdozeOneRepositoryHeader")->i(0), 1);
  EXPECT_EQ(fakes::get_i16(record_, tag(field::kRepositoryStatus)), REPOSITORY_IN_USE);
}

TEST_F(RepositoryLifecycleTest, UndelrepLeavesOtherStatusesAlone) {
  for (int16_t status : {REPOSITORY_NOT_IN_USE, REPOSITORY_IN_USE, REPOSITORY_CREATED}) {
    SCOPED_TRACE(status);
    // The counts checked below must be 0 for each status, so the calls of the previous pass are
    // dropped.
    fakes::clear_calls();
    header().repository_status = status;
    fakes::set_i16(record_, tag(field::kRepositoryStatus), status);
    EXPECT_EQ(tev_undelrep(number_), 0);
    EXPECT_EQ(header().repository_status, status);
    EXPECT_EQ(fakes::count("UpdateVIRAvizOdozeOneRepositoryHeader"), 0);
    EXPECT_EQ(fakes::get_i16(record_, tag(field::kRepositoryStatus)), status);
    EXPECT_EQ(fakes::count("WDBVALS"), 0);
  }
  // The admin store was not deleted but the record was: the record is
  // still restored.
  fakes::set_i16(record_, tag(field::kRepositoryStatus), REPOSITORY_DELETED);
  // The header still has the last status of the loop, created, so only the record needs work: each
  // store is judged by its own status.
  EXPECT_EQ(tev_undelrep(number_), 0);
  EXPECT_EQ(fakes::get_i16(record_, tag(field::kRepositoryStatus)), REPOSITORY_IN_USE);
}

TEST_F(RepositoryLifecycleTest, UndelrepRefusals) {
  struct Case {
    const char *what;
    void (*arrange)();
    int32_t repository, status;
  };
  const Case cases[] = {
      {"permission", [] { fakes::set_permission_bits(0); }, 1, -81},
      {"no such repository", [] {}, 99, -3},
      {"search fails", [] { fakes::fail("SearchVIRAvizOdozeRepositoryByNumber", -36, 1); }, 1, -36},
      {"header write refused", [] { fakes::fail("UpdateVIRAvizOdozeOneRepositoryHeader", -39); }, 1, -39},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fakes::reset();
    SetUp();
    header().repository_status = REPOSITORY_DELETED;
    fakes::set_i16(record_, tag(field::kRepositoryStatus), REPOSITORY_DELETED);
    // Taken after both statuses are set to deleted, so an unchanged store here means that it is
    // still deleted. In the last case this shows that a refused header write ends the call before
    // the record is touched.
    const RepositoryHeader before = header();
    const Snapshot db_before = db_snapshot();
    c.arrange();
    EXPECT_EQ(tev_undelrep(c.repository), c.status);
    EXPECT_TRUE(header_is(before));
    EXPECT_TRUE(db_changed(db_before).empty()) << "database unchanged";
    if (c.status == -81) expect_refused();
  }
}

TEST_F(RepositoryLifecycleTest, UndelrepIgnoresTheDatabaseStep) {
  for (const char *operation : {"RDBVALS", "WDBVALS", "RepositoryRecid"}) {
    SCOPED_TRACE(operation);
    fakes::reset();
    SetUp();
    header().repository_status = REPOSITORY_DELETED;
    fakes::set_i16(record_, tag(field::kRepositoryStatus), REPOSITORY_DELETED);
    // RepositoryRecid returns a record id, where 0 means no record, while the other two report
    // failure through a negative status.
    fakes::fail(operation, std::string(operation) == "RepositoryRecid" ? 0 : -4);
    EXPECT_EQ(tev_undelrep(number_), 0);
    EXPECT_EQ(header().repository_status, REPOSITORY_IN_USE);
    // The two stores now disagree although the call returned 0. Calling tev_undelrep again can
    // still restore the record, since it is handled even when the header is already in use.
    EXPECT_EQ(fakes::get_i16(record_, tag(field::kRepositoryStatus)), REPOSITORY_DELETED);
  }
}

}  // namespace
}  // namespace quill::testing
