// admin_store_steps.h - the steps by which admin-store tests set up
// repositories and file sets, shared by the store's own suite and the
// contract that the real store and its fake both pass.
#ifndef QUILL_TESTS_SUPPORT_ADMIN_STORE_STEPS_H
#define QUILL_TESTS_SUPPORT_ADMIN_STORE_STEPS_H

#include <gtest/gtest.h>

#include <cstring>

#include "ports/viravizodoze.h"
#include "ports/viravizodoze_status.h"

namespace quill::testing {

// A fixture mixin: each step fails the calling test on any status.
struct AdminStoreSteps {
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

  // The index of file set `fileset_number` of repository `repository_number`.
  static int16_t search(uint16_t repository_number, int16_t fileset_number) {
    int16_t index = -1;
    EXPECT_EQ(SearchVIRAvizOdozeFileSetByNumber(repository_number, fileset_number, &index), VIZ_OK);
    return index;
  }
};

}  // namespace quill::testing

#endif  // QUILL_TESTS_SUPPORT_ADMIN_STORE_STEPS_H
