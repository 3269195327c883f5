// intent_records.h - the keys and stored values of the journal's intents
// (journal.cc, intent_queries.cc).
//
// An intent lives in the "intent" database under its key: the repository
// number (1..32767) for CHANGE and CREATION, 0 for TUNING, kAllKey for
// ALL.  Its value is the VizIntent followed by the plan the library gave,
// sealed as one record.  One that was set aside lies under kAsideBit | n,
// its value the key it had followed by the bytes it held.
#ifndef QUILL_VIRAVIZODOZE_INTENT_RECORDS_H
#define QUILL_VIRAVIZODOZE_INTENT_RECORDS_H

#include <lmdb.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ports/viravizodoze.h"
#include "record_seal.h"
#include "store_env.h"
#include "store_layout.h"

namespace quill::viz {

inline constexpr uint32_t kTuningKey32 = 0;
inline constexpr uint32_t kAllKey = 0x10000;
inline constexpr uint32_t kAsideBit = 0x80000000u;

inline uint32_t key_of(const VizIntent &intent) {
  switch (intent.kind) {
    case VIZ_INTENT_TUNING: return kTuningKey32;
    case VIZ_INTENT_ALL: return kAllKey;
    default: return static_cast<uint16_t>(intent.repository_number);
  }
}

// The intent a key stands for when its value cannot be read.
inline VizIntent intent_of_key(uint32_t key) {
  if (key == kTuningKey32) return VizIntent{VIZ_INTENT_TUNING, 0, 0, 0};
  if (key == kAllKey) return VizIntent{VIZ_INTENT_ALL, 0, 0, 0};
  return VizIntent{VIZ_INTENT_CHANGE, static_cast<int32_t>(key), 0, 0};
}

// The intent and plan of a stored value; false when it fails its seal.
inline bool read_value(const MDB_val &k, const MDB_val &v, VizIntent *intent, std::vector<char> *plan) {
  if (k.mv_size != sizeof(uint32_t) || v.mv_size < sizeof(VizIntent) + kSealBytes) return false;
  const size_t size = v.mv_size - kSealBytes;
  uint32_t seal;
  std::memcpy(&seal, static_cast<const char *>(v.mv_data) + size, kSealBytes);
  if (seal != seal_of(k.mv_data, k.mv_size, v.mv_data, size)) return false;
  std::memcpy(intent, v.mv_data, sizeof *intent);
  if (plan != nullptr)
    plan->assign(static_cast<const char *>(v.mv_data) + sizeof *intent, static_cast<const char *>(v.mv_data) + size);
  return true;
}

// Every key of the intent database with its value, in key order.
template <class Fn>
int for_each_intent(const Txn &t, Fn &&fn) {
  MDB_cursor *cursor = nullptr;
  if (int rc = mdb_cursor_open(t.txn, t.db.intent, &cursor); rc != 0) return rc;
  MDB_val k, v;
  for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0; rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT))
    if (k.mv_size == sizeof(uint32_t)) {
      uint32_t key;
      std::memcpy(&key, k.mv_data, sizeof key);
      fn(key, k, v);
    }
  mdb_cursor_close(cursor);
  return 0;
}

inline bool valid(const VizIntent &intent) {
  switch (intent.kind) {
    case VIZ_INTENT_CHANGE:
    case VIZ_INTENT_CREATION:
      return intent.repository_number > 0 && intent.repository_number <= static_cast<int32_t>(kMaxRecords);
    case VIZ_INTENT_TUNING:
    case VIZ_INTENT_ALL: return true;
    default: return false;
  }
}

}  // namespace quill::viz

#endif  // QUILL_VIRAVIZODOZE_INTENT_RECORDS_H
