// failure.cc - building the message of a refused call.
#include "failure.h"

#include "safe_output.h"
#include "status_text.h"

namespace quillctl {

void refuse(int32_t status, const std::string &detail) {
  std::string message = format_status(status);
  // The detail is one line: a name in it cannot forge another.
  if (!detail.empty()) message += ".\n  " + escape_controls(detail);
  throw Failure(kExitRefused, message, status);
}

void usage_error(const std::string &message) { throw Failure(kExitUsage, message); }

}  // namespace quillctl
