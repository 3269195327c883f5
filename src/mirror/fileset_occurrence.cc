/*
 * Writes one whole file set occurrence as a single packed database write. write_fileset_occurrence
 * turns a repository number into a record id and hands over to write_occurrence_of_record, which
 * can also be entered directly with an id already known. That one stamps the tags, checks the
 * path, packs the buffer with fill and writes it, so a failed check leaves the record as it was.
 */
#include "mirror/fileset_occurrence.h"

#include <cstring>

#include "mirror/record_fields.h"
#include "ports/mirtal.h"
#include "records/status_codes.h"
#include "ports/formats/field_lists.h"
#include "ports/formats/limits.h"
#include "records/units.h"

namespace quill::mirror {
namespace {

namespace f = records::field;
using records::kOccurrenceFields;

template <class T>
void put(unsigned char *buffer, uint16_t field, const T &v) {
  std::memcpy(buffer + kOccurrenceFields.offset_of_field(field), &v, sizeof v);
}

// The field gets no terminating NUL; the text is padded with blanks to the full field width
// instead.
void put_text(unsigned char *buffer, uint16_t field, const char *text, size_t length) {
  MOVESPFILL(text, static_cast<int16_t>(length),
             reinterpret_cast<char *>(buffer + kOccurrenceFields.offset_of_field(field)),
             records::type::kText);
}

// Path, size, threshold and time span each go to a configured and a current field, so a freshly
// written occurrence has equal copies. Offsets come from the field list, so the order of these
// lines does not matter.
void fill(unsigned char *buffer, const OccurrenceValues &v, size_t path_length) {
  put(buffer, f::kFsStatus, v.fs_status);
  put(buffer, f::kFsRecordStatus, v.fs_record_status);
  put_text(buffer, f::kFsPath, v.path, path_length);
  put_text(buffer, f::kCurrentFsPath, v.path, path_length);
  put(buffer, f::kFsStartTime, v.start_time);
  put(buffer, f::kFsEndTime, v.end_time);
  put(buffer, f::kFsUseGlobalFlag, v.fs_use_global_flag);
  put(buffer, f::kFsSize, v.size);
  put(buffer, f::kCurrentFsSize, v.size);
  put(buffer, f::kFsThreshold, v.threshold);
  put(buffer, f::kCurrentFsThreshold, v.threshold);
  put(buffer, f::kFsTimespan, v.timespan);
  put(buffer, f::kCurrentFsTimespan, v.timespan);
  put(buffer, f::kFsStatusValue, v.fs_status_value);
  put(buffer, f::kFsAuxStatus1, int16_t{0});
  put(buffer, f::kFsAuxTime1, kUnsetTimeStamp);
  put(buffer, f::kFsAuxStatus2, int16_t{0});
  put(buffer, f::kFsAuxTime2, kUnsetTimeStamp);
}

}  // namespace

int32_t write_fileset_occurrence(int32_t repository_number, int16_t fileset_number,
                                 const OccurrenceValues *values) {
  if (fileset_number > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  const int32_t record_id = RepositoryRecid(units::repository_key(repository_number));
  if (record_id <= 0) return TEV_E_NOT_FOUND;
  return write_occurrence_of_record(record_id, fileset_number, values);
}

int32_t write_occurrence_of_record(int32_t record_id, int16_t fileset_number,
                                   const OccurrenceValues *values) {
  // Repeated because place_occurrence comes here without passing through write_fileset_occurrence.
  if (fileset_number > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  std::array<int32_t, kOccurrenceFields.count()> tags = kOccurrenceFields.tags;
  for (int32_t &t : tags) t = records::with_occurrence(t, static_cast<uint16_t>(fileset_number));

  if (values == nullptr || values->path == nullptr) return TEV_E_NOT_FOUND;
  // The scan stops at kPathField, so 255 characters pass and 256 are refused however long the text
  // is. This also keeps the length within the int16_t that put_text casts to.
  const size_t path_length = strnlen(values->path, records::kPathField);
  if (path_length >= records::kPathField) return TEV_E_ARGUMENT;

  unsigned char buffer[kOccurrenceFields.size] = {};
  fill(buffer, *values, path_length);
  return write_fields(record_id, tags, kOccurrenceFields, buffer);
}

}  // namespace quill::mirror
