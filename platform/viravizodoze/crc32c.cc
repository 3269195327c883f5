// crc32c.cc - CRC-32C: the processor's instruction where there is one,
// else slicing-by-8 tables.
#include "crc32c.h"

#include <array>
#include <cstring>

namespace quill::viz {
namespace {

// Slicing-by-8 tables of the reflected Castagnoli polynomial.
constexpr uint32_t kPolynomial = 0x82F63B78u;

using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables make_tables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Index 0x80 shifts down to 1 in seven rounds and the eighth leaves the polynomial, so
    // t[0][0x80] is 0x82F63B78.
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? (c >> 1) ^ kPolynomial : c >> 1;
    t[0][i] = c;
  }
  // t[s][i] carries byte i past s further zero bytes; t[0] must be complete first, since each step
  // looks it up.
  for (uint32_t i = 0; i < 256; ++i)
    for (size_t s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  return t;
}

constexpr Tables kTables = make_tables();

uint32_t crc32c_tables(uint32_t crc, const unsigned char *p, size_t size) {
  for (; size >= 8; size -= 8, p += 8) {
    uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 4);
    low ^= crc;
    // The block's first byte has seven more after it, hence table 7; its last has none, hence
    // table 0.
    crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
          kTables[4][low >> 24] ^ kTables[3][high & 0xFF] ^ kTables[2][(high >> 8) & 0xFF] ^
          kTables[1][(high >> 16) & 0xFF] ^ kTables[0][high >> 24];
  }
  for (; size > 0; --size, ++p) crc = (crc >> 8) ^ kTables[0][(crc ^ *p) & 0xFF];
  return crc;
}

#if defined(__x86_64__)
// The processor's own CRC-32C instruction (SSE 4.2), eight bytes a step.
__attribute__((target("sse4.2"))) uint32_t crc32c_hardware(uint32_t crc, const unsigned char *p,
                                                           size_t size) {
  uint64_t c = crc;
  for (; size >= 8; size -= 8, p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    c = __builtin_ia32_crc32di(c, word);
  }
  // The instruction leaves the upper 32 bits zero, so narrowing loses nothing.
  auto c32 = static_cast<uint32_t>(c);
  for (; size > 0; --size, ++p) c32 = __builtin_ia32_crc32qi(c32, *p);
  return c32;
}

// A call from a static initialiser that runs earlier sees false and takes the tables, with the
// same result.
const bool kHardware = __builtin_cpu_supports("sse4.2");
#endif

}  // namespace

uint32_t crc32c(uint32_t crc, const void *data, size_t size) {
  const auto *p = static_cast<const unsigned char *>(data);
#if defined(__x86_64__)
  // Inverting on entry undoes the inversion of the previous return, so data may come in pieces;
  // size 0 gives `crc` back.
  if (kHardware) return ~crc32c_hardware(~crc, p, size);
#endif
  return ~crc32c_tables(~crc, p, size);
}

}  // namespace quill::viz
