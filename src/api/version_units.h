// version_units.h - what distinguishes the versions of an export.
//
// Each family has one implementation that takes a VersionUnits; the
// exported _V2, _V3 and _V4 functions are thin wrappers that pass theirs.
// Every conversion between the caller's units and the stores' units is
// one of the functions below, so each rule lives here and nowhere else.
#ifndef QUILL_API_VERSION_UNITS_H
#define QUILL_API_VERSION_UNITS_H

#include <cstdint>

#include "ports/quillbase.h"
#include "quillapi/status.h"
#include "records/field_tags.h"
#include "records/units.h"

namespace quill::api {

struct VersionUnits {
  bool time_in_tenths;  // future, past, timespan in tenths (version 1) or the store unit
  bool size_decoded;    // file sizes decoded (version 3 and up) or in the internal size format
  bool backup_path;     // the export carries a backup path argument (version 3 and up)
  bool empty_filesets;  // the export carries the empty_filesets values (version 4)
};

inline constexpr VersionUnits kVersion1{true, false, false, false};
inline constexpr VersionUnits kVersion2{false, false, false, false};
inline constexpr VersionUnits kVersion3{false, true, true, false};
inline constexpr VersionUnits kVersion4{false, true, true, true};

// The largest max_filesets the record database holds.
inline constexpr int16_t kDbMaxFilesets = records::kMaxOccurrence;

// A time value from the caller, in the store unit.
constexpr int32_t caller_time_to_store(const VersionUnits &v, int32_t t) {
  return v.time_in_tenths ? units::tenths_to_store(t) : t;
}
// A stored time value, in the caller's unit.
constexpr int32_t store_time_to_caller(const VersionUnits &v, int32_t stored) {
  return v.time_in_tenths ? units::store_to_tenths(stored) : stored;
}
// A time value from the caller, in the record database's unit (tenths).
// Version 1 passes the caller's tenths through undivided.
constexpr int32_t caller_time_to_db(const VersionUnits &v, int32_t t) {
  return v.time_in_tenths ? t : units::store_to_tenths(t);
}

// A stored size (internal size format), in the caller's form.
inline int32_t store_size_to_caller(const VersionUnits &v, int32_t stored) {
  return v.size_decoded ? DecodeFileSetSizeFromInternalFormat(stored) : stored;
}
// A size limit as the caller's value is compared with it.
inline int32_t size_limit_for_caller(const VersionUnits &v, int32_t stored_limit) {
  return store_size_to_caller(v, stored_limit);
}
// A caller's size in the internal size format; 0 when it cannot be encoded
// (the caller then refuses it with TEV_E_SIZE_ENCODING).
inline int32_t caller_size_to_store(const VersionUnits &v, int32_t size) {
  return v.size_decoded ? EncodeFileSetSizeToInternalFormat(size) : size;
}
// A caller's size in the internal size format, into *stored.  Returns 0, or
// TEV_E_SIZE_ENCODING when a decoded size cannot be encoded (*stored is
// then not written).  A size already in the internal format is taken as
// given, 0 included.
inline int32_t encode_caller_size(const VersionUnits &v, int32_t size, int32_t *stored) {
  int32_t encoded = caller_size_to_store(v, size);
  if (v.size_decoded && encoded == 0) return TEV_E_SIZE_ENCODING;
  *stored = encoded;
  return TEV_OK;
}

// min <= v <= max, both bounds inclusive.  Written so that a NaN real is
// outside every range.
template <class T>
constexpr bool within(T v, T min, T max) {
  return min <= v && v <= max;
}

// The record database's forms of admin-store values.  The database holds
// time values in tenths (caller_time_to_db, store_to_tenths) and sizes
// decoded.
inline int32_t store_size_to_db(int32_t stored) { return DecodeFileSetSizeFromInternalFormat(stored); }
inline int32_t db_size_to_store(int32_t db) { return EncodeFileSetSizeToInternalFormat(db); }

// The 16-bit words of the tuning data: the caller's and the database's
// 32-bit value keeps its low 16 bits in the admin store; a stored word is
// widened with its sign.
constexpr int16_t caller_word_to_store(int32_t w) { return units::low16(w); }
constexpr int32_t store_word_to_caller(int16_t w) { return units::widen(w); }

// The database copy of max_filesets is never above the highest file set
// that has an occurrence (113), and its bounded_fileset_count never above
// that copy of max_filesets.  The admin store keeps both as given.
constexpr int16_t db_max_filesets(int16_t max_filesets) {
  return max_filesets > kDbMaxFilesets ? kDbMaxFilesets : max_filesets;
}
constexpr int16_t db_bounded_fileset_count(int16_t bounded, int16_t db_max) {
  return bounded > db_max ? db_max : bounded;
}

}  // namespace quill::api

#endif  // QUILL_API_VERSION_UNITS_H
