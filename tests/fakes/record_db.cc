// record_db.cc - the in-memory record database (ports/mirtal.h).
//
// Every function follows the contract written above its definition in
// platform/mirtal and returns the database's own statuses (mirtal_status.h);
// tests/contract runs the same cases against both.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>

#include "fakes/fake_state.h"
#include "mirtal/mirtal_time.h"
#include "ports/mirtal.h"
#include "ports/formats/field_lists.h"
#include "ports/formats/packing.h"

namespace quill::fakes {
namespace {

namespace rec = quill::records;
namespace fld = quill::records::field;
namespace ty = quill::records::type;
using detail::arg;
using detail::enter;

// Holds the record database as a map of records by id, whose field values are kept by full tag,
// and a table of declarations that says which fields a definition's records have, of what type and
// whether they repeat. A C function typically passes enter, which logs the call and may force a
// status, then checks its arguments and works on the map. The control functions share the helpers
// but throw std::logic_error where a C function would return a status. reset_record_db must run
// first, since it builds the definitions. Writes take effect at once; a batch keeps a copy to
// return to.
constexpr int32_t kDiskHistoryDefId = 1;
constexpr int32_t kHistoryParamDefId = 2;
constexpr int32_t kHistoryParametersId = 3;
constexpr int16_t kDefinitionClass = -18;
// Creation takes shorter names than lookup: 20 characters are an argument error for CREATEREC,
// while NAME2RECID merely finds nothing and answers 0.
constexpr size_t kMaxCreatedName = 15;
constexpr size_t kMaxLookupName = 255;

struct FieldDecl {
  // A positive type is a text field of that many characters; other types get their width from
  // type_width.
  int16_t type = 0;
  // A repeating field is addressed with occurrence 1 and up, a single one with occurrence 0.
  bool repeat = false;
};
using Declarations = std::map<uint16_t, FieldDecl>;

std::map<int32_t, Record> g_records;
std::map<int32_t, Declarations> g_declarations;  // by definition record id
int32_t g_permission_bits = kAllPermissions;
std::vector<Event> g_events;
unsigned char g_db_area[64];
// Moved only by the commit of an outermost batch; the journal fake compares its pending intents
// with it.
uint32_t g_applied_sequence = 0;
// The batch: the records as they were at its beginning, given back when it
// is rolled back (the fake writes at once).
int g_batch_depth = 0;
std::map<int32_t, Record> g_batch_records;

// Declares by field number with the occurrence stripped, so one entry covers all occurrences of a
// repeating field. Header fields are single, occurrence fields repeat.
Declarations disk_history_declarations() {
  Declarations d;
  // The record's own name is declared for every record (declaration()).
  const auto &header = rec::kRepositoryRecordHeaderFields;
  for (size_t i = 0; i < header.count(); ++i)
    if (rec::field_of(header.tags[i]) != fld::kRecordName)
      d[rec::field_of(header.tags[i])] = FieldDecl{header.types[i], false};
  const auto &occ = rec::kOccurrenceFields;
  for (size_t i = 0; i < occ.count(); ++i) d[rec::field_of(occ.tags[i])] = FieldDecl{occ.types[i], true};
  return d;
}

// Nothing here repeats, so getNumFilesets on HistoryParameters answers MIRTAL_E_NO_REPEAT_AREA.
Declarations history_parameter_declarations() {
  Declarations d;
  const auto &hp = rec::kHistoryParameterFields;
  for (size_t i = 0; i < hp.count(); ++i) d[rec::field_of(hp.tags[i])] = FieldDecl{hp.types[i], false};
  return d;
}

// The pointer leads into the map. Adding other records leaves it valid, but do not keep it across
// a delete, a rollback or a reset.
Record *find(int32_t id) {
  auto it = g_records.find(id);
  return it == g_records.end() ? nullptr : &it->second;
}

// Ends at a NUL or at length, whichever comes first, then drops trailing blanks: "AB  " with
// length 4 gives "AB". Leading blanks stay.
std::string trimmed(const char *s, size_t length) {
  std::string out(s, strnlen(s, length));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The comparison is exact, so callers trim first; should two records share a name, the lower id
// wins.
Record *find_named(const std::string &name) {
  for (auto &[id, r] : g_records)
    if (r.name == name) return &r;
  return nullptr;
}

bool is_repository(const Record &r) { return r.definition_id == kDiskHistoryDefId; }

// The declaration of `field` in the record's definition; field 0x1002 (the
// record's own name) belongs to every record.
std::optional<FieldDecl> declaration(const Record &r, uint16_t field) {
  if (field == fld::kRecordName) return FieldDecl{ty::kName, false};
  auto d = g_declarations.find(r.definition_id);
  // Definition records have definition id 0, which has no declarations, so their own name is their
  // one readable field.
  if (d == g_declarations.end()) return std::nullopt;
  auto f = d->second.find(field);
  if (f == d->second.end()) return std::nullopt;
  return f->second;
}

// Reports the first failure in a fixed order: undeclared, wrong type, bad occurrence, read-only.
// In a record with 3 occurrences a repeating field passes with occurrence 3 and fails with 0 or 4.
int16_t check_field(const Record &r, int32_t tag, int16_t type, bool write) {
  auto decl = declaration(r, rec::field_of(tag));
  if (!decl) return MIRTAL_E_FIELD_UNDECLARED;
  if (decl->type != type) return MIRTAL_E_FIELD_TYPE;
  uint16_t occ = rec::occurrence_of(tag);
  bool inside = decl->repeat ? (occ >= 1 && occ <= r.occurrences) : occ == 0;
  if (!inside) return MIRTAL_E_FIELD_OCCURRENCE;
  // Comes last, so a write to the name with a wrong type or occurrence reports that instead.
  if (write && rec::field_of(tag) == fld::kRecordName) return MIRTAL_E_FIELD_READ_ONLY;
  return MIRTAL_OK;
}

bool has_repeat_area(const Record &r) {
  auto d = g_declarations.find(r.definition_id);
  if (d == g_declarations.end()) return false;
  for (const auto &[field, decl] : d->second)
    if (decl.repeat) return true;
  return false;
}

// A name as the database compares it: up to `length` characters or a NUL,
// without trailing blanks; nothing for a null, blank or over-long name.
std::optional<std::string> name_of(const char *name, int16_t length, size_t max_length) {
  if (name == nullptr || length < 0) return std::nullopt;
  std::string n = trimmed(name, static_cast<size_t>(length));
  // The limit applies after trimming, so a 20-character blank-padded buffer holding a 6-character
  // name passes the limit of 15.
  if (n.empty() || n.size() > max_length) return std::nullopt;
  return n;
}

// The id of the named record, 0 when none, MIRTAL_E_ARGUMENT for a name
// no record can have.
int32_t lookup(const char *name, int16_t length) {
  auto n = name_of(name, length, kMaxLookupName);
  if (!n) return MIRTAL_E_ARGUMENT;
  Record *r = find_named(*n);
  return r == nullptr ? 0 : r->id;
}

// What a field reads as until it is first written: the unset stamp, blanks for text (type 24 gives
// 24 of them), zero bytes for the rest.
std::vector<uint8_t> initial_value(int16_t type) {
  if (type == ty::kTimeStamp) return unset_stamp();
  if (type > 0) return std::vector<uint8_t>(static_cast<size_t>(type), ' ');
  return std::vector<uint8_t>(rec::type_width(type), 0);
}

// An initial value is made up on the spot and not stored, so reading leaves the record as it was
// and stored_integer can still tell that the field was never written. The name comes from the
// record itself, padded to its field width.
std::vector<uint8_t> value_of(const Record &r, int32_t tag, int16_t type) {
  if (rec::field_of(tag) == fld::kRecordName) {
    std::string name = padded(r.name, rec::type_width(ty::kName));
    return std::vector<uint8_t>(name.begin(), name.end());
  }
  auto it = r.values.find(tag);
  return it == r.values.end() ? initial_value(type) : it->second;
}

void store_value(Record &r, int32_t tag, const uint8_t *bytes, size_t width) {
  // Reached from the control functions, as WDBVALS refuses this field. Trimming keeps the name in
  // the form find_named compares.
  if (rec::field_of(tag) == fld::kRecordName) {
    r.name = trimmed(reinterpret_cast<const char *>(bytes), width);
    return;
  }
  r.values[tag] = std::vector<uint8_t>(bytes, bytes + width);
}

// A field of the model by tag; throws when the definition does not declare it.
FieldDecl model_field(int32_t id, int32_t tag) {
  Record *r = find(id);
  if (r == nullptr) throw std::logic_error("no record " + std::to_string(id));
  auto decl = declaration(*r, rec::field_of(tag));
  if (!decl) throw std::logic_error("field not declared: " + std::to_string(rec::field_of(tag)));
  return *decl;
}

template <class T>
void set_number(int32_t id, int32_t tag, T v) {
  FieldDecl decl = model_field(id, tag);
  // Only the width is compared, not the type, so a 4-byte field accepts both set_i32 and set_real.
  if (rec::type_width(decl.type) != sizeof v) throw std::logic_error("field width differs");
  std::vector<uint8_t> bytes(sizeof v);
  std::memcpy(bytes.data(), &v, sizeof v);
  // The second find cannot fail: model_field has thrown if the record does not exist.
  store_value(*find(id), tag, bytes.data(), bytes.size());
}

template <class T>
T get_number(int32_t id, int32_t tag) {
  FieldDecl decl = model_field(id, tag);
  // Guards the copy below, which takes sizeof(T) bytes from the stored value.
  if (rec::type_width(decl.type) != sizeof(T)) throw std::logic_error("field width differs");
  std::vector<uint8_t> bytes = value_of(*find(id), tag, decl.type);
  T v{};
  std::memcpy(&v, bytes.data(), sizeof v);
  return v;
}

// Replaces whatever record has this id, so the caller must have chosen a free one. The new record
// starts with no values and no occurrences.
int32_t new_record(const std::string &name, int32_t definition_id, bool usable, int32_t id) {
  Record r;
  r.id = id;
  r.name = name;
  r.definition_id = definition_id;
  r.usable = usable;
  g_records[id] = r;
  return id;
}

// Takes the first gap at or after from, so ids of deleted records are given out again: with 1, 2
// and 4 in use, from 1 gives 3.
int32_t next_free_id(int32_t from) {
  for (int32_t id = from < 1 ? 1 : from; id > 0; ++id)
    if (g_records.count(id) == 0) return id;
  return 0;
}

// The record must exist before it is flagged; the declarations go under the same id, where
// declaration() looks them up for the instances.
void add_definition(const std::string &name, int32_t id, Declarations declarations) {
  new_record(name, 0, true, id);
  g_records[id].is_definition = true;
  g_declarations[id] = std::move(declarations);
}

// Each side has its own mark for "no time": both words zero in the admin form, the unset seconds
// with zero nanoseconds in the database form. The conversions below map one to the other.
bool is_no_time(const MirtalAdminTime &t) { return t.seconds == 0 && t.microseconds == 0; }
bool is_unset(const MirtalDbTime &t) {
  return t.seconds == MIRTAL_DB_TIME_UNSET_SECONDS && t.nanoseconds == 0;
}

}  // namespace

namespace detail {
void reset_record_db() {
  g_records.clear();
  g_declarations.clear();
  // The fixed ids must match the order the tests rely on: definitions 1 and 2, then the parameter
  // record 3, so the next record added gets 4.
  add_definition("DiskHistoryDef", kDiskHistoryDefId, disk_history_declarations());
  add_definition("HistoryParamDef", kHistoryParamDefId, history_parameter_declarations());
  new_record("HistoryParameters", kHistoryParamDefId, true, kHistoryParametersId);
  // Writes zeros explicitly. Left unwritten, text fields would read as blanks and time stamps as
  // unset, as initial_value has it.
  const auto &hp = rec::kHistoryParameterFields;
  for (size_t i = 0; i < hp.count(); ++i)
    g_records[kHistoryParametersId].values[hp.tags[i]].assign(rec::type_width(hp.types[i]), 0);
  g_permission_bits = kAllPermissions;
  g_applied_sequence = 0;
  // A batch left open by a test is dropped together with its copy, so it cannot reach into the
  // next test.
  g_batch_depth = 0;
  g_batch_records.clear();
  g_events.clear();
  detail::reset_audit_log();
  std::memset(g_db_area, 0, sizeof g_db_area);
}
}  // namespace detail

int32_t disk_history_def_id() { return kDiskHistoryDefId; }
uint32_t applied_sequence() { return g_applied_sequence; }
int32_t history_parameters_id() { return kHistoryParametersId; }

// Both numbers are stored as written values, which is what lets a GETRECORDLIST filter match them.
int32_t add_repository_record(const std::string &name, int16_t repository_number, int16_t repository_status) {
  int32_t id = add_record(name, kDiskHistoryDefId, true);
  set_i16(id, rec::tag(fld::kRepositoryNumber), repository_number);
  set_i16(id, rec::tag(fld::kRepositoryStatus), repository_status);
  return id;
}

// Takes the lowest free id and checks neither the definition nor whether the name is already used.
int32_t add_record(const std::string &name, int32_t definition_id, bool usable) {
  int32_t id = next_free_id(1);
  if (id == 0) throw std::logic_error("record database full");
  return new_record(name, definition_id, usable, id);
}

Record *record(int32_t id) { return find(id); }

int32_t record_id(const std::string &name) {
  Record *r = find_named(name);
  return r == nullptr ? 0 : r->id;
}

void set_i16(int32_t id, int32_t tag, int16_t v) { set_number(id, tag, v); }
void set_i32(int32_t id, int32_t tag, int32_t v) { set_number(id, tag, v); }
void set_real(int32_t id, int32_t tag, float v) { set_number(id, tag, v); }
int16_t get_i16(int32_t id, int32_t tag) { return get_number<int16_t>(id, tag); }
int32_t get_i32(int32_t id, int32_t tag) { return get_number<int32_t>(id, tag); }
float get_real(int32_t id, int32_t tag) { return get_number<float>(id, tag); }

// Fitting the text to the declared width first keeps stored values as wide as RDBVALS expects
// them.
void set_text(int32_t id, int32_t tag, const std::string &v) {
  FieldDecl decl = model_field(id, tag);
  std::string p = padded(v, rec::type_width(decl.type));
  store_value(*find(id), tag, reinterpret_cast<const uint8_t *>(p.data()), p.size());
}

void set_bytes(int32_t id, int32_t tag, const std::vector<uint8_t> &v) {
  FieldDecl decl = model_field(id, tag);
  // Raw bytes are neither padded nor cut: the size must match the field exactly.
  if (v.size() != rec::type_width(decl.type)) throw std::logic_error("field width differs");
  store_value(*find(id), tag, v.data(), v.size());
}

std::string get_text(int32_t id, int32_t tag) {
  FieldDecl decl = model_field(id, tag);
  std::vector<uint8_t> bytes = value_of(*find(id), tag, decl.type);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> get_bytes(int32_t id, int32_t tag) {
  FieldDecl decl = model_field(id, tag);
  return value_of(*find(id), tag, decl.type);
}

std::string padded(const std::string &s, size_t width) {
  // Cuts first, then fills: width 4 turns "AB" into "AB  " and "ABCDE" into "ABCD".
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// Changes the count alone. Unlike setNumFilesets it drops no values, so those beyond a smaller
// count stay stored but out of reach of check_field.
void set_occurrences(int32_t id, int16_t count) {
  Record *r = find(id);
  if (r == nullptr) throw std::logic_error("no record " + std::to_string(id));
  r->occurrences = count;
}

// Four 0xFF bytes are -1 in either byte order.
std::vector<uint8_t> unset_stamp() { return {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}; }

void set_permission_bits(int32_t bits) { g_permission_bits = bits; }
int32_t permission_bits() { return g_permission_bits; }
const std::vector<Event> &events() { return g_events; }

void set_db_status_word(int16_t status) {
  std::memcpy(g_db_area + MIRTAL_STATUS_WORD_OFFSET, &status, sizeof status);
}

}  // namespace quill::fakes

using namespace quill::fakes;
using quill::fakes::detail::arg;
using quill::fakes::detail::enter;

namespace {

namespace rec = quill::records;

// The arguments are laid out as id, count, tags, types. For count 2 the tags are at 2 and 3 and
// the types at 4 and 5; a null array adds nothing and moves the rest forward.
std::vector<Arg> field_call_args(int32_t record_id, int16_t count, const int32_t *tags,
                                 const int16_t *types) {
  std::vector<Arg> args{arg(record_id), arg(count)};
  for (int16_t i = 0; tags != nullptr && i < count; ++i) args.push_back(arg(tags[i]));
  for (int16_t i = 0; types != nullptr && i < count; ++i) args.push_back(arg(types[i]));
  return args;
}

// A count of 0 is a valid call even with null arrays.
bool valid_call(int16_t count, const int32_t *tags, const int16_t *types, const void *values) {
  return count >= 0 && (count == 0 || (tags != nullptr && types != nullptr && values != nullptr));
}

// Checks every field; returns the number of fields in error.
int check_fields(const Record &r, int16_t count, const int32_t *tags, const int16_t *types, bool write,
                 int16_t *errors) {
  int bad = 0;
  // Does not stop at the first failure, so the errors array has a status for each field.
  for (int16_t i = 0; i < count; ++i) {
    int16_t e = check_field(r, tags[i], types[i], write);
    if (errors != nullptr) errors[i] = e;
    bad += e != 0 ? 1 : 0;
  }
  return bad;
}

// Per-field offsets of the packed value buffer.
std::vector<size_t> offsets_of(int16_t count, const int16_t *types) {
  // The offsets depend on the types alone, so a buffer filled by RDBVALS can go back through
  // WDBVALS with the same type list.
  std::vector<size_t> offsets(count > 0 ? static_cast<size_t>(count) : 0);
  rec::pack_offsets(types, offsets.size(), offsets.data());
  return offsets;
}

int16_t forced16(int32_t v) { return static_cast<int16_t>(v); }

void put_status(int16_t *status, int16_t value) {
  if (status != nullptr) *status = value;
}

// The record of a repeat-area call: MIRTAL_E_NOT_FOUND, or
// MIRTAL_E_NO_REPEAT_AREA when its definition has none.
int16_t repeat_area_record(int32_t id, Record **out) {
  *out = id > 0 ? find(id) : nullptr;
  // Ids of 0 or below count as not found, as in the other record calls.
  if (*out == nullptr) return MIRTAL_E_NOT_FOUND;
  return has_repeat_area(**out) ? int16_t{MIRTAL_OK} : int16_t{MIRTAL_E_NO_REPEAT_AREA};
}

// The stored integer value of `tag`; nothing when never written or not an
// integer field.
std::optional<int64_t> stored_integer(const Record &r, int32_t tag) {
  auto decl = declaration(r, rec::field_of(tag));
  auto it = r.values.find(tag);
  if (!decl || it == r.values.end()) return std::nullopt;
  if (decl->type == ty::kInt16) {
    int16_t v;
    std::memcpy(&v, it->second.data(), sizeof v);
    return v;
  }
  if (decl->type == ty::kInt32) {
    int32_t v;
    std::memcpy(&v, it->second.data(), sizeof v);
    return v;
  }
  return std::nullopt;
}

// Class 0 takes every record and kDefinitionClass the definitions; another class is a definition's
// id, so class 1 selects the DiskHistoryDef instances.
bool in_class(const Record &r, int16_t record_class) {
  if (record_class == kDefinitionClass) return r.is_definition;
  return record_class == 0 || r.definition_id == record_class;
}

}  // namespace

extern "C" {

// Points at the model's own area, so a word set by set_db_status_word is seen through it at once.
void *MIRTAL_DB_PNTR = g_db_area;

int16_t BeginMirtalBatch(void) {
  if (auto f = enter("BeginMirtalBatch", {})) return static_cast<int16_t>(*f);
  // Only the outermost begin copies the records and the audit trail. A forced refusal has returned
  // before this, leaving the depth unchanged, so it needs no matching end.
  if (g_batch_depth++ == 0) {
    g_batch_records = g_records;
    detail::audit_batch_begin();
  }
  return MIRTAL_OK;
}

int16_t EndMirtalBatch(int32_t commit, uint32_t sequence) {
  // An end without a begin is refused before enter, so it does not appear in the call log.
  if (g_batch_depth == 0) return MIRTAL_E_ARGUMENT;
  // A nested end is not logged either, and its commit and sequence are ignored; the outermost end
  // settles the whole batch.
  if (--g_batch_depth > 0) return MIRTAL_OK;
  // The depth is already 0 here: a refused end has closed the batch and undone its writes, so the
  // caller must not end it again.
  if (auto f = enter("EndMirtalBatch", {arg(commit)})) {
    g_records = g_batch_records;
    detail::audit_batch_rollback();
    return static_cast<int16_t>(*f);
  }
  if (commit != 0)
    g_applied_sequence = sequence;
  else {
    // Records and audit trail go back together; logged events stay, and the applied sequence keeps
    // its earlier value.
    g_records = g_batch_records;
    detail::audit_batch_rollback();
  }
  g_batch_records.clear();
  return MIRTAL_OK;
}

int16_t GetMirtalAppliedSequence(uint32_t *sequence) {
  if (auto f = enter("GetMirtalAppliedSequence", {})) return static_cast<int16_t>(*f);
  *sequence = g_applied_sequence;
  return MIRTAL_OK;
}

void RDBVALS(int32_t record_id, int16_t count, const int32_t *tags, const int16_t *types, void *values,
             int16_t *errors, int16_t *status) {
  if (auto f = enter("RDBVALS", field_call_args(record_id, count, tags, types))) {
    put_status(status, forced16(*f));
    return;
  }
  if (!valid_call(count, tags, types, values)) return put_status(status, MIRTAL_E_ARGUMENT);
  // Clears the statuses before the record is looked up, so that a missing record leaves zeros
  // rather than old contents.
  if (errors != nullptr) std::memset(errors, 0, sizeof(int16_t) * static_cast<size_t>(count));
  Record *r = record_id > 0 ? find(record_id) : nullptr;
  if (r == nullptr) return put_status(status, MIRTAL_E_NOT_FOUND);
  // Reading is field by field: fields in error do not stop the others from being delivered, and
  // the status then is MIRTAL_E_FIELD.
  int bad = check_fields(*r, count, tags, types, false, errors);
  // Computed over the whole list, including fields in error, so the good ones keep their places.
  std::vector<size_t> offsets = offsets_of(count, types);
  auto *out = static_cast<uint8_t *>(values);
  for (int16_t i = 0; i < count; ++i) {
    // The bytes of a field in error are left as the caller had them.
    if (check_field(*r, tags[i], types[i], false) != 0) continue;
    std::vector<uint8_t> v = value_of(*r, tags[i], types[i]);
    std::memcpy(out + offsets[static_cast<size_t>(i)], v.data(), v.size());
  }
  put_status(status, bad == 0 ? int16_t{MIRTAL_OK} : int16_t{MIRTAL_E_FIELD});
}

void WDBVALS(int32_t record_id, int16_t count, const int32_t *tags, const int16_t *types, const void *values,
             int16_t *errors, int16_t *status) {
  if (auto f = enter("WDBVALS", field_call_args(record_id, count, tags, types))) {
    put_status(status, forced16(*f));
    return;
  }
  if (!valid_call(count, tags, types, values)) return put_status(status, MIRTAL_E_ARGUMENT);
  if (errors != nullptr) std::memset(errors, 0, sizeof(int16_t) * static_cast<size_t>(count));
  Record *r = record_id > 0 ? find(record_id) : nullptr;
  if (r == nullptr) return put_status(status, MIRTAL_E_NOT_FOUND);
  // Writing is all or nothing: one bad field refuses the call before a value is stored, while
  // errors still tells which fields were at fault.
  if (check_fields(*r, count, tags, types, true, errors) != 0) return put_status(status, MIRTAL_E_FIELD);
  std::vector<size_t> offsets = offsets_of(count, types);
  const auto *in = static_cast<const uint8_t *>(values);
  for (int16_t i = 0; i < count; ++i)
    store_value(*r, tags[i], in + offsets[static_cast<size_t>(i)], rec::type_width(types[i]));
  put_status(status, MIRTAL_OK);
}

int32_t RepositoryRecid(uint16_t repository_number) {
  if (auto f = enter("RepositoryRecid", {arg(repository_number)})) return *f;
  // A record whose number was never written reads as 0, so without this line a search for 0 would
  // find it.
  if (repository_number == 0) return 0;
  for (const auto &[id, r] : g_records) {
    if (!is_repository(r)) continue;
    // Numbers are stored signed. The cast brings back those above 32767: 40000 is held as -25536
    // and compares equal again.
    auto n = static_cast<uint16_t>(get_i16(id, rec::tag(rec::field::kRepositoryNumber)));
    if (n == repository_number) return id;
  }
  return 0;
}

int32_t NAME2RECID(const char *name, int16_t length) {
  // A negative length is recorded as an empty text, while the length itself is logged as given;
  // lookup then refuses it.
  if (auto f = enter("NAME2RECID", {arg(name, static_cast<size_t>(length < 0 ? 0 : length)), arg(length)}))
    return *f;
  return lookup(name, length);
}

int32_t RECORD_ID(const char *name, int16_t length) {
  if (auto f = enter("RECORD_ID", {arg(name, static_cast<size_t>(length < 0 ? 0 : length)), arg(length)}))
    return *f;
  return lookup(name, length);
}

void DECODNAM(const char *name, int16_t length, int32_t *record_id, int16_t *status) {
  if (auto f = enter("DECODNAM", {arg(name, static_cast<size_t>(length < 0 ? 0 : length)), arg(length)})) {
    put_status(status, forced16(*f));
    return;
  }
  const int32_t id = lookup(name, length);
  // Written only when a record is found; otherwise the caller's value stays.
  if (record_id != nullptr && id > 0) *record_id = id;
  // Relies on lookup's three outcomes: an id above 0, 0 for no such record, and otherwise a status
  // to pass on.
  put_status(status, id > 0 ? int16_t{MIRTAL_OK} : id == 0 ? int16_t{MIRTAL_E_NOT_FOUND} : forced16(id));
}

int16_t getReposStatus(int32_t record_id, int16_t *repository_status) {
  if (auto f = enter("getReposStatus", {arg(record_id)})) return forced16(*f);
  if (repository_status == nullptr) return MIRTAL_E_ARGUMENT;
  Record *r = record_id > 0 ? find(record_id) : nullptr;
  // A record that exists but is no DiskHistoryDef instance is answered like a missing one.
  if (r == nullptr || !is_repository(*r)) return MIRTAL_E_NOT_FOUND;
  *repository_status = get_i16(record_id, rec::tag(rec::field::kRepositoryStatus));
  return MIRTAL_OK;
}

int16_t GetMaxRepositoryNumber(void) {
  if (auto f = enter("GetMaxRepositoryNumber", {})) return forced16(*f);
  // Starting at 0 makes 0 the answer when there are no repositories.
  int16_t max = 0;
  for (const auto &[id, r] : g_records) {
    if (!is_repository(r)) continue;
    int16_t n = get_i16(id, rec::tag(rec::field::kRepositoryNumber));
    if (n > max) max = n;
  }
  return max;
}

// The id is both input and output: the search starts at the value passed in. It reserves nothing,
// so a second call gives the same id until CREATEREC has used it.
void NXTFREE(int16_t reserved, int32_t *record_id) {
  if (auto f = enter("NXTFREE", {arg(reserved), record_id == nullptr ? Arg{} : arg(*record_id)})) {
    if (record_id != nullptr) *record_id = *f;
    return;
  }
  if (record_id == nullptr) return;
  *record_id = next_free_id(*record_id);
}

void CREATEREC(int32_t record_id, int32_t definition_id, const char *name, int16_t length, int16_t *status) {
  if (auto f = enter("CREATEREC", {arg(record_id), arg(definition_id),
                                   arg(name, static_cast<size_t>(length < 0 ? 0 : length)), arg(length)})) {
    put_status(status, forced16(*f));
    return;
  }
  auto n = name_of(name, length, kMaxCreatedName);
  if (record_id <= 0 || !n) return put_status(status, MIRTAL_E_ARGUMENT);
  Record *def = definition_id > 0 ? find(definition_id) : nullptr;
  // The definition must exist and be one; an ordinary record's id is refused the same way as an
  // unknown id.
  if (def == nullptr || !def->is_definition) return put_status(status, MIRTAL_E_NOT_FOUND);
  // Id and name must both be new. The name is compared in its trimmed form, so trailing blanks do
  // not make it different.
  if (find(record_id) != nullptr || find_named(*n) != nullptr)
    return put_status(status, MIRTAL_E_RECORD_EXISTS);
  // The record starts unusable: the caller fills its fields and then calls MAKUSABL.
  new_record(*n, definition_id, false, record_id);
  put_status(status, MIRTAL_OK);
}

int16_t SetHistoryParamID(int32_t record_id) {
  if (auto f = enter("SetHistoryParamID", {arg(record_id)})) return forced16(*f);
  Record *r = record_id > 0 ? find(record_id) : nullptr;
  if (r == nullptr) return MIRTAL_E_NOT_FOUND;
  // The caller has no choice of parameter record: it is the fixed HistoryParameters.
  r->history_param_id = kHistoryParametersId;
  return MIRTAL_OK;
}

// Serves both MAKUSABL and MAKUNUSA. The name passed in is the one logged and matched by fail(),
// so a test can refuse one without the other.
static void set_usable(const char *name, int32_t record_id, bool usable, int16_t *status) {
  if (auto f = enter(name, {arg(record_id)})) {
    put_status(status, forced16(*f));
    return;
  }
  Record *r = record_id > 0 ? find(record_id) : nullptr;
  if (r == nullptr) return put_status(status, MIRTAL_E_NOT_FOUND);
  r->usable = usable;
  put_status(status, MIRTAL_OK);
}

void MAKUSABL(int32_t record_id, int16_t *status) { set_usable("MAKUSABL", record_id, true, status); }
void MAKUNUSA(int32_t record_id, int16_t *status) { set_usable("MAKUNUSA", record_id, false, status); }

int16_t VALIDUSA(int32_t record_id) {
  if (auto f = enter("VALIDUSA", {arg(record_id)})) return forced16(*f);
  Record *r = record_id > 0 ? find(record_id) : nullptr;
  // A missing record counts as not usable, not as an error.
  return r != nullptr && r->usable ? int16_t{1} : int16_t{0};
}

void DELETREC(int32_t record_id, int16_t *status) {
  if (auto f = enter("DELETREC", {arg(record_id)})) {
    put_status(status, forced16(*f));
    return;
  }
  Record *r = record_id > 0 ? find(record_id) : nullptr;
  if (r == nullptr) return put_status(status, MIRTAL_E_NOT_FOUND);
  // A record must be made unusable first; this keeps a live one from being deleted by accident.
  if (r->usable) return put_status(status, MIRTAL_E_IN_USE);
  // A definition with instances stays, since their fields could no longer be resolved without its
  // declarations.
  if (r->is_definition)
    for (const auto &[id, other] : g_records)
      if (other.definition_id == record_id) return put_status(status, MIRTAL_E_IN_USE);
  g_declarations.erase(record_id);
  g_records.erase(record_id);
  put_status(status, MIRTAL_OK);
}

void DELOCCS(int32_t record_id, int32_t tag, int16_t count, int16_t occurrence, int16_t *error,
             int16_t *status) {
  if (auto f = enter("DELOCCS", {arg(record_id), arg(tag), arg(count), arg(occurrence)})) {
    put_status(status, forced16(*f));
    return;
  }
  if (error != nullptr) *error = MIRTAL_OK;
  // Checked before the record is looked up, so a count below 1 gives a range error even for an
  // unknown id.
  if (count < 1) return put_status(status, MIRTAL_E_RANGE);
  Record *r = record_id > 0 ? find(record_id) : nullptr;
  if (r == nullptr) return put_status(status, MIRTAL_E_NOT_FOUND);
  auto decl = declaration(*r, rec::field_of(tag));
  // The last occurrence removed is occurrence + count - 1. With 5 occurrences, removing 2 from 4
  // reaches 5 and is allowed; removing 3 would reach 6 and is refused.
  int16_t e = !decl           ? int16_t{MIRTAL_E_FIELD_UNDECLARED}
              : !decl->repeat ? int16_t{MIRTAL_E_FIELD_OCCURRENCE}
              : (occurrence < 1 || occurrence + count - 1 > r->occurrences)
                  ? int16_t{MIRTAL_E_FIELD_OCCURRENCE}
                  : int16_t{MIRTAL_OK};
  if (error != nullptr) *error = e;
  if (e != MIRTAL_OK) return put_status(status, MIRTAL_E_FIELD);
  // Later occurrences move down by `count`.
  std::map<int32_t, std::vector<uint8_t>> kept;
  // Builds a new map, because the occurrence is part of the key. Removing 2 from occurrence 2 of 5
  // keeps 1, drops 2 and 3, and moves 4 to 2 and 5 to 3. Single fields are kept as they are.
  for (auto &[t, v] : r->values) {
    auto d = declaration(*r, rec::field_of(t));
    uint16_t occ = rec::occurrence_of(t);
    if (!d || !d->repeat || occ < occurrence) {
      kept[t] = v;
    } else if (occ >= occurrence + count) {
      kept[rec::with_occurrence(t, static_cast<uint16_t>(occ - count))] = v;
    }
  }
  r->values = std::move(kept);
  // Must follow the values, or the moved occurrences would not match the count: in the example
  // above 5 becomes 3.
  r->occurrences = static_cast<int16_t>(r->occurrences - count);
  put_status(status, MIRTAL_OK);
}

void GETRECORDLIST(int16_t scope, int16_t record_class, int32_t from_id, int16_t usable_only,
                   int32_t filter_tag, int32_t filter_value, int16_t max_ids, int16_t count, int32_t *ids,
                   int16_t *reserved_1, int16_t *reserved_2, int16_t *status, int16_t *found) {
  if (auto f = enter("GETRECORDLIST", {arg(scope), arg(record_class), arg(from_id), arg(usable_only),
                                       arg(filter_tag), arg(filter_value), arg(max_ids), arg(count)})) {
    put_status(status, forced16(*f));
    if (found != nullptr) *found = 0;
    return;
  }
  // count is how many ids the array holds already, so it may not exceed max_ids. A null array is
  // accepted only when max_ids is 0.
  const bool valid = scope == 1 && (record_class >= 0 || record_class == kDefinitionClass) && max_ids >= 0 &&
                     count >= 0 && count <= max_ids && (ids != nullptr || max_ids == 0);
  int16_t n = 0;
  bool more = false;
  if (valid) {
    for (const auto &[id, r] : g_records) {
      if (id <= from_id || !in_class(r, record_class) || (usable_only != 0 && !r.usable)) continue;
      // A field never written has no stored integer, so a filter for 0 does not match it, although
      // RDBVALS would read it as 0.
      if (filter_tag != 0 && stored_integer(r, filter_tag) != std::optional<int64_t>(filter_value)) continue;
      // Sets more only when a further match exists beyond the room. With max_ids 10 and count 8,
      // two ids are added and a third match ends the search.
      if (count + n >= max_ids) {
        more = true;
        break;
      }
      ids[count + n] = id;
      ++n;
    }
  }
  // Counts the ids held before the call as well, so a caller filling the array in steps can pass
  // it as the next count, with the last id as from_id.
  if (found != nullptr) *found = valid ? static_cast<int16_t>(count + n) : int16_t{0};
  // Tells the caller whether matches were left out; with max_ids 0 it answers whether there is a
  // match at all.
  if (reserved_1 != nullptr) *reserved_1 = more ? 1 : 0;
  if (reserved_2 != nullptr) *reserved_2 = 0;
  put_status(status, valid ? int16_t{MIRTAL_OK} : int16_t{MIRTAL_E_ARGUMENT});
}

int16_t getNumFilesets(int32_t record_id, int16_t *count) {
  if (auto f = enter("getNumFilesets", {arg(record_id)})) return forced16(*f);
  if (count == nullptr) return MIRTAL_E_ARGUMENT;
  Record *r = nullptr;
  if (int16_t s = repeat_area_record(record_id, &r); s != MIRTAL_OK) return s;
  *count = r->occurrences;
  return MIRTAL_OK;
}

int16_t setNumFilesets(int32_t record_id, int16_t count) {
  if (auto f = enter("setNumFilesets", {arg(record_id), arg(count)})) return forced16(*f);
  if (count < 0) return MIRTAL_E_RANGE;
  Record *r = nullptr;
  if (int16_t s = repeat_area_record(record_id, &r); s != MIRTAL_OK) return s;
  // Occurrences beyond the new count are dropped.
  for (auto it = r->values.begin(); it != r->values.end();) {
    auto d = declaration(*r, rec::field_of(it->first));
    bool drop = d && d->repeat && rec::occurrence_of(it->first) > count;
    // erase returns the next position, so the walk goes on safely past a dropped value.
    it = drop ? r->values.erase(it) : std::next(it);
  }
  // Raising the count stores nothing: the added occurrences read as their initial values until
  // written.
  r->occurrences = count;
  return MIRTAL_OK;
}

int16_t getReposList(int32_t **list, int32_t *count) {
  // The forced status is held back so that both outputs are cleared first, even for a refused
  // call.
  auto forced = enter("getReposList", {});
  if (list != nullptr) *list = nullptr;
  if (count != nullptr) *count = 0;
  if (list == nullptr || count == nullptr) return forced ? forced16(*forced) : int16_t{MIRTAL_E_ARGUMENT};
  if (forced) {
    // A refused call still hands out memory, which the caller must free.
    *list = static_cast<int32_t *>(std::malloc(sizeof(int32_t)));
    return forced16(*forced);
  }
  std::vector<int32_t> ids;
  for (const auto &[id, r] : g_records)
    if (is_repository(r)) ids.push_back(id);
  // An empty result is a success with a null list and count 0, so nothing is allocated.
  if (ids.empty()) return MIRTAL_OK;
  *list = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * ids.size()));
  if (*list == nullptr) return MIRTAL_E_NO_MEMORY;
  // The list is in ascending id order, and the block is the caller's to free.
  std::memcpy(*list, ids.data(), sizeof(int32_t) * ids.size());
  *count = static_cast<int32_t>(ids.size());
  return MIRTAL_OK;
}

int16_t searchReposListForID(int32_t record_id, int16_t *repository_number) {
  if (auto f = enter("searchReposListForID", {arg(record_id)})) return forced16(*f);
  if (repository_number == nullptr) return MIRTAL_E_ARGUMENT;
  Record *r = record_id > 0 ? find(record_id) : nullptr;
  if (r == nullptr || !is_repository(*r)) return MIRTAL_E_NOT_FOUND;
  *repository_number = get_i16(record_id, rec::tag(rec::field::kRepositoryNumber));
  return MIRTAL_OK;
}

void MOVESPFILL(const char *source, int16_t length, char *target, int16_t width) {
  detail::record("MOVESPFILL",
                 {arg(source, static_cast<size_t>(length < 0 ? 0 : length)), arg(length), arg(width)});
  // Without a target or a positive width there is nothing to fill; the call has been recorded all
  // the same.
  if (target == nullptr || width <= 0) return;
  size_t n = 0;
  if (source != nullptr && length > 0) {
    // Copies no more than the smaller of length and width, and stops at a NUL. "AB" into width 6
    // gives "AB" and four blanks; no NUL is added.
    const size_t limit = static_cast<size_t>(length < width ? length : width);
    while (n < limit && source[n] != '\0') ++n;
    std::memcpy(target, source, n);
  }
  std::memset(target + n, ' ', static_cast<size_t>(width) - n);
}

int16_t XUST2XTS(const void *admin_time, void *db_time) {
  if (auto f = enter("XUST2XTS", {})) return forced16(*f);
  if (admin_time == nullptr || db_time == nullptr) return MIRTAL_E_ARGUMENT;
  MirtalAdminTime in;
  // Copied rather than cast, because the untyped pointer may not be aligned for the structure.
  std::memcpy(&in, admin_time, sizeof in);
  MirtalDbTime out{MIRTAL_DB_TIME_UNSET_SECONDS, 0};
  // Two zero words mean no time and become the unset stamp, which out already holds.
  if (!is_no_time(in)) {
    if (in.microseconds < 0 || in.microseconds > 999999) return MIRTAL_E_TIME;
    // Microseconds become nanoseconds: 250000 gives 250000000. The range check above keeps the
    // product below one thousand million.
    out = {in.seconds, in.microseconds * 1000};
    // A real time that would look like the unset stamp is refused, as it would read back as no
    // time.
    if (is_unset(out)) return MIRTAL_E_TIME;
  }
  std::memcpy(db_time, &out, sizeof out);
  return MIRTAL_OK;
}

int16_t XTS2XUST(const void *db_time, void *admin_time) {
  if (auto f = enter("XTS2XUST", {})) return forced16(*f);
  if (db_time == nullptr || admin_time == nullptr) return MIRTAL_E_ARGUMENT;
  MirtalDbTime in;
  std::memcpy(&in, db_time, sizeof in);
  MirtalAdminTime out{0, 0};
  if (!is_unset(in)) {
    if (in.nanoseconds < 0 || in.nanoseconds > 999999999) return MIRTAL_E_TIME;
    // The division drops the rest: 1999 nanoseconds become 1 microsecond, so a round trip from the
    // database form can lose up to 999 nanoseconds.
    out = {in.seconds, in.nanoseconds / 1000};
    // Zero seconds with 999 nanoseconds would be cut to two zero words, the admin form's mark for
    // no time, and is refused instead.
    if (is_no_time(out)) return MIRTAL_E_TIME;
  }
  std::memcpy(admin_time, &out, sizeof out);
  return MIRTAL_OK;
}

void USTS2ASCII(const void *admin_time, char *text, int16_t length, int16_t *error) {
  if (auto f = enter("USTS2ASCII", {arg(length)})) {
    put_status(error, forced16(*f));
    return;
  }
  if (admin_time == nullptr || text == nullptr || length <= 0) return put_status(error, MIRTAL_E_ARGUMENT);
  MirtalAdminTime in;
  std::memcpy(&in, admin_time, sizeof in);
  const time_t seconds = in.seconds;
  struct tm tm {};
  // Unlike the conversions above, "no time" is an error here, since it has no text form. gmtime_r
  // makes the text UTC.
  if (is_no_time(in) || in.microseconds < 0 || in.microseconds > 999999 || gmtime_r(&seconds, &tm) == nullptr)
    return put_status(error, MIRTAL_E_TIME);
  char buffer[64];
  const int n =
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                    tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, in.microseconds / 1000);
  // Fills exactly length characters without a NUL. One second and 500000 microseconds give
  // "1970-01-01 00:00:01.500", 23 characters; length 10 keeps just the date and length 30 adds 7
  // blanks.
  for (int16_t i = 0; i < length; ++i) text[i] = i < n ? buffer[i] : ' ';
  put_status(error, MIRTAL_OK);
}

int16_t OBXFolderSettings(const char *path) {
  if (auto f = enter("OBXFolderSettings", {arg(path)})) return forced16(*f);
  // Looking at 256 bytes at most is enough to tell a path of 255 characters, the longest accepted,
  // from a longer one. A null path is accepted.
  if (path != nullptr && strnlen(path, 256) > 255) return MIRTAL_E_ARGUMENT;
  return MIRTAL_OK;
}

void GETDBPERMIS(int32_t request, int32_t *reserved_1, int32_t *bits, int32_t *reserved_3) {
  // Cleared before the forced status is considered, so both reserved outputs are 0 even when the
  // call is refused.
  if (reserved_1 != nullptr) *reserved_1 = 0;
  if (reserved_3 != nullptr) *reserved_3 = 0;
  if (auto f = enter("GETDBPERMIS", {arg(request)})) {
    // With no status output, a forced status is delivered as the permission bits themselves.
    if (bits != nullptr) *bits = *f;
    return;
  }
  if (bits != nullptr) *bits = g_permission_bits;
}

void LogOBXEvent(int32_t source, int32_t severity, int32_t event, int32_t arg_1, int32_t arg_2, int32_t arg_3,
                 int32_t arg_4, int32_t arg_5) {
  detail::record("LogOBXEvent", {arg(source), arg(severity), arg(event), arg(arg_1), arg(arg_2), arg(arg_3),
                                 arg(arg_4), arg(arg_5)});
  g_events.push_back(Event{source, severity, event, arg_1, arg_2, arg_3, arg_4, arg_5});
}

int16_t load_from_file(int32_t mode) {
  if (auto f = enter("load_from_file", {arg(mode)})) return forced16(*f);
  // Loads nothing: mode 0 succeeds and other modes are refused.
  return mode == 0 ? int16_t{MIRTAL_OK} : int16_t{MIRTAL_E_ARGUMENT};
}

}  // extern "C"
