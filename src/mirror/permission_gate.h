// permission_gate.h - who may change the configuration.
//
// Every function that changes the admin store, the record database or an
// archive passes the gate before it touches anything.  A refused caller
// gets -81 and the record database logs event 17 once for the refused call.
#ifndef QUILL_MIRROR_PERMISSION_GATE_H
#define QUILL_MIRROR_PERMISSION_GATE_H

#include <cstdint>

namespace quill::mirror {

// The rights a caller needs to change the configuration: both bits.
constexpr int32_t kConfigureRights = 0x10080;
// The request passed to the database for the configuration rights.
constexpr int32_t kConfigureRequest = 0x531FF;
// The event logged when a caller is refused.
constexpr int32_t kPermissionDeniedEvent = 17;

// One permission decision per call.  An export opens a PermissionCall
// before its gate: the first gate of the call (or may_configure) asks the
// permission table, and every later gate of the same call, the
// record-database halves' own included, takes that answer instead of
// asking again.  Calls nest (the outermost one decides); outside any
// PermissionCall every gate asks the table.  One thread's calls are its
// own.
class PermissionCall {
 public:
  PermissionCall();
  ~PermissionCall();
  PermissionCall(const PermissionCall &) = delete;
  PermissionCall &operator=(const PermissionCall &) = delete;
};

// Returns 0 when the calling user holds both configuration bits, else logs
// event 17 and returns -81.
int32_t check_configure_permission();

// Whether the calling user holds both configuration bits; logs nothing
// (for work the library does on its own, such as recovery at attach).
bool may_configure();

// The read gate: returns 0 when the calling user holds read bit 1, else
// logs event 17 and returns -81.
int32_t check_read_permission();

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_PERMISSION_GATE_H
