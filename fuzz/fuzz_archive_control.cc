// fuzz_archive_control - sequences of calls of the archive_control exports on the real
// stores (fuzz_driver.h).
#include "fuzz_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static quill::fuzz::Driver driver(quill::fuzz::with_fileset_creation(quill::fuzz::archive_control_ops()));
  driver.run(data, size);
  return 0;
}
