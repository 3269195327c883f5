// protocol.h - the requests between the archive user library and an
// archive process (described in README.md of this folder).
//
// A request and its answer are each one frame: a 16-byte head and a
// payload of head.length bytes.  Payloads are fixed little-endian records
// (the structures below, copied byte for byte).  One connection carries
// any number of request/answer pairs, one after the other.
#ifndef QUILL_PLATFORM_TEVUSER_PROTOCOL_H
#define QUILL_PLATFORM_TEVUSER_PROTOCOL_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "ports/archive_ops.h"
#include "ports/formats/admin_records.h"
#include "ports/tevuser.h"

namespace quill::tev {

static_assert(std::endian::native == std::endian::little, "the frames are little-endian records");

constexpr uint32_t kMagic = 0x43524151;  // "QARC"
constexpr uint16_t kVersion = 2;
// The largest payload either side accepts; a larger head.length is refused.
constexpr uint32_t kMaxPayload = 2u << 20;
// Values per feed request.
constexpr int32_t kMaxFeedValues = 65536;

// Request: status 0.  Answer: the op echoed and the request's result.
struct FrameHead {
  uint32_t magic;
  uint16_t version;
  uint16_t op;
  uint32_t length;
  int32_t status;
};
static_assert(sizeof(FrameHead) == 16);

// ---- request payloads (empty for the requests not listed) ----
struct FilesetArgs {  // kMount, kDismount, kFilesetValues
  int32_t fileset;    // 0-based
  int32_t flags;
};
struct SaveCacheArgs {
  int32_t flags;
  int32_t reserved;
};
struct SummaryArgs {
  int32_t fileset;  // 0-based
  int32_t count;    // 1..TEV_SUMMARY_MAX_COUNT
};
struct PastFutureArgs {
  int32_t has_past, past, has_future, future;
};
struct FeedHead {  // followed by count TevValue records
  uint32_t count;
  uint32_t flags;  // kFeedOutcomes, or 0
};
// The answer carries, after FeedAnswer, one TevFeedOutcome byte per value.
constexpr uint32_t kFeedOutcomes = 1;
static_assert(sizeof(TevValue) == 24);

// ---- answer payloads ----
struct RunningAnswer {
  int32_t state;
  int32_t pid;
  int32_t current_fileset;  // 1-based, 0 none
  int32_t repository;       // 1-based
};
struct MountAnswer {
  int32_t fs_state;
  int32_t reserved;
};
struct SaveCacheAnswer {
  int32_t written;
  int32_t reserved;
};
struct ProgressAnswer {
  int32_t percent;
  int32_t state;
};
struct FlagAnswer {
  int32_t flag;
  int32_t reserved;
};
// kFilesetSummary: this, then `more_count` TevSummaryEntry records.
struct SummaryAnswer {
  int32_t fs_state;
  int32_t entry_count;
  int64_t value_count;
  int64_t first_time_us;
  int64_t last_time_us;
  int64_t data_bytes;
  TevSummaryEntry entries[TEV_SUMMARY_RECORD_ENTRIES];
  int32_t more_count;
  int32_t reserved;
};
// The values in effect, as a repository header whose current members (the
// single member of the future, the past and the file size) hold them in
// the admin store's units; its other members are zero.  Then the counters.
struct RepositoryAnswer {
  RepositoryHeader in_effect;
  int32_t fileset_count;    // file sets mounted
  int32_t current_fileset;  // 1-based, 0 none
  int32_t queue_count;      // values waiting in the queue
  int32_t state;            // TEV_ARCHIVE_*
};
static_assert(sizeof(RepositoryAnswer) == sizeof(RepositoryHeader) + 16, "no padding on the wire");
struct FilesetAnswer {
  int16_t status;
  int16_t reserved_1;
  char path[256];
  uint8_t start[8], end[8];
  int32_t size;  // internal size format
  float threshold;
  int32_t timespan;
  float fill_percent;
  int32_t reserved_2;
};
struct FeedAnswer {
  uint32_t accepted;
  uint32_t refused_full;
  uint32_t refused_values;
  uint32_t reserved;
};

// ---- the records of each request, from the table of archive_ops.h ----
struct None {};  // no payload
struct Many {};  // spelled Many(Head, Item): Head, then any number of Item

// The sizes of one payload column: `fixed` bytes, then whole `item`s when
// `item` is not 0.
template <class T>
struct Payload {
  static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>, "a payload is a record");
  static constexpr size_t fixed = sizeof(T);
  static constexpr size_t item = 0;
};
template <>
struct Payload<None> {
  static constexpr size_t fixed = 0;
  static constexpr size_t item = 0;
};
template <class Head, class Item>
struct Payload<Many(Head, Item)> {
  static constexpr size_t fixed = sizeof(Head);
  static constexpr size_t item = sizeof(Item);
};

template <class T>
constexpr bool fits(size_t n) {
  using P = Payload<T>;
  return P::item == 0 ? n == P::fixed : n >= P::fixed && (n - P::fixed) % P::item == 0;
}

// The records of each row: In<op> is sent, Out<op> answered.
template <Op op>
struct Records;
#define QUILL_ARCHIVE_OP_RECORDS(name, value, right, in, out) \
  template <>                                                 \
  struct Records<Op::k##name> {                               \
    using In = in;                                            \
    using Out = out;                                          \
  };
QUILL_ARCHIVE_OPS(QUILL_ARCHIVE_OP_RECORDS)
#undef QUILL_ARCHIVE_OP_RECORDS

template <Op op>
using In = typename Records<op>::In;
template <Op op>
using Out = typename Records<op>::Out;

// Every row's records are plain records, and their fixed parts fit a frame.
#define QUILL_ARCHIVE_OP_CHECK(name, value, right, in, out) \
  static_assert(Payload<in>::fixed <= kMaxPayload && Payload<out>::fixed <= kMaxPayload, #name);
QUILL_ARCHIVE_OPS(QUILL_ARCHIVE_OP_CHECK)
#undef QUILL_ARCHIVE_OP_CHECK

// True when a request payload of n bytes has the size its op's row gives.
constexpr bool request_fits(Op op, size_t n) {
  switch (op) {
#define QUILL_ARCHIVE_OP_FITS(name, value, right, in, out) \
  case Op::k##name: return fits<In<Op::k##name>>(n);
    QUILL_ARCHIVE_OPS(QUILL_ARCHIVE_OP_FITS)
#undef QUILL_ARCHIVE_OP_FITS
  }
  return false;
}

template <class T>
constexpr bool kRecord = std::is_trivially_copyable_v<T> &&std::is_standard_layout_v<T>;
static_assert(kRecord<RepositoryAnswer> && kRecord<FilesetAnswer> && kRecord<SummaryAnswer>);

// The head of a request, or of an answer with its status.
FrameHead make_head(Op op, uint32_t length, int32_t status = 0);

// Reads exactly n bytes / writes n bytes on a blocking or non-blocking
// socket, waiting at most until `deadline_ms` (CLOCK_MONOTONIC, in ms; a
// negative deadline waits without bound).  Return 0, TEVUSER_E_TIMEOUT, or
// TEVUSER_E_NOT_RUNNING when the peer closed or the socket failed.
int32_t read_all(int fd, void *data, size_t n, int64_t deadline_ms);
int32_t write_all(int fd, const void *data, size_t n, int64_t deadline_ms);

// CLOCK_MONOTONIC now, in milliseconds.
int64_t now_ms();

// "<data directory>/run" and "<data directory>/run/archive-<number>.sock";
// empty when no data directory can be named.
std::string run_directory();
std::string socket_path(int32_t repository_number);

}  // namespace quill::tev

#endif  // QUILL_PLATFORM_TEVUSER_PROTOCOL_H
