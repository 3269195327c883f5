// version_units.h - what distinguishes the versions of an export.
//
// Each family has one implementation that takes a VersionUnits; the
// exported _V2, _V3 and _V4 functions are thin wrappers that pass theirs.
// Every conversion between the caller's units and the stores' units that
// depends on the version is one of the functions below; the rules that
// hold in every version are in records/units.h.
#ifndef QUILL_API_VERSION_UNITS_H
#define QUILL_API_VERSION_UNITS_H

#include <cstdint>

#include "ports/quillbase.h"
#include "quillapi/status.h"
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

using units::within;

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

}  // namespace quill::api

#endif  // QUILL_API_VERSION_UNITS_H
