// reconcile.h - comparing both stores and bringing the record database in
// line with the admin store, the authority.
#ifndef QUILL_API_RECONCILE_H
#define QUILL_API_RECONCILE_H

#include <cstdint>
#include <vector>

#include "ports/viravizodoze.h"
#include "quillapi/agreement.h"

namespace quill::api {

// Makes the record of repository `number` match the admin store: created
// when missing and written whole, or released when the admin store holds
// no such repository or holds it free.  Returns 0 or the failing store's
// status.
int32_t repair_repository(uint16_t number);

// Whether the record of the repository of `header` agrees with it.
bool record_agrees(const RepositoryHeader &header);

// Writes HistoryParameters from the tuning data.
int32_t repair_tuning();

// Compares both stores and appends every difference; with `repair`, the
// caller holding the journal lock, repairs them.  Returns 0,
// TEV_E_ADMIN_STORE_EMPTY (nothing repaired; unless `allow_empty`) or the
// failing store's status.
int32_t compare_stores(bool repair, bool allow_empty, std::vector<TevStoreDifference> *differences);

}  // namespace quill::api

#endif  // QUILL_API_RECONCILE_H
