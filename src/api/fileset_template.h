// fileset_template.h - the numbered directories of a run of file sets.
//
// A template is a normalised path ending in a decimal number of 1 to 15
// digits, optionally followed by the separator '/'.  The run's directories
// are the characters before the number, then start, start + 1, ... written
// with at least as many digits as the template's number (zeros on the
// left), then '/'.
#ifndef QUILL_API_FILESET_TEMPLATE_H
#define QUILL_API_FILESET_TEMPLATE_H

#include <cstddef>
#include <cstdint>

#include "ports/formats/limits.h"

namespace quill::api {

// The most digits a template's number may have.
inline constexpr int32_t kTemplateDigits = 15;
// The highest number a file set directory of a run may carry: numbers are
// signed 16-bit.
inline constexpr int64_t kHighestRunNumber = INT16_MAX;

struct NumberedPath {
  char prefix[records::kPathField] = {};
  size_t prefix_length = 0;
  int64_t start = 0;  // up to 15 digits: wider than any file set number
  int32_t width = 0;  // digits of the template's number
};

// Splits `path` (NUL-terminated) into prefix, start number and width.
// Returns 0, -2037 (path null), -10 (more than 255 characters), -2055 (a
// number of 16 digits or more) or -2042 (no number before the end or the
// final '/'; an empty path included).
int32_t split_numbered_path(const char *path, NumberedPath *out);

// Writes `number` in decimal, padded on the left with '0' to `width`
// digits when it has fewer, into `out` (`size` bytes, terminated).
// Returns the number of characters, or -1 when they do not fit.
int32_t format_fileset_number(int32_t number, int32_t width, char *out, size_t size);

// Checks that a run of `count` directories from `t` stays within the
// numbers a file set can carry and that every directory fits in a path
// field: -10 when the last number passes 32767 or its path would have 256
// characters or more, else 0.  A count of 0 or less always passes.
int32_t check_run(const NumberedPath &t, int32_t count);

// The directory of `number` of the run into `out`: prefix, number, '/'.
// Returns 0, or -10 when it would not fit in 255 characters.
int32_t numbered_path(const NumberedPath &t, int32_t number, char (&out)[records::kPathField]);

}  // namespace quill::api

#endif  // QUILL_API_FILESET_TEMPLATE_H
