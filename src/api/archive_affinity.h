// archive_affinity.h - the processor mask an archive process is started
// with.
#ifndef QUILL_API_ARCHIVE_AFFINITY_H
#define QUILL_API_ARCHIVE_AFFINITY_H

#include <cstdint>

namespace quill::api {

// No processor configured for the archive.
inline constexpr int32_t kNoProcessor = -1;
// The priority an archive gets when none is configured.
inline constexpr int32_t kNormalPriority = 1;

// The mask for configured processor `processor`: bit p for processor p
// from 0 to 31, and 0 for anything else (none configured, a negative
// number, 32 or more).  A mask of 0 leaves the process with the mask it
// inherits.
constexpr uint32_t archive_affinity_mask(int32_t processor) {
  return processor >= 0 && processor < 32 ? uint32_t{1} << processor : 0;
}

}  // namespace quill::api

#endif  // QUILL_API_ARCHIVE_AFFINITY_H
