// table.h - aligned plain-text tables for people.
#ifndef QUILLCTL_TABLE_H
#define QUILLCTL_TABLE_H

#include <ostream>
#include <string>
#include <vector>

namespace quillctl {

// Columns are left-aligned and separated by two spaces; a header row (when
// headers are given) is followed by a rule of dashes.  Lines carry no
// trailing blanks.
class Table {
 public:
  explicit Table(std::vector<std::string> headers = {}) : headers_(std::move(headers)) {}
  void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  bool empty() const { return rows_.empty(); }
  void print(std::ostream &out) const;

  // Whether print() writes the header row and its rule (default true);
  // for the whole process, as --no-headers asks.
  static void show_headers(bool show) { headers_shown_ = show; }

 private:
  static inline bool headers_shown_ = true;
  std::vector<std::string> headers_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace quillctl

#endif  // QUILLCTL_TABLE_H
