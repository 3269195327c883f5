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

// Request `op` with the fixed records its row of the table names: `args`
// (None{} for an empty payload) sent, the answer copied into *out (an
// answer of exactly its size), or, for an answer of None, any answer taken
// and dropped.  A record of another type does not compile.
template <Op op>
int32_t call(int32_t r, const In<op> &args, Out<op> *out) {
  static_assert(Payload<In<op>>::item == 0 && Payload<Out<op>>::item == 0, "fixed records only");
  const void *payload = Payload<In<op>>::fixed == 0 ? nullptr : &args;
  if constexpr (std::is_same_v<Out<op>, None>) {
    std::vector<char> answer;
    return request(r, op, payload, Payload<In<op>>::fixed, &answer);
  } else {
    return request_record(r, op, payload, Payload<In<op>>::fixed, out);
  }
}

}  // namespace quill::tev

#endif  // QUILL_PLATFORM_TEVUSER_CLIENT_H
