// intent_queries.cc - listing the journal's intents, reading one's plan,
// and setting an intent aside.
#include <lmdb.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "intent_records.h"
#include "ports/viravizodoze.h"
#include "store_env.h"
#include "store_layout.h"

using namespace quill::viz;

extern "C" {

/* Copies every pending intent that passes its seal, in sequence order,
 * and gives their number (damaged ones: GetVIRAvizOdozeDamagedIntents).
 * VIZ_E_ROOM when `capacity` is smaller (nothing copied, *count the number
 * needed); VIZ_E_ARGUMENT for a null count, or a null array when there is
 * something to copy; VIZ_E_NOT_ATTACHED before attach. */
int32_t GetVIRAvizOdozeIntents(int16_t capacity, VizIntent *intents, int16_t *count) {
  if (count == nullptr) return VIZ_E_ARGUMENT;
  *count = 0;
  return read_txn([&](const Txn &t) -> int32_t {
    std::vector<VizIntent> found;
    if (int rc = for_each_intent(t, [&](uint32_t key, const MDB_val &k, const MDB_val &v) {
          VizIntent intent;
          if ((key & kAsideBit) == 0 && read_value(k, v, &intent, nullptr)) found.push_back(intent);
        });
        rc != 0)
      return lmdb_status(rc);
    std::sort(found.begin(), found.end(),
              [](const VizIntent &a, const VizIntent &b) { return a.sequence < b.sequence; });
    *count = static_cast<int16_t>(found.size());
    if (found.empty()) return VIZ_OK;
    if (capacity < 0 || static_cast<size_t>(capacity) < found.size()) return VIZ_E_ROOM;
    if (intents == nullptr) return VIZ_E_ARGUMENT;
    std::memcpy(intents, found.data(), found.size() * sizeof(VizIntent));
    return VIZ_OK;
  });
}

/* Copies the plan stored with the pending intent under the key of
 * `intent` when it still has intent->sequence; *size its length (0: none).
 * VIZ_E_NOT_FOUND when no such intent is pending, VIZ_E_RECORD_DAMAGED
 * when it fails its seal, VIZ_E_ROOM when `capacity` is smaller (*size
 * the room needed), VIZ_E_ARGUMENT for null arguments. */
int32_t GetVIRAvizOdozeIntentPlan(const VizIntent *intent, void *plan, uint32_t capacity, uint32_t *size) {
  if (intent == nullptr || size == nullptr || !valid(*intent)) return VIZ_E_ARGUMENT;
  *size = 0;
  return read_txn([&](const Txn &t) -> int32_t {
    const uint32_t key = key_of(*intent);
    MDB_val k{sizeof key, const_cast<uint32_t *>(&key)}, v;
    if (int rc = mdb_get(t.txn, t.db.intent, &k, &v); rc != 0) return lmdb_status(rc);
    VizIntent stored;
    std::vector<char> bytes;
    if (!read_value(k, v, &stored, &bytes)) return VIZ_E_RECORD_DAMAGED;
    if (stored.sequence != intent->sequence) return VIZ_E_NOT_FOUND;
    *size = static_cast<uint32_t>(bytes.size());
    if (bytes.size() > capacity) return VIZ_E_ROOM;
    if (!bytes.empty()) {
      if (plan == nullptr) return VIZ_E_ARGUMENT;
      std::memcpy(plan, bytes.data(), bytes.size());
    }
    return VIZ_OK;
  });
}

/* Lists, as for GetVIRAvizOdozeIntents, the pending intents that fail
 * their seal (aside: 0) or that were set aside (aside non-zero): kind and
 * repository number are those of the key, sequence 0 for a damaged one,
 * the number it was set aside under otherwise. */
int32_t GetVIRAvizOdozeDamagedIntents(int32_t aside, int16_t capacity, VizIntent *intents, int16_t *count) {
  if (count == nullptr) return VIZ_E_ARGUMENT;
  *count = 0;
  return read_txn([&](const Txn &t) -> int32_t {
    std::vector<VizIntent> found;
    if (int rc = for_each_intent(t, [&](uint32_t key, const MDB_val &k, const MDB_val &v) {
          VizIntent intent;
          if ((key & kAsideBit) == 0 && aside == 0 && !read_value(k, v, &intent, nullptr)) {
            found.push_back(intent_of_key(key));
          } else if ((key & kAsideBit) != 0 && aside != 0 && v.mv_size >= sizeof(uint32_t)) {
            uint32_t original;
            std::memcpy(&original, v.mv_data, sizeof original);
            found.push_back(intent_of_key(original));
            found.back().sequence = key & ~kAsideBit;
          }
        });
        rc != 0)
      return lmdb_status(rc);
    *count = static_cast<int16_t>(found.size());
    if (found.empty()) return VIZ_OK;
    if (capacity < 0 || static_cast<size_t>(capacity) < found.size()) return VIZ_E_ROOM;
    if (intents == nullptr) return VIZ_E_ARGUMENT;
    std::memcpy(intents, found.data(), found.size() * sizeof(VizIntent));
    return VIZ_OK;
  });
}

/* Moves the pending intent under the key of `intent`, whatever it holds,
 * out of the journal into the set-aside intents, in a commit of its own
 * (or the thread's change transaction).  No intent there is no error.
 * VIZ_E_ARGUMENT as StageVIRAvizOdozeIntent. */
int32_t SetAsideVIRAvizOdozeIntent(const VizIntent *intent) {
  if (intent == nullptr || !valid(*intent)) return VIZ_E_ARGUMENT;
  return write_txn([&](const Txn &t) -> int32_t {
    uint32_t key = key_of(*intent);
    MDB_val k{sizeof key, &key}, v;
    if (int rc = mdb_get(t.txn, t.db.intent, &k, &v); rc != 0) return rc == MDB_NOTFOUND ? VIZ_OK : lmdb_status(rc);
    std::vector<char> kept(sizeof key + v.mv_size);
    std::memcpy(kept.data(), &key, sizeof key);
    std::memcpy(kept.data() + sizeof key, v.mv_data, v.mv_size);
    uint32_t aside = kAsideBit | (next_change_counter(t) & ~kAsideBit);
    MDB_val ak{sizeof aside, &aside}, av{kept.size(), kept.data()};
    if (int rc = mdb_put(t.txn, t.db.intent, &ak, &av, 0); rc != 0) return lmdb_status(rc);
    return lmdb_status(del_u32(t, t.db.intent, key));
  });
}

}  // extern "C"
