// Attach, detach, location and file modes, statuses of an unattached store.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <lmdb.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "store_fixture.h"

namespace quill::testing {
namespace {

// Follows a store from the calls made before any attach, through its creation and reopening, to
// the places and files it must refuse. The location comes from environment variables, so tests set
// or unset them before they attach and put back what later tests may need. File modes are read
// from the disk, and one test writes a layout version through LMDB to see it refused. The last
// test walks the status table.
mode_t mode_of(const std::filesystem::path &p) {
  struct stat st {};
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Restores the process umask after a test that sets one.
struct UmaskGuard {
  // umask sets the new mask and returns the previous one, so this single call both applies m and
  // saves what the destructor puts back.
  explicit UmaskGuard(mode_t m) : old(umask(m)) {}
  ~UmaskGuard() { umask(old); }
  mode_t old;
};

TEST(AdminStoreLifecycle, EveryOperationBeforeAttachIsRefused) {
  TempHome home;
  RepositoryHeader h{};
  FileSetEntry e{};
  TuningData td{};
  int16_t a = 0, b = 0;
  // The lambdas share the output variables by reference, as only the returned status matters here.
  const std::vector<std::pair<const char *, std::function<int32_t()>>> ops = {
      {"header", [&] { return GetVIRAvizOdozeHeader(nullptr, nullptr, &a, nullptr, nullptr); }},
      {"get tuning", [&] { return GetVIRAvizOdozeTuningData(&td); }},
      {"put tuning", [&] { return PutVIRAvizOdozeTuningData(&td); }},
      {"search number", [&] { return SearchVIRAvizOdozeRepositoryByNumber(1, &a); }},
      {"search name", [&] { return SearchVIRAvizOdozeRepositoryByName("r", &a, &b); }},
      {"add repository", [&] { return AddVIRAvizOdozeOneRepository("r", 3, &a, &b); }},
      {"get repository", [&] { return GetVIRAvizOdozeOneRepository(1, &h); }},
      {"all repositories", [&] { return GetVIRAvizOdozeAllRepositories(1, &h, &a); }},
      {"update repository", [&] { return UpdateVIRAvizOdozeOneRepositoryHeader(0, 1, &h); }},
      {"delete repository", [&] { return DeleteVIRAvizOdozeOneRepository(1); }},
      {"save", [&] { return SaveVIRAvizOdozeToConfig(); }},
      {"load", [&] { return LoadFromConfigIntoVIRAvizOdoze(); }},
      {"search file set", [&] { return SearchVIRAvizOdozeFileSetByNumber(1, 1, &a); }},
      {"get file set", [&] { return GetVIRAvizOdozeOneFileSet(1, &e); }},
      {"update file set", [&] { return UpdateVIRAvizOdozeOneFileSet(0, 1, 1, &e); }},
      {"check path", [&] { return CheckVIRAvizOdozeAllFileSetsForAFilePath(1, 0, "/p/", &a, &b); }},
      {"add file set", [&] { return AddVIRAvizOdozeOneFileSet(1, &a, &b); }},
      {"delete file set", [&] { return DeleteVIRAvizOdozeOneFileSetForOneRepository(1, 1); }},
      {"all file sets", [&] { return GetVIRAvizOdozeAllFileSetsForOneRepository(1, 1, &e, &a); }},
      {"active", [&] { return RepositoryHasOneActiveFileSet(1); }},
  };
  for (const auto &[name, op] : ops) EXPECT_EQ(op(), VIZ_E_NOT_ATTACHED) << name;
  // This call reports no status: without an attached store its answer is 0.
  EXPECT_EQ(GetVIRAvizOdozeCurrentFileSetForOneRepository(1), 0);
  EXPECT_EQ(DetachFromVIRAvizOdozeSharedMemory(), VIZ_OK);  // harmless
}

TEST(AdminStoreLifecycle, NewStoreIsEmptyWithPrivateModes) {
  TempHome home;
  // With 077 a mode of 0660 given at creation would end up as 0600, so the checks below hold only
  // if the store sets the modes explicitly.
  UmaskGuard strict_umask(077);  // modes must not depend on the umask
  // Neither level exists yet, so attach has to create both.
  const auto dir = home.path() / "nested" / "quill";
  setenv("QUILL_HOME", dir.c_str(), 1);
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  int16_t count = -1;
  EXPECT_EQ(GetVIRAvizOdozeHeader(nullptr, nullptr, &count, nullptr, nullptr), VIZ_OK);
  EXPECT_EQ(count, 0);
  TuningData td, zero{};
  // Filled with a pattern, so that the zeros compared below must have been written by the call.
  std::memset(&td, 0xAB, sizeof td);
  EXPECT_EQ(GetVIRAvizOdozeTuningData(&td), VIZ_OK);
  EXPECT_EQ(std::memcmp(&td, &zero, sizeof td), 0);
  EXPECT_EQ(SaveVIRAvizOdozeToConfig(), VIZ_OK);
  DetachFromVIRAvizOdozeSharedMemory();
  // 03770 is 0770 with the setgid bit (02000), by which new files take the directory's group, and
  // the sticky bit (01000), by which group members cannot remove each other's files.
  EXPECT_EQ(mode_of(dir), 03770u);
  EXPECT_EQ(mode_of(dir / "admin_store.mdb"), 0660u);
  EXPECT_EQ(mode_of(dir / "admin_store.mdb-lock"), 0660u);
  EXPECT_EQ(mode_of(dir / "admin_store.json"), 0640u);  // a reload takes no file others may write
}

TEST(AdminStoreLifecycle, DataDirectoryFallsBackToXdgThenHome) {
  TempHome home;
  unsetenv("QUILL_HOME");
  const char *old_xdg = std::getenv("XDG_DATA_HOME");
  // Copied before the setenv below, which may change or free the memory that getenv pointed to.
  const std::string saved_xdg = old_xdg ? old_xdg : "";
  setenv("XDG_DATA_HOME", (home.path() / "xdg").c_str(), 1);
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  DetachFromVIRAvizOdozeSharedMemory();
  // Under XDG_DATA_HOME the store uses a subdirectory "quill", while QUILL_HOME names the data
  // directory itself.
  EXPECT_TRUE(std::filesystem::exists(home.path() / "xdg" / "quill" / "admin_store.mdb"));
  // Null means that the variable was unset before, which is not the same as set but empty, so each
  // state is restored in its own way.
  if (old_xdg)
    setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

TEST(AdminStoreLifecycle, AttachIsIdempotentAndContentOutlivesDetach) {
  TempHome home;
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  int16_t index = 0, number = 0;
  ASSERT_EQ(AddVIRAvizOdozeOneRepository("kept", 3, &index, &number), VIZ_OK);
  // One detach ends both attaches: repeated attaches are not counted, as the next line shows.
  EXPECT_EQ(DetachFromVIRAvizOdozeSharedMemory(), VIZ_OK);
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByNumber(number, &index), VIZ_E_NOT_ATTACHED);
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName("kept", &index, &number), VIZ_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(number, 1);
  DetachFromVIRAvizOdozeSharedMemory();
}

TEST(AdminStoreLifecycle, UnusableLocationsAreRefused) {
  TempHome home;
  {  // a store file that is not one
    // The temporary stream closes the file at the end of the statement, so the attach sees all
    // 8192 bytes.
    std::ofstream(home.path() / "admin_store.mdb") << std::string(8192, 'x');
    EXPECT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_E_FORMAT);
    std::filesystem::remove(home.path() / "admin_store.mdb");
  }
  {  // a data directory that is a file
    std::ofstream(home.path() / "plain") << "x";
    setenv("QUILL_HOME", (home.path() / "plain").c_str(), 1);
    EXPECT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_E_DATA_HOME);
  }
  {  // no variable names a directory
    const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // All the variables that can name a data directory have to go, or attach would fall back to
    // the next one.
    unsetenv("QUILL_HOME");
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_E_DATA_HOME);
    setenv("HOME", saved_home.c_str(), 1);
  }
  // The store is not attached here, yet the status is about the argument: the null check comes
  // before the attachment check.
  EXPECT_EQ(GetVIRAvizOdozeTuningData(nullptr), VIZ_E_ARGUMENT);
}

TEST(AdminStoreLifecycle, AStoreOfAnotherLayoutVersionIsRefused) {
  TempHome home;
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  DetachFromVIRAvizOdozeSharedMemory();
  {  // what a later version of the store would have written
    MDB_env *env = nullptr;
    ASSERT_EQ(mdb_env_create(&env), 0);
    mdb_env_set_maxdbs(env, 8);
    ASSERT_EQ(mdb_env_open(env, (home.path() / "admin_store.mdb").c_str(), MDB_NOSUBDIR, 0660), 0);
    MDB_txn *txn = nullptr;
    MDB_dbi meta = 0;
    ASSERT_EQ(mdb_txn_begin(env, nullptr, 0, &txn), 0);
    ASSERT_EQ(mdb_dbi_open(txn, "meta", 0, &meta), 0);
    // Versions 1 and 2 are brought up to date on attach, but a store cannot know the layout of a
    // later one, so it must refuse it.
    uint32_t version = 4;
    MDB_val k{6, const_cast<char *>("format")}, v{sizeof version, &version};
    ASSERT_EQ(mdb_put(txn, meta, &k, &v, 0), 0);
    ASSERT_EQ(mdb_txn_commit(txn), 0);
    mdb_env_close(env);
  }
  EXPECT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_E_FORMAT);
  int16_t index = 0;
  // A refused attach must leave the store unattached, not half open.
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByNumber(1, &index), VIZ_E_NOT_ATTACHED);
}

// The child must not use the handle inherited from its parent, but may attach anew and write. The
// parent, attached since before the fork, then finds the child's repository.
TEST(AdminStoreLifecycle, ForkedChildAttachesOnItsOwn) {
  TempHome home;
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Failures are passed on as exit codes 1 to 3, because a failed gtest check in the child would
    // not reach the parent.
    int16_t index = 0, number = 0;
    // The parent's handle is not the child's.
    if (SearchVIRAvizOdozeRepositoryByNumber(1, &index) != VIZ_E_NOT_ATTACHED) _exit(1);
    if (AttachToVIRAvizOdozeSharedMemory() != VIZ_OK) _exit(2);
    if (AddVIRAvizOdozeOneRepository("from_child", 3, &index, &number) != VIZ_OK) _exit(3);
    DetachFromVIRAvizOdozeSharedMemory();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  int16_t index = 0, number = 0;
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName("from_child", &index, &number), VIZ_OK);
  EXPECT_EQ(index, 1);
  DetachFromVIRAvizOdozeSharedMemory();
}

TEST(AdminStoreStatus, TableNamesEveryStatusOnceInTheStoreBlock) {
  std::set<std::string> names;
  int found = 0;
  // Walks all 99 values of the block. A value without a name must have no text either, and a named
  // one needs both.
  for (int32_t s = -5099; s <= -5001; ++s) {
    const char *name = VIRAvizOdozeStatusName(s);
    if (name == nullptr) {
      EXPECT_EQ(VIRAvizOdozeStatusText(s), nullptr);
      continue;
    }
    ++found;
    // insert reports false for a name already in the set, which catches two statuses that share
    // one name.
    EXPECT_TRUE(names.insert(name).second) << name;
    ASSERT_NE(VIRAvizOdozeStatusText(s), nullptr);
    EXPECT_GT(std::strlen(VIRAvizOdozeStatusText(s)), 10u);
  }
  // Must be changed together with the table whenever a status is added or removed.
  EXPECT_EQ(found, 23);
  EXPECT_STREQ(VIRAvizOdozeStatusName(VIZ_E_STALE), "VIZ_E_STALE");
  EXPECT_STREQ(VIRAvizOdozeStatusName(0), "VIZ_OK");
  // A value outside the block gives null, so callers must check before they print; 0 is named
  // although it lies outside too.
  EXPECT_EQ(VIRAvizOdozeStatusName(-3), nullptr);
}

}  // namespace
}  // namespace quill::testing
