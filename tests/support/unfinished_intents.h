// unfinished_intents.h - the intents of the real stores that the record
// database has not applied yet: the changes left unfinished.  (An applied
// intent stays pending until the next admin-store commit clears it.)
#ifndef QUILL_TESTS_SUPPORT_UNFINISHED_INTENTS_H
#define QUILL_TESTS_SUPPORT_UNFINISHED_INTENTS_H

#include <cstdint>
#include <vector>

#include "ports/mirtal.h"
#include "ports/viravizodoze.h"

namespace quill::testing {

inline int16_t unfinished_intents() {
  int16_t count = 0;
  (void)GetVIRAvizOdozeIntents(0, nullptr, &count);
  if (count <= 0) return 0;
  std::vector<VizIntent> intents(static_cast<size_t>(count));
  if (GetVIRAvizOdozeIntents(count, intents.data(), &count) != 0) return -1;
  uint32_t applied = 0;
  if (GetMirtalAppliedSequence(&applied) != 0) return -1;
  int16_t unfinished = 0;
  for (int16_t k = 0; k < count; ++k)
    if (intents[static_cast<size_t>(k)].sequence > applied) ++unfinished;
  return unfinished;
}

}  // namespace quill::testing

#endif  // QUILL_TESTS_SUPPORT_UNFINISHED_INTENTS_H
