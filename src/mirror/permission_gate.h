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
