// record_seal.cc - CRC-32C seals of stored records.
#include "record_seal.h"

#include <cstring>

#include "crc32c.h"
#include "ports/viravizodoze_status.h"

namespace quill::viz {

// The key's CRC seeds the CRC over the record, so identical bytes stored under two keys get
// different seals.
uint32_t seal_of(const void *key, size_t key_size, const void *record, size_t size) {
  return crc32c(crc32c(0, key, key_size), record, size);
}

namespace {

int put_value(const Txn &t, MDB_dbi dbi, MDB_val *k, const void *record, size_t size, unsigned flags) {
  // The sealed value is written in place: reserve its room, then fill it.
  MDB_val v{size + kSealBytes, nullptr};
  // MDB_RESERVE makes LMDB return a pointer into its own page, good only until the next write in
  // the transaction, so it is filled at once. On an error, such as an existing key under
  // MDB_NOOVERWRITE, nothing is copied.
  if (int rc = mdb_put(t.txn, dbi, k, &v, flags | MDB_RESERVE); rc != 0) return rc;
  const uint32_t seal = seal_of(k->mv_data, k->mv_size, record, size);
  std::memcpy(v.mv_data, record, size);
  std::memcpy(static_cast<char *>(v.mv_data) + size, &seal, kSealBytes);
  return 0;
}

}  // namespace

int put_sealed(const Txn &t, MDB_dbi dbi, uint32_t key, const void *record, size_t size, unsigned flags) {
  MDB_val k{sizeof key, &key};
  return put_value(t, dbi, &k, record, size, flags);
}

int put_sealed_meta(const Txn &t, const char *name, const void *record, size_t size) {
  // The key excludes the terminating NUL; get_sealed_meta must measure it the same way, since the
  // seal covers these bytes.
  MDB_val k{std::strlen(name), const_cast<char *>(name)};
  return put_value(t, t.db.meta, &k, record, size, 0);
}

int32_t unseal(const void *key, size_t key_size, const MDB_val &v, void *out, size_t size) {
  // A 1144-byte record must occupy 1148 bytes; checking first keeps the seal read inside the
  // value.
  if (v.mv_size != size + kSealBytes) return VIZ_E_RECORD_DAMAGED;
  uint32_t seal;
  std::memcpy(&seal, static_cast<const char *>(v.mv_data) + size, kSealBytes);
  if (seal != seal_of(key, key_size, v.mv_data, size)) return VIZ_E_RECORD_DAMAGED;
  // Copied only after the seal matches, so `out` is untouched on damage.
  std::memcpy(out, v.mv_data, size);
  return VIZ_OK;
}

int32_t get_sealed(const Txn &t, MDB_dbi dbi, uint32_t key, void *out, size_t size) {
  MDB_val k{sizeof key, &key}, v;
  if (int rc = mdb_get(t.txn, dbi, &k, &v); rc != 0) return lmdb_status(rc);
  return unseal(&key, sizeof key, v, out, size);
}

int32_t get_sealed_meta(const Txn &t, const char *name, void *out, size_t size) {
  MDB_val k{std::strlen(name), const_cast<char *>(name)}, v;
  if (int rc = mdb_get(t.txn, t.db.meta, &k, &v); rc != 0) return lmdb_status(rc);
  return unseal(name, k.mv_size, v, out, size);
}

}  // namespace quill::viz
