// Tuning exports: reading and replacing the global limits and defaults.
//
// The admin store's TuningData is the authority; HistoryParameters in the
// record database is its mirror.  One implementation per direction takes
// the version's units; the exports are thin wrappers.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "api/journal.h"
#include "api/tuning_mirror.h"
#include "api/version_units.h"
#include "mirror/history_parameters.h"
#include "mirror/permission_gate.h"
#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "records/admin_records.h"
#include "records/caller_records.h"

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

// The nine time values of a record, in one place, so that each direction
// converts all of them alike.
template <class Record, class Convert>
void convert_times(Record &r, Convert convert) {
  for (int32_t *t : {&r.max_timespan, &r.min_timespan, &r.default_timespan, &r.max_future, &r.min_future,
                     &r.default_future, &r.max_past, &r.min_past, &r.default_past})
    *t = convert(*t);
}

// TuningData in the caller's form of version v (everything but the time
// stamps' conversion status, which is not reported).
TuningParameters to_caller(const VersionUnits &v, const TuningData &td) {
  TuningParameters r{};
  copy_text(r.hp_text_1, td.hp_text_1);
  copy_text(r.hp_text_2, td.hp_text_2);
  (void)XUST2XTS(td.hp_time_1, r.hp_time_1);
  (void)XUST2XTS(td.hp_time_2, r.hp_time_2);
  r.hp_word_1 = units::store_word_to_wide(td.hp_word_1);
  r.hp_word_2 = units::store_word_to_wide(td.hp_word_2);
  std::memcpy(r.hp_value, td.hp_value, sizeof r.hp_value);
  r.max_numpts = td.max_numpts;
  r.min_numpts = td.min_numpts;
  r.default_numpts = td.default_numpts;
  r.max_filesets = td.max_filesets;
  r.bounded_fileset_count = td.bounded_fileset_count;
  r.max_queue_size = td.max_queue_size;
  r.min_queue_size = td.min_queue_size;
  r.default_queue_size = td.default_queue_size;
  r.max_filesize = store_size_to_caller(v, td.max_filesize);
  r.min_filesize = store_size_to_caller(v, td.min_filesize);
  r.default_filesize = store_size_to_caller(v, td.default_filesize);
  r.max_threshold = td.max_threshold;
  r.min_threshold = td.min_threshold;
  r.default_threshold = td.default_threshold;
  r.max_timespan = td.max_timespan;
  r.min_timespan = td.min_timespan;
  r.default_timespan = td.default_timespan;
  r.max_future = td.max_future;
  r.min_future = td.min_future;
  r.default_future = td.default_future;
  r.max_past = td.max_past;
  r.min_past = td.min_past;
  r.default_past = td.default_past;
  convert_times(r, [&v](int32_t t) { return store_time_to_caller(v, t); });
  r.max_cache = td.max_cache;
  r.min_cache = td.min_cache;
  r.default_cache = td.default_cache;
  r.max_insert_size = td.max_insert_size;
  r.min_insert_size = td.min_insert_size;
  r.default_insert_size = td.default_insert_size;
  r.max_empty_filesets = td.max_empty_filesets;
  r.min_empty_filesets = td.min_empty_filesets;
  r.default_empty_filesets = td.default_empty_filesets;
  return r;
}

// The caller's record of version v as TuningData, the empty_filesets
// triple left zero.  Returns TEV_E_SIZE_ENCODING when a size of a version
// with decoded sizes cannot be encoded.
int32_t to_store(const VersionUnits &v, const TuningParameters &r, TuningData *td) {
  *td = TuningData{};
  copy_text(td->hp_text_1, r.hp_text_1);
  copy_text(td->hp_text_2, r.hp_text_2);
  (void)XTS2XUST(r.hp_time_1, td->hp_time_1);
  (void)XTS2XUST(r.hp_time_2, td->hp_time_2);
  td->hp_word_1 = units::word_to_store(r.hp_word_1);
  td->hp_word_2 = units::word_to_store(r.hp_word_2);
  std::memcpy(td->hp_value, r.hp_value, sizeof td->hp_value);
  td->max_numpts = r.max_numpts;
  td->min_numpts = r.min_numpts;
  td->default_numpts = r.default_numpts;
  td->max_filesets = r.max_filesets;
  td->bounded_fileset_count = r.bounded_fileset_count;
  td->max_queue_size = r.max_queue_size;
  td->min_queue_size = r.min_queue_size;
  td->default_queue_size = r.default_queue_size;
  for (auto [from, to] :
       {std::pair{r.max_filesize, &td->max_filesize}, std::pair{r.min_filesize, &td->min_filesize},
        std::pair{r.default_filesize, &td->default_filesize}})
    if (int32_t s = encode_caller_size(v, from, to); s != TEV_OK) return s;
  td->max_threshold = r.max_threshold;
  td->min_threshold = r.min_threshold;
  td->default_threshold = r.default_threshold;
  td->max_timespan = r.max_timespan;
  td->min_timespan = r.min_timespan;
  td->default_timespan = r.default_timespan;
  td->max_future = r.max_future;
  td->min_future = r.min_future;
  td->default_future = r.default_future;
  td->max_past = r.max_past;
  td->min_past = r.min_past;
  td->default_past = r.default_past;
  convert_times(*td, [&v](int32_t t) { return caller_time_to_store(v, t); });
  td->max_cache = r.max_cache;
  td->min_cache = r.min_cache;
  td->default_cache = r.default_cache;
  td->max_insert_size = r.max_insert_size;
  td->min_insert_size = r.min_insert_size;
  td->default_insert_size = r.default_insert_size;
  return TEV_OK;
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
TuningParameters to_database(const VersionUnits &v, const TuningParameters &r, const TuningData &stored) {
  TuningParameters db = r;
  convert_times(db, [&v](int32_t t) { return caller_time_to_db(v, t); });
  db.max_filesets = units::db_max_filesets(r.max_filesets);
  db.bounded_fileset_count = units::db_bounded_fileset_count(r.bounded_fileset_count, db.max_filesets);
  db.max_filesize = stored.max_filesize;
  db.min_filesize = stored.min_filesize;
  db.default_filesize = stored.default_filesize;
  return db;
}

int32_t get_tuning(const VersionUnits &v, TuningParameters *record) {
  TuningData td{};
  if (int32_t s = GetVIRAvizOdozeTuningData(&td); s != TEV_OK) return s;
  if (record == nullptr) return TEV_OK;
  const TuningParameters r = to_caller(v, td);
  std::memcpy(record, &r, record_size(v));
  return TEV_OK;
}

// Replaces the tuning data.  `expected` 0: whatever it holds now; else
// only when its counter is still `expected` (VIZ_E_STALE otherwise).  The
// change is journaled: HistoryParameters is written again from the admin
// store by the next change or attach when this write does not reach it.
int32_t set_tuning(const VersionUnits &v, const TuningParameters *record, uint32_t expected) {
  if (record == nullptr) return TEV_E_ARGUMENT;
  if (int32_t s = mirror::check_configure_permission(); s != TEV_OK) return s;

  TuningParameters r{};
  std::memcpy(&r, record, record_size(v));
  TuningData td{};
  if (int32_t s = to_store(v, r, &td); s != TEV_OK) return s;
  JournaledChange change;
  if (change.status() != TEV_OK) return change.status();
  uint32_t read_counter = 0;
  if (int32_t s = fill_empty_filesets(v, r, &td, &read_counter); s != TEV_OK) return s;
  change.stage(VIZ_INTENT_TUNING);
  if (int32_t s = PutVIRAvizOdozeTuningDataCounted(&td, expected != 0 ? expected : read_counter); s != TEV_OK)
    return s;

  const TuningParameters db = to_database(v, r, td);
  if (mirror::write_history_parameters(&db) == TEV_OK) change.mirrored();
  return TEV_OK;
}

int32_t get_tuning_counted(TuningParameters *record, uint32_t *counter) {
  if (counter == nullptr) return TEV_E_ARGUMENT;
  TuningData td{};
  if (int32_t s = GetVIRAvizOdozeTuningDataCounted(&td, counter); s != TEV_OK) return s;
  if (record == nullptr) return TEV_OK;
  *record = to_caller(kVersion4, td);
  return TEV_OK;
}

}  // namespace

TuningParameters tuning_mirror_image(const TuningData &td) {
  return to_database(kVersion1, to_caller(kVersion1, td), td);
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
