// The audit trail's tail anchor in the admin store: stored by the next
// commit once staged, kept over a reload of the configuration, never moved
// back to a lower entry.
#include <cstring>
#include <string>

#include "admin_store_fixture.h"

namespace quill::contract {
namespace {

using AdminAuditAnchor = AdminStoreContract;

VizAuditAnchor anchor(int64_t id, char digit) {
  VizAuditAnchor a{};
  a.id = id;
  std::memset(a.hash, digit, 64);
  return a;
}

// Stages `a` and commits a change that carries it.
int32_t stage_and_commit(const VizAuditAnchor &a) {
  if (int32_t s = StageVIRAvizOdozeAuditAnchor(&a); s != VIZ_OK) return s;
  if (int32_t s = BeginVIRAvizOdozeChange(); s != VIZ_OK) return s;
  return EndVIRAvizOdozeChange(1);
}

TEST_F(AdminAuditAnchor, IsStoredByTheNextCommitAndNeverMovesBack) {
  VizAuditAnchor held = anchor(9, '9');
  ASSERT_EQ(GetVIRAvizOdozeAuditAnchor(&held), VIZ_OK);
  EXPECT_EQ(held.id, 0) << "none before the first";
  EXPECT_STREQ(held.hash, "");

  ASSERT_EQ(stage_and_commit(anchor(5, 'a')), VIZ_OK);
  ASSERT_EQ(GetVIRAvizOdozeAuditAnchor(&held), VIZ_OK);
  EXPECT_EQ(held.id, 5);
  EXPECT_EQ(std::string(held.hash), std::string(64, 'a'));

  ASSERT_EQ(stage_and_commit(anchor(4, 'b')), VIZ_OK);  // an older tail
  ASSERT_EQ(stage_and_commit(anchor(5, 'c')), VIZ_OK);  // the same entry, another hash
  ASSERT_EQ(GetVIRAvizOdozeAuditAnchor(&held), VIZ_OK);
  EXPECT_EQ(held.id, 5);
  EXPECT_EQ(std::string(held.hash), std::string(64, 'a'));

  ASSERT_EQ(SaveVIRAvizOdozeToConfig(), VIZ_OK);
  ASSERT_EQ(stage_and_commit(anchor(7, 'd')), VIZ_OK);
  ASSERT_EQ(LoadFromConfigIntoVIRAvizOdoze(), VIZ_OK);  // the configuration, not the store's journal
  ASSERT_EQ(GetVIRAvizOdozeAuditAnchor(&held), VIZ_OK);
  EXPECT_EQ(held.id, 7);

  VizAuditAnchor bad = anchor(-1, 'e');
  EXPECT_EQ(StageVIRAvizOdozeAuditAnchor(&bad), VIZ_E_ARGUMENT);
  bad = anchor(8, 'e');
  std::memset(bad.hash, 'e', sizeof bad.hash);  // no terminator
  EXPECT_EQ(StageVIRAvizOdozeAuditAnchor(&bad), VIZ_E_ARGUMENT);
  EXPECT_EQ(StageVIRAvizOdozeAuditAnchor(nullptr), VIZ_E_ARGUMENT);
  EXPECT_EQ(GetVIRAvizOdozeAuditAnchor(nullptr), VIZ_E_ARGUMENT);
}

}  // namespace
}  // namespace quill::contract
