// quillbase - path, size and string helpers of the configuration system.
//
// Internal size format.  A decoded file set size s (in MiB) is held as:
//   1 <= s <= 2047          : s << 20 (the size in bytes)
//   2048 <= s <= 1050622    : 0x7FF00000 + (s - 2047), the 2^20 - 1 values
//                             above the largest shifted size
//   otherwise               : not representable, encoded as 0
// The format is monotone, so encoded sizes compare like decoded ones, and
// every encoded size decodes back to itself.  A value in the internal form
// that no size encodes to decodes to the whole MiB below it.
#include "ports/quillbase.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr int32_t kShiftedMax = 2047;
constexpr int32_t kShiftedTop = kShiftedMax << 20;  // 0x7FF00000
constexpr int32_t kDecodedMax = kShiftedMax + 0xFFFFF;
constexpr int32_t kPathMax = 255;
}  // namespace

extern "C" {

int32_t EncodeFileSetSizeToInternalFormat(int32_t decoded) {
  if (decoded <= 0 || decoded > kDecodedMax) return 0;
  if (decoded <= kShiftedMax) return decoded << 20;
  return kShiftedTop + (decoded - kShiftedMax);
}

int32_t DecodeFileSetSizeFromInternalFormat(int32_t encoded) {
  if (encoded <= 0) return 0;
  if (encoded > kShiftedTop) return kShiftedMax + (encoded - kShiftedTop);
  return encoded >> 20;
}

int32_t fixHistoryFilePath(char *path, int32_t length, int32_t mode) {
  if (path == nullptr) return 0;
  int32_t in_len = 0;
  while (in_len < length && in_len < kPathMax && path[in_len] != '\0') ++in_len;
  int32_t out = 0;
  for (int32_t i = 0; i < in_len; ++i) {
    char c = path[i] == '\\' ? '/' : path[i];
    if (c == '/' && out > 0 && path[out - 1] == '/') continue;
    path[out++] = c;
  }
  if (mode == 1 && out > 0 && path[out - 1] != '/' && out < kPathMax) path[out++] = '/';
  path[out] = '\0';
  return out;
}

int32_t makeStringTerminated(char *field, int32_t width) {
  if (field == nullptr || width < 0) return 0;
  int32_t n = 0;
  while (n < width && field[n] != '\0') ++n;
  while (n > 0 && field[n - 1] == ' ') --n;
  field[n] = '\0';
  return n;
}

int32_t quill_data_home(char *buffer, size_t size) {
  if (buffer == nullptr || size == 0) return -1;
  const char *home = std::getenv("QUILL_HOME");
  const char *suffix = "";
  if (home == nullptr || *home == '\0') {
    home = std::getenv("XDG_DATA_HOME");
    suffix = "/quill";
    if (home == nullptr || *home == '\0') {
      home = std::getenv("HOME");
      suffix = "/.local/share/quill";
    }
  }
  if (home == nullptr || *home == '\0') return -1;
  size_t a = std::strlen(home), b = std::strlen(suffix);
  if (a + b + 1 > size) return -1;
  std::memcpy(buffer, home, a);
  std::memcpy(buffer + a, suffix, b + 1);
  return static_cast<int32_t>(a + b);
}

}  // extern "C"
