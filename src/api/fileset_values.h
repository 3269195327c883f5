// fileset_values.h - a file set field's value on its way between the
// caller, the admin store's entry and the record database, by its
// descriptor (records/fileset_fields.h) and the version's units.
#ifndef QUILL_API_FILESET_VALUES_H
#define QUILL_API_FILESET_VALUES_H

#include <cstring>

#include "api/fileset_lookup.h"
#include "api/version_units.h"
#include "records/fileset_fields.h"

namespace quill::api {

using records::FileSetField;
using records::FileSetKind;

// Which copy an output takes.
enum class Copy { configured, current };

constexpr size_t offset_of(const FileSetField &f, Copy c) {
  return c == Copy::current ? f.current : f.configured;
}

// ---- Values on the way out: the entry's field in the caller's units ------

inline void emit(const FileSetField &f, const VersionUnits &, const FileSetEntry &e, Copy c, int16_t *out) {
  *out = records::entry_word(e, f, offset_of(f, c));
}
inline void emit(const FileSetField &f, const VersionUnits &u, const FileSetEntry &e, Copy c, int32_t *out) {
  const int32_t stored = records::entry_value<int32_t>(e, offset_of(f, c));
  if (f.kind == FileSetKind::size)
    *out = store_size_to_caller(u, stored);
  else if (f.kind == FileSetKind::time)
    *out = store_time_to_caller(u, stored);
  else
    *out = stored;
}
inline void emit(const FileSetField &f, const VersionUnits &, const FileSetEntry &e, Copy c, float *out) {
  *out = records::entry_value<float>(e, offset_of(f, c));
}
// A path is handed out normalised.
inline void emit(const FileSetField &f, const VersionUnits &, const FileSetEntry &e, Copy c, char *out) {
  const auto *stored =
      reinterpret_cast<const char(*)[256]>(reinterpret_cast<const char *>(&e) + offset_of(f, c));
  hand_out_fileset_path(*stored, out);
}
// A time stamp is copied as its 8 bytes.
inline void emit(const FileSetField &f, const VersionUnits &, const FileSetEntry &e, Copy c,
                 unsigned char *out) {
  std::memcpy(out, reinterpret_cast<const unsigned char *>(&e) + offset_of(f, c), f.width);
}

template <class Out>
void emit_if(const FileSetField &f, const VersionUnits &u, const FileSetEntry &e, Copy c, Out *out) {
  if (out != nullptr) emit(f, u, e, c, out);
}

// ---- Values on the way in: into the configured copy ----------------------

// A 16-bit word, stored sign-extended where the field is wider.
inline int32_t take(const FileSetField &f, const VersionUnits &, const int16_t *v, FileSetEntry &e) {
  records::set_entry_word(e, f, *v);
  return TEV_OK;
}
// A size is stored in the internal size format (-101 when a decoded size
// cannot be encoded), a time span in the store unit.  No range check.
inline int32_t take(const FileSetField &f, const VersionUnits &u, const int32_t *v, FileSetEntry &e) {
  int32_t stored = *v;
  if (f.kind == FileSetKind::size) {
    if (int32_t status = encode_caller_size(u, *v, &stored); status != TEV_OK) return status;
  } else if (f.kind == FileSetKind::time) {
    stored = caller_time_to_store(u, *v);
  }
  records::set_entry_value(e, f.configured, stored);
  return TEV_OK;
}
inline int32_t take(const FileSetField &f, const VersionUnits &, const float *v, FileSetEntry &e) {
  records::set_entry_value(e, f.configured, *v);
  return TEV_OK;
}

// ---- Values for the record database: the record's units ------------------

// A size goes decoded (what the entry now holds, decoded); a time span in
// tenths (version 1 passes the caller's tenths through undivided).
inline int32_t db_value(const FileSetField &f, const VersionUnits &u, const FileSetEntry &e, int32_t given) {
  if (f.kind == FileSetKind::size) return store_size_to_db(records::entry_value<int32_t>(e, f.configured));
  if (f.kind == FileSetKind::time) return caller_time_to_db(u, given);
  return given;
}
inline int16_t db_value(const FileSetField &, const VersionUnits &, const FileSetEntry &, int16_t given) {
  return given;
}
inline float db_value(const FileSetField &, const VersionUnits &, const FileSetEntry &, float given) {
  return given;
}

}  // namespace quill::api

#endif  // QUILL_API_FILESET_VALUES_H
