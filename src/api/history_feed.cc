// Feeding values to the running archive without losing any: what the full
// queue did not take is sent again until it is taken or the time is up;
// what the archive refuses for its content is reported value by value.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "mirror/permission_gate.h"
#include "ports/tevuser.h"
#include "quillapi/quillapi.h"
#include "ports/formats/data_files.h"
#include "records/units.h"

namespace quill::api {
namespace {

static_assert(sizeof(TevHistoryValue) == sizeof(TevValue));
static_assert(TEV_HISTORY_TAKEN == TEVUSER_FEED_TAKEN && TEV_HISTORY_REFUSED == TEVUSER_FEED_REFUSED &&
              TEV_HISTORY_NOT_TAKEN == TEVUSER_FEED_FULL);

constexpr int32_t kMaxFeed = 65536;
// The wait between two sends to a full queue grows from the first to the
// last, so that a queue that drains fast is refilled soon and a stalled
// one is not asked in a tight loop.
constexpr auto kFirstWait = std::chrono::milliseconds(1);
constexpr auto kLastWait = std::chrono::milliseconds(50);

}  // namespace
}  // namespace quill::api

using namespace quill;

extern "C" int32_t tev_history_feed(int32_t repository, const TevHistoryValue *values, int32_t count,
                                    int32_t timeout_ms, int32_t *accepted, uint8_t *outcomes) {
  if (accepted != nullptr) *accepted = 0;
  if (int32_t s = mirror::check_configure_permission(); s != TEV_OK) return s;
  if (count < 0 || count > api::kMaxFeed || (values == nullptr && count > 0)) return TEV_E_ARGUMENT;
  if (outcomes != nullptr && count > 0) std::memset(outcomes, TEV_HISTORY_NOT_TAKEN, static_cast<size_t>(count));
  if (count == 0) return TEV_OK;
  const int32_t r = units::archive_repository(repository);
  const auto patience = std::chrono::milliseconds(std::max(timeout_ms, 0));
  auto deadline = std::chrono::steady_clock::now() + patience;

  // The positions still to send, in order; the archive takes values in
  // order, so what a full queue left is always the tail of the valid ones.
  std::vector<int32_t> left(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) left[static_cast<size_t>(k)] = k;
  std::vector<TevValue> batch;
  std::vector<uint8_t> each;
  int32_t taken = 0;
  bool refused = false;
  auto wait = api::kFirstWait;
  for (;;) {
    batch.resize(left.size());
    each.assign(left.size(), TEVUSER_FEED_FULL);
    for (size_t k = 0; k < left.size(); ++k)
      std::memcpy(&batch[k], &values[left[k]], sizeof(TevValue));
    int32_t got = 0;
    const int32_t s =
        tev_feed_values_each(r, batch.data(), static_cast<int32_t>(batch.size()), &got, each.data());
    if (s != TEVUSER_OK && s != TEVUSER_E_QUEUE_FULL && s != TEVUSER_E_VALUES) {
      if (accepted != nullptr) *accepted = taken;
      return TEV_E_ARCHIVE;
    }
    taken += got;
    std::vector<int32_t> again;
    for (size_t k = 0; k < left.size(); ++k) {
      if (outcomes != nullptr) outcomes[left[k]] = each[k];
      if (each[k] == TEVUSER_FEED_REFUSED) refused = true;
      if (each[k] == TEVUSER_FEED_FULL) again.push_back(left[k]);
    }
    left.swap(again);
    if (left.empty()) break;
    if (got > 0) {  // the queue moves: the wait for room begins anew
      wait = api::kFirstWait;
      deadline = std::chrono::steady_clock::now() + patience;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(wait, deadline - now));
    wait = std::min(wait * 2, decltype(wait)(api::kLastWait));
  }
  if (accepted != nullptr) *accepted = taken;
  if (!left.empty()) return TEV_E_HISTORY_QUEUE_FULL;
  return refused ? TEV_E_HISTORY_REFUSED : TEV_OK;
}
