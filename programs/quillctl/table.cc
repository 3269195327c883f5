// table.cc - printing aligned tables.
#include "table.h"

#include <algorithm>

#include "safe_output.h"

namespace quillctl {
namespace {

// The columns `text` takes on a terminal: its UTF-8 characters (bytes that
// do not continue a character), so that "größe" is five wide, not seven.
std::size_t width(const std::string &text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void print_row(std::ostream &out, const std::vector<std::string> &row,
               const std::vector<std::size_t> &widths) {
  std::string line;
  for (std::size_t c = 0; c < row.size(); ++c) {
    if (c > 0) line += "  ";
    line += row[c];
    if (c + 1 < row.size()) line.append(widths[c] - width(row[c]), ' ');
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  out << line << '\n';
}

}  // namespace

void Table::print(std::ostream &out) const {
  // A cell is one line: a name's newline or tab is shown escaped.
  std::vector<std::vector<std::string>> rows = rows_;
  for (auto &row : rows)
    for (std::string &cell : row) cell = escape_controls(cell);
  std::size_t columns = headers_.size();
  for (const auto &row : rows) columns = std::max(columns, row.size());
  std::vector<std::size_t> widths(columns, 0);
  auto measure = [&](const std::vector<std::string> &row) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], width(row[c]));
  };
  if (headers_shown_) measure(headers_);
  for (const auto &row : rows) measure(row);
  if (!headers_.empty() && headers_shown_) {
    print_row(out, headers_, widths);
    std::vector<std::string> rule;
    for (std::size_t c = 0; c < headers_.size(); ++c)
      rule.emplace_back(headers_[c].empty() ? 0 : widths[c], '-');
    print_row(out, rule, widths);
  }
  for (const auto &row : rows) print_row(out, row, widths);
}

}  // namespace quillctl
