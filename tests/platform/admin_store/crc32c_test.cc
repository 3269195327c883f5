// The checksum of the store's seals is CRC-32C, bit for bit.
#include <gtest/gtest.h>

#include <string>

#include "crc32c.h"

namespace {

// Compares crc32c with known results, then splits each input in two and passes the first part's
// result in as the start value of the second, which must give the same sum.
TEST(Crc32c, GivesTheStandardValuesInOnePieceAndInParts) {
  struct Case {
    std::string text;
    uint32_t crc;
  } cases[] = {
      {"", 0},
      {"123456789", 0xE3069283u},
      {std::string(32, '\0'), 0x8A9136AAu},
      {std::string(32, '\xFF'), 0x62A8AB43u},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(quill::viz::crc32c(0, c.text.data(), c.text.size()), c.crc) << c.text.size();
    // The cut runs from 0 to the full size inclusive, so either part may be empty.
    for (size_t cut = 0; cut <= c.text.size(); ++cut)
      EXPECT_EQ(quill::viz::crc32c(quill::viz::crc32c(0, c.text.data(), cut), c.text.data() + cut,
                                   c.text.size() - cut),
                c.crc);
  }
}

}  // namespace
