// Reading the history back: the values of a repository's file sets, by
// point and time range, in time order, page by page through a cursor that
// the caller holds.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "api/history_files.h"
#include "api/repository_lookup.h"
#include "mirror/permission_gate.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"

namespace quill::api {
namespace {

// A file set cut back while it is read is read again, at most this often.
constexpr int kReadAttempts = 4;
// The values room made at first (more as needed), and what one span of
// batches may add beyond the values wanted.
constexpr size_t kFirstRoom = 1 << 20;
constexpr size_t kSpanRoom = 8192;

bool active(const FileSetEntry &e) { return e.fs_record_status != 0 && e.fs_record_status != 2; }

bool valid_range(const TevHistoryRange *range) {
  return range->to_us >= range->from_us && range->point_count >= 0 &&
         range->point_count <= TEV_HISTORY_MAX_POINTS && (range->points != nullptr || range->point_count == 0);
}

}  // namespace

// The configured directories of the repository's active file sets, in
// file set number order, each ending in '/'.
int32_t fileset_directories(int32_t repository, std::vector<std::string> *dirs,
                            std::vector<int16_t> *numbers) {
  int16_t index = 0;
  RepositoryHeader header{};
  if (int32_t s = find_repository(repository, &index, &header); s != TEV_OK) return s;
  if (header.fileset_count <= 0) return TEV_OK;
  auto entries = std::make_unique<FileSetEntry[]>(static_cast<size_t>(header.fileset_count));
  int16_t count = 0;
  if (int32_t s = GetVIRAvizOdozeAllFileSetsForOneRepository(index, header.fileset_count, entries.get(), &count);
      s != TEV_OK)
    return s;
  for (int16_t k = 0; k < count; ++k) {
    const FileSetEntry &e = entries[static_cast<size_t>(k)];
    if (!active(e)) continue;
    std::string dir(e.fs_path, strnlen(e.fs_path, sizeof e.fs_path));
    if (dir.empty()) continue;
    if (dir.back() != '/') dir += '/';
    dirs->push_back(std::move(dir));
    if (numbers != nullptr) numbers->push_back(static_cast<int16_t>(k + 1));
  }
  return TEV_OK;
}

namespace {

// The answer straight from the one file set that holds values of the
// range, when they were written in time order and every point is wanted:
// no copy of the values but the one into the caller's array.  False when
// the general read must answer.
bool read_directly(const std::vector<std::string> &dirs, int64_t from, int64_t to, int64_t skip,
                   const PointFilter &points, TevHistoryValue *values, size_t capacity, size_t *n) {
  if (!points.all()) return false;
  // The file set probed is read with the files it was probed with.
  const std::string *only = nullptr;
  std::unique_ptr<OpenedFileset> opened;
  for (const std::string &dir : dirs) {
    auto o = std::make_unique<OpenedFileset>();
    bool has_values = false;
    std::string error;
    if (open_fileset(dir, o.get(), &error) != FilesetRead::kDone ||
        probe_fileset(*o, from, to, &has_values) != FilesetRead::kDone)
      return false;
    if (!has_values) continue;
    if (only != nullptr) return false;
    only = &dir;
    opened = std::move(o);
  }
  if (only == nullptr) return false;
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    if (attempt > 0) {
      std::string error;
      opened = std::make_unique<OpenedFileset>();
      const FilesetRead r = open_fileset(*only, opened.get(), &error);
      if (r == FilesetRead::kReused) continue;
      if (r != FilesetRead::kDone) return false;
    }
    const DirectRead r = read_in_order(*opened, from, to, skip, values, capacity, n);
    if (r == DirectRead::kDone) return true;
    if (r != DirectRead::kReused) return false;
  }
  return false;
}

// The answer from every file set: the values from `from` on, merged in
// time order; values of equal time keep file set order, then the order
// written (the order they were found in).
int32_t read_merged(const std::vector<std::string> &dirs, int64_t from, int64_t to, int64_t skip,
                    const PointFilter &points, TevHistoryValue *values, size_t capacity, size_t *n) {
  const FilesetQuery query{from, to, capacity + static_cast<size_t>(skip), &points};
  ValueBuffer found;
  found.reserve(std::min<size_t>(query.need, kFirstRoom) + kSpanRoom);
  for (const std::string &dir : dirs) {
    const ValueBuffer::Mark mark = found.mark();
    for (int attempt = 0;; ++attempt) {
      std::string error;
      const FilesetRead r = read_fileset(dir, query, &found, &error);
      if (r == FilesetRead::kDone) break;
      found.back_to(mark);
      if (r == FilesetRead::kFailed || attempt + 1 == kReadAttempts) return TEV_E_HISTORY_READ;
    }
  }
  const auto earlier = [](const TevHistoryValue &a, const TevHistoryValue &b) { return a.time_us < b.time_us; };
  if (!found.in_order()) std::stable_sort(found.begin(), found.end(), earlier);
  size_t first = 0;
  for (int64_t left = skip; left > 0 && first < found.size() && found[first].time_us == from; --left) ++first;
  *n = std::min(found.size() - first, capacity);
  if (*n > 0) std::memcpy(values, found.data() + first, *n * sizeof(TevHistoryValue));
  return TEV_OK;
}

int32_t read_history(int32_t repository, const TevHistoryRange *range, TevHistoryCursor *cursor,
                     TevHistoryValue *values, int32_t capacity, int32_t *count) {
  if (count != nullptr) *count = 0;
  if (int32_t s = mirror::check_read_permission(); s != TEV_OK) return s;
  if (range == nullptr || cursor == nullptr || values == nullptr || count == nullptr || capacity < 1 ||
      !api::valid_range(range) || cursor->skip < 0)
    return TEV_E_ARGUMENT;
  if (cursor->started != 0 && cursor->done != 0) return TEV_OK;
  std::vector<std::string> dirs;
  if (int32_t s = api::fileset_directories(repository, &dirs, nullptr); s != TEV_OK) return s;

  const bool resumed = cursor->started != 0;
  const int64_t from = resumed ? std::max(cursor->next_us, range->from_us) : range->from_us;
  const int64_t skip = resumed && cursor->next_us >= range->from_us ? cursor->skip : 0;
  const api::PointFilter points(range->points, range->point_count);
  size_t n = 0;
  if (!read_directly(dirs, from, range->to_us, skip, points, values, static_cast<size_t>(capacity), &n)) {
    if (int32_t s = read_merged(dirs, from, range->to_us, skip, points, values, static_cast<size_t>(capacity), &n);
        s != TEV_OK)
      return s;
  }
  *count = static_cast<int32_t>(n);

  cursor->started = 1;
  if (n < static_cast<size_t>(capacity)) {
    cursor->done = 1;
  } else {
    const int64_t last = values[n - 1].time_us;
    int64_t at_last = 0;
    for (size_t k = n; k > 0 && values[k - 1].time_us == last; --k) ++at_last;
    cursor->skip = last == from ? skip + at_last : at_last;
    cursor->next_us = last;
  }
  return TEV_OK;
}

}  // namespace
}  // namespace quill::api

using namespace quill;

extern "C" int32_t tev_history_read(int32_t repository, const TevHistoryRange *range, TevHistoryCursor *cursor,
                                    TevHistoryValue *values, int32_t capacity, int32_t *count) {
  try {
    return api::read_history(repository, range, cursor, values, capacity, count);
  } catch (const std::bad_alloc &) {
    if (count != nullptr) *count = 0;
    return TEV_E_NO_MEMORY;
  }
}
