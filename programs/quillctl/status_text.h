// status_text.h - how quillctl names a status: the library's name and
// sentence (tev_status_name, tev_status_text), which cover the library's
// own codes and every code of the admin store and the record database that
// the library passes through.
#ifndef QUILLCTL_STATUS_TEXT_H
#define QUILLCTL_STATUS_TEXT_H

#include <cstdint>
#include <string>

namespace quillctl {

struct StatusText {
  std::string name;      // e.g. "TEV_E_QUEUE_SIZE_RANGE"; "UNKNOWN" for a code nobody documents
  std::string sentence;  // e.g. "the queue size is outside its tuning limits"
};

// The name and sentence of `status`.
StatusText describe_status(int32_t status);

// "-2046 TEV_E_QUEUE_SIZE_RANGE: the queue size is outside its tuning limits"
std::string format_status(int32_t status);

}  // namespace quillctl

#endif  // QUILLCTL_STATUS_TEXT_H
