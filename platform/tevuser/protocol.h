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

#include "ports/tevuser.h"

namespace quill::tev {

static_assert(std::endian::native == std::endian::little, "the frames are little-endian records");

constexpr uint32_t kMagic = 0x43524151;  // "QARC"
constexpr uint16_t kVersion = 1;
// The largest payload either side accepts; a larger head.length is refused.
constexpr uint32_t kMaxPayload = 2u << 20;
// Values per feed request.
constexpr int32_t kMaxFeedValues = 65536;

enum class Op : uint16_t {
  kStop = 1,
  kPause = 2,
  kProcess = 3,
  kShift = 4,
  kBclear = 5,
  kMount = 6,
  kDismount = 7,
  kStartBackup = 8,
  kStopBackup = 9,
  kClearChangeFlags = 10,
  kSaveCache = 11,
  kBackupProgress = 12,
  kRunningStatus = 13,
  kQueueSummary = 14,
  kFilesetSummary = 15,
  kShiftFlag = 16,
  kBackupInfo = 17,
  kRepositoryValues = 18,
  kFilesetValues = 19,
  kPutPastFuture = 20,
  kFeed = 21,
};

// The right a request needs of the asking user.
enum class Right { kNone, kRead, kConfigure };
Right right_of(Op op);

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
struct RepositoryAnswer {
  char path[256];
  char backup_path[256];
  int32_t numpts, queue_size;
  float threshold;
  int32_t timespan, cache, insert_size, empty_filesets;
  int32_t filesize;  // internal size format
  int32_t future, past;
  int32_t fileset_count, current_fileset, queue_count, state;
};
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
