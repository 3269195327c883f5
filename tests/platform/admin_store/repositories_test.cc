// How this store numbers repositories: indexes 1.. in order of addition.
// What every admin store guarantees of repositories is in tests/contract.
#include <string>

#include "store_fixture.h"

namespace quill::testing {
namespace {

uint32_t counter_of(const RepositoryHeader &h) {
  uint32_t c;
  std::memcpy(&c, h.reserved_2, sizeof c);
  return c;
}

using Repositories = StoreTest;

TEST_F(Repositories, AddAssignsIndexAndNumberAndBothSearchesFindThem) {
  int16_t n1 = 0, n2 = 0;
  EXPECT_EQ(add_repository("alpha", 3, &n1), 1);
  EXPECT_EQ(add_repository("beta", 0, &n2), 2);
  EXPECT_EQ(n1, 1);
  EXPECT_EQ(n2, 2);
  RepositoryHeader h = header(2);
  EXPECT_STREQ(h.name, "beta");
  EXPECT_EQ(h.repository_status, 0);
  EXPECT_EQ(h.repository_number, 2);
  EXPECT_EQ(h.fileset_count, 0);
  EXPECT_NE(counter_of(h), 0u);  // a get hands out the current counter
  RepositoryHeader expected{};
  std::strcpy(expected.name, "beta");
  expected.repository_number = 2;
  copy_counter(h, &expected);
  EXPECT_EQ(std::memcmp(&h, &expected, sizeof h), 0) << "everything else zero";

  int16_t index = -1, number = -1;
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByNumber(2, &index), VIZ_OK);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName("alpha", &index, &number), VIZ_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(number, 1);
  int16_t count = 0;
  EXPECT_EQ(GetVIRAvizOdozeHeader(nullptr, nullptr, &count, nullptr, nullptr), VIZ_OK);
  EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace quill::testing
