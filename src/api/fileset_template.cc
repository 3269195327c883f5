/*
 * Splits a template path into prefix, start number and width, and builds a run's directories from
 * these parts. For example, /d/fs007/ gives the prefix /d/fs, start 7 and width 3, and number 12
 * then becomes /d/fs012/. Before a run is used, check_run can test its end by building the last
 * directory.
 */
#include "api/fileset_template.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "quillapi/status.h"

namespace quill::api {
namespace {

constexpr char kSeparator = '/';

}  // namespace

int32_t split_numbered_path(const char *path, NumberedPath *out) {
  if (path == nullptr) return TEV_E_PATH_NULL;
  const size_t length = strnlen(path, records::kPathField);
  if (length > static_cast<size_t>(records::kPathMaxChars)) return TEV_E_ARGUMENT;
  size_t end = length;
  if (end > 0 && path[end - 1] == kSeparator) --end;
  size_t begin = end;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(path[begin - 1]))) {
    // Tested before the digit is counted, so 15 digits pass and a sixteenth is refused.
    if (end - begin == static_cast<size_t>(kTemplateDigits)) return TEV_E_TEMPLATE_DIGITS;
    --begin;
  }
  if (begin == end) return TEV_E_PROBE;
  int64_t start = 0;
  // At most 15 digits always fit; the conversion is checked all the same.
  if (std::from_chars(path + begin, path + end, start).ec != std::errc{}) return TEV_E_TEMPLATE_DIGITS;
  std::memcpy(out->prefix, path, begin);
  out->prefix[begin] = '\0';
  out->prefix_length = begin;
  out->start = start;
  out->width = static_cast<int32_t>(end - begin);
  return TEV_OK;
}

int32_t format_fileset_number(int32_t number, int32_t width, char *out, size_t size) {
  const int n = std::snprintf(out, size, "%0*d", width < 1 ? 1 : width, number);
  // snprintf returns the length it needed, so a result equal to size already means the text was
  // cut.
  return n >= 0 && static_cast<size_t>(n) < size ? n : -1;
}

int32_t check_run(const NumberedPath &t, int32_t count) {
  if (count <= 0) return TEV_OK;
  const int64_t last = t.start + count - 1;
  // Compared in 64 bits before the cast below: start 32760 with count 8 ends at 32767 and passes,
  // while count 9 is refused.
  if (last > kHighestRunNumber) return TEV_E_ARGUMENT;
  char path[records::kPathField];
  // Numbers grow, so the last directory is the longest.
  return numbered_path(t, static_cast<int32_t>(last), path);
}

int32_t numbered_path(const NumberedPath &t, int32_t number, char (&out)[records::kPathField]) {
  char digits[16];
  const int32_t n = format_fileset_number(number, t.width, digits, sizeof digits);
  if (n < 0 || t.prefix_length + static_cast<size_t>(n) + 1 > static_cast<size_t>(records::kPathMaxChars))
    return TEV_E_ARGUMENT;
  std::memcpy(out, t.prefix, t.prefix_length);
  std::memcpy(out + t.prefix_length, digits, static_cast<size_t>(n));
  out[t.prefix_length + static_cast<size_t>(n)] = kSeparator;
  out[t.prefix_length + static_cast<size_t>(n) + 1] = '\0';
  return TEV_OK;
}

}  // namespace quill::api
