/*
 * Moves values in effect between memory and one repository record, as one packed buffer per
 * database call. Compile-time field lists give each field's tag, type and offset; put copies a
 * value to its field's offset, and write_fields or read_fields carries the buffer across. The two
 * writers turn away a record id of 0 or less themselves, while read_past_future passes the id on
 * as given.
 */
#include "mirror/current_state.h"

#include <cstring>
#include <type_traits>

#include "mirror/record_fields.h"
#include "ports/formats/field_lists.h"
#include "ports/formats/limits.h"
#include "records/repository_parameters.h"
#include "records/status_codes.h"

namespace quill::mirror {
namespace {

namespace f = records::field;
namespace t = records::type;
using records::FieldList;

// The parameters whose value in effect the record keeps in a field of
// its own.
constexpr bool record_in_effect(const auto &p) {
  return p.in_effect != records::InEffect::none && p.has_record_current();
}

// Their current fields, in the description's order.
constexpr auto kRepositoryInEffectFields = [] {
  // An array size must be a constant, so the matching parameters are counted first and collected
  // in a second pass. Both passes ask record_in_effect, which is why k ends exactly at n.
  constexpr size_t n =
      records::count_of(records::kRepositoryParameters, [](const auto &p) { return record_in_effect(p); });
  std::array<uint16_t, n> fields{};
  std::array<int16_t, n> types{};
  size_t k = 0;
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    if (!record_in_effect(p)) return;
    fields[k] = p.db_current.field;
    types[k++] = p.db_current.type;
  });
  return FieldList<n>{fields, types};
}();
static_assert(kRepositoryInEffectFields.count() == 6);
static_assert(kRepositoryInEffectFields.size == 24);

constexpr FieldList<7> kOccurrenceInEffectFields{
    {f::kFsStatus, f::kFsStartTime, f::kFsEndTime, f::kCurrentFsSize, f::kCurrentFsThreshold,
     f::kCurrentFsTimespan, f::kFsStatusValue},
    {t::kInt16, t::kTimeStamp, t::kTimeStamp, t::kInt32, t::kReal, t::kInt32, t::kReal}};
// The 2-byte status is followed by 2 bytes of padding, so the first time stamp starts at 4; two
// 8-byte stamps and four 4-byte values then end at 36.
static_assert(kOccurrenceInEffectFields.offset_of_field(f::kFsStartTime) == 4);
static_assert(kOccurrenceInEffectFields.size == 36);

constexpr FieldList<2> kPastFutureFields{{f::kPast, f::kFuture}, {t::kInt32, t::kInt32}};

// The width copied is that of T, not that of the listed type, so v must have the field's exact C
// type: an int32_t put into fs_status would run past its 2 bytes.
template <size_t N, class T>
void put(unsigned char *buffer, const FieldList<N> &list, uint16_t field, const T &v) {
  std::memcpy(buffer + list.offset_of_field(field), &v, sizeof v);
}

}  // namespace

int32_t write_repository_in_effect(int32_t record_id, const records::RepositoryValues &v) {
  if (record_id <= 0) return TEV_E_NOT_FOUND;
  const auto &l = kRepositoryInEffectFields;
  unsigned char buffer[l.size] = {};
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    // Path parameters drop out at compile time: their member leads to text, not to one value of
    // the field's width.
    if constexpr (!std::is_same_v<records::FieldOf<decltype(p)>, records::PathText>) {
      if (record_in_effect(p) && v.*p.given != nullptr) put(buffer, l, p.db_current.field, *(v.*p.given));
    }
  });
  return write_fields(record_id, l, buffer);
}

int32_t write_occurrence_in_effect(int32_t record_id, int16_t fileset, const OccurrenceInEffect &v) {
  if (fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  if (record_id <= 0) return TEV_E_NOT_FOUND;
  const auto &l = kOccurrenceInEffectFields;
  // The list is a shared constant, so the occurrence number is stamped into a local copy of its
  // tags.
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
  // Reading into a local buffer keeps both outputs untouched on failure.
  if (int32_t s = read_fields(record_id, kPastFutureFields, buffer); s != TEV_OK) return s;
  std::memcpy(past, buffer + kPastFutureFields.offset_of_field(f::kPast), sizeof *past);
  std::memcpy(future, buffer + kPastFutureFields.offset_of_field(f::kFuture), sizeof *future);
  return TEV_OK;
}

}  // namespace quill::mirror
