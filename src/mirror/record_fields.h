// record_fields.h - one multi-field read or write of a record in the record
// database, for a fixed field list.
#ifndef QUILL_MIRROR_RECORD_FIELDS_H
#define QUILL_MIRROR_RECORD_FIELDS_H

#include "mirror/write_plan.h"
#include <array>
#include <cstddef>
#include <cstdint>

#include "ports/mirtal.h"
#include "records/status_codes.h"
#include "ports/formats/packing.h"

namespace quill::mirror {

// Reads the fields of `list` of record `record_id` in one call into
// `values`, the list's packed value buffer (list.size bytes).  Returns the
// database's status: 0, or its refusal (-3 when it reports none); the
// per-field errors are not kept.
template <size_t N>
int32_t read_fields(int32_t record_id, const records::FieldList<N> &list, void *values) {
  std::array<int16_t, N> errors{};
  int16_t status = TEV_E_NOT_FOUND;
  RDBVALS(record_id, static_cast<int16_t>(N), list.tags.data(), list.types.data(), values, errors.data(),
          &status);
  return status;
}

// Writes `values`, the packed value buffer of `list`, into the fields
// `tags` (the list's tags, with an occurrence where one is addressed) of
// record `record_id` in one call.  Returns as read_fields.
template <size_t N>
int32_t write_fields(int32_t record_id, const std::array<int32_t, N> &tags, const records::FieldList<N> &list,
                     const void *values) {
  std::array<int16_t, N> errors{};
  int16_t status = TEV_E_NOT_FOUND;
  db::write_values(record_id, static_cast<int16_t>(N), tags.data(), list.types.data(), values, errors.data(),
                   &status);
  return status;
}

// Writes `values` into the fields of `list` (occurrence 0).
template <size_t N>
int32_t write_fields(int32_t record_id, const records::FieldList<N> &list, const void *values) {
  return write_fields(record_id, list.tags, list, values);
}

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_RECORD_FIELDS_H
