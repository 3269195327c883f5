// store_status.h - the status tables of the admin store and the record
// database, as quillctl names statuses the library passes through.
#ifndef QUILLCTL_STORE_STATUS_H
#define QUILLCTL_STORE_STATUS_H

#include <cstdint>
#include <optional>

#include "status_text.h"

namespace quillctl {

// The admin store's name and sentence for `status`, or nothing when the
// admin store does not document it.
std::optional<StatusText> admin_store_status_text(int32_t status);

// The record database's name and sentence for `status` (a 16-bit status
// widened with its sign), or nothing when the database does not document it.
std::optional<StatusText> record_database_status_text(int32_t status);

}  // namespace quillctl

#endif  // QUILLCTL_STORE_STATUS_H
