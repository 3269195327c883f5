// fileset_values.h - one file set field's value between the caller, the
// admin store's entry and the record database, by its description
// (records/fileset_fields.h) and the version's units.  Every file set
// export converts through these functions.
#ifndef QUILL_API_FILESET_VALUES_H
#define QUILL_API_FILESET_VALUES_H

#include <cstring>
#include <type_traits>

#include "api/admin_paths.h"
#include "api/fileset_lookup.h"
#include "api/version_units.h"
#include "records/fileset_fields.h"
#include "records/units.h"

namespace quill::api {

using records::FileSetField;
using records::PathText;
using records::StampBytes;
using records::Unit;

// Which copy an output takes.
enum class Copy { configured, current };

template <class F, class I>
constexpr F FileSetEntry::*copy_of(const FileSetField<F, I> &f, Copy c) {
  return c == Copy::current ? f.current : f.configured;
}

// ---- Values on the way out: the entry's field in the caller's units ------

template <class F, class I>
void emit(const FileSetField<F, I> &f, const VersionUnits &u, const FileSetEntry &e, Copy c, I *out) {
  const F stored = e.*copy_of(f, c);
  switch (f.kind) {
    case Unit::word: *out = records::word_out(f, stored); break;
    case Unit::size: *out = static_cast<I>(store_size_to_caller(u, static_cast<int32_t>(stored))); break;
    case Unit::time: *out = static_cast<I>(store_time_to_caller(u, static_cast<int32_t>(stored))); break;
    default: *out = static_cast<I>(stored); break;
  }
}
// A path is handed out normalised.
inline void emit(const FileSetField<PathText> &f, const VersionUnits &, const FileSetEntry &e, Copy c,
                 char *out) {
  hand_out_fileset_path(e.*copy_of(f, c), out);
}
// A time stamp is copied as its 8 bytes.
inline void emit(const FileSetField<StampBytes> &f, const VersionUnits &, const FileSetEntry &e, Copy c,
                 unsigned char *out) {
  std::memcpy(out, e.*copy_of(f, c), sizeof(StampBytes));
}

template <class F, class I, class Out>
void emit_if(const FileSetField<F, I> &f, const VersionUnits &u, const FileSetEntry &e, Copy c, Out *out) {
  if (out != nullptr) emit(f, u, e, c, out);
}

// ---- An added file set's own values: the tuning limits ------------------

// True when a caller's value lies within the field's limits, both bounds
// inclusive: a size compared in the caller's form, a time span once in the
// store unit, a real as given (NaN never).  A field without limits passes.
template <class F, class I>
bool within_limits(const FileSetField<F, I> &f, const VersionUnits &u, const TuningData &t, I given) {
  if constexpr (std::is_same_v<F, int32_t> && std::is_same_v<I, int32_t>) {
    if (!f.has_limits()) return true;
    if (f.kind == Unit::size)
      return units::within(given, size_limit_for_caller(u, t.*f.min), size_limit_for_caller(u, t.*f.max));
    if (f.kind == Unit::time) return units::within(caller_time_to_store(u, given), t.*f.min, t.*f.max);
    return units::within(given, t.*f.min, t.*f.max);
  } else if constexpr (std::is_same_v<F, float>) {
    return !f.has_limits() || units::within(given, t.*f.min, t.*f.max);
  } else {
    return true;
  }
}

// ---- Values on the way in: into the configured copy, no range check -----

// A word is stored sign-extended; a size in the internal size format
// (TEV_E_SIZE_ENCODING when a decoded size cannot be encoded); a time span
// in the store unit; a real as given.  The entry is unchanged on refusal.
template <class F, class I>
int32_t take(const FileSetField<F, I> &f, const VersionUnits &u, const I *given, FileSetEntry &e) {
  F stored = static_cast<F>(*given);
  if (f.kind == Unit::size) {
    int32_t encoded = 0;
    if (int32_t status = encode_caller_size(u, static_cast<int32_t>(*given), &encoded); status != TEV_OK)
      return status;
    stored = static_cast<F>(encoded);
  } else if (f.kind == Unit::time) {
    stored = static_cast<F>(caller_time_to_store(u, static_cast<int32_t>(*given)));
  }
  e.*f.configured = stored;
  return TEV_OK;
}

// A path of 256 characters or more is refused; otherwise it is normalised
// in the caller's buffer and stored.
inline int32_t take(const FileSetField<PathText> &f, const VersionUnits &, char *given, FileSetEntry &e) {
  if (normalise_caller_path(given) != TEV_OK) return f.out_of_range;
  store_path(e.*f.configured, given);
  return TEV_OK;
}

// A time stamp is copied as its 8 bytes.
inline int32_t take(const FileSetField<StampBytes> &f, const VersionUnits &, const unsigned char *given,
                    FileSetEntry &e) {
  std::memcpy(e.*f.configured, given, sizeof(StampBytes));
  return TEV_OK;
}

// ---- Values for the record database: the record's units ------------------

// Once the entry holds the value: a size decoded from the entry's copy, a
// time span in tenths from the caller's value (version 1 passes its tenths
// undivided), anything else as given.
template <class F, class I>
I to_database(const FileSetField<F, I> &f, const VersionUnits &u, I given, const FileSetEntry &e) {
  if constexpr (std::is_same_v<F, int32_t> && std::is_same_v<I, int32_t>) {
    if (f.kind == Unit::size) return units::store_size_to_db(e.*f.configured);
    if (f.kind == Unit::time) return caller_time_to_db(u, given);
  }
  return given;
}

}  // namespace quill::api

#endif  // QUILL_API_FILESET_VALUES_H
