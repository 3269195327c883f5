// Reconciliation of the two stores and the finishing of intents.
#include "api/reconcile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "api/journal.h"
#include "api/tuning_mirror.h"
#include "mirror/fileset_record_fields.h"
#include "mirror/history_parameters.h"
#include "mirror/permission_gate.h"
#include "mirror/repository_record_create.h"
#include "mirror/repository_record_image.h"
#include "mirror/repository_record_lifecycle.h"
#include "ports/mirtal.h"
#include "quillapi/quillapi.h"
#include "ports/formats/admin_records.h"
#include "ports/formats/limits.h"
#include "records/units.h"

namespace quill::api {
namespace {

// The admin store's header of repository `number`; false when it holds
// none.  *status: 0 or the store's status.
bool admin_header(uint16_t number, RepositoryHeader *header, int16_t *index, int32_t *status) {
  *index = 0;
  *status = SearchVIRAvizOdozeRepositoryByNumber(number, index);
  if (*status != TEV_OK || *index <= 0) return false;
  *status = GetVIRAvizOdozeOneRepository(*index, header);
  return *status == TEV_OK;
}

// A repository that has a record: neither free (0) nor deleted (2), whose
// record the deletion removed.
bool has_record(int32_t status) { return status != REPOSITORY_NOT_IN_USE && status != REPOSITORY_DELETED; }
bool in_use(const RepositoryHeader &h) { return has_record(h.repository_status); }

template <size_t N>
void copy_text(char (&to)[N], const std::string &from) {
  std::snprintf(to, N, "%s", from.c_str());
}

TevStoreDifference difference(int32_t kind, int32_t number, int32_t record_id, const char *name) {
  TevStoreDifference d{};
  d.kind = kind;
  d.repository_number = number;
  d.record_id = record_id;
  if (name != nullptr) copy_text(d.name, std::string(name, strnlen(name, sizeof d.name - 1)));
  return d;
}

// The limits and defaults of HistoryParameters (from max_numpts up to the
// limits of the number of empty file sets, which the record does not
// hold); the texts, stamps and free values are carried, not compared.
constexpr size_t kLimitsFrom = offsetof(TuningParameters, max_numpts);
constexpr size_t kLimitsTo = offsetof(TuningParameters, max_empty_filesets);

int32_t tuning_agrees(bool *agrees) {
  TuningData td{};
  if (int32_t s = GetVIRAvizOdozeTuningData(&td); s != TEV_OK) return s;
  const TuningParameters wanted = tuning_mirror_image(td);
  TuningParameters held{};
  if (int32_t s = mirror::read_history_parameters(&held); s != TEV_OK) return s;
  *agrees = std::memcmp(reinterpret_cast<const char *>(&wanted) + kLimitsFrom,
                        reinterpret_cast<const char *>(&held) + kLimitsFrom, kLimitsTo - kLimitsFrom) == 0;
  return TEV_OK;
}

// A file set's values as its occurrence must hold them: the configured
// copy of the fields that the set exports carry, in the record's units.
class FileSetImage {
 public:
  explicit FileSetImage(const FileSetEntry &e)
      : record_status_(static_cast<int16_t>(e.fs_record_status)),
        use_global_(static_cast<int16_t>(e.fs_use_global_flag)),
        size_(units::store_size_to_db(e.fs_size)),
        threshold_(e.fs_threshold),
        timespan_(units::store_to_tenths(e.fs_timespan)) {
    std::snprintf(path_, sizeof path_, "%.*s", static_cast<int>(strnlen(e.fs_path, sizeof e.fs_path - 1)),
                  e.fs_path);
    std::snprintf(current_path_, sizeof current_path_, "%.*s",
                  static_cast<int>(strnlen(e.current_fs_path, sizeof e.current_fs_path - 1)),
                  e.current_fs_path);
    currents_.path = current_path_;
    currents_.size = units::store_size_to_db(e.current_fs_size);
    currents_.threshold = e.current_fs_threshold;
    currents_.timespan = units::store_to_tenths(e.current_fs_timespan);
    values_.record_status = &record_status_;
    values_.path = path_;
    values_.use_global_flag = &use_global_;
    values_.size = &size_;
    values_.threshold = &threshold_;
    values_.timespan = &timespan_;
    seeded_.path = path_;
    seeded_.size = size_;
    seeded_.threshold = threshold_;
    seeded_.timespan = timespan_;
  }
  FileSetImage(const FileSetImage &) = delete;
  FileSetImage &operator=(const FileSetImage &) = delete;
  const records::FileSetValues &values() const { return values_; }
  const mirror::FileSetCurrents &currents() const { return currents_; }
  // The configured copies, as an add may have seeded the copies in effect.
  const mirror::FileSetCurrents &seeded() const { return seeded_; }

 private:
  int16_t record_status_;
  int16_t use_global_;
  int32_t size_;
  float threshold_;
  int32_t timespan_;
  char path_[records::kPathField];
  char current_path_[records::kPathField];
  records::FileSetValues values_;
  mirror::FileSetCurrents currents_;
  mirror::FileSetCurrents seeded_;
};

// The admin store's file sets of the repository at `index`, those that
// have an occurrence (at most 113).  Returns 0 or the store's status.
int32_t admin_filesets(int16_t index, int16_t fileset_count, std::vector<FileSetEntry> *out) {
  out->clear();
  if (fileset_count <= 0) return TEV_OK;
  std::vector<FileSetEntry> block(static_cast<size_t>(fileset_count));
  int16_t delivered = 0;
  if (int32_t s = GetVIRAvizOdozeAllFileSetsForOneRepository(index, fileset_count, block.data(), &delivered);
      s != TEV_OK)
    return s;
  block.resize(static_cast<size_t>(
      std::clamp<int16_t>(delivered, 0, static_cast<int16_t>(records::kMaxFilesetOccurrence))));
  *out = std::move(block);
  return TEV_OK;
}

// Appends how the occurrences of repository `number` differ from its file
// sets in the admin store.  Returns 0 or a store's status; an occurrence
// that cannot take its path (-76) is reported as a difference.
int32_t compare_filesets(uint16_t number, int16_t index, int16_t fileset_count,
                         std::vector<mirror::FieldDifference> *differences) {
  std::vector<FileSetEntry> entries;
  if (int32_t s = admin_filesets(index, fileset_count, &entries); s != TEV_OK) return s;
  for (size_t k = 0; k < entries.size(); ++k) {
    const FileSetImage image(entries[k]);
    const auto fileset = static_cast<int16_t>(k + 1);
    if (int32_t s =
            mirror::compare_fileset_currents(number, fileset, image.currents(), image.seeded(), differences);
        s != TEV_OK)
      return s;
    const int32_t s = mirror::compare_fileset_parameters(number, fileset, image.values(), differences);
    if (s == TEV_E_PATH_IN_USE)
      differences->push_back(
          {0, "file set " + std::to_string(fileset) + " path", image.values().path, "in use"});
    else if (s != TEV_OK)
      return s;
  }
  return TEV_OK;
}

// What of occurrence `fileset` of repository `number` differs from `e`:
// whether a copy in effect does, and the configured fields that do.
struct OccurrenceRepair {
  bool currents = true;
  std::vector<uint16_t> fields;  // db_configured field numbers; all when unread
};

OccurrenceRepair what_differs(uint16_t number, int16_t fileset, const FileSetEntry &e) {
  const FileSetImage image(e);
  OccurrenceRepair r;
  std::vector<mirror::FieldDifference> differences;
  if (mirror::compare_fileset_currents(number, fileset, image.currents(), image.seeded(), &differences) ==
      TEV_OK)
    r.currents = !differences.empty();
  differences.clear();
  if (mirror::compare_fileset_parameters(number, fileset, image.values(), &differences) == TEV_OK) {
    for (const mirror::FieldDifference &d : differences) r.fields.push_back(d.field);
  } else {
    records::for_each_of(records::kFileSetFields, [&](const auto &f) {
      if (f.given != nullptr) r.fields.push_back(f.db_configured.field);
    });
  }
  return r;
}

// The values of `image` whose fields are in `fields`; the others null (kept).
records::FileSetValues only(const FileSetImage &image, const std::vector<uint16_t> &fields) {
  records::FileSetValues v = image.values();
  records::for_each_of(records::kFileSetFields, [&](const auto &f) {
    if (f.given != nullptr && std::find(fields.begin(), fields.end(), f.db_configured.field) == fields.end())
      v.*f.given = nullptr;
  });
  return v;
}

// Writes the occurrences of repository `number` from its file sets, each
// value that differs: one that already agrees keeps what it holds.  The
// copies in effect are written first, then the configured fields.  An
// occurrence whose path another one still holds (file sets moved down, or
// paths exchanged) is refused with -76: then every occurrence is first
// taken out of use (record status 0 holds no path) and all are written
// again whole.  Returns 0 or the first failure (the others are still
// written).
int32_t write_filesets(uint16_t number, int16_t index, int16_t fileset_count) {
  std::vector<FileSetEntry> entries;
  if (int32_t s = admin_filesets(index, fileset_count, &entries); s != TEV_OK) return s;
  std::vector<OccurrenceRepair> repairs;
  for (size_t k = 0; k < entries.size(); ++k)
    repairs.push_back(what_differs(number, static_cast<int16_t>(k + 1), entries[k]));
  const auto write_all = [&]() {
    int32_t first = TEV_OK;
    for (size_t k = 0; k < entries.size(); ++k) {
      if (repairs[k].fields.empty()) continue;
      const FileSetImage image(entries[k]);
      const int32_t s = mirror::mirror_fileset_parameters(number, static_cast<int16_t>(k + 1),
                                                          only(image, repairs[k].fields));
      if (first == TEV_OK) first = s;
    }
    return first;
  };
  // The copies in effect first: the configured paths are checked against them.
  for (size_t k = 0; k < entries.size(); ++k) {
    if (!repairs[k].currents) continue;
    const FileSetImage image(entries[k]);
    if (int32_t s = mirror::write_fileset_currents(number, static_cast<int16_t>(k + 1), image.currents());
        s != TEV_OK)
      return s;
  }
  const int32_t first = write_all();
  if (first != TEV_E_PATH_IN_USE) return first;
  const int16_t unused = 0;
  records::FileSetValues out_of_use;
  out_of_use.record_status = &unused;
  for (size_t k = 0; k < entries.size(); ++k)
    if (int32_t s = mirror::mirror_fileset_parameters(number, static_cast<int16_t>(k + 1), out_of_use);
        s != TEV_OK)
      return s;
  std::vector<uint16_t> every;
  records::for_each_of(records::kFileSetFields, [&](const auto &f) {
    if (f.given != nullptr) every.push_back(f.db_configured.field);
  });
  for (OccurrenceRepair &r : repairs) r.fields = every;
  return write_all();
}

}  // namespace

int32_t repair_repository(uint16_t number) {
  RepositoryHeader h{};
  int16_t index = 0;
  int32_t status = TEV_OK;
  const bool found = admin_header(number, &h, &index, &status);
  if (status != TEV_OK) return status;
  int32_t record = mirror::record_of_repository(number);
  if (record < 0) return record;  // the record database cannot tell
  if (found && h.repository_status == REPOSITORY_DELETED)
    return record > 0 ? mirror::delete_repository_record(number) : TEV_OK;
  if (!found || !in_use(h)) return record > 0 ? mirror::release_record(record) : TEV_OK;
  if (record <= 0) {
    records::RepositoryValues values;
    values.name = h.name;
    if (int32_t s = mirror::create_repository_record(number, values); s != TEV_OK) return s;
    record = mirror::record_of_repository(number);
  }
  if (int32_t s = mirror::write_record_image(record, h, h.fileset_count); s != TEV_OK) return s;
  return write_filesets(number, index, h.fileset_count);
}

bool record_agrees(const RepositoryHeader &header) {
  const auto number = static_cast<uint16_t>(header.repository_number);
  const int32_t record = mirror::record_of_repository(number);
  int16_t index = 0;
  std::vector<mirror::FieldDifference> fields;
  return record > 0 && mirror::compare_record(record, header, header.fileset_count, &fields) == TEV_OK &&
         fields.empty() && SearchVIRAvizOdozeRepositoryByNumber(number, &index) == TEV_OK &&
         compare_filesets(number, index, header.fileset_count, &fields) == TEV_OK && fields.empty();
}

int32_t repair_tuning() {
  TuningData td{};
  if (int32_t s = GetVIRAvizOdozeTuningData(&td); s != TEV_OK) return s;
  const TuningParameters db = tuning_mirror_image(td);
  return mirror::write_history_parameters(&db);
}

int32_t compare_stores(bool repair, bool allow_empty, std::vector<TevStoreDifference> *out) {
  int16_t count = 0;
  if (int32_t s = GetVIRAvizOdozeRepositorySummaries(0, nullptr, &count); s != TEV_OK && count == 0) return s;
  std::vector<VizRepositorySummary> summaries(static_cast<size_t>(count));
  if (count > 0) {
    if (int32_t s = GetVIRAvizOdozeRepositorySummaries(count, summaries.data(), &count); s != TEV_OK)
      return s;
  }
  std::vector<mirror::RecordEntry> records;
  if (int32_t s = mirror::list_repository_records(&records); s != TEV_OK) return s;

  const auto held = std::count_if(records.begin(), records.end(), [](const mirror::RecordEntry &r) {
    return r.repository_number != 0 || r.repository_status != 0;
  });
  if (summaries.empty() && held > 0 && !allow_empty) {
    TevStoreDifference d = difference(TEV_DIFFERENCE_ADMIN_EMPTY, 0, 0, nullptr);
    copy_text(d.admin_value, "0 repositories");
    copy_text(d.record_value, std::to_string(held) + " repository records");
    out->push_back(d);
    return TEV_E_ADMIN_STORE_EMPTY;
  }

  std::vector<bool> live(0x10000, false);  // by repository number
  std::vector<uint16_t> to_repair;
  for (const VizRepositorySummary &s : summaries) {
    if (!has_record(s.repository_status)) continue;
    const auto number = static_cast<uint16_t>(s.repository_number);
    live[number] = true;
    RepositoryHeader h{};
    if (int32_t st = GetVIRAvizOdozeOneRepository(s.index, &h); st != TEV_OK) return st;
    const int32_t record = mirror::record_of_repository(number);
    if (record <= 0) {
      out->push_back(difference(TEV_DIFFERENCE_RECORD_MISSING, number, 0, h.name));
      to_repair.push_back(number);
      continue;
    }
    std::vector<mirror::FieldDifference> fields;
    if (int32_t st = mirror::compare_record(record, h, h.fileset_count, &fields); st != TEV_OK) return st;
    if (fields.empty()) {  // occurrences are compared once there are as many as file sets
      if (int32_t st = compare_filesets(number, s.index, h.fileset_count, &fields); st != TEV_OK) return st;
    }
    for (const mirror::FieldDifference &f : fields) {
      TevStoreDifference d = difference(TEV_DIFFERENCE_FIELD, number, record, h.name);
      copy_text(d.field, f.label);
      copy_text(d.admin_value, f.admin);
      copy_text(d.record_value, f.record);
      out->push_back(d);
    }
    if (!fields.empty()) to_repair.push_back(number);
  }
  std::vector<mirror::RecordEntry> to_release;
  for (const mirror::RecordEntry &r : records) {
    if (r.repository_number == 0 && r.repository_status == 0) continue;
    if (r.repository_number != 0 && live[static_cast<uint16_t>(r.repository_number)] &&
        mirror::record_of_repository(static_cast<uint16_t>(r.repository_number)) == r.record_id)
      continue;
    TevStoreDifference d =
        difference(TEV_DIFFERENCE_RECORD_ORPHAN, r.repository_number, r.record_id, nullptr);
    copy_text(d.record_value, "status " + std::to_string(r.repository_status));
    out->push_back(d);
    to_release.push_back(r);
  }
  bool tuning_ok = true;
  if (int32_t s = tuning_agrees(&tuning_ok); s != TEV_OK) return s;
  if (!tuning_ok) out->push_back(difference(TEV_DIFFERENCE_TUNING, 0, 0, nullptr));

  if (!repair) return TEV_OK;
  // Every difference is repaired that can be; the first failure is
  // returned.  A record that can never hold its repository (a name of 16
  // characters or more: -10) is no failure to retry: 'doctor' keeps
  // showing it.
  int32_t first = TEV_OK;
  auto note = [&first](int32_t s) {
    if (first == TEV_OK && s != TEV_OK && s != TEV_E_ARGUMENT) first = s;
  };
  // A record of a deleted repository is deleted, any other released.
  for (const mirror::RecordEntry &r : to_release) {
    const bool own = r.repository_number != 0 &&
                     mirror::record_of_repository(static_cast<uint16_t>(r.repository_number)) == r.record_id;
    note(own ? repair_repository(static_cast<uint16_t>(r.repository_number))
             : mirror::release_record(r.record_id));
  }
  for (uint16_t number : to_repair) note(repair_repository(number));
  if (!tuning_ok) note(repair_tuning());
  return first;
}

}  // namespace quill::api

extern "C" {

int32_t tev_compare_stores(int32_t repair, TevStoreDifference *differences, int32_t capacity,
                           int32_t *count) {
  if (count == nullptr) return TEV_E_ARGUMENT;
  *count = 0;
  // Comparing is a read; only the repair changes the configuration.
  const quill::mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t s =
          repair != 0 ? quill::mirror::check_configure_permission() : quill::mirror::check_read_permission();
      s != TEV_OK)
    return s;
  std::vector<TevStoreDifference> found;
  int32_t status = TEV_OK;
  // No change runs while both stores are compared.
  if (int32_t s = LockVIRAvizOdozeJournal(); s != TEV_OK) return s;
  status = quill::api::compare_stores(false, false, &found);
  if (status == TEV_OK && repair != 0 && !found.empty()) {
    // Intents first: each says what its change wanted; then what is left.
    (void)quill::api::replay_intents(nullptr);
    std::vector<TevStoreDifference> ignored;
    status = quill::api::compare_stores(true, false, &ignored);
    if (status == TEV_OK) (void)quill::api::replay_intents(nullptr);
  }
  (void)UnlockVIRAvizOdozeJournal();
  *count = static_cast<int32_t>(found.size());
  if (differences != nullptr && capacity > 0)
    std::copy_n(found.begin(), std::min<size_t>(found.size(), static_cast<size_t>(capacity)), differences);
  return status;
}

}  // extern "C"
