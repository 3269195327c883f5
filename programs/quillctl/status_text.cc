// status_text.cc - a status as quillctl prints it, from the library's
// status table.
#include "status_text.h"

#include "quillapi/status.h"

namespace quillctl {

StatusText describe_status(int32_t status) { return {tev_status_name(status), tev_status_text(status)}; }

std::string format_status(int32_t status) {
  StatusText t = describe_status(status);
  return std::to_string(status) + " " + t.name + ": " + t.sentence;
}

}  // namespace quillctl
