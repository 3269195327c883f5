// A store file that is damaged, foreign, or not the file it claims to be
// is refused at attach with a status that says so; nothing is mapped,
// followed or written through it.
#include <gtest/gtest.h>
#include <lmdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

// Builds real stores through the store's own calls, changes the file on disk while the store is
// detached, then attaches again and checks the statuses and the content. Whole files travel as
// byte strings between slurp and spill, so a test can cut them, flip bits in them or compare them.
// The marked store gives the tests texts and records to search for in the raw bytes. Two helpers
// use LMDB directly to take a store back to an earlier layout, and the tests after them check what
// the next attach makes of it. The detach before each edit matters: the store must not hold the
// file open while its bytes are replaced.
std::string slurp(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller attaches. Truncation keeps no tail of a longer old file.
void spill(const fs::path &p, const std::string &bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A store of some pages: 300 repositories.
std::string filled_store(const fs::path &home) {
  // The EXPECT forms are used because a fatal ASSERT returns without a value, which does not
  // compile in a function that returns a string.
  EXPECT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  for (int i = 0; i < 300; ++i) {
    int16_t index = 0, number = 0;
    const std::string name = "repository_" + std::to_string(i);
    EXPECT_EQ(AddVIRAvizOdozeOneRepository(name.c_str(), 1, &index, &number), VIZ_OK);
  }
  DetachFromVIRAvizOdozeSharedMemory();
  return slurp(home / "admin_store.mdb");
}

// All cuts are made in one home and one process, so the final attach also shows that earlier
// refusals leave nothing behind that blocks a good file.
TEST(AdminStoreDamage, ATruncatedStoreIsRefusedAndAnIntactOneStillOpens) {
  TempHome home;
  const fs::path file = home.path() / "admin_store.mdb";
  const std::string intact = filled_store(home.path());
  // Makes sure that every cut below really shortens the file: the largest fixed one is 3 * 4096 =
  // 12288 bytes.
  ASSERT_GT(intact.size(), 100000u);
  // Each cut is taken from the intact bytes, not from the previous cut. They range from one byte
  // missing down to 100 bytes left, with 4096 + 100 = 4196 ending shortly after a multiple of
  // 4096.
  for (size_t cut :
       {intact.size() / 2, intact.size() - 1, size_t{3 * 4096}, size_t{4096 + 100}, size_t{100}}) {
    spill(file, intact.substr(0, cut));
    EXPECT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_E_DAMAGED)
        << cut << " of " << intact.size() << " bytes";
    DetachFromVIRAvizOdozeSharedMemory();
    EXPECT_EQ(fs::file_size(file), cut) << "a refused file is left as it is";
  }
  spill(file, intact);
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  int16_t count = 0;
  EXPECT_EQ(GetVIRAvizOdozeHeader(nullptr, nullptr, &count, nullptr, nullptr), VIZ_OK);
  EXPECT_EQ(count, 300);
  DetachFromVIRAvizOdozeSharedMemory();
}

TEST(AdminStoreDamage, AFileThatIsNoStoreIsRefusedAsForeign) {
  TempHome home;
  // The explicit length 16 keeps the null after the 15 characters of text, which a plain C string
  // conversion would drop. With 4080 zeros the second file is 4096 bytes long.
  for (const std::string &bytes :
       {std::string(8192, 'x'), std::string("SQLite format 3\0", 16) + std::string(4080, '\0')}) {
    spill(home.path() / "admin_store.mdb", bytes);
    EXPECT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_E_FORMAT);
    // Compares the whole content, since a refusal must not turn someone else's file into a store.
    EXPECT_EQ(slurp(home.path() / "admin_store.mdb"), bytes);
  }
}

// Another member of the home's group may have put a link or a file of
// their own where a store file belongs.
TEST(AdminStoreDamage, ALinkOrAForeignOwnersFileIsNeitherFollowedNorUsed) {
  for (const char *name : {"admin_store.mdb", "admin_store.mdb-lock"}) {
    TempHome home;
    // The link leads to an existing, writable file, so following it would work and would show up
    // as changed content in the victim.
    const fs::path victim = home.path() / "victim";
    spill(victim, "precious");
    fs::create_symlink(victim, home.path() / name);
    EXPECT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_E_UNSAFE) << name;
    DetachFromVIRAvizOdozeSharedMemory();
    EXPECT_EQ(slurp(victim), "precious") << name;
    // The link must still be a link: replacing it with a fresh store file would also be wrong.
    EXPECT_TRUE(fs::is_symlink(home.path() / name));
  }
  for (const char *name : {"admin_store.mdb", "admin_store.mdb-lock"}) {
    TempHome home;
    fs::create_directory(home.path() / name);
    EXPECT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_E_UNSAFE) << name << " a directory";
  }
  // The skip returns from the test here, so the link and directory checks above run for every user
  // and only the ownership checks need root.
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  for (const char *name : {"admin_store.mdb", "admin_store.mdb-lock"}) {
    TempHome home;
    // The store makes its own files first, so that at the second attach the owner is what differs,
    // not the content.
    ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
    DetachFromVIRAvizOdozeSharedMemory();
    const fs::path file = home.path() / name;
    const std::string before = slurp(file);
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    EXPECT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_E_UNSAFE) << name << " owned by another user";
    DetachFromVIRAvizOdozeSharedMemory();
  }
}

}  // namespace
}  // namespace quill::testing

namespace quill::testing {
namespace {

// Every stored record of a few kinds, with marks to find them in the file.
void fill_marked_store() {
  // A failed ASSERT here returns from this helper only, not from the test that called it.
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  TuningData tuning;
  // Cleared as a whole, so that no byte of the stored record is indeterminate; later tests search
  // for records by their exact bytes.
  std::memset(&tuning, 0, sizeof tuning);
  std::strcpy(tuning.hp_text_1, "TUNING-MARK");
  tuning.max_numpts = 1000;
  ASSERT_EQ(PutVIRAvizOdozeTuningData(&tuning), VIZ_OK);
  for (const char *name : {"first", "HEADER-MARK", "third"}) {
    int16_t index = 0, number = 0, fs_number = 0, fs_index = 0;
    ASSERT_EQ(AddVIRAvizOdozeOneRepository(name, 1, &index, &number), VIZ_OK);
    ASSERT_EQ(AddVIRAvizOdozeOneFileSet(index, &fs_number, &fs_index), VIZ_OK);
    FileSetEntry e;
    std::memset(&e, 0, sizeof e);
    e.fs_record_status = 1;
    // Index 2 is the repository named HEADER-MARK, so its path becomes
    // /data/HEADER-MARK/FILESET-MARK. A search for HEADER-MARK therefore finds this file set's
    // record as well as the header, while FILESET-MARK stands in no header name.
    std::snprintf(e.fs_path, sizeof e.fs_path, "/data/%s/%s", name, index == 2 ? "FILESET-MARK" : "fs");
    ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(0, index, fs_index, &e), VIZ_OK);
  }
  DetachFromVIRAvizOdozeSharedMemory();
}

// Flips one byte `offset` bytes after every copy of `mark` in `bytes`
// (the store keeps older copies of pages too; the one in use is among them).
int flip_after(std::string *bytes, const std::string &mark, size_t offset) {
  // With offset 3 the byte lies inside the mark itself: HEADER-MARK becomes HEAdER-MARK, as 'D'
  // (0x44) ^ 0x20 is 'd' (0x64). An offset below the mark's length keeps the access within the
  // string. The count lets the caller prove that something was hit.
  int flipped = 0;
  for (size_t at = bytes->find(mark); at != std::string::npos; at = bytes->find(mark, at + 1), ++flipped)
    (*bytes)[at + offset] = static_cast<char>((*bytes)[at + offset] ^ 0x20);
  return flipped;
}

TEST(AdminStoreDamage, ARecordThatFailsItsChecksumIsReportedAsDamaged) {
  // Pairs a mark with a read that has to meet the damaged record. Headers and file sets are read
  // both singly and in bulk, so both ways must check the seals.
  struct Case {
    const char *mark;
    std::function<int32_t()> read;
  } cases[] = {
      {"TUNING-MARK",
       [] {
         TuningData t;
         return GetVIRAvizOdozeTuningData(&t);
       }},
      {"HEADER-MARK",
       [] {
         RepositoryHeader h;
         return GetVIRAvizOdozeOneRepository(2, &h);
       }},
      {"HEADER-MARK",
       [] {
         // There is room for all three headers, so the status can only come from the damaged one:
         // one bad record fails the whole bulk read.
         RepositoryHeader all[3];
         int16_t n = 0;
         return GetVIRAvizOdozeAllRepositories(3, all, &n);
       }},
      {"FILESET-MARK",
       [] {
         int16_t index = 0;
         // The lookup by number must still succeed; the damage is reported when the record itself
         // is read.
         EXPECT_EQ(SearchVIRAvizOdozeFileSetByNumber(2, 1, &index), VIZ_OK);
         FileSetEntry e;
         return GetVIRAvizOdozeOneFileSet(index, &e);
       }},
      {"FILESET-MARK",
       [] {
         FileSetEntry all[1];
         int16_t n = 0;
         return GetVIRAvizOdozeAllFileSetsForOneRepository(2, 1, all, &n);
       }},
  };
  for (const Case &c : cases) {
    TempHome home;
    fill_marked_store();
    std::string bytes = slurp(home.path() / "admin_store.mdb");
    // Without a hit the file would be intact and the case would test nothing.
    ASSERT_GT(flip_after(&bytes, c.mark, 3), 0) << c.mark;
    spill(home.path() / "admin_store.mdb", bytes);
    // Attach succeeds here: a damaged record is reported by the read that meets it, and does not
    // make the rest of the store unusable.
    ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
    EXPECT_EQ(c.read(), VIZ_E_RECORD_DAMAGED) << c.mark;
    RepositoryHeader h;
    EXPECT_EQ(GetVIRAvizOdozeOneRepository(3, &h), VIZ_OK) << "the other records are intact";
    EXPECT_STREQ(h.name, "third");
    DetachFromVIRAvizOdozeSharedMemory();
  }
}

// The stretches of `file` that hold a copy of one of `records` (with its
// seal after it): where the values of the records lie.
std::vector<std::pair<size_t, size_t>> record_stretches(const std::string &file,
                                                        const std::vector<std::string> &records) {
  // Each entry is an offset and a length. The 4 added bytes are the seal, so later flips can
  // strike the seal too: a record of 10 bytes found at 100 gives (100, 14).
  std::vector<std::pair<size_t, size_t>> out;
  for (const std::string &r : records)
    for (size_t at = file.find(r); at != std::string::npos; at = file.find(r, at + 1))
      out.emplace_back(at, r.size() + 4);
  return out;
}

// Takes the object's raw bytes, padding included, so it suits only plain records without pointers
// or owned memory. Comparing two results is the same as memcmp over the records.
template <class T>
std::string bytes_of(const T &record) {
  return std::string(reinterpret_cast<const char *>(&record), sizeof record);
}

// Any number of flipped bytes in the stored records: a record the store
// hands out is the record it stored, else the read says it is damaged.
// (Flips in the file's page structure are outside what a record's seal can
// catch; see README.md, "Damage".)
TEST(AdminStoreDamage, FlippedBytesInTheRecordsNeverHandOutAChangedRecord) {
  TempHome home;
  fill_marked_store();
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  // The using declaration makes image public in this struct, so a plain TEST can call it without
  // having the fixture as its base.
  struct Reader : StoreTest {
    using StoreTest::image;
  };
  const StoreImage original = Reader::image();
  DetachFromVIRAvizOdozeSharedMemory();
  const std::string intact = slurp(home.path() / "admin_store.mdb");
  // The expected values are read through the store before any damage, then searched for in the raw
  // file to learn where flips may go.
  std::vector<std::string> records{bytes_of(original.tuning)};
  for (const RepositoryHeader &h : original.headers) records.push_back(bytes_of(h));
  for (const auto &sets : original.filesets)
    for (const FileSetEntry &e : sets) records.push_back(bytes_of(e));
  const auto stretches = record_stretches(intact, records);
  // If every record was found there is at least one stretch for each; fewer would mean that some
  // record can never be struck.
  ASSERT_GE(stretches.size(), records.size());
  int damaged = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    // The generator's sequence for a given seed is fixed by the C++ standard, so a failing seed
    // named in a message can be run again.
    std::mt19937 random(seed);
    // Each round starts from the intact bytes, so damage does not pile up from seed to seed.
    std::string bytes = intact;
    for (int i = 0; i < 200; ++i) {
      // A stretch is drawn first, then a byte within it, then one of its 8 bits. The same bit may
      // be drawn twice and so be restored, and a flip may hit an older copy of a page; this is why
      // an undamaged read is accepted too.
      const auto &[from, size] = stretches[random() % stretches.size()];
      const size_t at = from + random() % size;
      bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
    }
    spill(home.path() / "admin_store.mdb", bytes);
    ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK) << "seed " << seed;
    // Accepts two outcomes: the damaged status, which is counted and ends the check, or VIZ_OK
    // with bytes equal to the original. The comma with void() lets the early return match the
    // lambda's void result.
    auto check = [&](int32_t status, const std::string &got, const std::string &want, const char *what) {
      if (status == VIZ_E_RECORD_DAMAGED) return ++damaged, void();
      EXPECT_EQ(status, VIZ_OK) << what << " seed " << seed;
      // Comparing inside EXPECT_TRUE keeps the raw record bytes out of the failure message.
      EXPECT_TRUE(got == want) << what << " changed unseen, seed " << seed;
    };
    TuningData t;
    check(GetVIRAvizOdozeTuningData(&t), bytes_of(t), bytes_of(original.tuning), "tuning");
    // Store indexes start at 1 and the image's vectors at 0, so index 2 is compared with
    // headers[1].
    for (int16_t i = 1; i <= 3; ++i) {
      RepositoryHeader h;
      check(GetVIRAvizOdozeOneRepository(i, &h), bytes_of(h),
            bytes_of(original.headers[static_cast<size_t>(i - 1)]), "header");
      FileSetEntry e;
      int16_t n = 0;
      check(GetVIRAvizOdozeAllFileSetsForOneRepository(i, 1, &e, &n), bytes_of(e),
            bytes_of(original.filesets[static_cast<size_t>(i - 1)][0]), "file set");
    }
    DetachFromVIRAvizOdozeSharedMemory();
  }
  // Keeps the test from passing on flips that were never noticed. Each seed makes 7 reads (tuning,
  // three headers, three file set lists), 280 in all, of which more than 40 must report damage.
  EXPECT_GT(damaged, 40) << "the flips were seen";
}

}  // namespace
}  // namespace quill::testing

namespace quill::testing {
namespace {

// Rewrites a store as the first layout wrote it: records without their
// seals (the last four bytes of each value), format 1.
void rewrite_as_layout_1(const fs::path &file) {
  // Must run while the store is detached, since LMDB does not allow one process to have the same
  // environment open twice.
  MDB_env *env = nullptr;
  ASSERT_EQ(mdb_env_create(&env), 0);
  // Named databases need slots, and the number can only be set before the environment is opened.
  mdb_env_set_maxdbs(env, 8);
  // MDB_NOSUBDIR makes the path name the data file itself instead of a directory that holds it.
  ASSERT_EQ(mdb_env_open(env, file.c_str(), MDB_NOSUBDIR, 0660), 0);
  MDB_txn *txn = nullptr;
  ASSERT_EQ(mdb_txn_begin(env, nullptr, 0, &txn), 0);
  for (const char *name : {"repo", "fileset"}) {
    MDB_dbi dbi = 0;
    ASSERT_EQ(mdb_dbi_open(txn, name, MDB_INTEGERKEY, &dbi), 0);
    MDB_cursor *cursor = nullptr;
    ASSERT_EQ(mdb_cursor_open(txn, dbi, &cursor), 0);
    // The rows are copied out before any is written back: pointers that LMDB hands out are valid
    // only until the next write in the transaction.
    std::vector<std::pair<uint32_t, std::string>> rows;
    MDB_val k, v;
    for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0;
         rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
      uint32_t key;
      std::memcpy(&key, k.mv_data, sizeof key);
      // Drops the seal, so a value of N + 4 bytes goes back as N. This relies on every value
      // having at least those 4 bytes.
      rows.emplace_back(key, std::string(static_cast<const char *>(v.mv_data), v.mv_size - 4));
    }
    mdb_cursor_close(cursor);
    for (auto &[key, bytes] : rows) {
      MDB_val kk{sizeof key, &key}, vv{bytes.size(), bytes.data()};
      ASSERT_EQ(mdb_put(txn, dbi, &kk, &vv, 0), 0);
    }
  }
  MDB_dbi meta = 0;
  ASSERT_EQ(mdb_dbi_open(txn, "meta", 0, &meta), 0);
  // The key length 6 counts the letters of "tuning" without the terminating null; a length of 7
  // would name another key.
  MDB_val tk{6, const_cast<char *>("tuning")}, tv;
  ASSERT_EQ(mdb_get(txn, meta, &tk, &tv), 0);
  // Copied for the same reason as the rows: the put below may invalidate the memory that tv points
  // to.
  std::string tuning(static_cast<const char *>(tv.mv_data), tv.mv_size - 4);
  MDB_val nv{tuning.size(), tuning.data()};
  ASSERT_EQ(mdb_put(txn, meta, &tk, &nv, 0), 0);
  // Written in the same transaction as the stripped records, so the file never holds records of
  // one layout under the version number of another.
  uint32_t version = 1;
  MDB_val fk{6, const_cast<char *>("format")}, fv{sizeof version, &version};
  ASSERT_EQ(mdb_put(txn, meta, &fk, &fv, 0), 0);
  ASSERT_EQ(mdb_txn_commit(txn), 0);
  mdb_env_close(env);
}

// Takes an image, strips the seals, and lets the next attach bring the store up to date. The image
// must then match, and a flip must be caught, which only works if the seals were put back.
TEST(AdminStoreDamage, AStoreOfTheFirstLayoutIsSealedWhenOpenedAndKeepsEveryByte) {
  TempHome home;
  fill_marked_store();
  struct Reader : StoreTest {
    using StoreTest::image;
  };
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  const StoreImage before = Reader::image();
  DetachFromVIRAvizOdozeSharedMemory();
  rewrite_as_layout_1(home.path() / "admin_store.mdb");

  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  expect_same_image(before, Reader::image(), false);
  DetachFromVIRAvizOdozeSharedMemory();
  // Sealed now: a flipped byte of a record is seen.
  std::string bytes = slurp(home.path() / "admin_store.mdb");
  // The flip comes after the attach that upgraded the file; before it there was no seal that could
  // have shown the change.
  ASSERT_GT(flip_after(&bytes, "HEADER-MARK", 3), 0);
  spill(home.path() / "admin_store.mdb", bytes);
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  RepositoryHeader h;
  EXPECT_EQ(GetVIRAvizOdozeOneRepository(2, &h), VIZ_E_RECORD_DAMAGED);
  DetachFromVIRAvizOdozeSharedMemory();
}

// Rewrites a store as the second layout wrote it: sealed records without
// the listed fields beside the headers, the journal or the tuning counter,
// format 2.
void rewrite_as_layout_2(const fs::path &file) {
  MDB_env *env = nullptr;
  ASSERT_EQ(mdb_env_create(&env), 0);
  mdb_env_set_maxdbs(env, 10);
  ASSERT_EQ(mdb_env_open(env, file.c_str(), MDB_NOSUBDIR, 0660), 0);
  MDB_txn *txn = nullptr;
  ASSERT_EQ(mdb_txn_begin(env, nullptr, 0, &txn), 0);
  // The last argument 1 of mdb_drop removes the database itself; with 0 it would stay behind,
  // empty.
  for (const char *name : {"repo_summary", "intent"}) {
    MDB_dbi dbi = 0;
    ASSERT_EQ(mdb_dbi_open(txn, name, MDB_INTEGERKEY, &dbi), 0);
    ASSERT_EQ(mdb_drop(txn, dbi, 1), 0);
  }
  MDB_dbi meta = 0;
  ASSERT_EQ(mdb_dbi_open(txn, "meta", 0, &meta), 0);
  MDB_val ck{14, const_cast<char *>("tuning_counter")};
  // Deleting an absent key returns MDB_NOTFOUND, so this also proves that the store had written
  // the counter.
  ASSERT_EQ(mdb_del(txn, meta, &ck, nullptr), 0);
  uint32_t version = 2;
  MDB_val fk{6, const_cast<char *>("format")}, fv{sizeof version, &version};
  ASSERT_EQ(mdb_put(txn, meta, &fk, &fv, 0), 0);
  ASSERT_EQ(mdb_txn_commit(txn), 0);
  mdb_env_close(env);
}

// Both dropped parts must be rebuilt on attach: the summaries from the headers that are still
// there, and a tuning counter that guards writes at once.
TEST(AdminStoreDamage, AStoreOfTheSecondLayoutGetsItsSummariesAndTuningCounterWhenOpened) {
  TempHome home;
  fill_marked_store();
  struct Reader : StoreTest {
    using StoreTest::image;
  };
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  const StoreImage before = Reader::image();
  DetachFromVIRAvizOdozeSharedMemory();
  rewrite_as_layout_2(home.path() / "admin_store.mdb");

  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  expect_same_image(before, Reader::image(), false);
  VizRepositorySummary summaries[3];
  int16_t count = 0;
  ASSERT_EQ(GetVIRAvizOdozeRepositorySummaries(3, summaries, &count), VIZ_OK);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(summaries[1].name, "HEADER-MARK");
  EXPECT_EQ(summaries[2].repository_number, 3);
  TuningData tuning;
  uint32_t counter = 0;
  ASSERT_EQ(GetVIRAvizOdozeTuningDataCounted(&tuning, &counter), VIZ_OK);
  // Zero would not do as a counter, since a counted write with 0 is accepted without a comparison.
  EXPECT_NE(counter, 0u);
  EXPECT_STREQ(tuning.hp_text_1, "TUNING-MARK");
  EXPECT_EQ(PutVIRAvizOdozeTuningDataCounted(&tuning, counter), VIZ_OK);
  // The write just before moved the counter on, so the same value no longer fits.
  EXPECT_EQ(PutVIRAvizOdozeTuningDataCounted(&tuning, counter), VIZ_E_STALE);
  DetachFromVIRAvizOdozeSharedMemory();
}

}  // namespace
}  // namespace quill::testing
