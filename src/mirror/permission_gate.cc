/*
 * Turns the permission bits the database reports into a yes or no, and logs an event when a gate
 * refuses. While a PermissionCall is open, the answers are kept per thread, so nested gates share
 * one lookup for each kind of request.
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

int32_t asked_bits(int32_t request) {
  int32_t unused_1 = 0, bits = 0, unused_3 = 0;
  GETDBPERMIS(request, &unused_1, &bits, &unused_3);
  return bits;
}

// The decision of the thread's current call: the bits answered to each
// request the call has asked.
struct CallDecision {
  int depth = 0;
  bool configure_known = false, read_known = false;
  int32_t configure_bits = 0, read_bits = 0;
};
thread_local CallDecision t_call;

int32_t caller_bits(int32_t request) {
  if (t_call.depth == 0) return asked_bits(request);
  // There are two slots only: every request other than kConfigureRequest shares the read slot,
  // which works because 1 is the only other request passed here.
  const bool read = request != kConfigureRequest;
  bool &known = read ? t_call.read_known : t_call.configure_known;
  int32_t &bits = read ? t_call.read_bits : t_call.configure_bits;
  if (!known) {
    bits = asked_bits(request);
    known = true;
  }
  return bits;
}

}  // namespace

PermissionCall::PermissionCall() {
  // Only the outermost call clears the answers; without that, a later call would reuse the bits of
  // an earlier one.
  if (t_call.depth++ == 0) t_call = CallDecision{1};
}

PermissionCall::~PermissionCall() { --t_call.depth; }

int32_t check_configure_permission() {
  return (caller_bits(kConfigureRequest) & kConfigureRights) == kConfigureRights ? TEV_OK : refuse();
}

bool may_configure() { return (caller_bits(kConfigureRequest) & kConfigureRights) == kConfigureRights; }

int32_t check_read_permission() { return (caller_bits(1) & 1) != 0 ? TEV_OK : refuse(); }

}  // namespace quill::mirror
