// units.h - the unit conversions that hold in every interface version,
// each rule in one place.
//
// Time values: the admin store and the archive hold the store unit; the
// record database holds tenths (ten times the stored number).  Sizes: the
// admin store holds the internal size format, the record database the
// decoded size.  Repository numbers: only the low 16 bits count.  What
// differs between versions of an export lives in api/version_units.h.
#ifndef QUILL_RECORDS_UNITS_H
#define QUILL_RECORDS_UNITS_H

#include <cstdint>

#include "ports/formats/limits.h"

namespace quill::units {

// The smallest stored value whose tenfold no longer fits in 32 bits, and
// its negative twin.
constexpr int32_t kTenthsClampFrom = 214748365;
constexpr int32_t kTenthsClampNegativeFrom = -214748365;

// Tenths to store unit: integer division, truncating toward zero.
constexpr int32_t tenths_to_store(int32_t tenths) { return tenths / 10; }

// Store unit to tenths: times 10, or 2147483647 for 214748365 and above.
// A negative value whose tenfold would overflow gives -2147483648.
constexpr int32_t store_to_tenths(int32_t stored) {
  if (stored >= kTenthsClampFrom) return INT32_MAX;
  if (stored <= kTenthsClampNegativeFrom) return INT32_MIN;
  return stored * 10;
}

// The low 16 bits of a value, taken as signed.
constexpr int16_t low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

// A 16-bit value widened with its sign.
constexpr int32_t widen(int16_t v) { return v; }

// A repository number as the admin store and the record database take it:
// the low 16 bits, unsigned.
constexpr uint16_t repository_key(int32_t repository) { return static_cast<uint16_t>(repository & 0xFFFF); }

// A repository number as the archive user library takes it: the low 16
// bits as a signed value, minus one.
constexpr int32_t archive_repository(int32_t repository) {
  return static_cast<int32_t>(low16(repository)) - 1;
}

// min <= v <= max, both bounds inclusive.  Written so that a NaN real is
// outside every range.
template <class T>
constexpr bool within(T v, T min, T max) {
  return min <= v && v <= max;
}

// A size as the record database holds it (decoded) and back into the
// admin store's internal size format (0 when it cannot be encoded).
// (The encoding is the helpers library's, called from units.cc.)
int32_t store_size_to_db(int32_t stored);
int32_t db_size_to_store(int32_t db);

// The 16-bit words of the tuning data: a 32-bit value keeps its low 16
// bits in the admin store; a stored word is widened with its sign.
constexpr int16_t word_to_store(int32_t w) { return low16(w); }
constexpr int32_t store_word_to_wide(int16_t w) { return widen(w); }

// The database copy of max_filesets is never above the highest file set
// that has an occurrence, and its bounded_fileset_count never above that
// copy of max_filesets.  The admin store keeps both as given.
constexpr int16_t db_max_filesets(int16_t max_filesets) {
  return max_filesets > records::kMaxFilesetOccurrence ? static_cast<int16_t>(records::kMaxFilesetOccurrence)
                                                       : max_filesets;
}
constexpr int16_t db_bounded_fileset_count(int16_t bounded, int16_t db_max) {
  return bounded > db_max ? db_max : bounded;
}

static_assert(store_to_tenths(214748364) == 2147483640);
static_assert(store_to_tenths(214748365) == INT32_MAX);
static_assert(store_to_tenths(-214748364) == -2147483640);
static_assert(store_to_tenths(-214748365) == INT32_MIN);
static_assert(tenths_to_store(-15) == -1);
static_assert(low16(70000) == 4464);
static_assert(db_max_filesets(200) == 113);

}  // namespace quill::units

#endif  // QUILL_RECORDS_UNITS_H
