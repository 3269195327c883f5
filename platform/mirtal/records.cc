// Records: lookup by name, free ids, creation, the usable flag, deletion
// and listing.
//
// Names are compared exactly (case-sensitive) in their blank-padded form:
// trailing blanks do not count, and a name ends at `length` or at a NUL.
// CREATEREC takes names of 1 to 15 characters; lookups take longer names
// too, since the built-in record HistoryParameters has 17 (its record_name
// field, 15 wide, holds the first 15).  A lookup never matches on a prefix.
#include <cstring>

#include "connection.h"
#include "ports/mirtal.h"
#include "record_access.h"
#include "ports/formats/field_tags.h"

namespace quill::mirtal {
namespace {

namespace records = quill::records;

// The id of the record named by (name, length): above 0, 0 when none, or a
// negative status (MIRTAL_E_ARGUMENT for a name that no record can have).
int32_t lookup(const char *name, int16_t length) {
  RecordName n;
  if (!make_record_name(name, length, kMaxLookupName, &n)) return MIRTAL_E_ARGUMENT;
  int32_t id = 0;
  const int16_t status = with_database([&](Connection &c) { return find_by_name(c, n, &id); });
  return status != MIRTAL_OK ? status : id;
}

int32_t next_free(Connection &c, int32_t start, int16_t *status) {
  Query q(c, Stmt::kNextFreeAfter);
  q.bind(1, start);
  const int64_t id = q.next() ? q.column_int(0) : 0;
  *status = q.status();
  return id > 0 && id <= INT32_MAX ? static_cast<int32_t>(id) : 0;
}

int16_t create(Connection &c, int32_t id, int32_t definition_id, const RecordName &name) {
  Transaction t(c, true);
  if (t.status() != MIRTAL_OK) return t.status();
  RecordInfo definition;
  if (int16_t status = load_record(c, definition_id, &definition); status != MIRTAL_OK) return status;
  if (definition.definition_id != 0) return MIRTAL_E_NOT_FOUND;  // not a definition record
  Query insert(c, Stmt::kInsertRecord);
  insert.bind(1, id).bind_blob(2, name.data(), static_cast<int>(name.size())).bind(3, definition_id);
  if (insert.status() != MIRTAL_OK) return insert.status();
  const int rc = sqlite3_step(insert.get());
  if ((rc & 0xFF) == SQLITE_CONSTRAINT) return MIRTAL_E_RECORD_EXISTS;
  if (rc != SQLITE_DONE) return status_from_sqlite(rc);
  return t.commit();
}

int16_t set_usable(int32_t id, int64_t usable) {
  if (id <= 0) return MIRTAL_E_NOT_FOUND;
  return with_database([&](Connection &c) {
    int16_t status = Query(c, Stmt::kSetUsable).bind(1, id).bind(2, usable).run();
    if (status == MIRTAL_OK && sqlite3_changes(c.handle()) == 0) status = MIRTAL_E_NOT_FOUND;
    return status;
  });
}

int16_t remove(Connection &c, int32_t id) {
  Transaction t(c, true);
  if (t.status() != MIRTAL_OK) return t.status();
  RecordInfo record;
  if (int16_t status = load_record(c, id, &record); status != MIRTAL_OK) return status;
  if (record.usable) return MIRTAL_E_IN_USE;
  if (record.definition_id == 0) {
    Query instances(c, Stmt::kHasInstances);
    instances.bind(1, id);
    if (instances.next()) return MIRTAL_E_IN_USE;
    if (instances.status() != MIRTAL_OK) return instances.status();
  }
  int16_t status = Query(c, Stmt::kDeleteValues).bind(1, id).run();
  if (status == MIRTAL_OK) status = Query(c, Stmt::kDeleteRecord).bind(1, id).run();
  if (status != MIRTAL_OK) return status;
  return t.commit();
}

// The arguments of a GETRECORDLIST call.
struct ListQuery {
  int16_t record_class;
  int32_t from_id;
  int16_t usable_only;
  int32_t filter_tag;
  int32_t filter_value;
  int16_t room;  // ids that still fit
};

// Appends matching ids to ids[0..room); *more: another one matched.
int16_t list(Connection &c, const ListQuery &a, int32_t *ids, int16_t *appended, bool *more) {
  Query q(c, Stmt::kListRecords);
  q.bind(1, a.from_id).bind(2, a.usable_only).bind(3, a.record_class).bind(4, a.filter_tag);
  q.bind(5, records::field_of(a.filter_tag)).bind(6, records::occurrence_of(a.filter_tag));
  q.bind(7, a.filter_value).bind(8, static_cast<int64_t>(a.room) + 1);
  *appended = 0;
  *more = false;
  while (q.next()) {
    if (*appended == a.room) {
      *more = true;
      break;
    }
    ids[(*appended)++] = static_cast<int32_t>(q.column_int(0));
  }
  return q.status();
}

bool valid_list(int16_t scope, int16_t record_class, int16_t max_ids, int16_t count, const int32_t *ids) {
  return scope == 1 && (record_class >= 0 || record_class == -18) && max_ids >= 0 && count >= 0 &&
         count <= max_ids && (ids != nullptr || max_ids == 0);
}

}  // namespace
}  // namespace quill::mirtal

using namespace quill::mirtal;

extern "C" {

// NAME2RECID, RECORD_ID: the id of the record of that name; 0 when none;
// MIRTAL_E_ARGUMENT for a null or blank name; a database status (negative)
// when the database cannot be used.
int32_t NAME2RECID(const char *name, int16_t length) { return lookup(name, length); }

int32_t RECORD_ID(const char *name, int16_t length) { return lookup(name, length); }

// DECODNAM: *status 0 and *record_id set when the record exists;
// MIRTAL_E_NOT_FOUND when not (*record_id untouched); else as NAME2RECID.
void DECODNAM(const char *name, int16_t length, int32_t *record_id, int16_t *status) {
  const int32_t id = lookup(name, length);
  if (record_id != nullptr && id > 0) *record_id = id;
  if (status != nullptr)
    *status = id > 0 ? MIRTAL_OK : id == 0 ? MIRTAL_E_NOT_FOUND : static_cast<int16_t>(id);
}

// NXTFREE: *record_id in: the lowest id wanted (values below 1 count as 1);
// out: the lowest id from there that no record has, 0 when none is left or
// the database cannot be used.  Nothing is reserved: CREATEREC of the id
// can still meet a record another process created in between (-9).
void NXTFREE(int16_t /*reserved*/, int32_t *record_id) {
  if (record_id == nullptr) return;
  const int32_t start = *record_id < 1 ? 1 : *record_id;
  int32_t id = 0;
  with_database([&](Connection &c) {
    int16_t status = MIRTAL_OK;
    id = next_free(c, start, &status);
    return status;
  });
  *record_id = id;
}

// CREATEREC: *status 0, record created not usable with an empty repeat
// area; MIRTAL_E_RECORD_EXISTS (-9) when the id or the name is in use;
// MIRTAL_E_NOT_FOUND when definition_id names no definition record;
// MIRTAL_E_ARGUMENT for an id of 0 or less or a name that is null, blank or
// longer than 15 characters; or a database status.
void CREATEREC(int32_t record_id, int32_t definition_id, const char *name, int16_t length, int16_t *status) {
  RecordName n;
  int16_t result = MIRTAL_E_ARGUMENT;
  if (record_id > 0 && make_record_name(name, length, kMaxCreatedName, &n))
    result = with_database([&](Connection &c) { return create(c, record_id, definition_id, n); });
  if (status != nullptr) *status = result;
}

// MAKUSABL / MAKUNUSA: *status 0, or MIRTAL_E_NOT_FOUND, or a database
// status.  Setting the flag it already has is no error.
void MAKUSABL(int32_t record_id, int16_t *status) {
  const int16_t result = set_usable(record_id, 1);
  if (status != nullptr) *status = result;
}

void MAKUNUSA(int32_t record_id, int16_t *status) {
  const int16_t result = set_usable(record_id, 0);
  if (status != nullptr) *status = result;
}

// VALIDUSA: 1 when the record exists and is usable, else 0.
int16_t VALIDUSA(int32_t record_id) {
  RecordInfo record;
  const int16_t status = with_database([&](Connection &c) { return load_record(c, record_id, &record); });
  return status == MIRTAL_OK && record.usable ? 1 : 0;
}

// DELETREC: *status 0, the record and all its values removed;
// MIRTAL_E_NOT_FOUND; MIRTAL_E_IN_USE when the record is usable (take it out
// of use first) or is a definition that still has instances; or a
// database status.
void DELETREC(int32_t record_id, int16_t *status) {
  const int16_t result = with_database([&](Connection &c) { return remove(c, record_id); });
  if (status != nullptr) *status = result;
}

// GETRECORDLIST: the ids of matching records in ascending id order.
//   scope         1 (the whole database); anything else: MIRTAL_E_ARGUMENT.
//   record_class  -18: definition records; 0: every record; n > 0: the
//                 instances of definition n; other values: MIRTAL_E_ARGUMENT.
//   from_id       only ids above it (pass the last id seen to page on).
//   usable_only   non-zero: usable records only.
//   filter_tag    0: no filter; else only records whose stored value of that
//                 field (integer fields; a field never written does not
//                 match) equals filter_value.
//   max_ids       entries ids can hold; count: entries it holds already.
//                 New ids go to ids[count] .. ids[max_ids - 1].
//   *reserved_1   1 when more records matched than fitted, else 0.
//   *reserved_2   0.
//   *found        entries the list holds afterwards (count + new ids); 0 on
//                 failure.
//   *status       0, MIRTAL_E_ARGUMENT or a database status; finding
//                 nothing is not an error.
void GETRECORDLIST(int16_t scope, int16_t record_class, int32_t from_id, int16_t usable_only,
                   int32_t filter_tag, int32_t filter_value, int16_t max_ids, int16_t count, int32_t *ids,
                   int16_t *reserved_1, int16_t *reserved_2, int16_t *status, int16_t *found) {
  int16_t appended = 0;
  bool more = false;
  int16_t result = MIRTAL_E_ARGUMENT;
  if (valid_list(scope, record_class, max_ids, count, ids)) {
    const ListQuery query{record_class, from_id,      usable_only,
                          filter_tag,   filter_value, static_cast<int16_t>(max_ids - count)};
    result = with_database([&](Connection &c) { return list(c, query, ids + count, &appended, &more); });
  }
  if (found != nullptr) *found = static_cast<int16_t>((result == MIRTAL_OK ? count : 0) + appended);
  if (reserved_1 != nullptr) *reserved_1 = more ? 1 : 0;
  if (reserved_2 != nullptr) *reserved_2 = 0;
  if (status != nullptr) *status = result;
}

}  // extern "C"
