// archive_ops.h - the requests an archive answers, in one table.
//
// Every request of the archive's protocol is one row of QUILL_ARCHIVE_OPS:
//
//   X(Name, value, right, payload in, payload out)
//
//   Name         Op::k<Name>, the request's name everywhere
//   value        the op number in the frame head (never reused)
//   right        what the asking user must hold: None, Read or Configure
//   payload in   the request's record (None: empty; Many(Head, Item): Head,
//                then any number of Item records)
//   payload out  the answer's record, spelled the same way
//
// From the table come the Op enumeration, right_of() and known_op() here,
// the payload sizes the archive checks before it serves a request and the
// records the user library sends and takes (the record types are named in
// the archive user library's protocol header), and the permission gate of
// the configuration library's archive exports.  A request missing from the
// archive's dispatch does not compile, nor does a value used twice (the
// cases of known_op).
//
// Adding a request: add a row with the next free value, the right it
// needs and its records; define any new record in the protocol header;
// serve it in the archive's dispatch; add the user library's function.
#ifndef QUILL_PORTS_ARCHIVE_OPS_H
#define QUILL_PORTS_ARCHIVE_OPS_H

#include <cstdint>

#define QUILL_ARCHIVE_OPS(X)                                                     \
  X(Stop, 1, Configure, None, None)                                              \
  X(Pause, 2, Configure, None, None)                                             \
  X(Process, 3, Configure, None, None)                                           \
  X(Shift, 4, Configure, None, None)                                             \
  X(Bclear, 5, Configure, None, None)                                            \
  X(Mount, 6, Configure, FilesetArgs, MountAnswer)                               \
  X(Dismount, 7, Configure, FilesetArgs, None)                                   \
  X(StartBackup, 8, Configure, None, None)                                       \
  X(StopBackup, 9, Configure, None, None)                                        \
  X(ClearChangeFlags, 10, Configure, None, None)                                 \
  X(SaveCache, 11, Configure, SaveCacheArgs, SaveCacheAnswer)                    \
  X(BackupProgress, 12, Read, None, ProgressAnswer)                              \
  X(RunningStatus, 13, None, None, RunningAnswer)                                \
  X(QueueSummary, 14, None, None, TevQueueSummary)                               \
  X(FilesetSummary, 15, None, SummaryArgs, Many(SummaryAnswer, TevSummaryEntry)) \
  X(ShiftFlag, 16, None, None, FlagAnswer)                                       \
  X(BackupInfo, 17, None, None, TevBackupInfo)                                   \
  X(RepositoryValues, 18, None, None, RepositoryAnswer)                          \
  X(FilesetValues, 19, None, FilesetArgs, FilesetAnswer)                         \
  X(PutPastFuture, 20, Configure, PastFutureArgs, None)                          \
  X(Feed, 21, Configure, Many(FeedHead, TevValue), Many(FeedAnswer, uint8_t))

namespace quill::tev {

enum class Op : uint16_t {
#define QUILL_ARCHIVE_OP_ENUM(name, value, right, in, out) k##name = value,
  QUILL_ARCHIVE_OPS(QUILL_ARCHIVE_OP_ENUM)
#undef QUILL_ARCHIVE_OP_ENUM
};

// The right a request needs of the asking user.
enum class Right { kNone, kRead, kConfigure };

// The right of `op`, as its row names it.  Every row names one: there is
// no default.
constexpr Right right_of(Op op) {
  switch (op) {
#define QUILL_ARCHIVE_OP_RIGHT(name, value, right, in, out) \
  case Op::k##name: return Right::k##right;
    QUILL_ARCHIVE_OPS(QUILL_ARCHIVE_OP_RIGHT)
#undef QUILL_ARCHIVE_OP_RIGHT
  }
  return Right::kConfigure;  // not a row: refused as the strictest right
}

// True when `op` is the value of a row.
constexpr bool known_op(uint16_t op) {
  switch (op) {
#define QUILL_ARCHIVE_OP_KNOWN(name, value, right, in, out) case value:
    QUILL_ARCHIVE_OPS(QUILL_ARCHIVE_OP_KNOWN)
#undef QUILL_ARCHIVE_OP_KNOWN
    return true;
    default: return false;
  }
}

}  // namespace quill::tev

#endif  // QUILL_PORTS_ARCHIVE_OPS_H
