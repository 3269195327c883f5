/*
 * Reads the configured values of a repository record, and the settings of one file set occurrence,
 * each with a single database call. Both functions fetch a compile-time field list into a packed
 * byte buffer and then unpack it by field number, so unpacking does not depend on the order of the
 * list. For the repository, the same parameter description builds the list and drives the
 * unpacking, which keeps the two in agreement.
 */
#include "mirror/record_definition.h"

#include <array>
#include <cstring>
#include <type_traits>

#include "mirror/record_fields.h"
#include "ports/quillbase.h"
#include "ports/formats/field_lists.h"
#include "records/repository_parameters.h"
#include "records/status_codes.h"

namespace quill::mirror {
namespace {

namespace f = records::field;
namespace t = records::type;
using records::FieldList;

// The configured field of every parameter the record holds, in the
// description's order, then the file set count.
constexpr auto kDefinitionFields = [] {
  // One more than the parameters that have a record field, to hold the file set count: 1 + 10 =
  // 11, as asserted below.
  constexpr size_t n = 1 + records::count_of(records::kRepositoryParameters,
                                             [](const auto &p) { return p.has_record_field(); });
  std::array<uint16_t, n> fields{};
  std::array<int16_t, n> types{};
  size_t k = 0;
  // The filter must be the one used for n; a looser one would run past the arrays, a stricter one
  // would leave zero entries.
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    if (!p.has_record_field()) return;
    fields[k] = p.db_configured.field;
    types[k++] = p.db_configured.type;
  });
  fields[k] = f::kFilesetCount;
  types[k] = t::kInt16;
  return FieldList<n>{fields, types};
}();
static_assert(kDefinitionFields.count() == 11);

constexpr FieldList<5> kOccurrenceDefinitionFields{
    {f::kFsPath, f::kFsUseGlobalFlag, f::kFsSize, f::kFsThreshold, f::kFsTimespan},
    {t::kText, t::kInt16, t::kInt32, t::kReal, t::kInt32}};

template <size_t N, class T>
void get(const unsigned char *buffer, const FieldList<N> &list, uint16_t field, T *out) {
  // memcpy because a packed offset need not be aligned for T. The number of bytes comes from T, so
  // it must have the width of the field.
  std::memcpy(out, buffer + list.offset_of_field(field), sizeof *out);
}

// A blank-padded path field into a terminated, normalised path.
template <size_t N>
void get_path(const unsigned char *buffer, const FieldList<N> &list, uint16_t field, records::PathText &out) {
  // A packed path has no terminator of its own and other fields may follow it, so exactly the
  // path's width is copied and the NUL is set before any string function runs.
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
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    if (!p.has_record_field()) return;
    // The plain get would copy the whole PathText array, which is longer than kPathMaxChars, and
    // would leave the padding in place.
    if constexpr (std::is_same_v<records::FieldOf<decltype(p)>, records::PathText>)
      get_path(buffer, l, p.db_configured.field, out->values.*p.configured);
    else
      get(buffer, l, p.db_configured.field, &(out->values.*p.configured));
  });
  get(buffer, l, f::kFilesetCount, &out->fileset_count);
  return TEV_OK;
}

int32_t read_occurrence_definition(int32_t record_id, int16_t fileset, OccurrenceDefinition *out) {
  if (fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  const auto &l = kOccurrenceDefinitionFields;
  // The list's tags are constant, so a copy is given the occurrence number. read_fields passes the
  // list's own tags, which is why the database is called directly here.
  std::array<int32_t, l.count()> tags = l.tags;
  for (int32_t &tag : tags) tag = records::with_occurrence(tag, static_cast<uint16_t>(fileset));
  std::array<int16_t, l.count()> errors{};
  // Stays a refusal if the database reports no status.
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
