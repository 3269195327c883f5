// The admin store's file sets: numbering, updates, removal, listing, the
// path rule and the active and current answers, as the library relies on
// them.
#include <string>
#include <vector>

#include "admin_store_fixture.h"

namespace quill::contract {
namespace {

using AdminFileSets = AdminStoreContract;

// Numbers count up separately in each repository, while indexes are shared by the whole store: the
// three adds to r1, r2, r1 give numbers 1, 1, 2 but three different indexes.
TEST_F(AdminFileSets, AddNumbersWithinTheRepositoryAndAddsAnEntryAsAdded) {
  int16_t rn1 = 0, rn2 = 0;
  const int16_t r1 = add_repository("one", 3, &rn1), r2 = add_repository("two", 3, &rn2);
  int16_t n1 = 0, i1 = 0, n2 = 0, i2 = 0, n3 = 0, i3 = 0;
  ASSERT_EQ(AddVIRAvizOdozeOneFileSet(r1, &n1, &i1), VIZ_OK);
  ASSERT_EQ(AddVIRAvizOdozeOneFileSet(r2, &n2, &i2), VIZ_OK);
  ASSERT_EQ(AddVIRAvizOdozeOneFileSet(r1, &n3, &i3), VIZ_OK);
  EXPECT_EQ(n1, 1);
  EXPECT_EQ(n2, 1);
  EXPECT_EQ(n3, 2);
  // Index 0 is what a search returns for "not there", so a real entry must have an index above it.
  // Comparing vectors shows all three results in one failure message.
  EXPECT_EQ((std::vector<bool>{i1 > 0, i2 > 0, i3 > 0}), std::vector<bool>(3, true));
  EXPECT_TRUE(i1 != i2 && i2 != i3 && i1 != i3) << "indexes are unique in the store";
  EXPECT_EQ(header(r1).fileset_count, 2);
  EXPECT_EQ(header(r2).fileset_count, 1);
  EXPECT_EQ(search(static_cast<uint16_t>(rn1), 2), i3);
  EXPECT_EQ(search(static_cast<uint16_t>(rn2), 1), i2);
  // Number 3 is one past the two file sets of this repository. An absent number is answered with
  // index 0, as is the unknown repository 77 below.
  for (int16_t absent : {int16_t{0}, int16_t{-1}, int16_t{3}})
    EXPECT_EQ(search(static_cast<uint16_t>(rn1), absent), 0);
  EXPECT_EQ(search(77, 1), 0);

  // The counter's value cannot be predicted, so it is copied into the expected record. After that
  // the whole record can be compared, and a stray byte in any other field fails the test.
  FileSetEntry e = fileset(i3), expected{};
  expected.fs_record_status = 3;
  copy_counter(e, &expected);
  EXPECT_NE(counter_of(e), 0u);
  EXPECT_EQ(std::memcmp(&e, &expected, sizeof e), 0) << "a new entry: as added, all else zero";

  int16_t number = -1, index = -1;
  // r2 was added last, so the index after it holds no repository.
  const int16_t no_repository = static_cast<int16_t>(r2 + 1);
  // Both outputs start at -1, so the zeros below prove that a refused add resets them instead of
  // leaving the caller's old values.
  EXPECT_EQ(AddVIRAvizOdozeOneFileSet(no_repository, &number, &index), VIZ_E_NOT_FOUND);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(AddVIRAvizOdozeOneFileSet(r1, nullptr, &index), VIZ_E_ARGUMENT);
  EXPECT_EQ(SearchVIRAvizOdozeFileSetByNumber(static_cast<uint16_t>(rn1), 1, nullptr), VIZ_E_ARGUMENT);
}

// An update replaces the whole entry, provided that the entry belongs to the named repository and
// the caller's copy is current. The second half sends one bad request after another and checks
// that none of them leaves a trace.
TEST_F(AdminFileSets, UpdateStoresTheEntryWholeForItsOwnRepositoryOnly) {
  const int16_t r1 = add_repository("one"), r2 = add_repository("two");
  const int16_t index = add_fileset(r1, "/data/one/1/");
  FileSetEntry e = fileset(index);
  // The status is stored as sent, even a value other than the 0 to 3 used elsewhere in these
  // tests.
  e.fs_record_status = -1;
  // 512 << 20 is 536,870,912, which still fits a 32-bit int.
  e.fs_size = 512 << 20;
  e.fs_threshold = 2.5f;
  e.fs_start_time[0] = 9;
  e.fs_status = 4;
  FileSetEntry sent = e;
  // The junk goes into sent but not into e, and the stored entry is compared with e below. The
  // test therefore passes only if the store drops what a caller puts into reserved_2.
  std::memset(sent.reserved_2, 0xEE, sizeof sent.reserved_2);
  ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(1, r1, index, &sent), VIZ_OK);
  FileSetEntry now = fileset(index);
  // The counter must grow with a successful write, since that growth is what makes earlier copies
  // such as sent stale.
  EXPECT_GT(counter_of(now), counter_of(e));
  copy_counter(now, &e);
  EXPECT_EQ(std::memcmp(&now, &e, sizeof e), 0);

  // This copy carries the current counter, so the cases that use it are refused for the reason
  // they name and not as stale. sent still has the counter from before the update, which makes it
  // the stale case.
  FileSetEntry before = fileset(index), bad = before;
  std::memset(bad.fs_path, 'x', sizeof bad.fs_path);
  const int16_t no_fileset = static_cast<int16_t>(index + 1);
  struct Case {
    const char *what;
    int16_t repository, fileset;
    const FileSetEntry *entry;
    int32_t status;
  } cases[] = {
      {"other repository", r2, index, &before, VIZ_E_NOT_OF_REPOSITORY},
      {"no repository", 0, index, &before, VIZ_E_NOT_OF_REPOSITORY},
      {"no file set", r1, no_fileset, &before, VIZ_E_NOT_FOUND},
      {"unterminated path", r1, index, &bad, VIZ_E_BAD_RECORD},
      {"stale copy", r1, index, &sent, VIZ_E_STALE},
      {"null entry", r1, index, nullptr, VIZ_E_ARGUMENT},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(UpdateVIRAvizOdozeOneFileSet(1, c.repository, c.fileset, c.entry), c.status) << c.what;
    // The comparison takes in the counter too: a refused update must not move it, or copies held
    // by other callers would become stale for nothing.
    FileSetEntry after = fileset(index);
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << c.what << ": nothing written";
  }
  EXPECT_EQ(GetVIRAvizOdozeOneFileSet(no_fileset, &now), VIZ_E_NOT_FOUND);
  EXPECT_EQ(GetVIRAvizOdozeOneFileSet(index, nullptr), VIZ_E_ARGUMENT);
}

// Removing number 2 of three renumbers the third file set to 2 but leaves it at its index. A
// number is therefore valid only until the next removal in the repository, while an index stays
// with its entry.
TEST_F(AdminFileSets, RemovalMovesHigherNumbersDownAndFreesTheIndex) {
  int16_t rn = 0;
  const int16_t ri = add_repository("r", 3, &rn);
  const auto repo = static_cast<uint16_t>(rn);
  const int16_t i1 = add_fileset(ri, "/d/1/"), i2 = add_fileset(ri, "/d/2/"), i3 = add_fileset(ri, "/d/3/");
  // Kept to compare counters after the removal. The removal lowers fileset_count but must not
  // count as a header change, so a caller holding this copy can still write it back.
  const RepositoryHeader copy = header(ri);
  ASSERT_EQ(DeleteVIRAvizOdozeOneFileSetForOneRepository(ri, 2), VIZ_OK);
  EXPECT_EQ(header(ri).fileset_count, 2);
  EXPECT_EQ(search(repo, 1), i1);
  EXPECT_EQ(search(repo, 2), i3) << "file set 3 is now number 2, at its old index";
  EXPECT_EQ(search(repo, 3), 0);
  EXPECT_STREQ(fileset(i3).fs_path, "/d/3/");
  FileSetEntry gone;
  EXPECT_EQ(GetVIRAvizOdozeOneFileSet(i2, &gone), VIZ_E_NOT_FOUND);
  EXPECT_EQ(counter_of(header(ri)), counter_of(copy)) << "a header read before stays valid";

  // The room is exactly the two entries left, so the listing must also close the gap: "/d/3/"
  // comes second.
  FileSetEntry listed[2];
  int16_t count = 0;
  ASSERT_EQ(GetVIRAvizOdozeAllFileSetsForOneRepository(ri, 2, listed, &count), VIZ_OK);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(listed[0].fs_path, "/d/1/");
  EXPECT_STREQ(listed[1].fs_path, "/d/3/");

  int16_t number = 0, index = 0;
  // The new number is the count plus one, 2 + 1 = 3, whereas the index is the one that number 2
  // gave up.
  ASSERT_EQ(AddVIRAvizOdozeOneFileSet(ri, &number, &index), VIZ_OK);
  EXPECT_EQ(number, 3);
  EXPECT_EQ(index, i2) << "the freed index is reused";

  // Three file sets exist again, so 4 is the first number past the end and 0 lies before the
  // first. The count checked last shows that the refused removals took nothing away.
  EXPECT_EQ(DeleteVIRAvizOdozeOneFileSetForOneRepository(ri, 4), VIZ_E_NOT_FOUND);
  EXPECT_EQ(DeleteVIRAvizOdozeOneFileSetForOneRepository(ri, 0), VIZ_E_NOT_FOUND);
  EXPECT_EQ(DeleteVIRAvizOdozeOneFileSetForOneRepository(static_cast<int16_t>(ri + 1), 1), VIZ_E_NOT_FOUND);
  EXPECT_EQ(header(ri).fileset_count, 3);
}

// The count is reported even when the room is too small, so a caller can ask, make room and ask
// again. Nothing is copied in that case, not even the entries that would fit.
TEST_F(AdminFileSets, ListingIsInNumberOrderOrRefusesTooSmallARoom) {
  const int16_t empty = add_repository("empty");
  int16_t rn = 0;
  const int16_t full = add_repository("full", 3, &rn);
  int16_t count = -1;
  // With nothing to list, a null array with room for 0 entries is accepted; the same null with
  // room for 3 is an argument error at the end of this test.
  EXPECT_EQ(GetVIRAvizOdozeAllFileSetsForOneRepository(empty, 0, nullptr, &count), VIZ_OK);
  EXPECT_EQ(count, 0);
  for (const char *p : {"/f/1/", "/f/2/", "/f/3/"}) add_fileset(full, p);
  FileSetEntry room[3];
  // A fill pattern that no real entry here has, so that a partial copy would show.
  std::memset(room, 0x5A, sizeof room);
  EXPECT_EQ(GetVIRAvizOdozeAllFileSetsForOneRepository(full, 2, room, &count), VIZ_E_ROOM);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(room[0].fs_record_status, 0x5A5A5A5A) << "room untouched";
  ASSERT_EQ(GetVIRAvizOdozeAllFileSetsForOneRepository(full, 3, room, &count), VIZ_OK);
  EXPECT_EQ(count, 3);
  for (int16_t k = 0; k < 3; ++k) {
    // Position k holds number k + 1. The bytes must match a single get entirely, counter included,
    // so a listed entry is as good a base for an update as one read alone.
    FileSetEntry one = fileset(search(static_cast<uint16_t>(rn), static_cast<int16_t>(k + 1)));
    EXPECT_EQ(std::memcmp(&room[k], &one, sizeof one), 0) << "position " << k;
  }
  const int16_t no_repository = static_cast<int16_t>(full + 1);
  EXPECT_EQ(GetVIRAvizOdozeAllFileSetsForOneRepository(no_repository, 3, room, &count), VIZ_E_NOT_FOUND);
  EXPECT_EQ(GetVIRAvizOdozeAllFileSetsForOneRepository(full, 3, room, nullptr), VIZ_E_ARGUMENT);
  EXPECT_EQ(GetVIRAvizOdozeAllFileSetsForOneRepository(full, 3, nullptr, &count), VIZ_E_ARGUMENT);
}

// The path rule: repository r holds
//   1 "/d/used/"    in use (1)       3 "/d/gone/"   deleted (2)
//   2 "/d/added/"   as added (3)     4 "/d/free/"   free (0)
//   5 "/d/moved/" configured, current "/d/old/", in use
// and repository s holds "/d/other/" in use.
TEST_F(AdminFileSets, PathCheckRefusesActiveUsersAndOffersFreeOrDeletedEntries) {
  const int16_t r = add_repository("r"), s = add_repository("s");
  const int16_t used = add_fileset(r, "/d/used/", 1);
  add_fileset(r, "/d/added/", 3);
  const int16_t gone = add_fileset(r, "/d/gone/", 2);
  const int16_t free_entry = add_fileset(r, "/d/free/", 0);
  const int16_t moved = add_fileset(r, "/d/old/", 1);
  // Only the configured path is changed, so the current path stays "/d/old/" and this one entry
  // blocks two paths.
  FileSetEntry m = fileset(moved);
  std::strcpy(m.fs_path, "/d/moved/");
  ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(1, r, moved, &m), VIZ_OK);
  add_fileset(s, "/d/other/", 1);

  // exclude is the index of a file set to leave out of the check, or 0 for none. index and number
  // are the expected offer, both 0 when the path is refused or when no entry with that path can be
  // reused.
  struct Case {
    const char *path;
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
    // Starting from -1 shows that both outputs are written in every case, refusals included.
    int16_t index = -1, number = -1;
    EXPECT_EQ(CheckVIRAvizOdozeAllFileSetsForAFilePath(r, c.exclude, c.path, &index, &number), c.status)
        << c.path << " excluding " << c.exclude;
    EXPECT_EQ(index, c.index) << c.path;
    EXPECT_EQ(number, c.number) << c.path;
  }
  // An overlong path is an argument error; it is not cut short and compared.
  const std::string too_long(256, 'p');
  int16_t index = 0, number = 0;
  EXPECT_EQ(CheckVIRAvizOdozeAllFileSetsForAFilePath(r, 0, too_long.c_str(), &index, &number),
            VIZ_E_ARGUMENT);
  EXPECT_EQ(CheckVIRAvizOdozeAllFileSetsForAFilePath(r, 0, nullptr, &index, &number), VIZ_E_ARGUMENT);
  const int16_t no_repository = static_cast<int16_t>(s + 1);
  EXPECT_EQ(CheckVIRAvizOdozeAllFileSetsForAFilePath(no_repository, 0, "/d/x/", &index, &number),
            VIZ_E_NOT_FOUND);
  // A caller that wants just the yes or no may pass null for both outputs.
  EXPECT_EQ(CheckVIRAvizOdozeAllFileSetsForAFilePath(r, 0, "/d/y/", nullptr, nullptr), VIZ_OK);
}

// Of several free (0) or deleted (2) entries with the path, the
// lowest-numbered one is offered, whatever their statuses and indexes.
// Each case lays out the entries of one repository by number; an entry
// matches by its configured path ("p") or only by its current one ("c").
TEST_F(AdminFileSets, PathCheckOffersTheLowestNumberedOfSeveralFreeOrDeletedEntries) {
  struct Entry {
    int32_t status;
    char match;  // 'p': fs_path matches, 'c': only current_fs_path, '-': neither
  };
  // The position in entries fixes the number: the first entry becomes file set 1, the second 2,
  // and so on.
  struct Case {
    const char *what;
    std::vector<Entry> entries;
    int16_t offered;  // file set number
  } cases[] = {
      {"deleted before free", {{1, '-'}, {2, 'p'}, {0, 'p'}}, 2},
      {"free before deleted", {{0, 'p'}, {2, 'p'}}, 1},
      {"two free", {{0, '-'}, {0, 'p'}, {0, 'p'}}, 2},
      {"two deleted", {{2, 'p'}, {2, 'p'}}, 1},
      {"by the current path", {{1, '-'}, {2, 'c'}, {0, 'p'}}, 2},
  };
  int k = 0;
  for (const Case &c : cases) {
    // A repository of its own for each case makes the numbers start at 1 again, while the indexes
    // keep running through the store.
    const std::string name = "r" + std::to_string(k++);
    const int16_t ri = add_repository(name.c_str());
    std::vector<int16_t> indexes;
    for (const Entry &e : c.entries) {
      const int16_t index = add_fileset(ri, e.match == '-' ? "/other/" : "/twice/", e.status);
      // Changing fs_path afterwards leaves "/twice/" as the current path alone, which must be
      // enough for a match.
      if (e.match == 'c') {
        FileSetEntry f = fileset(index);
        std::strcpy(f.fs_path, "/moved/");
        ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(1, ri, index, &f), VIZ_OK);
      }
      indexes.push_back(index);
    }
    int16_t index = -1, number = -1;
    // Asked without the final slash, so the match also depends on normalising the path.
    EXPECT_EQ(CheckVIRAvizOdozeAllFileSetsForAFilePath(ri, 0, "/twice", &index, &number), VIZ_OK) << c.what;
    EXPECT_EQ(number, c.offered) << c.what;
    // Numbers start at 1 and the vector at 0, so an offer of number 2 must come with indexes[1].
    EXPECT_EQ(index, indexes[static_cast<size_t>(c.offered - 1)]) << c.what;
  }
}

// Numbers and indexes run apart once a file set is removed and its index
// reused: the offer goes by number.
TEST_F(AdminFileSets, PathCheckOffersByNumberNotByIndex) {
  const int16_t ri = add_repository("r");
  add_fileset(ri, "/first/", 1);
  add_fileset(ri, "/p/", 2);  // number 2
  add_fileset(ri, "/third/", 1);
  ASSERT_EQ(DeleteVIRAvizOdozeOneFileSetForOneRepository(ri, 1), VIZ_OK);
  // Now "/p/" is number 1; the next file set takes the lowest free index.
  const int16_t second = search(1, 1);
  int16_t number = 0;
  // This makes two reusable entries with the path: number 1, deleted, at the higher index, and
  // number 3, free, at the lower one.
  const int16_t reused = add_fileset(ri, "/p/", 0, &number);
  ASSERT_EQ(number, 3);
  // The test rests on this order. If number 3 had the higher index, a scan by index and one by
  // number would give the same answer and the checks below would prove nothing.
  ASSERT_LT(reused, second) << "the freed, lower index went to number 3";
  int16_t index = -1, offered = -1;
  ASSERT_EQ(CheckVIRAvizOdozeAllFileSetsForAFilePath(ri, 0, "/p/", &index, &offered), VIZ_OK);
  // A scan by index would meet number 3 first and offer that.
  EXPECT_EQ(offered, 1);
  EXPECT_EQ(index, second);
}

// Two entries, one deleted and one free, do not make the repository active; changing the first to
// another status does. The value -1 shows that the rule excludes 0 and 2 and does not look for 1
// and 3.
TEST_F(AdminFileSets, ActiveMeansNeitherFreeNorDeleted) {
  const int16_t ri = add_repository("r");
  EXPECT_EQ(RepositoryHasOneActiveFileSet(ri), 0);
  const int16_t index = add_fileset(ri, "/a/", 2);
  add_fileset(ri, "/b/", 0);
  EXPECT_EQ(RepositoryHasOneActiveFileSet(ri), 0);
  for (int32_t status : {1, 3, -1}) {
    FileSetEntry e = fileset(index);
    e.fs_record_status = status;
    ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(1, ri, index, &e), VIZ_OK);
    EXPECT_EQ(RepositoryHasOneActiveFileSet(ri), 1) << status;
  }
  // The return value carries both the answer and the error, so a caller must compare with 1 and
  // not just test for non-zero.
  EXPECT_EQ(RepositoryHasOneActiveFileSet(static_cast<int16_t>(ri + 1)), VIZ_E_NOT_FOUND);
}

// The answer is a file set number, not an index, and 0 means that there is none. Entry k of idx
// has number k + 1.
TEST_F(AdminFileSets, CurrentIsTheActiveFileSetStartedAndNotEnded) {
  const int16_t ri = add_repository("r");
  EXPECT_EQ(GetVIRAvizOdozeCurrentFileSetForOneRepository(ri), 0);
  int16_t idx[4];
  for (int k = 0; k < 4; ++k) idx[k] = add_fileset(ri, ("/c/" + std::to_string(k) + "/").c_str(), 1);
  EXPECT_EQ(GetVIRAvizOdozeCurrentFileSetForOneRepository(ri), 0) << "none started";
  // A time counts as set if it has a non-zero byte, wherever that is: the start is marked in byte
  // 7 and the end in byte 0, so looking at the first byte alone would miss the start.
  auto set_times = [&](int k, bool started, bool ended, int32_t record_status) {
    FileSetEntry e = fileset(idx[k]);
    e.fs_start_time[7] = started ? 1 : 0;
    e.fs_end_time[0] = ended ? 1 : 0;
    e.fs_record_status = record_status;
    // Inside a lambda a failed ASSERT leaves just the lambda, so the test goes on to the checks
    // that follow.
    ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(0, ri, idx[k], &e), VIZ_OK);
  };
  set_times(0, true, true, 1);   // written and closed
  set_times(1, true, false, 1);  // being written
  EXPECT_EQ(GetVIRAvizOdozeCurrentFileSetForOneRepository(ri), 2);
  // Number 4 is now open and the highest, yet its deleted status keeps the answer at 2.
  set_times(3, true, false, 2);  // deleted: not a candidate
  EXPECT_EQ(GetVIRAvizOdozeCurrentFileSetForOneRepository(ri), 2);
  // Status 3, as added, is active too. Numbers 2 and 3 are now both open, and 3 wins.
  set_times(2, true, false, 3);  // two open: the higher number
  EXPECT_EQ(GetVIRAvizOdozeCurrentFileSetForOneRepository(ri), 3);
  // An unknown repository gives 0 here, the same as one with no current file set, unlike the
  // active query, which reports an error.
  EXPECT_EQ(GetVIRAvizOdozeCurrentFileSetForOneRepository(static_cast<int16_t>(ri + 1)), 0);
}

}  // namespace
}  // namespace quill::contract
