// Tuning exports: reading and replacing the global limits and defaults.
//
// The admin store's TuningData is the authority; HistoryParameters in the
// record database is its mirror.  One implementation per direction takes
// the version's units; the exports are thin wrappers.
#include <cstring>
#include <type_traits>

#include "api/journal.h"
#include "api/repository_values.h"
#include "api/tuning_mirror.h"
#include "api/version_units.h"
#include "mirror/history_parameters.h"
#include "mirror/permission_gate.h"
#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/admin_records.h"
#include "records/caller_records.h"
#include "records/repository_parameters.h"

namespace quill::api {
namespace {

// The bytes of the caller's record that a version exchanges.
size_t record_size(const VersionUnits &v) {
  return v.empty_filesets ? TEV_TUNING_PARAMETERS_V4_SIZE : TEV_TUNING_PARAMETERS_V1_SIZE;
}

// Copies a 256-byte text field as a C string of at most 255 characters, so
// that a field without a terminator is cut at 255 and always terminated.
template <size_t N>
void copy_text(char (&to)[N], const char (&from)[N]) {
  const size_t n = strnlen(from, N - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// Calls fn(p, store_field, caller_field) for the maximum, the minimum and
// the default of every parameter that has limits, in the description's
// order: the TuningData field and the TuningParameters field of each.
template <class Fn>
void for_each_limit(Fn fn) {
  records::for_each_of(records::kRepositoryParameters, [&fn](const auto &p) {
    if constexpr (!std::is_same_v<records::FieldOf<decltype(p)>, records::PathText>) {
      fn(p, p.max, p.caller_max);
      fn(p, p.min, p.caller_min);
      fn(p, p.default_value, p.caller_default);
    }
  });
}

// TuningData in the caller's form of version v (everything but the time
// stamps' conversion status, which is not reported).
TuningParameters caller_record(const VersionUnits &v, const TuningData &td) {
  TuningParameters r{};
  copy_text(r.hp_text_1, td.hp_text_1);
  copy_text(r.hp_text_2, td.hp_text_2);
  (void)XUST2XTS(td.hp_time_1, r.hp_time_1);
  (void)XUST2XTS(td.hp_time_2, r.hp_time_2);
  r.hp_word_1 = units::store_word_to_wide(td.hp_word_1);
  r.hp_word_2 = units::store_word_to_wide(td.hp_word_2);
  std::memcpy(r.hp_value, td.hp_value, sizeof r.hp_value);
  r.max_filesets = td.max_filesets;
  r.bounded_fileset_count = td.bounded_fileset_count;
  for_each_limit([&](const auto &p, auto stored, auto caller) { r.*caller = to_caller(p, v, td.*stored); });
  return r;
}

// The caller's record of version v as TuningData, the empty_filesets
// triple (which has no database field) left zero.  Returns
// TEV_E_SIZE_ENCODING when a size of a version with decoded sizes cannot
// be encoded.
int32_t store_record(const VersionUnits &v, const TuningParameters &r, TuningData *td) {
  *td = TuningData{};
  copy_text(td->hp_text_1, r.hp_text_1);
  copy_text(td->hp_text_2, r.hp_text_2);
  (void)XTS2XUST(r.hp_time_1, td->hp_time_1);
  (void)XTS2XUST(r.hp_time_2, td->hp_time_2);
  td->hp_word_1 = units::word_to_store(r.hp_word_1);
  td->hp_word_2 = units::word_to_store(r.hp_word_2);
  std::memcpy(td->hp_value, r.hp_value, sizeof td->hp_value);
  td->max_filesets = r.max_filesets;
  td->bounded_fileset_count = r.bounded_fileset_count;
  int32_t status = TEV_OK;
  for_each_limit([&](const auto &p, auto stored, auto caller) {
    if (status == TEV_OK && p.has_record_field()) status = to_store(p, v, r.*caller, &(td->*stored));
  });
  return status;
}

// The empty_filesets triple of the new TuningData: the caller's (version
// 4) or the stored one, which the earlier versions keep.  *counter gets
// the counter of the tuning data read (0 when none was read).  Returns 0
// or the admin store's status of reading the stored triple.
int32_t fill_empty_filesets(const VersionUnits &v, const TuningParameters &r, TuningData *td,
                            uint32_t *counter) {
  *counter = 0;
  if (v.empty_filesets) {
    td->max_empty_filesets = r.max_empty_filesets;
    td->min_empty_filesets = r.min_empty_filesets;
    td->default_empty_filesets = r.default_empty_filesets;
    return TEV_OK;
  }
  TuningData stored{};
  if (int32_t s = GetVIRAvizOdozeTuningDataCounted(&stored, counter); s != TEV_OK) return s;
  td->max_empty_filesets = stored.max_empty_filesets;
  td->min_empty_filesets = stored.min_empty_filesets;
  td->default_empty_filesets = stored.default_empty_filesets;
  return TEV_OK;
}

// The database copy of the caller's record: version-1 form (time values
// in tenths, sizes in the internal size format as stored), max_filesets
// and bounded_fileset_count lowered to what the database may hold.
TuningParameters database_record(const VersionUnits &v, const TuningParameters &r, const TuningData &stored) {
  TuningParameters db = r;
  db.max_filesets = units::db_max_filesets(r.max_filesets);
  db.bounded_fileset_count = units::db_bounded_fileset_count(r.bounded_fileset_count, db.max_filesets);
  for_each_limit([&](const auto &p, auto store_field, auto caller) {
    if constexpr (std::is_same_v<std::decay_t<decltype(db.*caller)>, int32_t>) {
      if (p.kind == records::Unit::time) db.*caller = caller_time_to_db(v, r.*caller);
      if (p.kind == records::Unit::size) db.*caller = stored.*store_field;
    }
  });
  return db;
}

int32_t get_tuning(const VersionUnits &v, TuningParameters *record) {
  TuningData td{};
  if (int32_t s = GetVIRAvizOdozeTuningData(&td); s != TEV_OK) return s;
  if (record == nullptr) return TEV_OK;
  const TuningParameters r = caller_record(v, td);
  std::memcpy(record, &r, record_size(v));
  return TEV_OK;
}

// Replaces the tuning data.  `expected` 0: whatever it holds now; else
// only when its counter is still `expected` (VIZ_E_STALE otherwise).  The
// change is journaled: HistoryParameters is written again from the admin
// store by the next change or attach when this write does not reach it.
int32_t set_tuning(const VersionUnits &v, const TuningParameters *record, uint32_t expected,
                   const char *exported = __builtin_FUNCTION()) {
  if (record == nullptr) return TEV_E_ARGUMENT;
  const mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t s = mirror::check_configure_permission(); s != TEV_OK) return s;

  TuningParameters r{};
  std::memcpy(&r, record, record_size(v));
  TuningData td{};
  if (int32_t s = store_record(v, r, &td); s != TEV_OK) return s;
  JournaledChange change(exported);
  if (change.status() != TEV_OK) return change.status();
  uint32_t read_counter = 0;
  if (int32_t s = fill_empty_filesets(v, r, &td, &read_counter); s != TEV_OK) return s;
  change.stage(VIZ_INTENT_TUNING);
  if (int32_t s = PutVIRAvizOdozeTuningDataCounted(&td, expected != 0 ? expected : read_counter); s != TEV_OK)
    return s;

  const TuningParameters db = database_record(v, r, td);
  (void)mirror::write_history_parameters(&db);
  return change.finish(TEV_OK);
}

int32_t get_tuning_counted(TuningParameters *record, uint32_t *counter) {
  if (counter == nullptr) return TEV_E_ARGUMENT;
  TuningData td{};
  if (int32_t s = GetVIRAvizOdozeTuningDataCounted(&td, counter); s != TEV_OK) return s;
  if (record == nullptr) return TEV_OK;
  *record = caller_record(kVersion4, td);
  return TEV_OK;
}

}  // namespace

TuningParameters tuning_mirror_image(const TuningData &td) {
  return database_record(kVersion1, caller_record(kVersion1, td), td);
}

}  // namespace quill::api

extern "C" {

int32_t tev_get_tuning_param(TuningParameters *record) {
  return quill::api::get_tuning(quill::api::kVersion1, record);
}
int32_t tev_get_tuning_param_V2(TuningParameters *record) {
  return quill::api::get_tuning(quill::api::kVersion2, record);
}
int32_t tev_get_tuning_param_V3(TuningParameters *record) {
  return quill::api::get_tuning(quill::api::kVersion3, record);
}
int32_t tev_get_tuning_param_V4(TuningParameters *record) {
  return quill::api::get_tuning(quill::api::kVersion4, record);
}

int32_t tev_set_tuning_param(const TuningParameters *record) {
  return quill::api::set_tuning(quill::api::kVersion1, record, 0);
}
int32_t tev_set_tuning_param_V2(const TuningParameters *record) {
  return quill::api::set_tuning(quill::api::kVersion2, record, 0);
}
int32_t tev_set_tuning_param_V3(const TuningParameters *record) {
  return quill::api::set_tuning(quill::api::kVersion3, record, 0);
}
int32_t tev_set_tuning_param_V4(const TuningParameters *record) {
  return quill::api::set_tuning(quill::api::kVersion4, record, 0);
}

int32_t tev_get_tuning_param_counted(TuningParameters *record, uint32_t *change_counter) {
  return quill::api::get_tuning_counted(record, change_counter);
}
int32_t tev_set_tuning_param_counted(const TuningParameters *record, uint32_t change_counter) {
  return quill::api::set_tuning(quill::api::kVersion4, record, change_counter);
}

}  // extern "C"
