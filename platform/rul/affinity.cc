// The archive's processor and priority, and applying a priority handed
// over to an archive.  Contracts in ports/rul.h.
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "ports/rul.h"
#include "settings.h"

namespace quill::rul {
namespace {

constexpr int32_t kNiceMost = -20;
constexpr int32_t kNiceLeast = 19;
constexpr int64_t kNicePerStep = 5;
constexpr int64_t kNormalPriority = 1;

// A configured value: status RUL_OK with or without a value, or a failure.
int32_t configured(const char *variable, const char *key, std::optional<int32_t> *out) {
  // The lookup has three outcomes: a read failure passes its own status on, an absent value gives
  // RUL_OK with *out still empty, and text that is no whole 32-bit number gives RUL_E_FORMAT.
  const Setting s = lookup_setting(variable, key);
  if (s.status != RUL_OK) return s.status;
  if (!s.value) return RUL_OK;
  *out = parse_int32(*s.value);
  return *out ? RUL_OK : RUL_E_FORMAT;
}

}  // namespace
}  // namespace quill::rul

using namespace quill::rul;

extern "C" {

int32_t GetTEVPrimeAffinityPriority(int32_t *processor, int32_t *priority) {
  if (processor == nullptr || priority == nullptr) return RUL_E_ARGUMENT;
  std::optional<int32_t> p, q;
  if (int32_t s = configured(RUL_PROCESSOR_ENV, "archive.processor", &p); s != RUL_OK) return s;
  if (int32_t s = configured(RUL_PRIORITY_ENV, "archive.priority", &q); s != RUL_OK) return s;
  // Nothing is written until both lookups have succeeded, so a malformed priority leaves
  // *processor alone too. With just one of the two set the result is RUL_OK and the other output
  // keeps what the caller put there.
  if (!p && !q) return RUL_E_NOT_SET;
  if (p) *processor = *p;
  if (q) *priority = *q;
  return RUL_OK;
}

int32_t rul_priority_nice(int32_t priority) {
  // Priority 1 gives nice 0 and each step up lowers it by 5: 2 gives -5, 5 gives -20, 6 gives -25
  // and is clamped to -20, -3 gives 20 and is clamped to 19. The 64-bit product keeps INT32_MIN
  // from overflowing.
  const int64_t nice = kNicePerStep * (kNormalPriority - priority);
  return static_cast<int32_t>(std::clamp<int64_t>(nice, kNiceMost, kNiceLeast));
}

int32_t rul_apply_priority(int32_t *nice_out) {
  if (nice_out != nullptr) *nice_out = 0;
  const char *text = std::getenv(RUL_PRIORITY_VARIABLE);
  if (text == nullptr) return RUL_OK;
  const std::optional<int32_t> priority = parse_int32(text);
  if (!priority) return RUL_E_FORMAT;
  const int32_t nice = rul_priority_nice(*priority);
  // Stored before the system call, so the caller learns the nice value tried even when the result
  // is -errno.
  if (nice_out != nullptr) *nice_out = nice;
  if (setpriority(PRIO_PROCESS, 0, nice) != 0) return -errno;
  return RUL_OK;
}

}  // extern "C"
