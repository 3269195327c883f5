#include "mirror/current_state.h"

#include <cstring>

#include "mirror/record_fields.h"
#include "ports/formats/field_lists.h"
#include "ports/formats/limits.h"
#include "records/status_codes.h"

namespace quill::mirror {
namespace {

namespace f = records::field;
namespace t = records::type;
using records::FieldList;

constexpr FieldList<6> kRepositoryInEffectFields{
    {f::kCurrentNumpts, f::kCurrentQueueSize, f::kCurrentThreshold, f::kCurrentTimespan, f::kCurrentCache,
     f::kCurrentInsertSize},
    {t::kInt32, t::kInt32, t::kReal, t::kInt32, t::kInt32, t::kInt32}};
static_assert(kRepositoryInEffectFields.size == 24);

constexpr FieldList<7> kOccurrenceInEffectFields{
    {f::kFsStatus, f::kFsStartTime, f::kFsEndTime, f::kCurrentFsSize, f::kCurrentFsThreshold,
     f::kCurrentFsTimespan, f::kFsStatusValue},
    {t::kInt16, t::kTimeStamp, t::kTimeStamp, t::kInt32, t::kReal, t::kInt32, t::kReal}};
static_assert(kOccurrenceInEffectFields.offset_of_field(f::kFsStartTime) == 4);
static_assert(kOccurrenceInEffectFields.size == 36);

constexpr FieldList<2> kPastFutureFields{{f::kPast, f::kFuture}, {t::kInt32, t::kInt32}};

template <size_t N, class T>
void put(unsigned char *buffer, const FieldList<N> &list, uint16_t field, const T &v) {
  std::memcpy(buffer + list.offset_of_field(field), &v, sizeof v);
}

}  // namespace

int32_t write_repository_in_effect(int32_t record_id, const RepositoryInEffect &v) {
  if (record_id <= 0) return TEV_E_NOT_FOUND;
  const auto &l = kRepositoryInEffectFields;
  unsigned char buffer[l.size] = {};
  put(buffer, l, f::kCurrentNumpts, v.numpts);
  put(buffer, l, f::kCurrentQueueSize, v.queue_size);
  put(buffer, l, f::kCurrentThreshold, v.threshold);
  put(buffer, l, f::kCurrentTimespan, v.timespan);
  put(buffer, l, f::kCurrentCache, v.cache);
  put(buffer, l, f::kCurrentInsertSize, v.insert_size);
  return write_fields(record_id, l, buffer);
}

int32_t write_occurrence_in_effect(int32_t record_id, int16_t fileset, const OccurrenceInEffect &v) {
  if (fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  if (record_id <= 0) return TEV_E_NOT_FOUND;
  const auto &l = kOccurrenceInEffectFields;
  std::array<int32_t, l.count()> tags = l.tags;
  for (int32_t &tag : tags) tag = records::with_occurrence(tag, static_cast<uint16_t>(fileset));
  unsigned char buffer[l.size] = {};
  put(buffer, l, f::kFsStatus, v.fs_status);
  put(buffer, l, f::kFsStartTime, v.start_time);
  put(buffer, l, f::kFsEndTime, v.end_time);
  put(buffer, l, f::kCurrentFsSize, v.size);
  put(buffer, l, f::kCurrentFsThreshold, v.threshold);
  put(buffer, l, f::kCurrentFsTimespan, v.timespan);
  put(buffer, l, f::kFsStatusValue, v.status_value);
  return write_fields(record_id, tags, l, buffer);
}

int32_t read_past_future(int32_t record_id, int32_t *past, int32_t *future) {
  unsigned char buffer[kPastFutureFields.size] = {};
  if (int32_t s = read_fields(record_id, kPastFutureFields, buffer); s != TEV_OK) return s;
  std::memcpy(past, buffer + kPastFutureFields.offset_of_field(f::kPast), sizeof *past);
  std::memcpy(future, buffer + kPastFutureFields.offset_of_field(f::kFuture), sizeof *future);
  return TEV_OK;
}

}  // namespace quill::mirror
