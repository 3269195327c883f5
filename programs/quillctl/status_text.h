// status_text.h - the one table of status names and sentences of quillctl.
//
// Every status the library can return has a name (the constant of
// quillapi/status.h) and a sentence an operator understands.  Statuses the
// library passes through from the admin store or the record database are
// named by those stores' own status-text functions.
#ifndef QUILLCTL_STATUS_TEXT_H
#define QUILLCTL_STATUS_TEXT_H

#include <cstdint>
#include <string>

namespace quillctl {

struct StatusText {
  std::string name;      // e.g. "TEV_E_QUEUE_SIZE_RANGE"
  std::string sentence;  // e.g. "the queue size is outside its tuning limits"
};

// The name and sentence of `status`.  The library's own codes come first;
// any other code is looked up in the admin store's and then the record
// database's status table; a code nobody knows is named "UNKNOWN".
StatusText describe_status(int32_t status);

// True when `status` is one of the codes of quillapi/status.h.
bool is_library_status(int32_t status);

// "-2046 TEV_E_QUEUE_SIZE_RANGE: the queue size is outside its tuning limits"
std::string format_status(int32_t status);

}  // namespace quillctl

#endif  // QUILLCTL_STATUS_TEXT_H
