// The admin store's repositories, store header and tuning data, as the
// library relies on them.
#include <string>

#include "admin_store_fixture.h"

namespace quill::contract {
namespace {

using AdminRepositories = AdminStoreContract;

// The content must outlive the detach: the repository added before it is found again by name after
// the new attach.
TEST_F(AdminRepositories, AttachTwiceDetachAndAttachAgainKeepTheContent) {
  EXPECT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  int16_t number = 0;
  add_repository("kept", 3, &number);
  EXPECT_EQ(DetachFromVIRAvizOdozeSharedMemory(), VIZ_OK);
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  int16_t index = 0, found = 0;
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName("kept", &index, &found), VIZ_OK);
  // The number must be the same after attaching again; of the index the test asks no more than
  // that it is valid.
  EXPECT_GT(index, 0);
  EXPECT_EQ(found, number);
}

// Numbers are handed out from 1 in the order of the adds, and either search leads back to the
// index that the add returned.
TEST_F(AdminRepositories, AddGivesNumbersInOrderAndBothSearchesFindThem) {
  int16_t n1 = 0, n2 = 0;
  const int16_t i1 = add_repository("alpha", 3, &n1), i2 = add_repository("beta", 0, &n2);
  EXPECT_GT(i1, 0);
  EXPECT_GT(i2, 0);
  EXPECT_NE(i1, i2);
  EXPECT_EQ(n1, 1);
  EXPECT_EQ(n2, 2);
  RepositoryHeader h = header(i2);
  EXPECT_NE(counter_of(h), 0u) << "a get hands out the current counter";
  // Built from zero with the few fields an add sets, plus the copied counter. Comparing all the
  // bytes then catches anything else that the add might leave in the record.
  RepositoryHeader expected{};
  std::strcpy(expected.name, "beta");
  expected.repository_number = 2;
  copy_counter(h, &expected);
  EXPECT_EQ(std::memcmp(&h, &expected, sizeof h), 0) << "status as given, everything else zero";
  EXPECT_EQ(header(i1).repository_status, 3);

  int16_t index = -1, number = -1;
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByNumber(2, &index), VIZ_OK);
  EXPECT_EQ(index, i2);
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName("alpha", &index, &number), VIZ_OK);
  EXPECT_EQ(index, i1);
  EXPECT_EQ(number, 1);
  // The number output may be null when the caller needs the index alone.
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName("beta", &index, nullptr), VIZ_OK);
  EXPECT_EQ(index, i2);
  int16_t count = 0;
  // Outputs of the store header that are not wanted may be null; here the count is the only one
  // asked for.
  EXPECT_EQ(GetVIRAvizOdozeHeader(nullptr, nullptr, &count, nullptr, nullptr), VIZ_OK);
  EXPECT_EQ(count, 2);
}

// Not finding something is a normal answer: VIZ_OK with index 0 and number 0. Callers must test
// the index, because the status alone does not tell whether the repository exists.
TEST_F(AdminRepositories, AbsentNumbersAndNamesGiveIndexZero) {
  add_repository("alpha");
  // In order: other letter case, a prefix, a longer name, an empty name, and 34 characters, more
  // than a name can hold. Adding accepts neither of the last two, but searching for them is no
  // error.
  struct Case {
    const char *name;
  } cases[] = {{"Alpha"}, {"alph"}, {"alphaa"}, {""}, {"0123456789012345678901234567890123"}};
  for (const Case &c : cases) {
    int16_t index = -1, number = -1;
    EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName(c.name, &index, &number), VIZ_OK) << c.name;
    EXPECT_EQ(index, 0) << c.name;
    EXPECT_EQ(number, 0) << c.name;
  }
  // One repository exists, so 2 is the first unused number; 0 and 65535 are the ends of the
  // parameter's range.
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

TEST_F(AdminRepositories, AddRefusesBadNamesAndTakenNames) {
  add_repository("taken");
  // The name field has 32 bytes with its terminator, so 31 characters is the longest name that
  // fits and 32 is the first that does not.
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
    // Set to -1 again before each call, so the zeros below come from this refusal and not from the
    // one before.
    index = -1, number = -1;
    EXPECT_EQ(AddVIRAvizOdozeOneRepository(c.name, 3, &index, &number), c.status);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(number, 0);
  }
  EXPECT_EQ(AddVIRAvizOdozeOneRepository("x", 3, nullptr, &number), VIZ_E_ARGUMENT);
  int16_t count = 0;
  EXPECT_EQ(GetVIRAvizOdozeHeader(nullptr, nullptr, &count, nullptr, nullptr), VIZ_OK);
  // "taken" and the 31-character name are the two; the refused adds must not leave a half-made
  // repository behind.
  EXPECT_EQ(count, 2);
}

// The header is stored whole except for what the store itself owns: the number, the file set
// count, the counter and the reserved bytes. A caller cannot change these by writing them.
TEST_F(AdminRepositories, UpdateStoresWholeHeaderButKeepsStoreFields) {
  const int16_t ri = add_repository("one");
  add_fileset(ri, "/data/one/");
  RepositoryHeader h = header(ri);
  std::strcpy(h.path, "/data/one/");
  std::strcpy(h.backup_path, "/data/one/backup");
  h.numpts = 5000;
  h.current_threshold = 0.5f;
  h.empty_filesets = 4;
  h.repository_status = REPOSITORY_IN_USE;
  // h stays as the expected result while sent gets the values that the store must ignore. The
  // final comparison is with h, so any of them slipping through would fail it.
  RepositoryHeader sent = h;
  sent.repository_number = 99;  // kept by the store
  sent.fileset_count = 7;       // kept by the store
  std::memset(sent.reserved_1, 0xEE, sizeof sent.reserved_1);
  std::memset(sent.reserved_3, 0xEE, sizeof sent.reserved_3);
  ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, ri, &sent), VIZ_OK);
  RepositoryHeader now = header(ri);
  EXPECT_EQ(now.repository_number, 1);
  // The count of 1 comes from the file set added above, not from the 7 in the update.
  EXPECT_EQ(now.fileset_count, 1);
  EXPECT_GT(counter_of(now), counter_of(h));
  copy_counter(now, &h);
  EXPECT_EQ(std::memcmp(&now, &h, sizeof h), 0);
}

// A rename is an ordinary header update: the old name stops being found, while index and number
// stay. The second half checks the names and texts that are refused.
TEST_F(AdminRepositories, RenameMovesTheNameAndRefusesATakenOne) {
  const int16_t ri = add_repository("old");
  add_repository("other");
  RepositoryHeader h = header(ri);
  std::strcpy(h.name, "new");
  ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, ri, &h), VIZ_OK);
  int16_t index = -1, number = -1;
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName("old", &index, &number), VIZ_OK);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName("new", &index, &number), VIZ_OK);
  EXPECT_EQ(index, ri);
  EXPECT_EQ(number, 1);

  RepositoryHeader before = header(ri);
  // The change is a plain function pointer, which works because the lambdas capture nothing.
  struct Case {
    const char *what;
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
    // Each case starts from the unchanged header, so its refusal is due to its own change. The
    // counter in it stays current because refused updates do not move it.
    RepositoryHeader changed = before;
    c.change(&changed);
    EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, ri, &changed), c.status) << c.what;
    RepositoryHeader after = header(ri);
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << c.what << ": nothing written";
  }
  // Two repositories were added, so the index two above the first is unused. Index 0, tried next,
  // is the "not found" answer of the searches and must not be accepted as a repository.
  const int16_t no_repository = static_cast<int16_t>(ri + 2);
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, no_repository, &before), VIZ_E_NOT_FOUND);
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, 0, &before), VIZ_E_NOT_FOUND);
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, ri, nullptr), VIZ_E_ARGUMENT);
}

TEST_F(AdminRepositories, TextIsStoredUpToItsTerminator) {
  const int16_t ri = add_repository("r");
  RepositoryHeader h = header(ri);
  // 15 bytes are copied: "/a/", a zero, the ten characters of "stale tail" and the final zero.
  // Byte 5 sent is therefore a 't', and reading a zero there shows that the store cleared the
  // tail.
  std::memcpy(h.path, "/a/\0stale tail", 15);
  ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, ri, &h), VIZ_OK);
  RepositoryHeader now = header(ri);
  EXPECT_STREQ(now.path, "/a/");
  EXPECT_EQ(now.path[5], '\0') << "the bytes after the terminator are the store's: zero";
}

// Both copies are read with the same counter. The first write moves it on, so the second is
// refused although it changes another field: the check covers the header as a whole, and a refused
// caller must read again.
TEST_F(AdminRepositories, AnUpdateFromAStaleCopyIsRefusedAndChangesNothing) {
  const int16_t ri = add_repository("shared");
  RepositoryHeader first = header(ri), second = header(ri);
  first.numpts = 111;
  second.queue_size = 222;
  ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, ri, &first), VIZ_OK);
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, ri, &second), VIZ_E_STALE);
  RepositoryHeader now = header(ri);
  EXPECT_EQ(now.numpts, 111);
  EXPECT_EQ(now.queue_size, 0);
  // Read again, change again: lands.
  now.queue_size = 222;
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, ri, &now), VIZ_OK);
  EXPECT_EQ(header(ri).queue_size, 222);
  // A header built new (reserved bytes zero) is written as given.
  RepositoryHeader fresh{};
  std::strcpy(fresh.name, "shared");
  fresh.repository_status = 3;
  fresh.numpts = 7;
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(0, ri, &fresh), VIZ_OK);
  EXPECT_EQ(header(ri).numpts, 7);
  // The 222 written before is gone: an update replaces the header and does not merge it with the
  // stored one.
  EXPECT_EQ(header(ri).queue_size, 0);
}

// Deleting sets a status and nothing more, so the repository keeps its index, number and name and
// can be restored. It also moves the counter; otherwise a copy read earlier with status 1 could be
// written back and silently undo the deletion.
TEST_F(AdminRepositories, DeleteMarksTwoKeepsItFindableAndMakesOldCopiesStale) {
  int16_t number = 0;
  const int16_t ri = add_repository("gone", 1, &number);
  RepositoryHeader before = header(ri);
  ASSERT_EQ(DeleteVIRAvizOdozeOneRepository(ri), VIZ_OK);
  EXPECT_EQ(header(ri).repository_status, REPOSITORY_DELETED);
  int16_t index = 0, found = 0;
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(number), &index), VIZ_OK);
  EXPECT_EQ(index, ri);
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName("gone", &index, &found), VIZ_OK);
  EXPECT_EQ(index, ri);
  EXPECT_EQ(found, number);
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, ri, &before), VIZ_E_STALE);
  // Restoring, as the library does it: read, set 1, write back.
  RepositoryHeader restore = header(ri);
  restore.repository_status = REPOSITORY_IN_USE;
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, ri, &restore), VIZ_OK);
  EXPECT_EQ(header(ri).repository_status, REPOSITORY_IN_USE);
  EXPECT_EQ(DeleteVIRAvizOdozeOneRepository(static_cast<int16_t>(ri + 1)), VIZ_E_NOT_FOUND);
  EXPECT_EQ(DeleteVIRAvizOdozeOneRepository(-1), VIZ_E_NOT_FOUND);
}

// As with file sets, too small a room gives the full count and no entries, and a null array is
// fine when there is nothing to list.
TEST_F(AdminRepositories, ListingFillsInIndexOrderOrRefusesTooSmallARoom) {
  int16_t count = -1;
  EXPECT_EQ(GetVIRAvizOdozeAllRepositories(0, nullptr, &count), VIZ_OK);
  EXPECT_EQ(count, 0);
  int16_t indexes[5];
  int k = 0;
  for (const char *name : {"a", "b", "c", "d", "e"}) indexes[k++] = add_repository(name);
  RepositoryHeader room[5];
  std::memset(room, 0x5A, sizeof room);
  EXPECT_EQ(GetVIRAvizOdozeAllRepositories(3, room, &count), VIZ_E_ROOM);
  EXPECT_EQ(count, 5);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(room);
  // ASSERT stops at the first changed byte instead of reporting thousands.
  for (size_t i = 0; i < sizeof room; ++i) ASSERT_EQ(bytes[i], 0x5A) << "room untouched";
  EXPECT_EQ(GetVIRAvizOdozeAllRepositories(5, room, &count), VIZ_OK);
  EXPECT_EQ(count, 5);
  for (int16_t i = 0; i < 5; ++i) {
    // The names were added in turn to an empty store, so the order of the adds is also the order
    // of the indexes that the listing must follow.
    RepositoryHeader one = header(indexes[i]);
    EXPECT_EQ(std::memcmp(&room[i], &one, sizeof one), 0) << i;
  }
  EXPECT_EQ(GetVIRAvizOdozeAllRepositories(5, nullptr, &count), VIZ_E_ARGUMENT);
  EXPECT_EQ(GetVIRAvizOdozeAllRepositories(5, room, nullptr), VIZ_E_ARGUMENT);
  EXPECT_EQ(GetVIRAvizOdozeOneRepository(static_cast<int16_t>(indexes[4] + 1), room), VIZ_E_NOT_FOUND);
  EXPECT_EQ(GetVIRAvizOdozeOneRepository(indexes[0], nullptr), VIZ_E_ARGUMENT);
}

TEST_F(AdminRepositories, TuningDataIsStoredWhole) {
  TuningData td;
  auto *bytes = reinterpret_cast<unsigned char *>(&td);
  // Fills all bytes, any padding included, with a sequence that does not repeat within 256: 1, 8,
  // 15 and so on, wrapping at byte 37, where 260 becomes 4. A field that is dropped, swapped or
  // shifted then shows in the comparison.
  for (size_t i = 0; i < sizeof td; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  std::strcpy(td.hp_text_1, "first");
  // "first" takes 6 bytes with its terminator, so the rest of the field is cleared from offset 6.
  // The comparison then does not depend on how bytes after the terminator are treated.
  std::memset(td.hp_text_1 + 6, 0, sizeof td.hp_text_1 - 6);
  std::strcpy(td.hp_text_2, "second");
  std::memset(td.hp_text_2 + 7, 0, sizeof td.hp_text_2 - 7);
  ASSERT_EQ(PutVIRAvizOdozeTuningData(&td), VIZ_OK);
  TuningData back;
  ASSERT_EQ(GetVIRAvizOdozeTuningData(&back), VIZ_OK);
  EXPECT_EQ(std::memcmp(&td, &back, sizeof td), 0);

  // One text without a terminator makes the whole record invalid. The data read back must still be
  // td, so a refused put leaves no part of itself behind.
  TuningData bad = td;
  std::memset(bad.hp_text_2, 'x', sizeof bad.hp_text_2);
  EXPECT_EQ(PutVIRAvizOdozeTuningData(&bad), VIZ_E_BAD_RECORD);
  EXPECT_EQ(PutVIRAvizOdozeTuningData(nullptr), VIZ_E_ARGUMENT);
  ASSERT_EQ(GetVIRAvizOdozeTuningData(&back), VIZ_OK);
  EXPECT_EQ(std::memcmp(&td, &back, sizeof td), 0);
  EXPECT_EQ(GetVIRAvizOdozeTuningData(nullptr), VIZ_E_ARGUMENT);
}

}  // namespace
}  // namespace quill::contract
