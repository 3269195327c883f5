// record_seal.h - the checksum every stored record carries.
//
// A repository header, a file set and the tuning data are stored as the
// record's own bytes followed by a 32-bit CRC-32C (Castagnoli) of the
// record's key and its bytes: the seal.  The record layouts themselves are
// not touched.  Every read verifies the seal, so a flipped byte, a record
// cut short or a record moved to another key is reported as
// VIZ_E_RECORD_DAMAGED instead of being handed out as a value.
#ifndef QUILL_VIRAVIZODOZE_RECORD_SEAL_H
#define QUILL_VIRAVIZODOZE_RECORD_SEAL_H

#include <lmdb.h>

#include <cstddef>
#include <cstdint>

#include "crc32c.h"
#include "store_env.h"

namespace quill::viz {

// Bytes the seal adds to a stored record.
inline constexpr size_t kSealBytes = sizeof(uint32_t);

// The seal of a record stored under `key` (key_size bytes).
uint32_t seal_of(const void *key, size_t key_size, const void *record, size_t size);

// Stores `record` (size bytes) sealed under the integer key; LMDB's result.
// `flags` are mdb_put's.
int put_sealed(const Txn &t, MDB_dbi dbi, uint32_t key, const void *record, size_t size, unsigned flags = 0);
// The same under a text key of "meta".
int put_sealed_meta(const Txn &t, const char *name, const void *record, size_t size);

// Checks the stored value `v` of the key and copies its record into `out`
// (size bytes).  VIZ_OK; VIZ_E_RECORD_DAMAGED when the value is not a
// record of that size with its seal, or the seal does not match.
int32_t unseal(const void *key, size_t key_size, const MDB_val &v, void *out, size_t size);

// Reads and checks the record under the integer key.  VIZ_E_NOT_FOUND when
// absent, else as unseal().
int32_t get_sealed(const Txn &t, MDB_dbi dbi, uint32_t key, void *out, size_t size);
// The same under a text key of "meta".
int32_t get_sealed_meta(const Txn &t, const char *name, void *out, size_t size);

}  // namespace quill::viz

#endif  // QUILL_VIRAVIZODOZE_RECORD_SEAL_H
