/*
 * Turns the rights the database reports for the calling user into a status code or a plain bool;
 * refusals returned as a status are logged through one helper.
 */
#include "mirror/permission_gate.h"

#include "ports/mirtal.h"
#include "records/status_codes.h"

namespace quill::mirror {
namespace {

int32_t refuse() {
  LogOBXEvent(0, 0, kPermissionDeniedEvent, 0, 0, 0, 0, 0);
  return TEV_E_PERMISSION;
}

int32_t caller_bits(int32_t request) {
  // Starts at 0, so a call that leaves it unset counts as no rights.
  int32_t unused_1 = 0, bits = 0, unused_3 = 0;
  GETDBPERMIS(request, &unused_1, &bits, &unused_3);
  return bits;
}

}  // namespace

int32_t check_configure_permission() {
  return (caller_bits(kConfigureRequest) & kConfigureRights) == kConfigureRights ? TEV_OK : refuse();
}

bool may_configure() { return (caller_bits(kConfigureRequest) & kConfigureRights) == kConfigureRights; }

int32_t check_read_permission() { return (caller_bits(1) & 1) != 0 ? TEV_OK : refuse(); }

}  // namespace quill::mirror
