// failure.cc - building the message of a refused call.
#include "failure.h"

#include "status_text.h"

namespace quillctl {

void refuse(int32_t status, const std::string &detail) {
  std::string message = format_status(status);
  if (!detail.empty()) message += ".\n  " + detail;
  throw Failure(kExitRefused, message, status);
}

void usage_error(const std::string &message) { throw Failure(kExitUsage, message); }

}  // namespace quillctl
