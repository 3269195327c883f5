// fake_backend.cc - the contract suites on the in-memory fakes.
#include "backend.h"
#include "fakes/fakes.h"

namespace quill::contract {

// Forwards the hooks of the contract suites to the in-memory fakes. Starting and ending a test
// both reset the same global state, and only the events need converting, into plain arrays of
// eight numbers.
void begin_stores() { fakes::reset(); }

void end_stores() { fakes::reset(); }

void wipe_admin_store() { fakes::wipe_admin_store(); }

void set_permission_bits(int32_t bits) { fakes::set_permission_bits(bits); }

std::vector<std::array<int32_t, 8>> events() {
  std::vector<std::array<int32_t, 8>> out;
  for (const fakes::Event &e : fakes::events())
    out.push_back({e.source, e.severity, e.event, e.arg_1, e.arg_2, e.arg_3, e.arg_4, e.arg_5});
  return out;
}

}  // namespace quill::contract
