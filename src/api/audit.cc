// The audit trail's exports: reading entries and checking their chain
// (quillapi/audit.h).  The record database keeps them (ports/mirtal.h);
// the entry layouts are the same, member for member.
#include <cstddef>
#include <cstring>

#include "mirror/permission_gate.h"
#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/audit.h"
#include "quillapi/status.h"

namespace {

static_assert(sizeof(TevAuditEntry) == sizeof(MirtalAuditEntry));
static_assert(offsetof(TevAuditEntry, user) == offsetof(MirtalAuditEntry, user));
static_assert(offsetof(TevAuditEntry, after) == offsetof(MirtalAuditEntry, after));
static_assert(offsetof(TevAuditEntry, hash) == offsetof(MirtalAuditEntry, hash));
static_assert(sizeof(TevAuditQuery) == sizeof(MirtalAuditFilter));
static_assert(offsetof(TevAuditQuery, user) == offsetof(MirtalAuditFilter, user));

}  // namespace

extern "C" int32_t tev_audit_read(const TevAuditQuery *query, int64_t after_id, int32_t capacity,
                                  TevAuditEntry *entries, int32_t *count) {
  if (count != nullptr) *count = 0;
  if (int32_t s = quill::mirror::check_read_permission(); s != TEV_OK) return s;
  if (query == nullptr || count == nullptr || capacity < 0 || (capacity > 0 && entries == nullptr))
    return TEV_E_ARGUMENT;
  MirtalAuditFilter filter{};
  std::memcpy(&filter, query, sizeof filter);
  filter.user[sizeof filter.user - 1] = '\0';
  // The layouts are the same (asserted above): the entries are read in place.
  return ReadMirtalAuditLog(&filter, after_id, capacity, reinterpret_cast<MirtalAuditEntry *>(entries), count);
}

namespace {

// The entry at the anchor's id, when the trail holds it, has the anchor's
// hash; a trail that ends before it lost its newest entries.  *first_bad
// names the first entry missing or the anchored entry whose hash differs.
int32_t check_anchor(const VizAuditAnchor &anchor, int64_t checked, int64_t *first_bad) {
  if (anchor.id <= 0) return TEV_OK;
  if (checked < anchor.id) {
    *first_bad = checked + 1;
    return TEV_OK;
  }
  const MirtalAuditFilter any{};
  MirtalAuditEntry at{};
  int32_t count = 0;
  if (int32_t s = ReadMirtalAuditLog(&any, anchor.id - 1, 1, &at, &count); s != TEV_OK) return s;
  if (count != 1 || at.id != anchor.id || std::strncmp(at.hash, anchor.hash, sizeof at.hash) != 0)
    *first_bad = anchor.id;
  return TEV_OK;
}

}  // namespace

extern "C" int32_t tev_audit_verify(int64_t *checked, int64_t *first_bad) {
  if (int32_t s = quill::mirror::check_read_permission(); s != TEV_OK) return s;
  if (checked == nullptr || first_bad == nullptr) return TEV_E_ARGUMENT;
  *checked = 0;
  *first_bad = 0;
  // The anchor first: it names an entry the record database had committed
  // before, so a change committed meanwhile cannot make the trail look
  // shorter than its anchor.
  VizAuditAnchor anchor{};
  if (int32_t s = GetVIRAvizOdozeAuditAnchor(&anchor); s != TEV_OK) return s;
  if (int32_t s = VerifyMirtalAuditLog(checked, first_bad); s != TEV_OK || *first_bad != 0) return s;
  return check_anchor(anchor, *checked, first_bad);
}
