#include "mirror/repository_record_lifecycle.h"
#include "mirror/write_plan.h"

#include <array>
#include <cstring>
#include <string>

#include "mirror/permission_gate.h"
#include "mirror/record_fields.h"
#include "mirror/repository_record_image.h"
#include "ports/mirtal.h"
#include "ports/formats/admin_records.h"
#include "records/status_codes.h"
#include "records/units.h"

namespace quill::mirror {
namespace {

constexpr int16_t kNameWidth = records::kRecordNameWidth;

// The repository's record id, or 0 or less when it has none.
int32_t record_of(int32_t repository) { return RepositoryRecid(units::repository_key(repository)); }

// Makes a usable record unusable.  Returns 0, or -80 when refused.
int32_t take_out_of_use(int32_t record) {
  if (VALIDUSA(record) == 0) return TEV_OK;
  int16_t status = TEV_E_NOT_FOUND;
  db::make_unusable(record, &status);
  return status == TEV_OK ? TEV_OK : TEV_E_RECORD_UNUSABLE;
}

}  // namespace

int32_t take_named_record_out_of_use(const char *name, int16_t length) {
  const int32_t record = NAME2RECID(name, length);
  return record > 0 ? take_out_of_use(record) : TEV_OK;
}

int32_t delete_repository_record(int32_t repository) {
  if (int32_t status = check_configure_permission(); status != TEV_OK) return status;
  int32_t record = record_of(repository);
  if (record <= 0) return TEV_E_NOT_FOUND;
  if (int32_t status = take_out_of_use(record); status != TEV_OK) return status;
  int16_t status = TEV_E_NOT_FOUND;
  db::delete_record(record, &status);
  return status;
}

bool repository_has_record(int32_t repository) { return record_of(repository) > 0; }

int32_t restore_repository_record(int32_t repository) {
  if (int32_t status = check_configure_permission(); status != TEV_OK) return status;
  int32_t record = record_of(repository);
  if (record <= 0) return TEV_E_NOT_FOUND;
  int16_t value = 0;
  // The variable serves as the whole value buffer of the read and the write, so its size must
  // equal the list's.
  static_assert(kRepositoryStatusField.size == sizeof value);
  int32_t status = read_fields(record, kRepositoryStatusField, &value);
  // One exit for two cases: a failed read returns its error, and a value other than
  // REPOSITORY_DELETED returns 0 without a write.
  if (status != TEV_OK || value != REPOSITORY_DELETED) return status;
  value = REPOSITORY_IN_USE;
  return write_fields(record, kRepositoryStatusField, &value);
}

int32_t rename_repository_record(int32_t repository, const char *name, std::string *before) {
  if (name == nullptr) return TEV_E_NOT_FOUND;
  if (int32_t status = check_configure_permission(); status != TEV_OK) return status;
  int32_t record = record_of(repository);
  if (record <= 0) return TEV_E_NOT_FOUND;
  size_t length = strnlen(name, kNameWidth + 1);
  if (length > static_cast<size_t>(kNameWidth)) return TEV_E_ARGUMENT;

  int32_t existing = 0;
  int16_t found = TEV_E_NOT_FOUND;
  DECODNAM(name, static_cast<int16_t>(length), &existing, &found);
  if (found == TEV_OK) return TEV_E_EXISTS;

  if (before != nullptr) {
    std::string own, configured;
    if (int32_t status = record_names(record, &own, &configured); status != TEV_OK) return status;
    *before = configured.empty() ? own : configured;
  }
  std::array<char, kConfiguredNameField.size> padded{};
  MOVESPFILL(name, static_cast<int16_t>(length), padded.data(), kNameWidth);
  return write_fields(record, kConfiguredNameField, padded.data());
}

}  // namespace quill::mirror
