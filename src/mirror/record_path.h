// record_path.h - the form in which a path goes into a path field of a
// repository's record.
#ifndef QUILL_MIRROR_RECORD_PATH_H
#define QUILL_MIRROR_RECORD_PATH_H

#include <cstddef>
#include <cstring>

#include "ports/quillbase.h"
#include "ports/formats/field_tags.h"

namespace quill::mirror {

// The width of a path field, and the most characters a path may have.
constexpr size_t kRecordPathWidth = static_cast<size_t>(records::type::kText);

// Puts the first `length` characters of `text` (at most kRecordPathWidth;
// the caller refuses or cuts a longer text) into `path` as the record holds
// it: trailing blanks dropped, normalised, NUL-terminated.  `text` is not
// changed; the caller blank-pads `path` into the field.
inline void record_path(const char *text, size_t length, char (&path)[kRecordPathWidth + 1]) {
  std::memset(path, 0, sizeof path);
  std::memcpy(path, text, length);
  const int32_t terminated = makeStringTerminated(path, static_cast<int32_t>(kRecordPathWidth));
  fixHistoryFilePath(path, terminated, 1);
}

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_RECORD_PATH_H
