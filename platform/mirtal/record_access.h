// record_access.h - the record and field steps the port functions share.
// Each runs inside a transaction that its caller holds.
#ifndef QUILL_PLATFORM_MIRTAL_RECORD_ACCESS_H
#define QUILL_PLATFORM_MIRTAL_RECORD_ACCESS_H

#include <cstdint>

#include "connection.h"
#include "values.h"

namespace quill::mirtal {

// What a record is, as the field checks need it.
struct RecordInfo {
  int32_t id = 0;
  int64_t definition_id = 0;  // 0: the record is a definition
  int32_t occurrences = 0;    // repeat-area occurrences in use
  bool usable = false;
  NameField name{};  // record_name: the first 15 characters, blank-padded
};

// Reads record `id`.  0, MIRTAL_E_NOT_FOUND (also for an id of 0 or less),
// or a database status.
int16_t load_record(Connection &c, int32_t id, RecordInfo *out);

// The declarations of the record's definition; null with *status set on a
// database error.
const Definition *definition_of(Connection &c, const RecordInfo &record, int16_t *status);

// Reads record `id` and the declarations of its definition.  0 with both
// outputs set, or the status of load_record or definition_of.
int16_t load_declared_record(Connection &c, int32_t id, RecordInfo *record, const Definition **def);

// Whether field `tag` may be read (write false) or written (write true)
// with type code `type`.  0, or MIRTAL_E_FIELD_UNDECLARED,
// MIRTAL_E_FIELD_TYPE, MIRTAL_E_FIELD_OCCURRENCE, MIRTAL_E_FIELD_READ_ONLY.
// Field 0x1002 (record_name, type 15, read only) belongs to every record.
int16_t check_field(const Definition &def, const RecordInfo &record, int32_t tag, int16_t type, bool write);

// Reads the checked field `tag` into dst (its default when never written).
int16_t read_field(Connection &c, const RecordInfo &record, int32_t tag, int16_t type, unsigned char *dst);

// Writes the checked field `tag` from src.
int16_t write_field(Connection &c, int32_t record_id, int32_t tag, int16_t type, const unsigned char *src);

// Reads one field of record `id` whose definition must declare it;
// MIRTAL_E_NOT_FOUND when the record does not exist or its definition does
// not declare the field with that type.
int16_t read_declared(Connection &c, int32_t id, uint16_t field, int16_t type, void *dst);

// The id of the record named `name` (0 when none).
int16_t find_by_name(Connection &c, const RecordName &name, int32_t *id);

}  // namespace quill::mirtal

#endif  // QUILL_PLATFORM_MIRTAL_RECORD_ACCESS_H
