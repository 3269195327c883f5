// units.h - the unit conversions of the interface, each rule in one place.
//
// Time values: the admin store and the archive hold the store unit; the
// version-1 entry points and the record database hold tenths (ten times
// the stored number).  Repository numbers: only the low 16 bits count.
#ifndef QUILL_RECORDS_UNITS_H
#define QUILL_RECORDS_UNITS_H

#include <cstdint>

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

static_assert(store_to_tenths(214748364) == 2147483640);
static_assert(store_to_tenths(214748365) == INT32_MAX);
static_assert(store_to_tenths(-214748364) == -2147483640);
static_assert(store_to_tenths(-214748365) == INT32_MIN);
static_assert(tenths_to_store(-15) == -1);
static_assert(low16(70000) == 4464);

}  // namespace quill::units

#endif  // QUILL_RECORDS_UNITS_H
