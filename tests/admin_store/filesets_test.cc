// File sets: numbering, indexes, updates, removal, listing, the path rule
// and the active and current answers.
#include <string>

#include "store_fixture.h"

namespace quill::testing {
namespace {

// Exercises the file set functions of the store through records that are read, changed and written
// back whole. A file set has two identities: its number, counted from 1 within its repository, and
// its index, which runs across the whole store. A counter in the reserved bytes ties a record to
// the moment it was read, so a write from an older copy is refused. Because the store moves that
// counter, the byte-wise comparisons first copy the current one into the expected record.
uint32_t counter_of(const FileSetEntry &e) {
  uint32_t c;
  std::memcpy(&c, e.reserved_1, sizeof c);
  return c;
}

// Absence is not an error: the lookup still answers VIZ_OK and reports index 0. Starting from -1
// shows that the 0 was really written.
int16_t search(uint16_t repository_number, int16_t fileset_number) {
  int16_t index = -1;
  EXPECT_EQ(SearchVIRAvizOdozeFileSetByNumber(repository_number, fileset_number, &index), VIZ_OK);
  return index;
}

using FileSets = StoreTest;

TEST_F(FileSets, AddNumbersWithinTheRepositoryAndIndexesAcrossTheStore) {
  int16_t rn1 = 0, rn2 = 0;
  add_repository("one", 3, &rn1);
  add_repository("two", 3, &rn2);
  int16_t number = 0, index = 0;
  ASSERT_EQ(AddVIRAvizOdozeOneFileSet(1, &number, &index), VIZ_OK);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(index, 1);
  // The second repository starts again at number 1, while the index goes on to 2.
  ASSERT_EQ(AddVIRAvizOdozeOneFileSet(2, &number, &index), VIZ_OK);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(index, 2);
  ASSERT_EQ(AddVIRAvizOdozeOneFileSet(1, &number, &index), VIZ_OK);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(header(1).fileset_count, 2);
  EXPECT_EQ(header(2).fileset_count, 1);
  EXPECT_EQ(search(static_cast<uint16_t>(rn1), 2), 3);
  EXPECT_EQ(search(static_cast<uint16_t>(rn2), 1), 2);
  // 3 is one past the last number, as the repository holds only 1 and 2.
  for (int16_t absent : {int16_t{0}, int16_t{-1}, int16_t{3}})
    EXPECT_EQ(search(static_cast<uint16_t>(rn1), absent), 0);
  EXPECT_EQ(search(77, 1), 0);

  // Expected starts as all zero bytes, so the comparison also covers the path, times and reserved
  // fields of a new entry.
  FileSetEntry e = fileset(3), expected{};
  expected.fs_record_status = 3;
  copy_counter(e, &expected);
  EXPECT_NE(counter_of(e), 0u);
  EXPECT_EQ(std::memcmp(&e, &expected, sizeof e), 0) << "a new entry: as added, all else zero";

  // The outputs held 2 and 3 from the last successful add, so zeros prove that a failed add clears
  // them.
  EXPECT_EQ(AddVIRAvizOdozeOneFileSet(9, &number, &index), VIZ_E_NOT_FOUND);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(AddVIRAvizOdozeOneFileSet(1, nullptr, &index), VIZ_E_ARGUMENT);
  EXPECT_EQ(SearchVIRAvizOdozeFileSetByNumber(1, 1, nullptr), VIZ_E_ARGUMENT);
}

TEST_F(FileSets, UpdateStoresTheEntryWholeForItsOwnRepositoryOnly) {
  add_repository("one");
  add_repository("two");
  const int16_t index = add_fileset(1, "/data/one/1/");
  FileSetEntry e = fileset(index);
  e.fs_record_status = -1;
  e.fs_size = 512 << 20;
  e.fs_threshold = 2.5f;
  e.fs_start_time[0] = 9;
  e.fs_status = 4;
  // The copy that is sent differs from e only in reserved_2. Comparing the stored entry with e
  // afterwards shows that the caller's filling there was not kept.
  FileSetEntry sent = e;
  std::memset(sent.reserved_2, 0xEE, sizeof sent.reserved_2);
  ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(1, 1, index, &sent), VIZ_OK);
  FileSetEntry now = fileset(index);
  EXPECT_GT(counter_of(now), counter_of(e));
  // The counter is the one field allowed to differ, so it is taken over before the comparison.
  copy_counter(now, &e);
  EXPECT_EQ(std::memcmp(&now, &e, sizeof e), 0);

  FileSetEntry before = fileset(index), bad = before;
  // Fills the whole field and leaves no terminator in it.
  std::memset(bad.fs_path, 'x', sizeof bad.fs_path);
  // The stale case reuses sent, which still carries the counter from before the accepted update.
  // The others, apart from the null entry, carry the current counter, so they are refused for
  // their own reason.
  struct Case {
    const char *what;
    int16_t repository, fileset;
    const FileSetEntry *entry;
    int32_t status;
  } cases[] = {
      {"other repository", 2, index, &before, VIZ_E_NOT_OF_REPOSITORY},
      {"no repository", 0, index, &before, VIZ_E_NOT_OF_REPOSITORY},
      {"no file set", 1, 42, &before, VIZ_E_NOT_FOUND},
      {"unterminated path", 1, index, &bad, VIZ_E_BAD_RECORD},
      {"stale copy", 1, index, &sent, VIZ_E_STALE},
      {"null entry", 1, index, nullptr, VIZ_E_ARGUMENT},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(UpdateVIRAvizOdozeOneFileSet(1, c.repository, c.fileset, c.entry), c.status) << c.what;
    FileSetEntry after = fileset(index);
    // The comparison includes the counter, so a refused update must not advance it either;
    // otherwise before would be stale for the later cases.
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << c.what << ": nothing written";
  }
  EXPECT_EQ(GetVIRAvizOdozeOneFileSet(42, &now), VIZ_E_NOT_FOUND);
  EXPECT_EQ(GetVIRAvizOdozeOneFileSet(index, nullptr), VIZ_E_ARGUMENT);
}

TEST_F(FileSets, RemovalMovesHigherNumbersDownAndFreesTheIndex) {
  int16_t rn = 0;
  add_repository("r", 3, &rn);
  const auto repo = static_cast<uint16_t>(rn);
  const int16_t i1 = add_fileset(1, "/d/1/"), i2 = add_fileset(1, "/d/2/"), i3 = add_fileset(1, "/d/3/");
  // Removal takes the number within the repository, not the index. Numbers 1, 2, 3 become 1, 2,
  // and the entry with index i3 answers to number 2. A number kept across a removal may therefore
  // mean another file set, while the index still finds the same one.
  ASSERT_EQ(DeleteVIRAvizOdozeOneFileSetForOneRepository(1, 2), VIZ_OK);
  EXPECT_EQ(header(1).fileset_count, 2);
  EXPECT_EQ(search(repo, 1), i1);
  EXPECT_EQ(search(repo, 2), i3) << "file set 3 is now number 2, at its old index";
  EXPECT_EQ(search(repo, 3), 0);
  EXPECT_STREQ(fileset(i3).fs_path, "/d/3/");
  FileSetEntry gone;
  EXPECT_EQ(GetVIRAvizOdozeOneFileSet(i2, &gone), VIZ_E_NOT_FOUND);

  FileSetEntry listed[2];
  int16_t count = 0;
  ASSERT_EQ(GetVIRAvizOdozeAllFileSetsForOneRepository(1, 2, listed, &count), VIZ_OK);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(listed[0].fs_path, "/d/1/");
  EXPECT_STREQ(listed[1].fs_path, "/d/3/");

  int16_t number = 0, index = 0;
  // Two file sets remain, so the new one gets number 3, but its index is the i2 given up above.
  // Index order and number order now differ.
  ASSERT_EQ(AddVIRAvizOdozeOneFileSet(1, &number, &index), VIZ_OK);
  EXPECT_EQ(number, 3);
  EXPECT_EQ(index, i2) << "the freed index is reused";

  // The limits on both sides: 4 is past the last number, 0 is below the first, and repository 2
  // does not exist.
  EXPECT_EQ(DeleteVIRAvizOdozeOneFileSetForOneRepository(1, 4), VIZ_E_NOT_FOUND);
  EXPECT_EQ(DeleteVIRAvizOdozeOneFileSetForOneRepository(1, 0), VIZ_E_NOT_FOUND);
  EXPECT_EQ(DeleteVIRAvizOdozeOneFileSetForOneRepository(2, 1), VIZ_E_NOT_FOUND);
  EXPECT_EQ(header(1).fileset_count, 3);
}

TEST_F(FileSets, ListingIsInNumberOrderOrRefusesTooSmallARoom) {
  add_repository("empty");
  add_repository("full");
  int16_t count = -1;
  // No buffer is needed when there is nothing to list.
  EXPECT_EQ(GetVIRAvizOdozeAllFileSetsForOneRepository(1, 0, nullptr, &count), VIZ_OK);
  EXPECT_EQ(count, 0);
  for (const char *p : {"/f/1/", "/f/2/", "/f/3/"}) add_fileset(2, p);
  FileSetEntry room[3];
  // A recognisable byte pattern makes a partial write visible.
  std::memset(room, 0x5A, sizeof room);
  // The refusal still reports the count of 3, so a caller can learn the room it needs and ask
  // again.
  EXPECT_EQ(GetVIRAvizOdozeAllFileSetsForOneRepository(2, 2, room, &count), VIZ_E_ROOM);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(room[0].fs_record_status, 0x5A5A5A5A) << "room untouched";
  ASSERT_EQ(GetVIRAvizOdozeAllFileSetsForOneRepository(2, 3, room, &count), VIZ_OK);
  EXPECT_EQ(count, 3);
  for (int16_t k = 0; k < 3; ++k) {
    // Position k in the listing belongs to number k + 1.
    FileSetEntry one = fileset(search(2, static_cast<int16_t>(k + 1)));
    EXPECT_EQ(std::memcmp(&room[k], &one, sizeof one), 0) << "position " << k;
  }
  EXPECT_EQ(GetVIRAvizOdozeAllFileSetsForOneRepository(3, 3, room, &count), VIZ_E_NOT_FOUND);
  EXPECT_EQ(GetVIRAvizOdozeAllFileSetsForOneRepository(2, 3, room, nullptr), VIZ_E_ARGUMENT);
}

// The path rule: repository 1 holds
//   1 "/d/used/"    in use (1)       3 "/d/gone/"   deleted (2)
//   2 "/d/added/"   as added (3)     4 "/d/free/"   free (0)
//   5 "/d/moved/" configured, current "/d/old/", in use
// and repository 2 holds "/d/other/" in use.
TEST_F(FileSets, PathCheckRefusesActiveUsersAndOffersFreeOrDeletedEntries) {
  add_repository("r");
  add_repository("s");
  const int16_t used = add_fileset(1, "/d/used/", 1);
  add_fileset(1, "/d/added/", 3);
  const int16_t gone = add_fileset(1, "/d/gone/", 2);
  const int16_t free_entry = add_fileset(1, "/d/free/", 0);
  const int16_t moved = add_fileset(1, "/d/old/", 1);
  // Only fs_path changes here. The entry keeps the path it was added with as its current one, so
  // two different paths lead to it.
  FileSetEntry m = fileset(moved);
  std::strcpy(m.fs_path, "/d/moved/");
  ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(1, 1, moved, &m), VIZ_OK);
  add_fileset(2, "/d/other/", 1);

  struct Case {
    const char *path;
    // Exclude is an index across the store, with 0 for none; the last two columns are the index
    // and number offered for reuse.
    int16_t exclude;
    int32_t status;
    int16_t index, number;
  } cases[] = {
      {"/d/used/", 0, VIZ_E_PATH_IN_USE, 0, 0},
      {"/d/added/", 0, VIZ_E_PATH_IN_USE, 0, 0},
      {"/d/moved/", 0, VIZ_E_PATH_IN_USE, 0, 0},
      {"/d/old/", 0, VIZ_E_PATH_IN_USE, 0, 0},      // the current path is in use too
      {"\\d\\\\used", 0, VIZ_E_PATH_IN_USE, 0, 0},  // compared after normalisation
      {"/d/gone/", 0, VIZ_OK, gone, 3},
      {"/d/free", 0, VIZ_OK, free_entry, 4},
      {"/D/USED/", 0, VIZ_OK, 0, 0},   // letter case counts
      {"/d/other/", 0, VIZ_OK, 0, 0},  // another repository's path
      {"/d/new/", 0, VIZ_OK, 0, 0},
      {"/d/used/", used, VIZ_OK, 0, 0},  // a file set keeps its own path
      {"/d/gone/", used, VIZ_OK, 0, 0},  // with exclusion nothing is offered
      {"/d/used/", gone, VIZ_E_PATH_IN_USE, 0, 0},
  };
  for (const Case &c : cases) {
    // Starting from -1 shows that both outputs are set to 0 on a refusal as well.
    int16_t index = -1, number = -1;
    EXPECT_EQ(CheckVIRAvizOdozeAllFileSetsForAFilePath(1, c.exclude, c.path, &index, &number), c.status)
        << c.path << " excluding " << c.exclude;
    EXPECT_EQ(index, c.index) << c.path;
    EXPECT_EQ(number, c.number) << c.path;
  }
  const std::string too_long(256, 'p');
  int16_t index = 0, number = 0;
  EXPECT_EQ(CheckVIRAvizOdozeAllFileSetsForAFilePath(1, 0, too_long.c_str(), &index, &number),
            VIZ_E_ARGUMENT);
  EXPECT_EQ(CheckVIRAvizOdozeAllFileSetsForAFilePath(1, 0, nullptr, &index, &number), VIZ_E_ARGUMENT);
  EXPECT_EQ(CheckVIRAvizOdozeAllFileSetsForAFilePath(3, 0, "/d/x/", &index, &number), VIZ_E_NOT_FOUND);
  // Both outputs are optional for a caller that wants only the verdict.
  EXPECT_EQ(CheckVIRAvizOdozeAllFileSetsForAFilePath(1, 0, "/d/y/", nullptr, nullptr), VIZ_OK);
}

TEST_F(FileSets, ActiveMeansNeitherFreeNorDeleted) {
  add_repository("r");
  EXPECT_EQ(RepositoryHasOneActiveFileSet(1), 0);
  // Status 2 is deleted and the next entry's 0 is free, so neither makes the repository active.
  const int16_t index = add_fileset(1, "/a/", 2);
  add_fileset(1, "/b/", 0);
  EXPECT_EQ(RepositoryHasOneActiveFileSet(1), 0);
  for (int32_t status : {1, 3, -1}) {
    // Read anew in each round, because the previous update advanced the counter and an older copy
    // would be refused.
    FileSetEntry e = fileset(index);
    e.fs_record_status = status;
    ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(1, 1, index, &e), VIZ_OK);
    EXPECT_EQ(RepositoryHasOneActiveFileSet(1), 1) << status;
  }
  // The answer can be a status instead of 0 or 1, so callers should compare with 1 rather than
  // treat any nonzero value as yes.
  EXPECT_EQ(RepositoryHasOneActiveFileSet(2), VIZ_E_NOT_FOUND);
}

TEST_F(FileSets, CurrentIsTheActiveFileSetStartedAndNotEnded) {
  add_repository("r");
  EXPECT_EQ(GetVIRAvizOdozeCurrentFileSetForOneRepository(1), 0);
  int16_t idx[4];
  // The entry at idx[k] has number k + 1, which the expected answers below rely on.
  for (int k = 0; k < 4; ++k) idx[k] = add_fileset(1, ("/c/" + std::to_string(k) + "/").c_str(), 1);
  EXPECT_EQ(GetVIRAvizOdozeCurrentFileSetForOneRepository(1), 0) << "none started";
  auto set_times = [&](int k, bool started, bool ended, int32_t record_status) {
    FileSetEntry e = fileset(idx[k]);
    // One nonzero byte is enough for a time to count as set. The start uses byte 7 and the end
    // byte 0, so looking at the first byte alone would miss the start.
    e.fs_start_time[7] = started ? 1 : 0;
    e.fs_end_time[0] = ended ? 1 : 0;
    e.fs_record_status = record_status;
    ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(0, 1, idx[k], &e), VIZ_OK);
  };
  set_times(0, true, true, 1);   // written and closed
  set_times(1, true, false, 1);  // being written
  EXPECT_EQ(GetVIRAvizOdozeCurrentFileSetForOneRepository(1), 2);
  // This is number 4, the highest, so it would win over 2 if deleted entries were considered.
  set_times(3, true, false, 2);  // deleted: not a candidate
  EXPECT_EQ(GetVIRAvizOdozeCurrentFileSetForOneRepository(1), 2);
  set_times(2, true, false, 3);  // two open: the higher number
  EXPECT_EQ(GetVIRAvizOdozeCurrentFileSetForOneRepository(1), 3);
  // Unlike the active check, an unknown repository gives 0 here, the same answer as having no
  // current file set.
  EXPECT_EQ(GetVIRAvizOdozeCurrentFileSetForOneRepository(2), 0);
}

}  // namespace
}  // namespace quill::testing
