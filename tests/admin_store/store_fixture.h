// store_fixture.h - a fresh store in a temporary data directory per test.
#ifndef QUILL_TESTS_ADMIN_STORE_STORE_FIXTURE_H
#define QUILL_TESTS_ADMIN_STORE_STORE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ports/viravizodoze.h"
#include "support/temp_home.h"
#include "viravizodoze_status.h"

namespace quill::testing {

// Every record of the store, for before/after comparisons.
struct StoreImage {
  TuningData tuning;
  std::vector<RepositoryHeader> headers;
  std::vector<std::vector<FileSetEntry>> filesets;  // per header, in number order
};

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

  static StoreImage image() {
    StoreImage img;
    EXPECT_EQ(GetVIRAvizOdozeTuningData(&img.tuning), VIZ_OK);
    int16_t count = 0;
    EXPECT_EQ(GetVIRAvizOdozeHeader(nullptr, nullptr, &count, nullptr, nullptr), VIZ_OK);
    img.headers.resize(static_cast<size_t>(count));
    int16_t delivered = 0;
    EXPECT_EQ(GetVIRAvizOdozeAllRepositories(count, img.headers.data(), &delivered), VIZ_OK);
    for (int16_t i = 1; i <= count; ++i) {
      std::vector<FileSetEntry> entries(static_cast<size_t>(header(i).fileset_count));
      int16_t n = 0;
      EXPECT_EQ(GetVIRAvizOdozeAllFileSetsForOneRepository(i, static_cast<int16_t>(entries.size()),
                                                           entries.data(), &n),
                VIZ_OK);
      img.filesets.push_back(entries);
    }
    return img;
  }

  TempHome home_;
};

// The change counters of two records, which a load issues anew, set equal.
inline void copy_counter(const RepositoryHeader &from, RepositoryHeader *to) {
  std::memcpy(to->reserved_2, from.reserved_2, sizeof to->reserved_2);
}
inline void copy_counter(const FileSetEntry &from, FileSetEntry *to) {
  std::memcpy(to->reserved_1, from.reserved_1, sizeof to->reserved_1);
}

// Byte equality of two images; `ignore_counters` leaves the change
// counters out.
inline void expect_same_image(const StoreImage &a, StoreImage b, bool ignore_counters) {
  EXPECT_EQ(std::memcmp(&a.tuning, &b.tuning, sizeof a.tuning), 0) << "tuning data";
  ASSERT_EQ(a.headers.size(), b.headers.size());
  ASSERT_EQ(a.filesets.size(), b.filesets.size());
  for (size_t i = 0; i < a.headers.size(); ++i) {
    if (ignore_counters) copy_counter(a.headers[i], &b.headers[i]);
    EXPECT_EQ(std::memcmp(&a.headers[i], &b.headers[i], sizeof a.headers[i]), 0) << "header " << i;
    ASSERT_EQ(a.filesets[i].size(), b.filesets[i].size()) << "header " << i;
    for (size_t k = 0; k < a.filesets[i].size(); ++k) {
      if (ignore_counters) copy_counter(a.filesets[i][k], &b.filesets[i][k]);
      EXPECT_EQ(std::memcmp(&a.filesets[i][k], &b.filesets[i][k], sizeof(FileSetEntry)), 0)
          << "header " << i << " file set " << k + 1;
    }
  }
}

}  // namespace quill::testing

#endif  // QUILL_TESTS_ADMIN_STORE_STORE_FIXTURE_H
