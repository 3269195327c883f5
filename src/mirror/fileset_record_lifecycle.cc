/*
 * Keeps the repeat area of a repository's record in step with file sets added to or removed from
 * the admin store. An addition passes the argument and permission checks, finds the repeat area,
 * gathers its values in an OccurrenceValues, and reaches place_occurrence only after
 * search_occurrences has accepted the path. The two value helpers fill the same four members, one
 * from the repository's configured copies, the other from the caller's numbers after a range
 * check. A removal needs only the record id and one delete call.
 */
#include "mirror/fileset_record_lifecycle.h"
#include "mirror/write_plan.h"

#include <cstring>

#include "mirror/fileset_occurrences.h"
#include "mirror/history_parameters.h"
#include "mirror/permission_gate.h"
#include "mirror/record_path.h"
#include "mirror/repository_definition.h"
#include "ports/mirtal.h"
#include "ports/quillbase.h"
#include "records/status_codes.h"
#include "ports/formats/field_tags.h"
#include "ports/formats/limits.h"
#include "records/units.h"

namespace quill::mirror {
namespace {

constexpr int16_t kAdded = 3;

// min <= v <= max; a NaN real lies outside every range.
template <class T>
bool within(T v, T min, T max) {
  // The positive form matters: !(v < min || v > max) would let a NaN through.
  return min <= v && v <= max;
}

// The values given, checked against the limits of HistoryParameters.
int32_t checked_values(const AddedFileSet &added, OccurrenceValues &v) {
  TuningParameters limits;
  if (int32_t status = read_history_parameters(&limits); status != TEV_OK) return status;
  // read_history_parameters hands the size limits back in the internal format while added.size is
  // decoded, so both bounds are decoded before the comparison.
  if (!within(added.size, DecodeFileSetSizeFromInternalFormat(limits.min_filesize),
              DecodeFileSetSizeFromInternalFormat(limits.max_filesize)))
    return TEV_E_FILESIZE_RANGE;
  if (!within(added.threshold, limits.min_threshold, limits.max_threshold)) return TEV_E_THRESHOLD_RANGE;
  if (!within(added.timespan, limits.min_timespan, limits.max_timespan)) return TEV_E_TIMESPAN_RANGE;
  v.fs_use_global_flag = 1;
  v.size = added.size;
  v.threshold = added.threshold;
  v.timespan = added.timespan;
  return TEV_OK;
}

// The repository's configured values as its record holds them.
int32_t repository_values(int32_t record, OccurrenceValues &v) {
  int32_t filesize = 0, timespan = 0;
  float threshold = 0;
  if (int32_t status =
          read_repository_definition(kConfiguredCopies, RepositoryRef::record(record),
                                     {.filesize = &filesize, .threshold = &threshold, .timespan = &timespan});
      status != TEV_OK)
    return status;
  v.fs_use_global_flag = 0;
  // The definition read re-encodes sizes into the internal format; the occurrence takes them
  // decoded, so that step is undone here.
  v.size = DecodeFileSetSizeFromInternalFormat(filesize);
  v.threshold = threshold;
  v.timespan = timespan;
  return TEV_OK;
}

}  // namespace

int32_t mirror_added_fileset(int32_t repository, const AddedFileSet &added) {
  if (added.path == nullptr) return TEV_E_NOT_FOUND;
  if (int32_t status = check_configure_permission(); status != TEV_OK) return status;
  if (added.fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  RepeatArea area;
  if (int32_t status = find_repeat_area(repository, &area); status != TEV_OK) return status;

  char path[kRecordPathWidth + 1];
  // strnlen caps the length at the field width, which keeps the copy in record_path inside the
  // buffer and leaves room for the terminator.
  record_path(added.path, strnlen(added.path, kRecordPathWidth), path);
  OccurrenceValues v;
  v.fs_status = 0;
  v.fs_record_status = kAdded;
  v.path = path;
  v.fs_status_value = 0;
  // Only the value 1 selects the repository's values; 0, 2 or -1 all lead to the range checks.
  const int32_t taken = added.use_global == 1 ? repository_values(area.record, v) : checked_values(added, v);
  if (taken != TEV_OK) return taken;

  int16_t unused = 0;
  // Only the status counts here: the occurrence is addressed by the file set's number, so the
  // position reported is dropped.
  if (int32_t status = search_occurrences(area, added.fileset, path, &unused); status != TEV_OK)
    return status;
  return place_occurrence(area, added.fileset, &v);
}

int32_t remove_fileset_occurrence(int32_t repository, int16_t fileset) {
  if (int32_t status = check_configure_permission(); status != TEV_OK) return status;
  if (fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  const int32_t record = RepositoryRecid(units::repository_key(repository));
  if (record <= 0) return TEV_E_NOT_FOUND;
  // Preset to a refusal, so a delete that reports no status is not taken for success.
  int16_t error = 0, status = TEV_E_NOT_FOUND;
  db::delete_occurrences(record, records::tag(records::field::kFsStatus, static_cast<uint16_t>(fileset)), 1,
                         fileset, &error, &status);
  return status;
}

}  // namespace quill::mirror
