// fileset_view.cc - a repository's file sets as quillctl reads and shows
// them.
#include "fileset_view.h"

#include "time_text.h"

#include <charconv>
#include <cstring>
#include <type_traits>

#include "failure.h"
#include "parameters.h"

namespace quillctl {

namespace rec = quill::records;

// run_lifecycle compares the raw codes 2 and 3 to tell a deleted file set from one never used, so
// these texts and those comparisons have to change together.
std::string record_status_text(int32_t s) {
  switch (s) {
    case 0: return "free";
    case 1: return "in use";
    case 2: return "deleted";
    case 3: return "added";
    default: return "status " + std::to_string(s);
  }
}

// Counts through the description in its own order, so the result matches the `at` counters of
// read_copy() and rows(). An unknown name gives kFileSetFieldCount, one past the last slot;
// callers index with the result directly and must pass a name the description has.
std::size_t field_index(std::string_view name) {
  std::size_t k = 0, found = rec::kFileSetFieldCount;
  rec::for_each_of(rec::kFileSetFields, [&](const auto &f) {
    if (f.name == name) found = k;
    ++k;
  });
  return found;
}

int16_t fileset_number(const std::string &arg) {
  int16_t n = 0;
  // from_chars stops at the first character that does not fit, so the end test is what rejects
  // "12x". "40000" overflows int16_t and fails through ec; "0" and "-1" parse and fail n < 1.
  auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), n);
  if (ec != std::errc() || end != arg.data() + arg.size() || n < 1)
    usage_error("file set number '" + arg + "' is not a number from 1 to 32767");
  return n;
}

FileSetCopy read_copy(int32_t which, int16_t repo, int16_t fs) {
  constexpr std::size_t n = rec::kFileSetFieldCount;
  // Each typed array has a slot for every field, so one index works whatever the field's type. The
  // arrays are sized once and must not grow while `out` points into them.
  std::vector<int16_t> words(n);
  std::vector<int32_t> ints(n);
  std::vector<float> reals(n);
  char path[256] = {};
  rec::FileSetOutputs out;
  std::size_t k = 0;
  rec::for_each_of(rec::kFileSetFields, [&](const auto &f) {
    const std::size_t at = k++;
    using I = rec::ValueOf<decltype(f)>;
    // k has already moved on, so skipping a field without an output leaves the later indexes
    // right.
    if (f.out == nullptr) return;
    // A char field is pointed at the one shared buffer, so a second text output in the description
    // would need a buffer of its own.
    if constexpr (std::is_same_v<I, char>) out.*f.out = path;
    if constexpr (std::is_same_v<I, int16_t>) out.*f.out = &words[at];
    if constexpr (std::is_same_v<I, int32_t>) out.*f.out = &ints[at];
    if constexpr (std::is_same_v<I, float>) out.*f.out = &reals[at];
  });
  check(
      tev_get_fs_parameters_V3(which, repo, fs, out.status, out.record_status, out.path, out.use_global_flag,
                               out.size, out.threshold, out.timespan, out.status_value),
      "file set " + std::to_string(fs) + " of repository " + std::to_string(repo) + " could not be read");
  FileSetCopy c;
  k = 0;
  // Repeats the walk in the same order, so `at` picks the slot filled above.
  rec::for_each_of(rec::kFileSetFields, [&](const auto &f) {
    const std::size_t at = k++;
    using I = rec::ValueOf<decltype(f)>;
    if constexpr (std::is_same_v<I, char>) {
      c.json[at] = path;
      c.text[at] = path;
    } else if constexpr (std::is_same_v<I, int16_t>) {
      c.json[at] = words[at];
      c.text[at] = std::to_string(words[at]);
    } else if constexpr (std::is_same_v<I, int32_t>) {
      c.json[at] = ints[at];
      c.text[at] = std::to_string(ints[at]);
    } else if constexpr (std::is_same_v<I, float>) {
      c.json[at] = real_for_json(reals[at]);
      c.text[at] = format_value(Value{true, 0, reals[at]});
    }
  });
  return c;
}

Target resolve(const std::string &repo_arg, const std::string &fs_arg) {
  // Braced initialisers run left to right: a bad repository is reported before a bad file set
  // number.
  Target t{resolve_repository(repo_arg), fileset_number(fs_arg)};
  int16_t count = 0;
  check(tev_get_fsnum(static_cast<int16_t>(t.repo.number), &count), "repository " + t.repo.name);
  // The count doubles as the highest valid number: with 3 file sets, 4 is refused.
  // fileset_number() has already ruled out values below 1.
  if (t.fs > count)
    refuse(TEV_E_NOT_FOUND, "repository " + t.repo.name + " has " + std::to_string(count) +
                                " file sets (see 'quillctl fs list " + t.repo.name + "')");
  return t;
}

int16_t repo16(const Target &t) { return static_cast<int16_t>(t.repo.number); }

// Every field with a configured copy and a copy in effect.
std::vector<Row> rows(const FileSetCopy &cfg, const FileSetCopy &cur) {
  std::vector<Row> out;
  std::size_t k = 0;
  rec::for_each_of(rec::kFileSetFields, [&](const auto &f) {
    const std::size_t at = k++;
    if (!f.paired()) return;
    // Pending is decided on the texts, so two reals that format alike do not count as different.
    out.push_back({std::string(f.name), std::string(f.unit), cfg.json[at], cur.json[at], cfg.text[at],
                   cur.text[at], cfg.text[at] != cur.text[at]});
  });
  return out;
}

std::optional<std::string> listed_time(const unsigned char (&stamp)[8]) { return store_time_text(stamp); }

Json time_json(const std::optional<std::string> &t) { return t ? Json(*t) : Json(nullptr); }

Json summary_json(const FileSetSummary &s) {
  return Json{{"number", s.fileset_number},
              {"record_status", s.fs_record_status},
              {"record_status_text", record_status_text(s.fs_record_status)},
              {"status", s.fs_status},
              {"path", std::string(s.current_fs_path, strnlen(s.current_fs_path, sizeof s.current_fs_path))},
              {"start_time", time_json(listed_time(s.fs_start_time))},
              {"end_time", time_json(listed_time(s.fs_end_time))},
              {"status_value", real_for_json(s.fs_status_value)}};
}

std::vector<FileSetSummary> list_filesets(int16_t repo) {
  int16_t count = 0;
  check(tev_get_fsnum(repo, &count), "repository " + std::to_string(repo) + " could not be read");
  // A count of zero or less becomes an empty list, and the listing call is skipped.
  std::vector<FileSetSummary> list(static_cast<std::size_t>(count > 0 ? count : 0));
  if (list.empty()) return list;
  int16_t capacity = count, delivered = 0;
  check(tev_get_all_filesets(repo, &capacity, list.data(), &delivered), "the file sets could not be listed");
  // Drops the slots the library did not fill, so no blank entries are shown.
  list.resize(static_cast<std::size_t>(delivered));
  return list;
}

}  // namespace quillctl
