// The batch: several calls of one thread in one database transaction,
// committed with the sequence of the admin-store intent they carry out.
#include "connection.h"
#include "ports/mirtal.h"

using namespace quill::mirtal;

extern "C" {

int16_t BeginMirtalBatch(void) {
  try {
    return begin_batch();
  } catch (...) {
    return MIRTAL_E_DATABASE;
  }
}

int16_t EndMirtalBatch(int32_t commit, uint32_t sequence) {
  try {
    return end_batch(commit != 0, sequence);
  } catch (...) {
    return MIRTAL_E_DATABASE;
  }
}

int16_t GetMirtalAppliedSequence(uint32_t *sequence) {
  if (sequence == nullptr) return MIRTAL_E_ARGUMENT;
  try {
    return applied_sequence(sequence);
  } catch (...) {
    return MIRTAL_E_DATABASE;
  }
}

}  // extern "C"
