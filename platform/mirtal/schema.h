// schema.h - the tables of the record database and its initial content.
//
// Tables:
//   meta(key, value)            format (1), creator_uid, created_us
//   records(id, name, definition_id, usable, occurrences, history_params_id)
//                               name: blank-padded to 15 bytes, unique;
//                               definition_id 0: the record is a definition;
//                               occurrences: repeat-area occurrences in use
//   fields(definition_id, field, type, repeat)
//                               the fields a definition declares
//   field_values(record_id, field, occurrence, value)
//                               one row per field value written; a field
//                               never written reads as its default
//   permissions(uid, bits)      left empty: the permission table of an
//                               earlier version, taken over once into
//                               mirtal_permissions.db (permission_file.h)
//   events(id, time_us, uid, pid, process, source, severity, event,
//          arg_1 .. arg_5)      the event log
//
// A new database holds the definitions DiskHistoryDef (id 1: every header
// and repeat-area field of a repository record) and HistoryParamDef (id 2:
// the 41 tuning fields), the record HistoryParameters (id 3) with its 41
// fields all zero.  Permissions are not kept here: whoever makes a new
// database file gains no right by it (permission_file.h).
#ifndef QUILL_PLATFORM_MIRTAL_SCHEMA_H
#define QUILL_PLATFORM_MIRTAL_SCHEMA_H

#include <sqlite3.h>

#include <cstdint>

namespace quill::mirtal {

// The format number this library writes and accepts.
inline constexpr int64_t kFormat = 1;

inline constexpr int32_t kDiskHistoryDefId = 1;
inline constexpr int32_t kHistoryParamDefId = 2;
inline constexpr int32_t kHistoryParametersId = 3;

inline constexpr const char *kDiskHistoryDefName = "DiskHistoryDef";
inline constexpr const char *kHistoryParamDefName = "HistoryParamDef";
inline constexpr const char *kHistoryParametersName = "HistoryParameters";

// Creates the tables and the initial content when the database is empty,
// then checks its format.  Returns 0, MIRTAL_E_FORMAT, MIRTAL_E_BUSY or
// MIRTAL_E_DATABASE.
int16_t ensure_schema(sqlite3 *db);

// The audit trail's table audit_log (audit.cc), created when missing.
// Returns an SQLite result code.
int ensure_audit_log(sqlite3 *db);

}  // namespace quill::mirtal

#endif  // QUILL_PLATFORM_MIRTAL_SCHEMA_H
