// audit_log.h - appending to the audit trail inside a transaction the
// caller holds (audit.cc).
#ifndef QUILL_PLATFORM_MIRTAL_AUDIT_LOG_H
#define QUILL_PLATFORM_MIRTAL_AUDIT_LOG_H

#include "connection.h"
#include "ports/mirtal.h"

namespace quill::mirtal {

// Numbers, chains and inserts `entry` in the caller's write transaction.
// Returns 0 or a database status.
int16_t append_audit_entry(Connection &c, const MirtalAuditEntry &entry);

}  // namespace quill::mirtal

#endif  // QUILL_PLATFORM_MIRTAL_AUDIT_LOG_H
