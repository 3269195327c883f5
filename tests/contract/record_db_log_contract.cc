// The permission bits and the event log of the record database, as far as
// the library uses them: it reads the caller's bits and logs events.
#include "mirtal/mirtal_admin.h"
#include "record_db_fixture.h"

namespace quill::testing {
namespace {

int32_t my_bits() {
  int32_t unused_1 = 7, bits = 7, unused_3 = 7;
  GETDBPERMIS(0x531FF, &unused_1, &bits, &unused_3);
  EXPECT_EQ(unused_1, 0);
  EXPECT_EQ(unused_3, 0);
  return bits;
}

TEST_F(RecordDbContract, TheCreatorHoldsEveryBitAndACallerGetsTheBitsItHolds) {
  EXPECT_EQ(my_bits(), MIRTAL_PERM_ALL);
  for (int32_t bits : {0, 0x10000, 0x80, MIRTAL_PERM_CONFIGURE, MIRTAL_PERM_READ, MIRTAL_PERM_ALL}) {
    contract::set_permission_bits(bits);
    EXPECT_EQ(my_bits(), bits) << std::hex << bits;
  }
}

TEST_F(RecordDbContract, EventsAreLoggedInOrderWithTheirArguments) {
  const size_t before = contract::events().size();
  LogOBXEvent(0, 2, 17, 1, 2, 3, 4, 5);
  LogOBXEvent(9, 1, 18, -1, 0, 0, 0, 2147483647);
  const auto log = contract::events();
  ASSERT_EQ(log.size(), before + 2);
  EXPECT_EQ(log[before], (std::array<int32_t, 8>{0, 2, 17, 1, 2, 3, 4, 5}));
  EXPECT_EQ(log[before + 1], (std::array<int32_t, 8>{9, 1, 18, -1, 0, 0, 0, 2147483647}));
}

}  // namespace
}  // namespace quill::testing
