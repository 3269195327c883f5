// client.h - one request to the archive of a repository.
#ifndef QUILL_PLATFORM_TEVUSER_CLIENT_H
#define QUILL_PLATFORM_TEVUSER_CLIENT_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "protocol.h"

namespace quill::tev {

// True when r (0-based) names a repository number the store can give.
bool valid_repository(int32_t r);

// Sends request `op` with `payload` to the archive of repository r
// (0-based) and waits, within the timeout of this process, for its answer.
// On a 0 result *answer holds the answer's payload; otherwise the result is
// the failure: of the connection (TEVUSER_E_NOT_RUNNING, TEVUSER_E_TIMEOUT,
// TEVUSER_E_PROTOCOL) or the archive's own status.
int32_t request(int32_t r, Op op, const void *payload, size_t length, std::vector<char> *answer);

// request() with an answer of exactly sizeof(T) bytes copied into *out
// (TEVUSER_E_PROTOCOL when its length differs).
template <class T>
int32_t request_record(int32_t r, Op op, const void *payload, size_t length, T *out) {
  std::vector<char> answer;
  if (int32_t s = request(r, op, payload, length, &answer); s != TEVUSER_OK) return s;
  if (answer.size() != sizeof(T)) return TEVUSER_E_PROTOCOL;
  std::memcpy(out, answer.data(), sizeof(T));
  return TEVUSER_OK;
}

}  // namespace quill::tev

#endif  // QUILL_PLATFORM_TEVUSER_CLIENT_H
