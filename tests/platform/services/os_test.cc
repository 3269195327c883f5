// The directory probe, directory creation and file sizes on a temporary
// folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ports/os.h"
#include "support/temp_home.h"

namespace {

namespace fsys = std::filesystem;

// Runs the operating system port against real entries of a temporary folder: a directory, a
// ten-byte file, a symbolic link that points to itself and a fifo. SetUp makes these before each
// test, and at() turns a short name into a full path, so the tests can be tables of names and
// expected status codes.
class OsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fsys::create_directory(at("dir"));
    std::ofstream(at("file")) << "0123456789";
    // Resolving a link to itself fails with ELOOP, which is an error of another kind than a name
    // that does not exist.
    fsys::create_symlink(at("loop"), at("loop"));
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
  }
  std::string at(const std::string &name) const { return (temp_.path() / name).string(); }
  quill::testing::TempHome temp_;
};

TEST_F(OsTest, TheProbeAnswersForMissingNamesAndFailsOnlyOnErrors) {
  struct Case {
    const char *name;
    int32_t status, is_directory;
  } const cases[] = {
      {"dir", QUILL_OS_OK, 1},        {"dir/", QUILL_OS_OK, 1},      {"file", QUILL_OS_OK, 0},
      {"fifo", QUILL_OS_OK, 0},       {"missing", QUILL_OS_OK, 0},   {"missing/below", QUILL_OS_OK, 0},
      {"file/below", QUILL_OS_OK, 0}, {"loop", QUILL_OS_E_PROBE, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The -1 shows that the probe writes its answer in each case, even for the loop, where it
    // fails and still sets 0.
    int32_t is_directory = -1;
    EXPECT_EQ(quill_os_probe_directory(at(c.name).c_str(), &is_directory), c.status);
    EXPECT_EQ(is_directory, c.is_directory);
  }
  EXPECT_EQ(quill_os_probe_directory(nullptr, nullptr), QUILL_OS_E_ARGUMENT);
}

TEST_F(OsTest, CreationMakesOneLevelAndTakesADirectoryMadeFirst) {
  // The cases run in order on one folder: the second "new" finds the directory that the first one
  // made.
  struct Case {
    const char *name;
    int32_t status;
  } const cases[] = {{"new", QUILL_OS_OK},
                     {"new", QUILL_OS_OK},  // made first by someone else
                     {"dir/", QUILL_OS_OK},
                     {"file", QUILL_OS_E_CREATE},
                     {"missing/below", QUILL_OS_E_CREATE},
                     {"file/below", QUILL_OS_E_CREATE}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quill_os_make_directory(at(c.name).c_str()), c.status);
  }
  EXPECT_TRUE(fsys::is_directory(at("new")));
  // The failed "missing/below" must not have left its parent behind.
  EXPECT_FALSE(fsys::exists(at("missing")));
  EXPECT_EQ(quill_os_make_directory(""), QUILL_OS_E_ARGUMENT);
  EXPECT_EQ(quill_os_make_directory(nullptr), QUILL_OS_E_ARGUMENT);
}

TEST_F(OsTest, SizesOfRegularFilesOnly) {
  int64_t size = -1;
  ASSERT_EQ(quill_os_file_size(at("file").c_str(), &size), QUILL_OS_OK);
  EXPECT_EQ(size, 10);
  // Holds whole paths, not names for at(), because the last two cases must reach the call as a
  // relative and an empty path.
  struct Case {
    std::string path;
    int32_t status;
  } const cases[] = {{at("fifo"), QUILL_OS_E_NOT_REGULAR},  // never opened, never blocks
                     {at("dir"), QUILL_OS_E_NOT_REGULAR},
                     {at("missing"), QUILL_OS_E_OPEN},
                     {at("loop"), QUILL_OS_E_OPEN},
                     {"file", QUILL_OS_E_ARGUMENT},  // relative to nothing the caller named
                     {"", QUILL_OS_E_ARGUMENT}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    // Set again for each case, so the check after the call shows that a failure leaves the
    // caller's size alone.
    size = -1;
    EXPECT_EQ(quill_os_file_size(c.path.c_str(), &size), c.status);
    EXPECT_EQ(size, -1);
  }
}

}  // namespace
