#include "mirror/record_definition.h"

#include <cstring>

#include "mirror/record_fields.h"
#include "ports/quillbase.h"
#include "ports/formats/field_lists.h"
#include "records/status_codes.h"

namespace quill::mirror {
namespace {

namespace f = records::field;
namespace t = records::type;
using records::FieldList;

constexpr FieldList<11> kDefinitionFields{
    {f::kPath, f::kNumpts, f::kQueueSize, f::kFuture, f::kPast, f::kFilesize, f::kThreshold, f::kTimespan,
     f::kCache, f::kInsertSize, f::kFilesetCount},
    {t::kText, t::kInt32, t::kInt32, t::kInt32, t::kInt32, t::kInt32, t::kReal, t::kInt32, t::kInt32,
     t::kInt32, t::kInt16}};

constexpr FieldList<5> kOccurrenceDefinitionFields{
    {f::kFsPath, f::kFsUseGlobalFlag, f::kFsSize, f::kFsThreshold, f::kFsTimespan},
    {t::kText, t::kInt16, t::kInt32, t::kReal, t::kInt32}};

template <size_t N, class T>
void get(const unsigned char *buffer, const FieldList<N> &list, uint16_t field, T *out) {
  std::memcpy(out, buffer + list.offset_of_field(field), sizeof *out);
}

// A blank-padded path field into a terminated, normalised path.
template <size_t N>
void get_path(const unsigned char *buffer, const FieldList<N> &list, uint16_t field, records::PathText &out) {
  std::memcpy(out, buffer + list.offset_of_field(field), records::kPathMaxChars);
  out[records::kPathMaxChars] = '\0';
  makeStringTerminated(out, records::kPathMaxChars);
  fixHistoryFilePath(out, static_cast<int32_t>(std::strlen(out)), 1);
}

}  // namespace

int32_t read_record_definition(int32_t record_id, RecordDefinition *out) {
  const auto &l = kDefinitionFields;
  unsigned char buffer[l.size] = {};
  if (int32_t s = read_fields(record_id, l, buffer); s != TEV_OK) return s;
  get_path(buffer, l, f::kPath, out->path);
  get(buffer, l, f::kNumpts, &out->numpts);
  get(buffer, l, f::kQueueSize, &out->queue_size);
  get(buffer, l, f::kFuture, &out->future);
  get(buffer, l, f::kPast, &out->past);
  get(buffer, l, f::kFilesize, &out->filesize);
  get(buffer, l, f::kThreshold, &out->threshold);
  get(buffer, l, f::kTimespan, &out->timespan);
  get(buffer, l, f::kCache, &out->cache);
  get(buffer, l, f::kInsertSize, &out->insert_size);
  get(buffer, l, f::kFilesetCount, &out->fileset_count);
  return TEV_OK;
}

int32_t read_occurrence_definition(int32_t record_id, int16_t fileset, OccurrenceDefinition *out) {
  if (fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  const auto &l = kOccurrenceDefinitionFields;
  std::array<int32_t, l.count()> tags = l.tags;
  for (int32_t &tag : tags) tag = records::with_occurrence(tag, static_cast<uint16_t>(fileset));
  std::array<int16_t, l.count()> errors{};
  int16_t status = TEV_E_NOT_FOUND;
  unsigned char buffer[l.size] = {};
  RDBVALS(record_id, static_cast<int16_t>(l.count()), tags.data(), l.types.data(), buffer, errors.data(),
          &status);
  if (status != TEV_OK) return status;
  get_path(buffer, l, f::kFsPath, out->path);
  get(buffer, l, f::kFsUseGlobalFlag, &out->use_global_flag);
  get(buffer, l, f::kFsSize, &out->size);
  get(buffer, l, f::kFsThreshold, &out->threshold);
  get(buffer, l, f::kFsTimespan, &out->timespan);
  return TEV_OK;
}

}  // namespace quill::mirror
