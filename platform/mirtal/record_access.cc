/*
 * Finds records by id or name and moves single field values between the database and caller
 * memory. A field access goes in steps: load_record fills a RecordInfo, definition_of fetches the
 * declarations it points to, check_field tests tag and type against both, and read_field or
 * write_field then moves the value. Those last two do not repeat the check, so it has to come
 * first; read_declared runs the whole chain for one field.
 */
#include "record_access.h"

#include <cstring>

#include "ports/formats/field_tags.h"

namespace quill::mirtal {

namespace records = quill::records;

int16_t load_record(Connection &c, int32_t id, RecordInfo *out) {
  if (id <= 0) return MIRTAL_E_NOT_FOUND;
  Query q(c, Stmt::kSelectRecord);
  q.bind(1, id);
  // next() is false both for a missing row and for a database error; only the status tells them
  // apart.
  if (!q.next()) return q.status() != MIRTAL_OK ? q.status() : MIRTAL_E_NOT_FOUND;
  out->id = id;
  out->definition_id = q.column_int(0);
  out->occurrences = static_cast<int32_t>(q.column_int(1));
  out->usable = q.column_int(3) != 0;
  // Blanks go in first, so a shorter name ends up padded: "ABC" is followed by 12 blanks. A null
  // blob leaves the field all blank.
  out->name.fill(' ');
  const void *name = sqlite3_column_blob(q.get(), 2);
  const int size = sqlite3_column_bytes(q.get(), 2);
  if (name != nullptr)
    std::memcpy(out->name.data(), name, static_cast<size_t>(size < kNameWidth ? size : kNameWidth));
  return MIRTAL_OK;
}

const Definition *definition_of(Connection &c, const RecordInfo &record, int16_t *status) {
  return c.definition(record.definition_id, status);
}

int16_t check_field(const Definition &def, const RecordInfo &record, int32_t tag, int16_t type, bool write) {
  const uint16_t field = records::field_of(tag);
  const uint16_t occurrence = records::occurrence_of(tag);
  // The record name is not looked up in the definition; it counts as a header field of type kName.
  Declaration decl{records::type::kName, false};
  if (field != records::field::kRecordName) {
    const auto it = def.fields.find(field);
    if (it == def.fields.end()) return MIRTAL_E_FIELD_UNDECLARED;
    decl = it->second;
  }
  if (type != decl.type) return MIRTAL_E_FIELD_TYPE;
  // With 3 occurrences in use, a repeat field accepts 1 to 3; with none in use it accepts nothing.
  // A header field accepts only 0.
  if (decl.repeat ? (occurrence < 1 || occurrence > record.occurrences) : occurrence != 0)
    return MIRTAL_E_FIELD_OCCURRENCE;
  if (write && field == records::field::kRecordName) return MIRTAL_E_FIELD_READ_ONLY;
  return MIRTAL_OK;
}

// `dst` must have room for the full width of `type`; a record name fills kNameWidth bytes and
// comes from `record`, without a query.
int16_t read_field(Connection &c, const RecordInfo &record, int32_t tag, int16_t type, unsigned char *dst) {
  if (records::field_of(tag) == records::field::kRecordName) {
    std::memcpy(dst, record.name.data(), kNameWidth);
    return MIRTAL_OK;
  }
  Query q(c, Stmt::kSelectValue);
  q.bind(1, record.id).bind(2, records::field_of(tag)).bind(3, records::occurrence_of(tag));
  if (q.next()) {
    column_value(q.get(), 0, type, dst);
    return MIRTAL_OK;
  }
  // No row and no error means the field was never written.
  if (q.status() != MIRTAL_OK) return q.status();
  default_value(type, dst);
  return MIRTAL_OK;
}

int16_t write_field(Connection &c, int32_t record_id, int32_t tag, int16_t type, const unsigned char *src) {
  Query q(c, Stmt::kUpsertValue);
  q.bind(1, record_id).bind(2, records::field_of(tag)).bind(3, records::occurrence_of(tag));
  if (q.status() != MIRTAL_OK) return q.status();
  // This binding bypasses Query, so its result code has to be checked here.
  if (int rc = bind_value(q.get(), 4, type, src); rc != SQLITE_OK) return status_from_sqlite(rc);
  return q.run();
}

int16_t load_declared_record(Connection &c, int32_t id, RecordInfo *record, const Definition **def) {
  if (int16_t status = load_record(c, id, record); status != MIRTAL_OK) return status;
  int16_t status = MIRTAL_OK;
  *def = definition_of(c, *record, &status);
  return *def == nullptr ? status : MIRTAL_OK;
}

int16_t read_declared(Connection &c, int32_t id, uint16_t field, int16_t type, void *dst) {
  RecordInfo record;
  const Definition *def = nullptr;
  if (int16_t status = load_declared_record(c, id, &record, &def); status != MIRTAL_OK) return status;
  const int32_t tag = records::tag(field);
  // Whatever check_field objects to, a wrong type included, becomes "not found" for the caller.
  if (check_field(*def, record, tag, type, false) != MIRTAL_OK) return MIRTAL_E_NOT_FOUND;
  return read_field(c, record, tag, type, static_cast<unsigned char *>(dst));
}

// `*id` is 0 for an unknown name and after a database error alike; the status separates the two.
int16_t find_by_name(Connection &c, const RecordName &name, int32_t *id) {
  Query q(c, Stmt::kRecordByName);
  q.bind_blob(1, name.data(), static_cast<int>(name.size()));
  *id = q.next() ? static_cast<int32_t>(q.column_int(0)) : 0;
  return q.status();
}

}  // namespace quill::mirtal
