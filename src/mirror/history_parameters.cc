/*
 * Moves tuning values between a caller's TuningParameters and the HistoryParameters record, using
 * the structure's own bytes as the packed field buffer. A write passes the permission gate,
 * decodes the three sizes in a copy and sends all fields at once. A read has no gate: the fields
 * land directly in the caller's record, where the texts are then terminated and the sizes encoded
 * again. Neither direction copies field by field, so the compile-time layout checks are what keep
 * members and fields matched.
 */
#include "mirror/history_parameters.h"

#include <cstddef>
#include <cstring>

#include "records/units.h"
#include "mirror/permission_gate.h"
#include "mirror/record_fields.h"
#include "ports/mirtal.h"
#include "records/status_codes.h"
#include "records/caller_records.h"
#include "ports/formats/field_lists.h"

namespace quill::mirror {
namespace {

using records::kHistoryParameterFields;
namespace field = records::field;

constexpr char kRecordName[] = "HistoryParameters";

// The caller's record is the value buffer itself: the packed offsets of the
// 41 fields are the offsets of TuningParameters.
static_assert(kHistoryParameterFields.size == TEV_TUNING_PARAMETERS_V1_SIZE);
// Equal total size would not reveal two members swapped, so single offsets are compared too, among
// them those of the texts and sizes handled by name below.
static_assert(kHistoryParameterFields.offset_of_field(field::kHpText1) ==
              offsetof(TuningParameters, hp_text_1));
static_assert(kHistoryParameterFields.offset_of_field(field::kHpText2) ==
              offsetof(TuningParameters, hp_text_2));
static_assert(kHistoryParameterFields.offset_of_field(field::kMaxFilesize) ==
              offsetof(TuningParameters, max_filesize));
static_assert(kHistoryParameterFields.offset_of_field(field::kMinFilesize) ==
              offsetof(TuningParameters, min_filesize));
static_assert(kHistoryParameterFields.offset_of_field(field::kDefaultFilesize) ==
              offsetof(TuningParameters, default_filesize));
static_assert(kHistoryParameterFields.offset_of_field(field::kMaxFilesets) ==
              offsetof(TuningParameters, max_filesets));
// The last field (the last default the record holds) is the caller's last
// 32-bit value before the limits the record does not hold.
static_assert(kHistoryParameterFields.offsets.back() ==
              offsetof(TuningParameters, max_empty_filesets) - sizeof(int32_t));

}  // namespace

int32_t history_parameters_record_id() {
  // sizeof counts the terminating NUL, so one is taken off: 18 bytes give a name length of 17.
  return NAME2RECID(kRecordName, static_cast<int16_t>(sizeof kRecordName - 1));
}

int32_t write_history_parameters(const TuningParameters *record) {
  // The gate comes before the null check, so a caller without rights gets -81 even for a null
  // record.
  if (int32_t s = check_configure_permission(); s != TEV_OK) return s;
  const int32_t id = history_parameters_record_id();
  if (record == nullptr || id <= 0) return TEV_E_NOT_FOUND;

  TuningParameters values;
  // Only the version-1 bytes are filled, and the write reads no further, because the field list
  // has exactly that size.
  std::memcpy(&values, record, TEV_TUNING_PARAMETERS_V1_SIZE);
  values.max_filesize = units::store_size_to_db(values.max_filesize);
  values.min_filesize = units::store_size_to_db(values.min_filesize);
  values.default_filesize = units::store_size_to_db(values.default_filesize);

  return write_fields(id, kHistoryParameterFields, &values);
}

int32_t read_history_parameters(TuningParameters *record) {
  const int32_t id = history_parameters_record_id();
  if (record == nullptr || id <= 0) return TEV_E_NOT_FOUND;

  if (int32_t status = read_fields(id, kHistoryParameterFields, record); status != TEV_OK) return status;

  record->hp_text_1[sizeof record->hp_text_1 - 1] = '\0';
  record->hp_text_2[sizeof record->hp_text_2 - 1] = '\0';
  // Reverses the decoding done by write_history_parameters. The conversion is in place, so it must
  // run exactly once after each successful read.
  record->max_filesize = units::db_size_to_store(record->max_filesize);
  record->min_filesize = units::db_size_to_store(record->min_filesize);
  record->default_filesize = units::db_size_to_store(record->default_filesize);
  return TEV_OK;
}

}  // namespace quill::mirror
