// packing.h - where each value of a multi-field read or write lies.
//
// Values lie in the buffer in tag order, each at the next offset that is a
// multiple of 2 for 16-bit integers and character fields and of 4 for
// 32-bit integers, reals and time stamps.  A character field of n
// characters takes exactly n bytes.  Everything here is constexpr so that
// the fixed layouts can be checked at compile time.
#ifndef QUILL_PORTS_FORMATS_PACKING_H
#define QUILL_PORTS_FORMATS_PACKING_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "ports/formats/field_tags.h"

namespace quill::records {

// Width in the value buffer of a value of type code `type`; 0 for an
// unknown code.
constexpr size_t type_width(int16_t type) {
  switch (type) {
    case type::kInt16: return 2;
    case type::kInt32: return 4;
    case type::kReal: return 4;
    case type::kTimeStamp: return 8;
    default: return type > 0 ? static_cast<size_t>(type) : 0;
  }
}

// Alignment of a value of type code `type`.
constexpr size_t type_alignment(int16_t type) {
  return (type == type::kInt32 || type == type::kReal || type == type::kTimeStamp) ? 4 : 2;
}

constexpr size_t align_up(size_t offset, size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

// Fills offsets[0..count) with the offset of each value and returns the
// packed size of the buffer (the end of the last value, not padded).
constexpr size_t pack_offsets(const int16_t *types, size_t count, size_t *offsets) {
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    at = align_up(at, type_alignment(types[i]));
    if (offsets != nullptr) offsets[i] = at;
    at += type_width(types[i]);
  }
  return at;
}

constexpr size_t packed_size(const int16_t *types, size_t count) {
  return pack_offsets(types, count, nullptr);
}

// A fixed list of fields: tags with occurrence 0, type codes and the
// packed offsets, computed once at compile time.
template <size_t N>
struct FieldList {
  std::array<int32_t, N> tags{};
  std::array<int16_t, N> types{};
  std::array<size_t, N> offsets{};
  size_t size = 0;

  constexpr FieldList(const std::array<uint16_t, N> &fields, const std::array<int16_t, N> &type_codes)
      : types(type_codes) {
    for (size_t i = 0; i < N; ++i) tags[i] = tag(fields[i]);
    size = pack_offsets(types.data(), N, offsets.data());
  }
  static constexpr size_t count() { return N; }
  constexpr size_t offset_of_field(uint16_t field) const {
    for (size_t i = 0; i < N; ++i)
      if (field_of(tags[i]) == field) return offsets[i];
    return SIZE_MAX;
  }
};

}  // namespace quill::records

#endif  // QUILL_PORTS_FORMATS_PACKING_H
