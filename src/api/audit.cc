// The audit trail's exports: reading entries and checking their chain
// (quillapi/audit.h).  The record database keeps them (ports/mirtal.h);
// the entry layouts are the same, member for member.
#include <cstddef>
#include <cstring>

#include "mirror/permission_gate.h"
#include "ports/mirtal.h"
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

extern "C" int32_t tev_audit_verify(int64_t *checked, int64_t *first_bad) {
  if (int32_t s = quill::mirror::check_read_permission(); s != TEV_OK) return s;
  if (checked == nullptr || first_bad == nullptr) return TEV_E_ARGUMENT;
  return VerifyMirtalAuditLog(checked, first_bad);
}
