#include "mirror/fileset_record_fields.h"

#include <array>
#include <cstring>
#include <type_traits>

#include "mirror/fileset_occurrences.h"
#include "mirror/permission_gate.h"
#include "mirror/record_fields.h"
#include "mirror/record_path.h"
#include "ports/mirtal.h"
#include "records/status_codes.h"
#include "records/limits.h"
#include "records/packing.h"
#include "records/units.h"

namespace quill::mirror {
namespace {

namespace t = records::type;

// The record of `repository` after the gate, or a status.
int32_t gated_record(int32_t repository, int32_t *record) {
  if (int32_t status = check_configure_permission(); status != TEV_OK) return status;
  *record = RepositoryRecid(units::repository_key(repository));
  return *record > 0 ? TEV_OK : TEV_E_NOT_FOUND;
}

template <size_t N>
std::array<int32_t, N> tags_of(const records::FieldList<N> &list, int16_t fileset) {
  std::array<int32_t, N> tags = list.tags;
  for (int32_t &tag : tags) tag = records::with_occurrence(tag, static_cast<uint16_t>(fileset));
  return tags;
}

// A caller's path as the record holds it, checked against the other
// occurrences; blank-padded into `field`.
int32_t prepared_path(int32_t repository, int16_t fileset, const char *given, char *field) {
  const size_t length = strnlen(given, records::kPathField);
  if (length >= static_cast<size_t>(records::kPathField)) return TEV_E_ARGUMENT;
  char path[kRecordPathWidth + 1];
  record_path(given, length, path);
  int16_t unused = 0;
  if (int32_t status = find_fileset_occurrence(repository, fileset, path, &unused); status != TEV_OK)
    return status;
  MOVESPFILL(path, static_cast<int16_t>(strnlen(path, kRecordPathWidth)), field, t::kText);
  return TEV_OK;
}

namespace f = records::field;
constexpr size_t kCarried = records::kConfiguredFileSetFieldCount;

// The configured fields of the file set fields that the set exports carry,
// in their order.
constexpr records::FieldList<kCarried> parameter_fields() {
  std::array<uint16_t, kCarried> fields{};
  std::array<int16_t, kCarried> types{};
  size_t n = 0;
  records::for_each_fileset_field([&](const auto &field) {
    if (field.given == nullptr) return;
    fields[n] = field.db_configured.field;
    types[n++] = field.db_configured.type;
  });
  return {fields, types};
}
inline constexpr records::FieldList<kCarried> kParameterFields = parameter_fields();
static_assert(kParameterFields.size == 272);

}  // namespace

int32_t write_fileset_field(int32_t repository, int16_t fileset, records::DatabaseField field,
                            const void *value) {
  if (value == nullptr) return TEV_E_NOT_FOUND;
  int32_t record = 0;
  if (int32_t status = gated_record(repository, &record); status != TEV_OK) return status;
  if (fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  const records::FieldList<1> list{{field.field}, {field.type}};
  std::array<unsigned char, 4> buffer{};
  std::memcpy(buffer.data(), value, list.size);
  return write_fields(record, tags_of(list, fileset), list, buffer.data());
}

int32_t write_fileset_path(int32_t repository, int16_t fileset, const char *path) {
  if (path == nullptr) return TEV_E_NOT_FOUND;
  int32_t record = 0;
  if (int32_t status = gated_record(repository, &record); status != TEV_OK) return status;
  if (fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  const records::FieldList<1> list{{f::kFsPath}, {t::kText}};
  char field[kRecordPathWidth];
  if (int32_t status = prepared_path(repository, fileset, path, field); status != TEV_OK) return status;
  return write_fields(record, tags_of(list, fileset), list, field);
}

int32_t mirror_fileset_parameters(int32_t repository, int16_t fileset, const records::FileSetValues &change) {
  int32_t record = 0;
  if (int32_t status = gated_record(repository, &record); status != TEV_OK) return status;
  if (fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  const auto tags = tags_of(kParameterFields, fileset);
  unsigned char buffer[kParameterFields.size] = {};
  std::array<int16_t, kCarried> errors{};
  int16_t read = TEV_E_NOT_FOUND;
  RDBVALS(record, static_cast<int16_t>(kCarried), tags.data(), kParameterFields.types.data(), buffer,
          errors.data(), &read);
  if (read != TEV_OK) return read;

  const int32_t refused = records::first_fileset_refusal([&](const auto &field) -> int32_t {
    if (field.given == nullptr || change.*field.given == nullptr) return TEV_OK;
    unsigned char *at = buffer + kParameterFields.offset_of_field(field.db_configured.field);
    if constexpr (std::is_same_v<records::FileSetFieldOf<decltype(field)>, records::PathText>) {
      return prepared_path(repository, fileset, change.*field.given, reinterpret_cast<char *>(at));
    } else {
      std::memcpy(at, change.*field.given, sizeof *(change.*field.given));
      return TEV_OK;
    }
  });
  if (refused != TEV_OK) return refused;
  return write_fields(record, tags, kParameterFields, buffer);
}

}  // namespace quill::mirror
