// Repositories, the store header and the tuning data.
#include <string>

#include "store_fixture.h"

namespace quill::testing {
namespace {

// Exercises the repository headers, the store header's count and the tuning data by writing
// records and reading them back. A repository is addressed by index for reading and writing, and
// the searches turn a number or name into that index, with 0 for absent. Updates replace the whole
// header except the fields the store keeps itself, and a counter in the reserved bytes refuses a
// write based on an old copy. Code that changes a header must therefore read it, alter it and
// write it before another write intervenes.
uint32_t counter_of(const RepositoryHeader &h) {
  uint32_t c;
  std::memcpy(&c, h.reserved_2, sizeof c);
  return c;
}

using Repositories = StoreTest;

TEST_F(Repositories, AddAssignsIndexAndNumberAndBothSearchesFindThem) {
  int16_t n1 = 0, n2 = 0;
  EXPECT_EQ(add_repository("alpha", 3, &n1), 1);
  EXPECT_EQ(add_repository("beta", 0, &n2), 2);
  EXPECT_EQ(n1, 1);
  EXPECT_EQ(n2, 2);
  RepositoryHeader h = header(2);
  EXPECT_STREQ(h.name, "beta");
  EXPECT_EQ(h.repository_status, 0);
  EXPECT_EQ(h.repository_number, 2);
  EXPECT_EQ(h.fileset_count, 0);
  EXPECT_NE(counter_of(h), 0u);  // a get hands out the current counter
  // Built from zero with only the name, number and counter filled in, so a stray value in another
  // field fails the comparison.
  RepositoryHeader expected{};
  std::strcpy(expected.name, "beta");
  expected.repository_number = 2;
  copy_counter(h, &expected);
  EXPECT_EQ(std::memcmp(&h, &expected, sizeof h), 0) << "everything else zero";

  int16_t index = -1, number = -1;
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByNumber(2, &index), VIZ_OK);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName("alpha", &index, &number), VIZ_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(number, 1);
  int16_t count = 0;
  // Outputs that are not wanted may be null; only the repository count is asked for.
  EXPECT_EQ(GetVIRAvizOdozeHeader(nullptr, nullptr, &count, nullptr, nullptr), VIZ_OK);
  EXPECT_EQ(count, 2);
}

TEST_F(Repositories, AbsentNumbersAndNamesGiveIndexZero) {
  add_repository("alpha");
  // Near misses of "alpha": other letter case, one letter short, one letter long, empty, and a
  // text of 34 characters, longer than a stored name can be. An unusable search name is simply not
  // found, whereas adding under such a name is an error.
  struct Case {
    const char *name;
  } cases[] = {{"Alpha"}, {"alph"}, {"alphaa"}, {""}, {"0123456789012345678901234567890123"}};
  for (const Case &c : cases) {
    int16_t index = -1, number = -1;
    EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName(c.name, &index, &number), VIZ_OK) << c.name;
    EXPECT_EQ(index, 0) << c.name;
    EXPECT_EQ(number, 0) << c.name;
  }
  // Only number 1 exists, so these are the value below it, the one just after it and the largest
  // the type holds.
  for (uint16_t number : {uint16_t{0}, uint16_t{2}, uint16_t{65535}}) {
    int16_t index = -1;
    EXPECT_EQ(SearchVIRAvizOdozeRepositoryByNumber(number, &index), VIZ_OK);
    EXPECT_EQ(index, 0) << number;
  }
  int16_t index = 0;
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName(nullptr, &index, nullptr), VIZ_E_ARGUMENT);
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName("alpha", nullptr, nullptr), VIZ_E_ARGUMENT);
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByNumber(1, nullptr), VIZ_E_ARGUMENT);
}

TEST_F(Repositories, AddRefusesBadNamesAndTakenNames) {
  add_repository("taken");
  // The name field has 32 bytes including the terminator, so 31 characters are the most that fit.
  const std::string longest(31, 'n'), too_long(32, 'n');
  int16_t index = -1, number = -1;
  EXPECT_EQ(AddVIRAvizOdozeOneRepository(longest.c_str(), 3, &index, &number), VIZ_OK);
  struct Case {
    const char *name;
    int32_t status;
  } cases[] = {{nullptr, VIZ_E_ARGUMENT},
               {"", VIZ_E_ARGUMENT},
               {too_long.c_str(), VIZ_E_ARGUMENT},
               {"taken", VIZ_E_NAME_EXISTS}};
  for (const Case &c : cases) {
    index = -1, number = -1;
    EXPECT_EQ(AddVIRAvizOdozeOneRepository(c.name, 3, &index, &number), c.status);
    // Both were set to -1 before the call, so the zeros were written by the refused add.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(number, 0);
  }
  EXPECT_EQ(AddVIRAvizOdozeOneRepository("x", 3, nullptr, &number), VIZ_E_ARGUMENT);
  int16_t count = 0;
  EXPECT_EQ(GetVIRAvizOdozeHeader(nullptr, nullptr, &count, nullptr, nullptr), VIZ_OK);
  // Just "taken" and the 31-character name. The refused adds, including the one with a null index
  // output, left nothing behind.
  EXPECT_EQ(count, 2);
}

TEST_F(Repositories, UpdateStoresWholeHeaderButKeepsStoreFields) {
  add_repository("one");
  add_fileset(1, "/data/one/");
  RepositoryHeader h = header(1);
  std::strcpy(h.path, "/data/one/");
  std::strcpy(h.backup_path, "/data/one/backup");
  h.numpts = 5000;
  h.current_threshold = 0.5f;
  h.empty_filesets = 4;
  h.repository_status = REPOSITORY_IN_USE;
  // h stays as the expected result, while sent also carries values that the store must ignore.
  RepositoryHeader sent = h;
  sent.repository_number = 99;  // kept by the store
  sent.fileset_count = 7;       // kept by the store
  std::memset(sent.reserved_1, 0xEE, sizeof sent.reserved_1);
  std::memset(sent.reserved_3, 0xEE, sizeof sent.reserved_3);
  ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, 1, &sent), VIZ_OK);
  RepositoryHeader now = header(1);
  EXPECT_EQ(now.repository_number, 1);
  EXPECT_EQ(now.fileset_count, 1);
  // The counter grows with an accepted update, which is what makes earlier copies stale.
  EXPECT_GT(counter_of(now), counter_of(h));
  copy_counter(now, &h);
  // Equality with h rather than sent proves that 99, 7 and the 0xEE bytes were dropped and the
  // other changes were stored.
  EXPECT_EQ(std::memcmp(&now, &h, sizeof h), 0);
}

TEST_F(Repositories, RenameMovesTheNameAndRefusesATakenOne) {
  add_repository("old");
  add_repository("other");
  RepositoryHeader h = header(1);
  std::strcpy(h.name, "new");
  ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, 1, &h), VIZ_OK);
  int16_t index = -1, number = -1;
  // After the rename the old name is free of any entry, while the new one leads to the same index
  // and number.
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName("old", &index, &number), VIZ_OK);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName("new", &index, &number), VIZ_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(number, 1);

  RepositoryHeader before = header(1);
  struct Case {
    const char *what;
    // The lambdas capture nothing, so they convert to plain function pointers.
    void (*change)(RepositoryHeader *);
    int32_t status;
  } cases[] = {
      {"taken name", [](RepositoryHeader *r) { std::strcpy(r->name, "other"); }, VIZ_E_NAME_EXISTS},
      {"empty name", [](RepositoryHeader *r) { r->name[0] = '\0'; }, VIZ_E_ARGUMENT},
      {"unterminated name", [](RepositoryHeader *r) { std::memset(r->name, 'x', 32); }, VIZ_E_BAD_RECORD},
      {"unterminated path", [](RepositoryHeader *r) { std::memset(r->backup_path, 'x', 256); },
       VIZ_E_BAD_RECORD},
  };
  for (const Case &c : cases) {
    // Starts from the current header, so the counter is valid and the single change is the only
    // ground for refusal. Since refusals do not advance the counter, before stays usable for the
    // next case.
    RepositoryHeader changed = before;
    c.change(&changed);
    EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, 1, &changed), c.status) << c.what;
    RepositoryHeader after = header(1);
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << c.what << ": nothing written";
  }
  // With two repositories, index 3 is past the end; 0 is what a failed search returns and is not
  // an entry.
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, 3, &before), VIZ_E_NOT_FOUND);
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, 0, &before), VIZ_E_NOT_FOUND);
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, 1, nullptr), VIZ_E_ARGUMENT);
}

TEST_F(Repositories, TextIsStoredUpToItsTerminator) {
  add_repository("r");
  RepositoryHeader h = header(1);
  // 15 bytes are copied: three of path, a terminator, ten of stale text and the literal's own
  // terminator. Position 5 is sent as 't', so reading zero there shows that the tail was not
  // stored.
  std::memcpy(h.path, "/a/\0stale tail", 15);
  ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, 1, &h), VIZ_OK);
  RepositoryHeader now = header(1);
  EXPECT_STREQ(now.path, "/a/");
  EXPECT_EQ(now.path[5], '\0') << "the bytes after the terminator are the store's: zero";
}

TEST_F(Repositories, AnUpdateFromAStaleCopyIsRefusedAndChangesNothing) {
  add_repository("shared");
  // Both copies carry the same counter, like two callers that read at the same moment.
  RepositoryHeader first = header(1), second = header(1);
  first.numpts = 111;
  second.queue_size = 222;
  ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, 1, &first), VIZ_OK);
  // Although the two changes touch different fields, nothing is merged: the second write would
  // have put the old numpts back.
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, 1, &second), VIZ_E_STALE);
  RepositoryHeader now = header(1);
  EXPECT_EQ(now.numpts, 111);
  EXPECT_EQ(now.queue_size, 0);
  // Read again, change again: lands.
  now.queue_size = 222;
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, 1, &now), VIZ_OK);
  EXPECT_EQ(header(1).queue_size, 222);
  // A header built new (reserved bytes zero) is written as given.
  RepositoryHeader fresh{};
  std::strcpy(fresh.name, "shared");
  fresh.repository_status = 3;
  fresh.numpts = 7;
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(0, 1, &fresh), VIZ_OK);
  EXPECT_EQ(header(1).numpts, 7);
  // The 222 stored above is gone, because a new header replaces the fields its builder left at
  // zero too. It also bypasses the stale check, so it suits only a deliberate full overwrite.
  EXPECT_EQ(header(1).queue_size, 0);
}

TEST_F(Repositories, DeleteMarksTwoKeepsItFindableAndMakesOldCopiesStale) {
  int16_t number = 0;
  add_repository("gone", 1, &number);
  RepositoryHeader before = header(1);
  ASSERT_EQ(DeleteVIRAvizOdozeOneRepository(1), VIZ_OK);
  // Deletion changes the status and keeps the entry, so index, number and name remain taken.
  EXPECT_EQ(header(1).repository_status, REPOSITORY_DELETED);
  int16_t index = 0, found = 0;
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(number), &index), VIZ_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName("gone", &index, &found), VIZ_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(found, number);
  // Deletion advances the counter as well; otherwise this older copy could bring the repository
  // back unnoticed.
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, 1, &before), VIZ_E_STALE);
  // Restoring, as the library does it: read, set 1, write back.
  RepositoryHeader restore = header(1);
  restore.repository_status = REPOSITORY_IN_USE;
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, 1, &restore), VIZ_OK);
  EXPECT_EQ(header(1).repository_status, REPOSITORY_IN_USE);
  EXPECT_EQ(DeleteVIRAvizOdozeOneRepository(2), VIZ_E_NOT_FOUND);
  EXPECT_EQ(DeleteVIRAvizOdozeOneRepository(-1), VIZ_E_NOT_FOUND);
}

TEST_F(Repositories, ListingFillsInIndexOrderOrRefusesTooSmallARoom) {
  int16_t count = -1;
  EXPECT_EQ(GetVIRAvizOdozeAllRepositories(0, nullptr, &count), VIZ_OK);
  EXPECT_EQ(count, 0);
  for (const char *name : {"a", "b", "c", "d", "e"}) add_repository(name);
  RepositoryHeader room[5];
  std::memset(room, 0x5A, sizeof room);
  EXPECT_EQ(GetVIRAvizOdozeAllRepositories(3, room, &count), VIZ_E_ROOM);
  EXPECT_EQ(count, 5);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(room);
  // The full buffer is checked, not just the three entries that would have fitted. ASSERT stops at
  // the first wrong byte instead of reporting thousands.
  for (size_t i = 0; i < sizeof room; ++i) ASSERT_EQ(bytes[i], 0x5A) << "room untouched";
  EXPECT_EQ(GetVIRAvizOdozeAllRepositories(5, room, &count), VIZ_OK);
  EXPECT_EQ(count, 5);
  for (int16_t i = 0; i < 5; ++i) {
    // Indexes start at 1 and the array at 0, hence the shift by one.
    RepositoryHeader one = header(static_cast<int16_t>(i + 1));
    EXPECT_EQ(std::memcmp(&room[i], &one, sizeof one), 0) << i;
  }
  EXPECT_EQ(GetVIRAvizOdozeAllRepositories(5, nullptr, &count), VIZ_E_ARGUMENT);
  EXPECT_EQ(GetVIRAvizOdozeAllRepositories(5, room, nullptr), VIZ_E_ARGUMENT);
  EXPECT_EQ(GetVIRAvizOdozeOneRepository(6, room), VIZ_E_NOT_FOUND);
  EXPECT_EQ(GetVIRAvizOdozeOneRepository(1, nullptr), VIZ_E_ARGUMENT);
}

TEST_F(Repositories, TuningDataIsStoredWhole) {
  TuningData td;
  auto *bytes = reinterpret_cast<unsigned char *>(&td);
  // Gives neighbouring bytes different values, wrapping at 256: i = 36 gives 253 and i = 37 gives
  // 4. As 7 is odd, the pattern repeats only after 256 bytes, so shifted or swapped fields show
  // up.
  for (size_t i = 0; i < sizeof td; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  std::strcpy(td.hp_text_1, "first");
  // The pattern after the text has to go, because text is kept only up to its terminator and the
  // byte comparison would see the difference. "first" with its terminator takes 6 bytes and
  // "second" takes 7.
  std::memset(td.hp_text_1 + 6, 0, sizeof td.hp_text_1 - 6);
  std::strcpy(td.hp_text_2, "second");
  std::memset(td.hp_text_2 + 7, 0, sizeof td.hp_text_2 - 7);
  ASSERT_EQ(PutVIRAvizOdozeTuningData(&td), VIZ_OK);
  TuningData back;
  ASSERT_EQ(GetVIRAvizOdozeTuningData(&back), VIZ_OK);
  EXPECT_EQ(std::memcmp(&td, &back, sizeof td), 0);

  TuningData bad = td;
  // Only the second text lacks a terminator, so a check of the first alone would let this record
  // through.
  std::memset(bad.hp_text_2, 'x', sizeof bad.hp_text_2);
  EXPECT_EQ(PutVIRAvizOdozeTuningData(&bad), VIZ_E_BAD_RECORD);
  EXPECT_EQ(PutVIRAvizOdozeTuningData(nullptr), VIZ_E_ARGUMENT);
  // Reading again shows that the refused writes left the earlier data whole.
  ASSERT_EQ(GetVIRAvizOdozeTuningData(&back), VIZ_OK);
  EXPECT_EQ(std::memcmp(&td, &back, sizeof td), 0);
}

}  // namespace
}  // namespace quill::testing
