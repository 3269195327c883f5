// statements.h - every SQL statement the record database runs.
//
// Each connection prepares a statement on first use and keeps it for its
// lifetime.  Field number 0x7459 (repository_number, 29785) appears as a
// literal so that the partial index repository_numbers serves the queries
// by repository number.  The benchmark includes this file to time the same
// statements without the record layer.
#ifndef QUILL_PLATFORM_MIRTAL_STATEMENTS_H
#define QUILL_PLATFORM_MIRTAL_STATEMENTS_H

#include <array>

namespace quill::mirtal {

enum class Stmt : int {
  kBeginRead,
  kBeginWrite,
  kCommit,
  kRollback,
  kSelectRecord,
  kSelectDeclarations,
  kSelectValue,
  kUpsertValue,
  kRecordByName,
  kRecordExists,
  kNextFreeAfter,
  kInsertRecord,
  kSetUsable,
  kSetHistoryParams,
  kHasInstances,
  kDeleteValues,
  kDeleteRecord,
  kSetOccurrences,
  kDeleteOccurrencesAbove,
  kDeleteOccurrenceRange,
  kParkOccurrencesAbove,
  kUnparkOccurrences,
  kListRecords,
  kListInstances,
  kRecordByRepositoryNumber,
  kMaxRepositoryNumber,
  kInsertEvent,
  kListEvents,
  kFoldEvent,
  kSavepoint,
  kReleaseSavepoint,
  kRollbackToSavepoint,
  kSelectApplied,
  kUpsertApplied,
  kAuditLast,
  kAuditInsert,
  kAuditRead,
  kAuditAll,
  kCount
};

// The columns of audit_log in the order of MirtalAuditEntry.
#define QUILL_AUDIT_COLUMNS                                                                                 \
  "id, time_us, uid, pid, repository_number, fileset_number, user, program, export, repository_name, " \
  "fileset_name, field, before, after, hash"

inline constexpr std::array<const char *, static_cast<int>(Stmt::kCount)> kStatementSql{
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SELECT definition_id, occurrences, name, usable FROM records WHERE id = ?1",
    "SELECT field, type, repeat FROM fields WHERE definition_id = ?1",
    "SELECT value FROM field_values WHERE record_id = ?1 AND field = ?2 AND occurrence = ?3",
    "INSERT INTO field_values(record_id, field, occurrence, value) VALUES(?1, ?2, ?3, ?4) "
    "ON CONFLICT(record_id, field, occurrence) DO UPDATE SET value = excluded.value",
    "SELECT id FROM records WHERE name = ?1",
    "SELECT 1 FROM records WHERE id = ?1",
    // The lowest free id from ?1 on: ?1 itself when the range below it
    // reaches it, else the start of the next range.  Two descents of the
    // free_ids index, whatever the number of records.
    "SELECT COALESCE((SELECT ?1 FROM free_ids WHERE lo = (SELECT lo FROM free_ids WHERE lo <= ?1 "
    "ORDER BY lo DESC LIMIT 1) AND hi >= ?1), (SELECT lo FROM free_ids WHERE lo > ?1 ORDER BY lo LIMIT 1), "
    "0)",
    "INSERT INTO records(id, name, definition_id, usable, occurrences, history_params_id) "
    "VALUES(?1, ?2, ?3, 0, 0, 0)",
    "UPDATE records SET usable = ?2 WHERE id = ?1",
    "UPDATE records SET history_params_id = ?2 WHERE id = ?1",
    "SELECT 1 FROM records WHERE definition_id = ?1 LIMIT 1",
    "DELETE FROM field_values WHERE record_id = ?1",
    "DELETE FROM records WHERE id = ?1",
    "UPDATE records SET occurrences = ?2 WHERE id = ?1",
    "DELETE FROM field_values WHERE record_id = ?1 AND occurrence > ?2",
    "DELETE FROM field_values WHERE record_id = ?1 AND occurrence BETWEEN ?2 AND ?3",
    // Moving occurrences down goes through negative numbers, so that no
    // row ever lands on a key still held by another whatever order the
    // update visits them in.
    "UPDATE field_values SET occurrence = -(occurrence - ?3) WHERE record_id = ?1 AND occurrence > ?2",
    "UPDATE field_values SET occurrence = -occurrence WHERE record_id = ?1 AND occurrence < 0",
    "SELECT r.id FROM records r WHERE r.id > ?1 AND (?2 = 0 OR r.usable <> 0) "
    "AND (CASE WHEN ?3 = -18 THEN r.definition_id = 0 WHEN ?3 = 0 THEN 1 "
    "ELSE r.definition_id = ?3 END) "
    "AND (?4 = 0 OR EXISTS (SELECT 1 FROM field_values v WHERE v.record_id = r.id "
    "AND v.field = ?5 AND v.occurrence = ?6 AND v.value = ?7)) ORDER BY r.id LIMIT ?8",
    "SELECT id FROM records WHERE definition_id = ?1 ORDER BY id",
    "SELECT record_id FROM field_values WHERE field = 29785 AND occurrence = 0 AND value = ?1 "
    "ORDER BY record_id LIMIT 1",
    "SELECT value FROM field_values WHERE field = 29785 AND occurrence = 0 "
    "ORDER BY value DESC LIMIT 1",
    "INSERT INTO events(time_us, uid, pid, process, source, severity, event, "
    "arg_1, arg_2, arg_3, arg_4, arg_5) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
    "SELECT id, time_us, uid, pid, process, source, severity, event, "
    "arg_1, arg_2, arg_3, arg_4, arg_5, repeat_count, last_us FROM events WHERE id > ?1 ORDER BY id LIMIT ?2",
    // The newest row, when it is the same event of the same user and
    // process with the same arguments and began at ?12 or later, counts
    // one more.
    "UPDATE events SET repeat_count = repeat_count + 1, last_us = ?1 "
    "WHERE id = (SELECT max(id) FROM events) AND event = ?2 AND uid = ?3 AND process = ?4 AND source = ?5 "
    "AND severity = ?6 AND arg_1 = ?7 AND arg_2 = ?8 AND arg_3 = ?9 AND arg_4 = ?10 AND arg_5 = ?11 "
    "AND time_us >= ?12",
    // One call inside a batch (BeginMirtalBatch) is a savepoint, so that
    // a refused call still changes nothing.
    "SAVEPOINT call",
    "RELEASE call",
    "ROLLBACK TO call",
    "SELECT value FROM meta WHERE key = 'applied_intent'",
    "INSERT INTO meta(key, value) VALUES('applied_intent', ?1) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
    // The audit trail (audit.cc): the newest entry, an entry, a filtered
    // page, every entry in order.
    "SELECT id, hash FROM audit_log ORDER BY id DESC LIMIT 1",
    "INSERT INTO audit_log(" QUILL_AUDIT_COLUMNS ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
    "SELECT " QUILL_AUDIT_COLUMNS " FROM audit_log WHERE id > ?1 AND time_us >= ?2 AND (?3 = 0 OR time_us < ?3)"
    " AND (?4 = 0 OR repository_number = ?4) AND (?5 = 0 OR uid = ?6) AND (?7 = '' OR user = ?7) ORDER BY id LIMIT ?8",
    "SELECT " QUILL_AUDIT_COLUMNS " FROM audit_log ORDER BY id",
};
// An entry missing above leaves the last one null.
static_assert(kStatementSql.back() != nullptr, "one statement for every Stmt");

// The name of the database file inside the data directory.
inline constexpr const char *kDatabaseFileName = "mirtal.db";

// Milliseconds a call waits for another process's write lock.
inline constexpr int kBusyTimeoutMs = 15000;

}  // namespace quill::mirtal

#endif  // QUILL_PLATFORM_MIRTAL_STATEMENTS_H
