// admin_store_image.h - every record of the attached admin store, for
// before/after comparisons.
#ifndef QUILL_TESTS_SUPPORT_ADMIN_STORE_IMAGE_H
#define QUILL_TESTS_SUPPORT_ADMIN_STORE_IMAGE_H

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ports/viravizodoze.h"

namespace quill::testing {

struct StoreImage {
  TuningData tuning;
  std::vector<RepositoryHeader> headers;            // in index order
  std::vector<std::vector<FileSetEntry>> filesets;  // per header, in number order
};

// Reads the whole store; a failed read fails the test.  Repositories are
// found by their numbers, so nothing is assumed about their indexes.
inline StoreImage store_image() {
  StoreImage img;
  EXPECT_EQ(GetVIRAvizOdozeTuningData(&img.tuning), 0);
  int16_t count = 0;
  EXPECT_EQ(GetVIRAvizOdozeHeader(nullptr, nullptr, &count, nullptr, nullptr), 0);
  img.headers.resize(static_cast<size_t>(count));
  int16_t delivered = 0;
  EXPECT_EQ(GetVIRAvizOdozeAllRepositories(count, img.headers.data(), &delivered), 0);
  for (const RepositoryHeader &h : img.headers) {
    int16_t index = 0;
    EXPECT_EQ(SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(h.repository_number), &index), 0);
    std::vector<FileSetEntry> entries(static_cast<size_t>(h.fileset_count));
    int16_t n = 0;
    EXPECT_EQ(GetVIRAvizOdozeAllFileSetsForOneRepository(index, static_cast<int16_t>(entries.size()),
                                                         entries.data(), &n),
              0);
    img.filesets.push_back(entries);
  }
  return img;
}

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

#endif  // QUILL_TESTS_SUPPORT_ADMIN_STORE_IMAGE_H
