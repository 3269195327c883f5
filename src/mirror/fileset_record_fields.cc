#include "mirror/fileset_record_fields.h"

#include <array>
#include <cstring>

#include "mirror/fileset_occurrences.h"
#include "mirror/permission_gate.h"
#include "mirror/record_fields.h"
#include "mirror/record_path.h"
#include "ports/mirtal.h"
#include "quillapi/status.h"
#include "records/limits.h"
#include "records/packing.h"
#include "records/units.h"

namespace quill::mirror {
namespace {

using records::FileSetField;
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

// The six configured fields of one all-parameters change.
namespace f = records::field;
inline constexpr records::FieldList<6> kParameterFields{
    {f::kFsRecordStatus, f::kFsPath, f::kFsUseGlobalFlag, f::kFsSize, f::kFsThreshold, f::kFsTimespan},
    {t::kInt16, t::kText, t::kInt16, t::kInt32, t::kReal, t::kInt32}};
static_assert(kParameterFields.size == 272);

template <class T>
void replace(unsigned char *buffer, uint16_t field, const T *value) {
  if (value != nullptr) std::memcpy(buffer + kParameterFields.offset_of_field(field), value, sizeof *value);
}

}  // namespace

int32_t write_fileset_field(int32_t repository, int16_t fileset, const FileSetField &field,
                            const void *value) {
  if (value == nullptr) return TEV_E_NOT_FOUND;
  int32_t record = 0;
  if (int32_t status = gated_record(repository, &record); status != TEV_OK) return status;
  if (fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  const records::FieldList<1> list{{field.db_configured}, {field.db_type}};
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

int32_t mirror_fileset_parameters(int32_t repository, int16_t fileset, const FileSetRecordChange &change) {
  int32_t record = 0;
  if (int32_t status = gated_record(repository, &record); status != TEV_OK) return status;
  if (fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  const auto tags = tags_of(kParameterFields, fileset);
  unsigned char buffer[kParameterFields.size] = {};
  std::array<int16_t, 6> errors{};
  int16_t read = TEV_E_NOT_FOUND;
  RDBVALS(record, 6, tags.data(), kParameterFields.types.data(), buffer, errors.data(), &read);
  if (read != TEV_OK) return read;

  replace(buffer, f::kFsRecordStatus, change.record_status);
  if (change.path != nullptr) {
    char *field = reinterpret_cast<char *>(buffer + kParameterFields.offset_of_field(f::kFsPath));
    if (int32_t status = prepared_path(repository, fileset, change.path, field); status != TEV_OK)
      return status;
  }
  replace(buffer, f::kFsUseGlobalFlag, change.use_global_flag);
  replace(buffer, f::kFsSize, change.size);
  replace(buffer, f::kFsThreshold, change.threshold);
  replace(buffer, f::kFsTimespan, change.timespan);
  return write_fields(record, tags, kParameterFields, buffer);
}

}  // namespace quill::mirror
