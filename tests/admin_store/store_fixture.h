// store_fixture.h - a fresh store in a temporary data directory per test.
#ifndef QUILL_TESTS_ADMIN_STORE_STORE_FIXTURE_H
#define QUILL_TESTS_ADMIN_STORE_STORE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ports/viravizodoze.h"
#include "support/admin_store_image.h"
#include "support/temp_home.h"
#include "viravizodoze_status.h"

namespace quill::testing {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK); }
  void TearDown() override { DetachFromVIRAvizOdozeSharedMemory(); }

  // Adds a repository and gives its index; fails the test on any status.
  static int16_t add_repository(const char *name, int32_t status = REPOSITORY_CREATED,
                                int16_t *number = nullptr) {
    int16_t index = 0, n = 0;
    EXPECT_EQ(AddVIRAvizOdozeOneRepository(name, status, &index, &n), VIZ_OK) << name;
    if (number != nullptr) *number = n;
    return index;
  }

  static RepositoryHeader header(int16_t index) {
    RepositoryHeader h;
    std::memset(&h, 0, sizeof h);
    EXPECT_EQ(GetVIRAvizOdozeOneRepository(index, &h), VIZ_OK);
    return h;
  }

  // Adds a file set and writes `path` into both path copies (as the
  // library does after adding); gives its index.
  static int16_t add_fileset(int16_t repository_index, const char *path, int32_t record_status = 3,
                             int16_t *number = nullptr) {
    int16_t n = 0, index = 0;
    EXPECT_EQ(AddVIRAvizOdozeOneFileSet(repository_index, &n, &index), VIZ_OK);
    FileSetEntry e;
    std::memset(&e, 0, sizeof e);
    e.fs_record_status = record_status;
    std::strcpy(e.fs_path, path);
    std::strcpy(e.current_fs_path, path);
    EXPECT_EQ(UpdateVIRAvizOdozeOneFileSet(0, repository_index, index, &e), VIZ_OK);
    if (number != nullptr) *number = n;
    return index;
  }

  static FileSetEntry fileset(int16_t index) {
    FileSetEntry e;
    std::memset(&e, 0, sizeof e);
    EXPECT_EQ(GetVIRAvizOdozeOneFileSet(index, &e), VIZ_OK);
    return e;
  }

  static StoreImage image() { return store_image(); }

  TempHome home_;
};

}  // namespace quill::testing

#endif  // QUILL_TESTS_ADMIN_STORE_STORE_FIXTURE_H
