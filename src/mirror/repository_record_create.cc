#include "mirror/repository_record_create.h"
#include "mirror/write_plan.h"

#include <array>
#include <cstring>
#include <type_traits>

#include "records/units.h"
#include "mirror/history_parameters.h"
#include "mirror/permission_gate.h"
#include "mirror/record_fields.h"
#include "mirror/record_path.h"
#include "ports/mirtal.h"
#include "records/status_codes.h"
#include "ports/formats/admin_records.h"
#include "ports/formats/field_lists.h"

namespace quill::mirror {
namespace {

namespace field = records::field;
namespace type = records::type;
using records::FieldList;

// CREATEREC's refusal of an id or a name already in use.
constexpr int16_t kRecordTaken = -9;

// The longest name the record database holds.
constexpr size_t kNameWidth = records::kRecordNameWidth;

// The header fields written when a repository's record is created, in the
// order of the one write: the configured name, repository_number,
// repository_status, then each parameter's configured field and, where it
// has one of its own, its current field.
inline constexpr auto kCreationImageFields = [] {
  constexpr size_t n = 3 + records::count_of(records::kRepositoryParameters, [](const auto &p) {
                         return (p.has_record_field() ? 1 : 0) + (p.has_record_current() ? 1 : 0);
                       });
  std::array<uint16_t, n> fields{field::kName, field::kRepositoryNumber, field::kRepositoryStatus};
  std::array<int16_t, n> types{type::kName, type::kInt16, type::kInt16};
  size_t k = 3;
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    if (!p.has_record_field()) return;
    fields[k] = p.db_configured.field;
    types[k++] = p.db_configured.type;
    if (!p.has_record_current()) return;
    fields[k] = p.db_current.field;
    types[k++] = p.db_current.type;
  });
  return FieldList<n>{fields, types};
}();

// The HistoryParameters defaults of a new record, read in one call.
inline constexpr auto kCreationDefaultFields = [] {
  constexpr size_t n =
      records::count_of(records::kRepositoryParameters, [](const auto &p) { return p.db_default != 0; });
  std::array<uint16_t, n> fields{};
  std::array<int16_t, n> types{};
  size_t k = 0;
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    if (p.db_default == 0) return;
    fields[k] = p.db_default;
    types[k++] = p.db_configured.type;
  });
  return FieldList<n>{fields, types};
}();

static_assert(kCreationImageFields.count() == 20);
static_assert(kCreationImageFields.size == 592);
static_assert(kCreationImageFields.offset_of_field(field::kPath) == 20);
static_assert(kCreationImageFields.offset_of_field(field::kNumpts) == 532);
static_assert(kCreationDefaultFields.count() == 9);
static_assert(kCreationDefaultFields.size == 36);

// The value buffer of one fixed field list, addressed by field number.
template <const auto &List>
class ValueBuffer {
 public:
  void put(uint16_t field, const void *value, size_t width) {
    std::memcpy(bytes_.data() + List.offset_of_field(field), value, width);
  }
  template <class T>
  void put(uint16_t field, T value) {
    put(field, &value, sizeof value);
  }
  const unsigned char *at(uint16_t field) const { return bytes_.data() + List.offset_of_field(field); }
  // A character field of `width` characters, blank-padded from text (null:
  // blanks).
  void put_chars(uint16_t field, const char *text, int16_t width) {
    MOVESPFILL(text, text == nullptr ? 0 : static_cast<int16_t>(strnlen(text, static_cast<size_t>(width))),
               reinterpret_cast<char *>(bytes_.data() + List.offset_of_field(field)), width);
  }
  void *data() { return bytes_.data(); }
  const void *data() const { return bytes_.data(); }

 private:
  std::array<unsigned char, List.size> bytes_{};
};

using CreationImage = ValueBuffer<kCreationImageFields>;
using CreationDefaults = ValueBuffer<kCreationDefaultFields>;

// The image of a new record from the HistoryParameters defaults: blank
// names and paths, repository_status `status`, both copies of every value
// at its default.
int32_t default_image(int16_t status, CreationImage *image) {
  const int32_t id = history_parameters_record_id();
  if (id <= 0) return TEV_E_NOT_FOUND;
  CreationDefaults d;
  if (int32_t s = read_fields(id, kCreationDefaultFields, d.data()); s != TEV_OK) return s;

  image->put_chars(field::kName, nullptr, type::kName);
  image->put(field::kRepositoryNumber, int16_t{0});
  image->put(field::kRepositoryStatus, status);
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    if (!p.has_record_field()) return;
    if (p.kind == records::Unit::text) {
      image->put_chars(p.db_configured.field, nullptr, p.db_configured.type);
      image->put_chars(p.db_current.field, nullptr, p.db_current.type);
      return;
    }
    const size_t width = records::type_width(p.db_configured.type);
    image->put(p.db_configured.field, d.at(p.db_default), width);
    if (p.has_record_current()) image->put(p.db_current.field, d.at(p.db_default), width);
  });
  return TEV_OK;
}

// A path, terminated after at most 255 characters and normalised, into a
// path field.  The caller's buffer is not changed.
void put_path(uint16_t path_field, const char *path, CreationImage *image) {
  char normalised[kRecordPathWidth + 1];
  record_path(path, strnlen(path, kRecordPathWidth), normalised);
  image->put_chars(path_field, normalised, type::kText);
}

// A parameter's limit as the record database holds it: time values in
// tenths as read, sizes decoded.
template <class P, class T>
T db_limit(const P &p, T limit) {
  if constexpr (std::is_same_v<T, int32_t>) {
    if (p.kind == records::Unit::size) return units::store_size_to_db(limit);
  }
  return limit;
}

// Each given value, checked against the database limits in the order of
// the description, into both copies; the first refusal is returned.
int32_t put_values(const records::RepositoryValues &v, const TuningParameters &lim, CreationImage *image) {
  return records::first_refusal_of(records::kRepositoryParameters, [&](const auto &p) -> int32_t {
    using F = records::FieldOf<decltype(p)>;
    if constexpr (std::is_same_v<F, records::PathText>) {
      return TEV_OK;
    } else {
      const F *given = v.*p.given;
      if (!p.has_record_field() || given == nullptr) return TEV_OK;
      if (!units::within(*given, db_limit(p, lim.*p.caller_min), db_limit(p, lim.*p.caller_max)))
        return p.out_of_range;
      image->put(p.db_configured.field, *given);
      if (p.has_record_current()) image->put(p.db_current.field, *given);
      return TEV_OK;
    }
  });
}

// The current copies of a record created for a repository that exists
// already: each value given replaces the current field, unchecked (the
// values in effect are what the archive took over).
void put_current_values(const records::RepositoryValues &current, CreationImage *image) {
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    using F = records::FieldOf<decltype(p)>;
    if constexpr (!std::is_same_v<F, records::PathText>) {
      const F *given = current.*p.given;
      if (p.has_record_current() && given != nullptr) image->put(p.db_current.field, *given);
    }
  });
}

// Writes the 20 creation fields in one write.  A record id of 0 or less
// writes nothing and gives -3.
int32_t write_image(int32_t record_id, const CreationImage &image) {
  if (record_id <= 0) return TEV_E_NOT_FOUND;
  return write_fields(record_id, kCreationImageFields, image.data());
}

// The definition record of repository records: DiskHistoryDef by name,
// else the first definition record the database lists; 0 when none.
int32_t repository_definition_id() {
  constexpr char kName[] = "DiskHistoryDef";
  if (int32_t id = NAME2RECID(kName, static_cast<int16_t>(sizeof kName - 1)); id > 0) return id;
  int32_t ids[1] = {0};
  int16_t unused_1 = 0, unused_2 = 0, status = 0, found = 0;
  GETRECORDLIST(1, -18, 0, 1, 0, 0, 1, 0, ids, &unused_1, &unused_2, &status, &found);
  return found > 0 ? ids[0] : 0;
}

// Creates a new usable record named `name`, linked to HistoryParameters.
// Gives its id; returns 0, -3 or the database's status.
// The id is free when NXTFREE answers but is not reserved: another process
// may take it first.  CREATEREC then refuses it (-9) and the next free id
// is tried; a -9 for the name itself (a record of that name appeared) ends
// the attempts.
int32_t create_record(const char *name, int32_t *record_id) {
  constexpr int kAttempts = 64;
  const int32_t definition = repository_definition_id();
  if (definition <= 0) return TEV_E_NOT_FOUND;
  char padded[kNameWidth];
  MOVESPFILL(name, static_cast<int16_t>(std::strlen(name)), padded, sizeof padded);
  int32_t id = 1;
  int16_t status = TEV_E_NOT_FOUND;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int32_t from = id;
    NXTFREE(0, &from);
    if (from == 0) return TEV_E_NOT_FOUND;
    id = from;
    status = TEV_E_NOT_FOUND;
    db::create_record(id, definition, padded, sizeof padded, &status);
    if (status != kRecordTaken) break;
    int32_t named = 0;
    int16_t found = TEV_E_NOT_FOUND;
    DECODNAM(padded, static_cast<int16_t>(sizeof padded), &named, &found);
    if (found == TEV_OK) break;
    ++id;
  }
  if (status != TEV_OK) return status;
  if (int16_t s = db::link_history_parameters(id); s != TEV_OK) return s;
  status = TEV_E_NOT_FOUND;
  db::make_usable(id, &status);
  if (status != TEV_OK) return status;
  *record_id = id;
  return TEV_OK;
}

// The record the image goes into: a new one when no record has the name,
// else the existing record when it is a repository record not in use.  A
// record of that name that the database does not confirm as a free
// repository record (in use, or not a repository record at all) is never
// overwritten: -7.
int32_t record_for(const char *name, int32_t *record_id) {
  int32_t found = 0;
  int16_t status = TEV_E_NOT_FOUND;
  DECODNAM(name, static_cast<int16_t>(std::strlen(name)), &found, &status);
  if (status == TEV_E_NOT_FOUND) return create_record(name, record_id);
  if (status != TEV_OK) return status;
  if (found <= 0) return TEV_E_NOT_FOUND;
  int16_t in_use = 0;
  if (getReposStatus(found, &in_use) != TEV_OK || in_use != 0) return TEV_E_EXISTS;
  *record_id = found;
  return TEV_OK;
}

// Both halves of creating a record: the image from the defaults and the
// values, the range checks, the record, then the one write.
int32_t write_new_record(uint16_t repository_number, int16_t status, const records::RepositoryValues &values,
                         const records::RepositoryValues *current) {
  if (int32_t s = check_configure_permission(); s != TEV_OK) return s;
  CreationImage image;
  if (int32_t s = default_image(status, &image); s != TEV_OK) return s;
  TuningParameters limits{};
  if (int32_t s = read_history_parameters(&limits); s != TEV_OK) return s;
  if (values.path != nullptr) {
    put_path(field::kPath, values.path, &image);
    put_path(field::kCurrentPath, values.path, &image);
  }
  if (int32_t s = put_values(values, limits, &image); s != TEV_OK) return s;
  if (current != nullptr) {
    if (current->path != nullptr) put_path(field::kCurrentPath, current->path, &image);
    put_current_values(*current, &image);
  }
  if (values.name == nullptr || strnlen(values.name, kNameWidth + 1) > kNameWidth) return TEV_E_ARGUMENT;

  int32_t record_id = 0;
  if (int32_t s = record_for(values.name, &record_id); s != TEV_OK) return s;
  image.put(field::kRepositoryNumber, static_cast<int16_t>(repository_number));
  return write_image(record_id, image);
}

}  // namespace

int32_t create_repository_record(uint16_t repository_number, const records::RepositoryValues &values) {
  return write_new_record(repository_number, REPOSITORY_CREATED, values, nullptr);
}

int32_t recreate_repository_record(uint16_t repository_number, const records::RepositoryValues &configured,
                                   const records::RepositoryValues &current) {
  return write_new_record(repository_number, REPOSITORY_IN_USE, configured, &current);
}

}  // namespace quill::mirror
