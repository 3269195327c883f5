// tuning.cc - the tuning data with its change counter.
//
// The tuning data has no byte of its own for a counter, so the store keeps
// it beside the record ("tuning_counter" in meta), from the same sequence
// as the records' counters.  A read-modify-write that carries the counter
// it read is refused as stale when another write came in between.
#include "ports/viravizodoze.h"
#include "record_fields.h"
#include "record_seal.h"
#include "store_layout.h"

namespace quill::viz {

int32_t put_tuning(const Txn &t, const TuningData &tuning, uint32_t expected) {
  if (expected != 0 && expected != tuning_counter(t)) return VIZ_E_STALE;
  const uint32_t counter = next_change_counter(t);
  int rc = put_sealed_meta(t, kTuningKey, &tuning, sizeof tuning);
  if (rc == 0) rc = put_sealed_meta(t, kTuningCounterKey, &counter, sizeof counter);
  return lmdb_status(rc);
}

}  // namespace quill::viz

using namespace quill::viz;

extern "C" {

/* Copies the whole TuningData and its change counter (never 0).  VIZ_E_ARGUMENT for a null argument,
 * VIZ_E_NOT_ATTACHED before attach, VIZ_E_RECORD_DAMAGED when the stored
 * tuning data fails its seal. */
int32_t GetVIRAvizOdozeTuningDataCounted(TuningData *tuning, uint32_t *change_counter) {
  if (tuning == nullptr || change_counter == nullptr) return VIZ_E_ARGUMENT;
  return read_txn([&](const Txn &t) -> int32_t {
    *change_counter = tuning_counter(t);
    return read_tuning(t, tuning);
  });
}

/* Stores the whole TuningData when `change_counter` is 0 or the counter
 * the store holds now.  VIZ_E_STALE when the tuning data was written since
 * that counter was read; VIZ_E_ARGUMENT for a null record,
 * VIZ_E_BAD_RECORD for a text without terminator, VIZ_E_NOT_ATTACHED
 * before attach.  Nothing is written on any failure. */
int32_t PutVIRAvizOdozeTuningDataCounted(const TuningData *tuning, uint32_t change_counter) {
  if (tuning == nullptr) return VIZ_E_ARGUMENT;
  TuningData copy = *tuning;
  if (!canonicalise_text(&copy, tuning_fields())) return VIZ_E_BAD_RECORD;
  return write_txn([&](const Txn &t) -> int32_t { return put_tuning(t, copy, change_counter); });
}

}  // extern "C"
