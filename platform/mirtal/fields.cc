// Fields by tag and the repeat area: RDBVALS, WDBVALS, getNumFilesets,
// setNumFilesets, DELOCCS.
//
// Repeat-area rule of DELOCCS: later occurrences move down by the number
// removed and the area shrinks by as many.  The admin store renumbers the
// file sets above a removed one the same way, so occurrence k keeps
// describing file set k of the repository.
#include <array>
#include <cstring>
#include <vector>

#include "connection.h"
#include "ports/mirtal.h"
#include "record_access.h"
#include "ports/formats/field_tags.h"
#include "ports/formats/packing.h"

namespace quill::mirtal {
namespace {

namespace records = quill::records;

// The packed offsets of a call's values; no allocation for up to 64 fields.
class Offsets {
 public:
  Offsets(const int16_t *types, size_t count) {
    if (count > small_.size()) large_.resize(count);
    data_ = count > small_.size() ? large_.data() : small_.data();
    records::pack_offsets(types, count, data_);
  }
  size_t operator[](size_t i) const { return data_[i]; }

 private:
  std::array<size_t, 64> small_{};
  std::vector<size_t> large_;
  size_t *data_;
};

bool valid_call(int16_t count, const int32_t *tags, const int16_t *types, const void *values) {
  return count >= 0 && (count == 0 || (tags != nullptr && types != nullptr && values != nullptr));
}

// Checks every field; errors[i] receives its error.  Returns true when all
// fields pass.
bool check_all(const Definition &def, const RecordInfo &record, int16_t count, const int32_t *tags,
               const int16_t *types, bool write, int16_t *errors) {
  bool all = true;
  for (int i = 0; i < count; ++i) {
    const int16_t error = check_field(def, record, tags[i], types[i], write);
    if (errors != nullptr) errors[i] = error;
    all = all && error == MIRTAL_OK;
  }
  return all;
}

int16_t read_values(Connection &c, int32_t id, int16_t count, const int32_t *tags, const int16_t *types,
                    unsigned char *values, int16_t *errors) {
  Transaction t(c, false);
  if (t.status() != MIRTAL_OK) return t.status();
  RecordInfo record;
  const Definition *def = nullptr;
  if (int16_t s = load_declared_record(c, id, &record, &def); s != MIRTAL_OK) return s;
  int16_t status = MIRTAL_OK;
  const Offsets offsets(types, static_cast<size_t>(count));
  bool all = true;
  for (int i = 0; i < count; ++i) {
    const int16_t error = check_field(*def, record, tags[i], types[i], false);
    if (errors != nullptr) errors[i] = error;
    if (error != MIRTAL_OK) {
      all = false;
      continue;
    }
    status = read_field(c, record, tags[i], types[i], values + offsets[static_cast<size_t>(i)]);
    if (status != MIRTAL_OK) return status;
  }
  if (int16_t s = t.commit(); s != MIRTAL_OK) return s;
  return all ? MIRTAL_OK : MIRTAL_E_FIELD;
}

int16_t write_values(Connection &c, int32_t id, int16_t count, const int32_t *tags, const int16_t *types,
                     const unsigned char *values, int16_t *errors) {
  Transaction t(c, true);
  if (t.status() != MIRTAL_OK) return t.status();
  RecordInfo record;
  const Definition *def = nullptr;
  if (int16_t s = load_declared_record(c, id, &record, &def); s != MIRTAL_OK) return s;
  int16_t status = MIRTAL_OK;
  if (!check_all(*def, record, count, tags, types, true, errors)) return MIRTAL_E_FIELD;
  const Offsets offsets(types, static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    status = write_field(c, id, tags[i], types[i], values + offsets[static_cast<size_t>(i)]);
    if (status != MIRTAL_OK) return status;  // rolled back: nothing written
  }
  return t.commit();
}

// The record and its definition, for the repeat-area calls.
int16_t repeat_area_record(Connection &c, int32_t id, RecordInfo *record, const Definition **def) {
  if (int16_t status = load_declared_record(c, id, record, def); status != MIRTAL_OK) return status;
  return (*def)->has_repeat_area ? MIRTAL_OK : MIRTAL_E_NO_REPEAT_AREA;
}

int16_t set_occurrences(Connection &c, int32_t id, int32_t count) {
  return Query(c, Stmt::kSetOccurrences).bind(1, id).bind(2, count).run();
}

int16_t resize_area(Connection &c, int32_t id, int16_t count) {
  Transaction t(c, true);
  if (t.status() != MIRTAL_OK) return t.status();
  RecordInfo record;
  const Definition *def = nullptr;
  if (int16_t status = repeat_area_record(c, id, &record, &def); status != MIRTAL_OK) return status;
  if (count < record.occurrences) {
    int16_t status = Query(c, Stmt::kDeleteOccurrencesAbove).bind(1, id).bind(2, count).run();
    if (status != MIRTAL_OK) return status;
  }
  if (int16_t status = set_occurrences(c, id, count); status != MIRTAL_OK) return status;
  return t.commit();
}

// DELOCCS inside its transaction; *error receives the field's error.
int16_t delete_occurrences(Connection &c, int32_t id, int32_t tag, int16_t count, int16_t occurrence,
                           int16_t *error) {
  Transaction t(c, true);
  if (t.status() != MIRTAL_OK) return t.status();
  RecordInfo record;
  const Definition *def = nullptr;
  if (int16_t s = load_declared_record(c, id, &record, &def); s != MIRTAL_OK) return s;
  int16_t status = MIRTAL_OK;
  const auto it = def->fields.find(records::field_of(tag));
  if (it == def->fields.end())
    *error = MIRTAL_E_FIELD_UNDECLARED;
  else if (!it->second.repeat)
    *error = MIRTAL_E_FIELD_OCCURRENCE;
  else if (occurrence < 1 || occurrence + count - 1 > record.occurrences)
    *error = MIRTAL_E_FIELD_OCCURRENCE;
  if (*error != MIRTAL_OK) return MIRTAL_E_FIELD;
  const int32_t last = occurrence + count - 1;
  status = Query(c, Stmt::kDeleteOccurrenceRange).bind(1, id).bind(2, occurrence).bind(3, last).run();
  if (status == MIRTAL_OK)
    status = Query(c, Stmt::kParkOccurrencesAbove).bind(1, id).bind(2, last).bind(3, count).run();
  if (status == MIRTAL_OK) status = Query(c, Stmt::kUnparkOccurrences).bind(1, id).run();
  if (status == MIRTAL_OK) status = set_occurrences(c, id, static_cast<int16_t>(record.occurrences - count));
  if (status != MIRTAL_OK) return status;
  return t.commit();
}

}  // namespace
}  // namespace quill::mirtal

using namespace quill::mirtal;

extern "C" {

// RDBVALS: *status 0, every value in the buffer; MIRTAL_E_NOT_FOUND (no
// record); MIRTAL_E_FIELD when a field was refused (errors[i] says which
// and why; the other fields are still read; padding bytes are never
// written); MIRTAL_E_ARGUMENT for a negative count or null arrays.
void RDBVALS(int32_t record_id, int16_t count, const int32_t *tags, const int16_t *types, void *values,
             int16_t *errors, int16_t *status) {
  int16_t result = MIRTAL_E_ARGUMENT;
  if (valid_call(count, tags, types, values)) {
    if (errors != nullptr) std::memset(errors, 0, sizeof(int16_t) * static_cast<size_t>(count));
    result = with_database([&](Connection &c) {
      return read_values(c, record_id, count, tags, types, static_cast<unsigned char *>(values), errors);
    });
  }
  if (status != nullptr) *status = result;
}

// WDBVALS: as RDBVALS, but a refused field writes nothing at all; the
// values of one call are written in one transaction.
void WDBVALS(int32_t record_id, int16_t count, const int32_t *tags, const int16_t *types, const void *values,
             int16_t *errors, int16_t *status) {
  int16_t result = MIRTAL_E_ARGUMENT;
  if (valid_call(count, tags, types, values)) {
    if (errors != nullptr) std::memset(errors, 0, sizeof(int16_t) * static_cast<size_t>(count));
    result = with_database([&](Connection &c) {
      return write_values(c, record_id, count, tags, types, static_cast<const unsigned char *>(values),
                          errors);
    });
  }
  if (status != nullptr) *status = result;
}

// getNumFilesets: 0 and the occurrences in use; MIRTAL_E_NOT_FOUND;
// MIRTAL_E_NO_REPEAT_AREA for a record whose definition has none;
// MIRTAL_E_ARGUMENT for a null output.
int16_t getNumFilesets(int32_t record_id, int16_t *count) {
  if (count == nullptr) return MIRTAL_E_ARGUMENT;
  return with_database([&](Connection &c) {
    RecordInfo record;
    const Definition *def = nullptr;
    int16_t status = repeat_area_record(c, record_id, &record, &def);
    if (status == MIRTAL_OK) *count = static_cast<int16_t>(record.occurrences);
    return status;
  });
}

// setNumFilesets: 0; the area holds `count` occurrences (0 to 32767):
// new ones read as empty, cut-off ones lose their values.  MIRTAL_E_RANGE
// for a negative count; otherwise as getNumFilesets.
int16_t setNumFilesets(int32_t record_id, int16_t count) {
  if (count < 0) return MIRTAL_E_RANGE;
  return with_database([&](Connection &c) { return resize_area(c, record_id, count); });
}

// DELOCCS: removes occurrences occurrence .. occurrence + count - 1 of the
// repeat area that holds field `tag` (its occurrence half is not used);
// rule at the top of this file.  *status 0; MIRTAL_E_RANGE for a count
// below 1; MIRTAL_E_NOT_FOUND; MIRTAL_E_FIELD with *error
// MIRTAL_E_FIELD_UNDECLARED (no such field) or MIRTAL_E_FIELD_OCCURRENCE
// (a header field, or a run outside the occurrences in use); nothing is
// removed then.
void DELOCCS(int32_t record_id, int32_t tag, int16_t count, int16_t occurrence, int16_t *error,
             int16_t *status) {
  int16_t field_error = MIRTAL_OK;
  int16_t result = MIRTAL_E_RANGE;
  if (count >= 1) {
    result = with_database([&](Connection &c) {
      return delete_occurrences(c, record_id, tag, count, occurrence, &field_error);
    });
  }
  if (error != nullptr) *error = field_error;
  if (status != nullptr) *status = result;
}

}  // extern "C"
