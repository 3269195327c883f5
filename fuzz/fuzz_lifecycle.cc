// fuzz_lifecycle - sequences of calls of the lifecycle exports on the real
// stores (fuzz_driver.h).
#include "fuzz_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static quill::fuzz::Driver driver(quill::fuzz::lifecycle_ops());
  driver.run(data, size);
  return 0;
}
