// history_files.h - reading the values of one file set's data files, as
// the history read export needs them.
#ifndef QUILL_API_HISTORY_FILES_H
#define QUILL_API_HISTORY_FILES_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/history_keys.h"
#include "quillapi/history.h"

namespace quill::api {

// The points a read wants: every point, or the listed ones.
class PointFilter {
 public:
  PointFilter(const uint32_t *points, int32_t count);
  bool all() const { return all_; }
  bool wants(uint32_t point) const {
    if (all_) return true;
    if (point < mask_.size()) return mask_[point] != 0;
    return std::binary_search(large_.begin(), large_.end(), point);
  }

 private:
  bool all_ = true;
  std::vector<uint8_t> mask_;    // 1 for each wanted point below the mask's size
  std::vector<uint32_t> large_;  // the wanted points beyond it, sorted
};

// A growing array of values whose new room is left uninitialised: the
// records read into it fill it, so nothing is written twice.  It notes
// whether the values came in time order, so that sorting is skipped
// without another pass over them.
class ValueBuffer {
 public:
  size_t size() const { return size_; }
  TevHistoryValue *data() { return data_.get(); }
  TevHistoryValue *begin() { return data_.get(); }
  TevHistoryValue *end() { return data_.get() + size_; }
  const TevHistoryValue &operator[](size_t k) const { return data_[k]; }
  void reserve(size_t n) {
    if (n <= capacity_) return;
    std::unique_ptr<TevHistoryValue[]> bigger(new TevHistoryValue[n]);
    if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_ * sizeof(TevHistoryValue));
    data_ = std::move(bigger);
    capacity_ = n;
  }
  // Room for n more values at the end; returns the first of them.
  TevHistoryValue *extend(size_t n) {
    if (size_ + n > capacity_) reserve(std::max(size_ + n, 2 * capacity_));
    size_ += n;
    return data_.get() + size_ - n;
  }
  void push_back(const TevHistoryValue &v) {
    *extend(1) = v;
    ordered(v.time_us);
  }
  // Notes the time of a value put in with extend(), in the order put in.
  void ordered(int64_t time_us) {
    in_order_ = in_order_ && time_us >= last_;
    last_ = time_us;
  }
  bool in_order() const { return in_order_; }

  struct Mark {
    size_t size;
    bool in_order;
    int64_t last;
  };
  Mark mark() const { return {size_, in_order_, last_}; }
  void back_to(const Mark &m) {
    size_ = m.size;
    in_order_ = m.in_order;
    last_ = m.last;
  }

 private:
  std::unique_ptr<TevHistoryValue[]> data_;
  size_t size_ = 0, capacity_ = 0;
  bool in_order_ = true;
  int64_t last_ = INT64_MIN;
};

struct FilesetQuery {
  int64_t from_us;    // first time wanted
  int64_t to_us;      // last time wanted
  size_t need;        // values wanted from from_us on; more may come
  const PointFilter *points;
};

// The outcome of reading one file set.
enum class FilesetRead { kDone, kReused, kFailed };

// Appends the values of the file set in directory `dir` (ending in '/')
// that lie in [from_us, to_us] and are wanted, in the order written, to
// *out.  Reading stops once `need` values were found and the batches left
// all begin after the latest of them; nothing is missed before that.
// Only records that whole key entries cover are read.  Missing data files,
// files that are no regular files or symbolic links, and files of another
// format hold no values (kDone).  kReused: the file set was cut back or
// rewritten while it was read (read it again); kFailed: a file could not
// be read, *error says which.
FilesetRead read_fileset(const std::string &dir, const FilesetQuery &query, ValueBuffer *out, std::string *error);

// One file set's data files opened, and its whole key entries.
struct OpenedFileset {
  DataFiles f;
  KeyScan scan;
  KeyEntries keys{-1, 0};
};

// Opens the data files of the file set in `dir` (ending in '/') and finds
// its whole key entries.  A file set without data files of this format
// has none (kDone); kReused and kFailed as for read_fileset.
FilesetRead open_fileset(const std::string &dir, OpenedFileset *o, std::string *error);

// Whether the opened file set has a batch that reaches into [from_us,
// to_us] (kDone), or kReused: arc.key no longer holds its entries.
FilesetRead probe_fileset(OpenedFileset &o, int64_t from_us, int64_t to_us, bool *has_values);

// The values of [from_us, to_us], every point, of one opened file set
// straight into values[0 .. capacity - 1] in the order written, the first
// `skip` values at from_us left out: the answer when this file set alone
// holds values of the range and they were written in time order.
// kNotInOrder: they were not (nothing is promised of values then);
// kReused: the file set was cut back or rewritten while it was read.
enum class DirectRead { kDone, kNotInOrder, kReused };
DirectRead read_in_order(OpenedFileset &o, int64_t from_us, int64_t to_us, int64_t skip, TevHistoryValue *values,
                         size_t capacity, size_t *count);

// The configured directories of the repository's active file sets, in
// file set number order, each ending in '/', and their numbers (numbers
// may be null).  Returns 0, -3 or the admin store's status.
int32_t fileset_directories(int32_t repository, std::vector<std::string> *dirs, std::vector<int16_t> *numbers);

}  // namespace quill::api

#endif  // QUILL_API_HISTORY_FILES_H
