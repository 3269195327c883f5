// Adding with directory creation and numbered runs, on real directories of
// a temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_home.h"
#include "unit/filesets/fileset_fixture.h"

namespace quill::testing {
namespace {

namespace fsys = std::filesystem;

class DirectoriesTest : public FileSetTest {
 protected:
  // The folder's path as the store holds paths: with a trailing '/'.
  std::string base() const { return temp_.path().string() + "/"; }
  bool is_dir(const std::string &p) const { return fsys::is_directory(p); }

  // The path as the admin store has it; db_path gives the database's side. The text is copied, so
  // it stays valid when the entry changes.
  std::string path_of(int16_t k) { return entry(k).fs_path; }

  TempHome temp_;
};

TEST_F(DirectoriesTest, TheGateComesBeforeTheDisk) {
  fakes::set_permission_bits(0);
  char path[256];
  std::snprintf(path, sizeof path, "%snew", base().c_str());
  int16_t n = -1;
  EXPECT_EQ(tev_addfs_with_auto_create_dir(number_, &n, path, 1, 0, 0, 0), TEV_E_PERMISSION);
  EXPECT_EQ(n, 0);
  // The parent exists, so the directory could have been made; its absence shows that permission is
  // checked before anything touches the disk.
  EXPECT_FALSE(fsys::exists(base() + "new"));
  expect_refused();
}

TEST_F(DirectoriesTest, TheDirectoryCreatedIsTheOneStored) {
  // Backslash separators name the directory that is stored, created once
  // the path is normalised.
  std::string given = base() + "made\\";
  // A backslash is an ordinary character in a POSIX file name. Creating the directory before
  // normalising would leave one literally named "made\", which the last check of this block rules
  // out.
  char path[256];
  std::snprintf(path, sizeof path, "%s", given.c_str());
  int16_t n = 0;
  ASSERT_EQ(tev_addfs_with_auto_create_dir_V2(number_, &n, path, 1, 0, 0, 0), 0);
  EXPECT_TRUE(is_dir(base() + "made"));
  EXPECT_EQ(path_of(n), base() + "made/");
  EXPECT_FALSE(fsys::exists(given));

  // An existing directory is used as it is.
  std::snprintf(path, sizeof path, "%s", (base() + "made2").c_str());
  // Made beforehand, so the export meets a directory that is already there and must accept it
  // rather than fail on creating it.
  fsys::create_directory(base() + "made2");
  ASSERT_EQ(tev_addfs_with_auto_create_dir_V3(number_, &n, path, 1, 0, 0, 0), 0);
  EXPECT_EQ(n, 2);
}

// The arrange step prepares the disk and returns the path to add. The folder is a parameter
// because a plain function pointer cannot capture it.
struct CreateCase {
  const char *name;
  int32_t status;
  std::string (*arrange)(const std::string &base);  // gives the path
};

TEST_F(DirectoriesTest, CreationRefusals) {
  // Creation makes the last directory of a path and no parents, so "no/such" fails while "no" is
  // missing.
  const CreateCase cases[] = {
      {"path of 256 characters, before the disk", TEV_E_ARGUMENT,
       [](const std::string &b) { return b + std::string(256 - b.size(), 'd'); }},
      {"missing parent directory", TEV_E_MKDIR, [](const std::string &b) { return b + "no/such"; }},
      {"a file of that name", TEV_E_MKDIR,
       [](const std::string &b) {
         // The temporary stream is closed at the end of this statement, so the file is on disk
         // before its path is returned.
         std::ofstream(b + "plain") << "x";
         return b + "plain";
       }},
      {"a parent that is a file", TEV_E_MKDIR,
       [](const std::string &b) {
         std::ofstream(b + "file") << "x";
         return b + "file/below";
       }},
      {"a path that cannot be probed", TEV_E_PROBE,
       [](const std::string &b) {
         // A link to itself cannot be resolved, and the lookup fails with an error other than "not
         // found". That is reported as a failed probe and not taken as a reason to create the
         // directory.
         fsys::create_symlink(b + "loop", b + "loop");
         return b + "loop";
       }},
  };
  for (const CreateCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string given = c.arrange(base());
    char path[512];
    std::snprintf(path, sizeof path, "%s", given.c_str());
    int16_t n = -1;
    EXPECT_EQ(tev_addfs_with_auto_create_dir(number_, &n, path, 1, 0, 0, 0), c.status);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(fileset_count(), 0);
  }
}

TEST_F(DirectoriesTest, ADirectoryMadeForARefusedFileSetRemains) {
  char path[256];
  std::snprintf(path, sizeof path, "%skept", base().c_str());
  int16_t n = -1;
  // The flag is 0, so the size of 5000 is checked and refused, but only after the directory was
  // made. The directory is not taken back.
  EXPECT_EQ(tev_addfs_with_auto_create_dir_V3(number_, &n, path, 0, 5000, 1, 1), TEV_E_FILESIZE_RANGE);
  EXPECT_TRUE(is_dir(base() + "kept"));
  EXPECT_EQ(fileset_count(), 0);
}

struct RunCase {
  const char *name;
  const char *tail;  // the template after the folder
  int16_t count;
  std::vector<const char *> added;  // directories after the folder
};

TEST_F(DirectoriesTest, RunsNumberTheirDirectories) {
  // The digits at the end, before an optional separator, give both the start and the width:
  // "fs007/" starts at 7 with width 3 and gives 007, 008, 009. The width is a minimum, so 9 is
  // followed by 10. A count of 0 succeeds and adds nothing.
  const RunCase cases[] = {
      {"width kept", "fs007/", 3, {"fs007/", "fs008/", "fs009/"}},
      {"the number outgrows the width", "fs9", 2, {"fs9/", "fs10/"}},
      {"backslash separator", "05\\", 2, {"05/", "06/"}},
      {"fifteen digits", "n000000000000001", 1, {"n000000000000001/"}},
      {"up to 32767", "top32766", 2, {"top32766/", "top32767/"}},
      {"nothing to add", "none1", 0, {}},
  };
  for (const RunCase &c : cases) {
    SCOPED_TRACE(c.name);
    // File set numbers must start at 1 again in each case, and a folder of its own keeps one run's
    // directories out of the next.
    SetUp();
    TempHome temp;
    const std::string b = temp.path().string() + "/";
    char tmpl[256];
    std::snprintf(tmpl, sizeof tmpl, "%s%s", b.c_str(), c.tail);
    // The two ones ask for the repository's values and for directory creation, which is why the
    // three zeros after them are not range checked.
    ASSERT_EQ(tev_addfs_multiple_V2(number_, tmpl, c.count, 1, 1, 0, 0, 0), 0);
    ASSERT_EQ(fileset_count(), static_cast<int16_t>(c.added.size()));
    for (size_t i = 0; i < c.added.size(); ++i) {
      EXPECT_EQ(path_of(static_cast<int16_t>(i + 1)), b + c.added[i]);
      EXPECT_TRUE(is_dir(b + c.added[i])) << c.added[i];
      EXPECT_EQ(db_path(field::kFsPath, static_cast<int16_t>(i + 1)), b + c.added[i]);
    }
  }
}

struct RunRefusal {
  const char *name;
  std::string tail;
  int16_t count;
  int32_t status;
  // The fixture's number is known only at run time and cannot stand in the table, so 0 is replaced
  // by it in the call.
  int16_t repository = 0;  // 0: the fixture's
};

TEST_F(DirectoriesTest, RunsRefusedBeforeAnythingIsAdded) {
  // The limit on digits counts characters, not the value: sixteen digits are refused even for the
  // number 1, while fifteen nines pass that check and fail on the value. "big32767" with a count
  // of 2 would need 32768. The last three cases each break two rules, and the status shows which
  // is checked first.
  const RunRefusal cases[] = {
      {"sixteen digits", "n0000000000000001", 1, TEV_E_TEMPLATE_DIGITS},
      {"no number before the separator", "plain/", 1, TEV_E_PROBE},
      {"numbers beyond 32767", "big32767", 2, TEV_E_ARGUMENT},
      {"a fifteen-digit start", "n999999999999999", 1, TEV_E_ARGUMENT},
      {"a directory that would not fit", "", 2, TEV_E_ARGUMENT},
      {"more than max_filesets", "fs1", 114, TEV_E_MAX_FILESETS},
      // The repository and its room come before the run's numbers.
      {"an unknown repository, numbers beyond 32767", "big32767", 2, TEV_E_NOT_FOUND, 999},
      {"more than max_filesets, numbers beyond 32767", "big32767", 114, TEV_E_MAX_FILESETS},
      {"more than max_filesets, a directory that would not fit", "", 114, TEV_E_MAX_FILESETS},
  };
  for (const RunRefusal &c : cases) {
    SCOPED_TRACE(c.name);
    // An empty tail: a template of 254 characters ending in 9, whose
    // second directory would have 256.
    const std::string tail = c.tail.empty() ? std::string(253 - base().size(), 'w') + "9" : c.tail;
    // Room for templates longer than a path may be, so none is cut here.
    char tmpl[512];
    std::snprintf(tmpl, sizeof tmpl, "%s%s", base().c_str(), tail.c_str());
    EXPECT_EQ(tev_addfs_multiple(c.repository != 0 ? c.repository : number_, tmpl, c.count, 1, 1, 0, 0, 0),
              c.status);
    EXPECT_EQ(fileset_count(), 0);
  }
  // Some of these runs have a first directory that would be fine, such as big32767. An empty
  // folder proves that the whole run is checked before the first one is made.
  EXPECT_TRUE(fsys::is_empty(base())) << "no directory made";
}

TEST_F(DirectoriesTest, WithoutCreationARunStopsAtTheFirstMissingDirectory) {
  fsys::create_directory(base() + "fs1");
  fsys::create_directory(base() + "fs2");
  char tmpl[256];
  std::snprintf(tmpl, sizeof tmpl, "%sfs1", base().c_str());
  // Both flags are 0: nothing is created and the values given are used. The run adds fs1 and fs2,
  // fails on fs3 and never gets to fs4; there is no rollback.
  EXPECT_EQ(tev_addfs_multiple_V3(number_, tmpl, 4, 0, 0, 50, 5.0f, 600), TEV_E_PROBE);
  EXPECT_EQ(fileset_count(), 2) << "file sets added before remain";
  EXPECT_FALSE(fsys::exists(base() + "fs3"));
  EXPECT_EQ(entry(2).fs_size, 50 << 20);
}

TEST_F(DirectoriesTest, ARunPassesTheGateFirst) {
  fakes::set_permission_bits(0);
  char tmpl[256];
  std::snprintf(tmpl, sizeof tmpl, "%sfs1", base().c_str());
  EXPECT_EQ(tev_addfs_multiple(number_, tmpl, 2, 1, 1, 0, 0, 0), TEV_E_PERMISSION);
  EXPECT_TRUE(fsys::is_empty(base()));
  expect_refused();
  // The same null template gives two statuses: permission is refused first, and the missing path
  // is reported once permission is granted.
  EXPECT_EQ(tev_addfs_multiple(number_, nullptr, 2, 1, 1, 0, 0, 0), TEV_E_PERMISSION);
  fakes::set_permission_bits(fakes::kAllPermissions);
  EXPECT_EQ(tev_addfs_multiple(number_, nullptr, 2, 1, 1, 0, 0, 0), TEV_E_PATH_NULL);
}

}  // namespace
}  // namespace quill::testing
