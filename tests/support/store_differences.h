// store_differences.h - what tev_compare_stores reports, for tests: the
// differences as a vector, a readable description of them, and the count
// of an event in the record database's log.
#ifndef QUILL_TESTS_SUPPORT_STORE_DIFFERENCES_H
#define QUILL_TESTS_SUPPORT_STORE_DIFFERENCES_H

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "mirtal_admin.h"
#include "quillapi/quillapi.h"

namespace quill::testing {

// Compares (with `repair`, repairs) and gives the differences found;
// *status, when given, the call's status.
inline std::vector<TevStoreDifference> store_differences(int32_t repair = 0, int32_t *status = nullptr) {
  std::vector<TevStoreDifference> out(64);
  int32_t count = 0;
  const int32_t s = tev_compare_stores(repair, out.data(), static_cast<int32_t>(out.size()), &count);
  if (status != nullptr) *status = s;
  out.resize(static_cast<size_t>(count < 64 ? count : 64));
  return out;
}

inline std::string describe(const std::vector<TevStoreDifference> &ds) {
  std::string text;
  for (const TevStoreDifference &d : ds)
    text += "kind " + std::to_string(d.kind) + " repository " + std::to_string(d.repository_number) + " " +
            d.field + ": " + d.admin_value + " / " + d.record_value + "\n";
  return text;
}

// How many events `event` the record database's log holds.
inline int count_events(int32_t event) {
  struct Count {
    int32_t event;
    int n = 0;
  } c{event};
  mirtal_list_events(
      0, INT32_MAX,
      [](const MirtalEvent *e, void *context) {
        auto *count = static_cast<Count *>(context);
        if (e->event == count->event) ++count->n;
        return 0;
      },
      &c);
  return c.n;
}

}  // namespace quill::testing

#endif  // QUILL_TESTS_SUPPORT_STORE_DIFFERENCES_H
