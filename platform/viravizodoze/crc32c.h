// crc32c.h - the CRC-32C (Castagnoli) checksum of the store's seals.
#ifndef QUILL_VIRAVIZODOZE_CRC32C_H
#define QUILL_VIRAVIZODOZE_CRC32C_H

#include <cstddef>
#include <cstdint>

namespace quill::viz {

// CRC-32C of `size` bytes, continuing from `crc` (0 to start): crc32c(0,
// "123456789", 9) is 0xE3069283.
uint32_t crc32c(uint32_t crc, const void *data, size_t size);

}  // namespace quill::viz

#endif  // QUILL_VIRAVIZODOZE_CRC32C_H
