// Creating a repository and its file sets from a repository record of the
// record database: the record's configured values are replayed through the
// ordinary creation (the repository's, which every version of its export
// runs, and the file set creation exports), which make every check, pass
// the permission gate and write both stores.  Everything that can refuse the record as a
// whole (its reads, sizes whose shift does not fit, a backup path that
// does not fit) is checked before the first creation, so that such a
// record leaves nothing half-made.
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "api/audit_trail.h"
#include "api/repository_create.h"
#include "api/version_units.h"
#include "mirror/record_definition.h"
#include "ports/mirtal.h"
#include "quillapi/quillapi.h"
#include "ports/formats/limits.h"
#include "records/repository_parameters.h"
#include "records/units.h"

namespace quill::api {
namespace {

// The shift by which version 1 turns a decoded size into the internal
// size format.
constexpr int kSizeShift = 20;

// A decoded size shifted into the internal size format, in 32 bits.
// Returns TEV_E_SIZE_ENCODING when the result does not fit.
int32_t shifted_size(int32_t size, int32_t *out) {
  const int64_t shifted = static_cast<int64_t>(size) * (int64_t{1} << kSizeShift);
  if (shifted > INT32_MAX || shifted < INT32_MIN) return TEV_E_SIZE_ENCODING;
  *out = static_cast<int32_t>(shifted);
  return TEV_OK;
}

// The file set creation takes use_global 1 for a file set that takes the
// repository's values, and records such a file set with flag 0; so the
// recorded flag is replayed inverted.
constexpr int16_t use_global_of(int16_t recorded_flag) { return recorded_flag == 0 ? 1 : 0; }

// A time value of the record (tenths) as the version's creation takes it.
constexpr int32_t record_time(const VersionUnits &v, int32_t tenths) {
  return v.time_in_tenths ? tenths : units::tenths_to_store(tenths);
}

// A size of the record (decoded) as the version's creation takes it.
int32_t record_size(const VersionUnits &v, int32_t decoded, int32_t *out) {
  if (v.size_decoded) {
    *out = decoded;
    return TEV_OK;
  }
  return shifted_size(decoded, out);
}

struct Replay {
  mirror::RecordDefinition repository;
  std::vector<mirror::OccurrenceDefinition> filesets;
  records::PathText backup_path = {};
  bool has_backup_path = false;
  // The record's values as the version's creation takes them, in their
  // configured members.
  RepositoryHeader creation{};
  std::vector<int32_t> fileset_sizes;
};

// The record's values of every parameter it holds into `r->creation`.
int32_t convert_for_creation(const VersionUnits &v, Replay *r) {
  return records::first_refusal_of(records::kRepositoryParameters, [&](const auto &p) -> int32_t {
    if constexpr (!std::is_same_v<records::FieldOf<decltype(p)>, records::PathText>) {
      if (!p.has_record_field()) return TEV_OK;
      const auto value = r->repository.values.*p.configured;
      auto &out = r->creation.*p.configured;
      if constexpr (std::is_same_v<decltype(value), const int32_t>) {
        if (p.kind == records::Unit::size) return record_size(v, value, &out);
        if (p.kind == records::Unit::time) {
          out = record_time(v, value);
          return TEV_OK;
        }
      }
      out = value;
    }
    return TEV_OK;
  });
}

// Reads the record and every occurrence it counts, and converts what the
// version's creation takes.  Nothing is created.
int32_t prepare(const VersionUnits &v, int32_t record_id, Replay *r) {
  if (int32_t s = mirror::read_record_definition(record_id, &r->repository); s != TEV_OK) return s;
  for (int32_t k = 1; k <= r->repository.fileset_count; ++k) {
    mirror::OccurrenceDefinition o;
    if (int32_t s = mirror::read_occurrence_definition(record_id, static_cast<int16_t>(k), &o); s != TEV_OK)
      return s;
    r->filesets.push_back(o);
  }
  if (int32_t s = convert_for_creation(v, r); s != TEV_OK) return s;
  // An occurrence replayed with the repository's values passes no size of
  // its own: its recorded size is never used and refuses nothing.
  for (const auto &o : r->filesets) {
    int32_t size = 0;
    if (use_global_of(o.use_global_flag) == 0)
      if (int32_t s = record_size(v, o.size, &size); s != TEV_OK) return s;
    r->fileset_sizes.push_back(size);
  }
  // The backup path is "<path>/backup"; an empty path names no directory
  // and derives none, as in version 1.
  if (r->repository.values.path[0] != '\0') {
    const int n =
        std::snprintf(r->backup_path, sizeof r->backup_path, "%s/backup", r->repository.values.path);
    if (n < 0 || n >= records::kPathField) return TEV_E_ARGUMENT;
    r->has_backup_path = v.backup_path;
  }
  return TEV_OK;
}

int32_t create_repository(const VersionUnits &v, Replay &r, const char *name, int32_t *number_out) {
  // Version 1 of the replay creates as the first creation export does,
  // later ones as its third version (with the backup path).
  records::RepositoryValues a{.name = name, .path = r.repository.values.path};
  if (v.backup_path && r.has_backup_path) a.backup_path = r.backup_path;
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    if constexpr (!std::is_same_v<records::FieldOf<decltype(p)>, records::PathText>) {
      if (p.has_record_field()) a.*p.given = &(r.creation.*p.configured);
    }
  });
  return add_repository(v.backup_path ? kVersion3 : kVersion1, number_out, a);
}

int32_t create_fileset(const VersionUnits &v, int16_t repository, mirror::OccurrenceDefinition &o,
                       int32_t size) {
  int16_t fileset = 0;
  const int16_t use_global = use_global_of(o.use_global_flag);
  const int32_t timespan = record_time(v, o.timespan);
  if (v.size_decoded)
    return tev_addfs_with_auto_create_dir_V3(repository, &fileset, o.path, use_global, size, o.threshold,
                                             timespan);
  return tev_addfs_with_auto_create_dir(repository, &fileset, o.path, use_global, size, o.threshold,
                                        timespan);
}

int32_t create_from_record(const VersionUnits &v, const char *record_name, int32_t *number_out,
                           const char *exported = __builtin_FUNCTION()) {
  // The repository and its file sets, each added through its export, are
  // this export's changes in the audit trail.
  const audit::ExportScope scope(exported);
  if (record_name == nullptr || number_out == nullptr) return TEV_E_ARGUMENT;
  const size_t length = strnlen(record_name, INT16_MAX);
  const int32_t record_id = NAME2RECID(record_name, static_cast<int16_t>(length));
  if (record_id <= 0) return TEV_E_NOT_FOUND;
  *number_out = 0;

  Replay r;
  if (int32_t s = prepare(v, record_id, &r); s != TEV_OK) return s;
  if (int32_t s = create_repository(v, r, record_name, number_out); s != TEV_OK) return s;
  const int16_t repository = units::low16(*number_out);
  for (size_t k = 0; k < r.filesets.size(); ++k)
    if (int32_t s = create_fileset(v, repository, r.filesets[k], r.fileset_sizes[k]); s != TEV_OK) return s;
  return TEV_OK;
}

}  // namespace
}  // namespace quill::api

extern "C" {

int32_t tev_create_repository_from_obx_record(const char *record_name, int32_t *repository_number) {
  return quill::api::create_from_record(quill::api::kVersion1, record_name, repository_number);
}

int32_t tev_create_repository_from_obx_record_V3(const char *record_name, int32_t *repository_number) {
  return quill::api::create_from_record(quill::api::kVersion3, record_name, repository_number);
}

}  // extern "C"
