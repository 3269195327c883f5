// record_fields.cc - field tables of RepositoryHeader, FileSetEntry and
// TuningData.
#include "record_fields.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <type_traits>
#include <vector>

#include "ports/formats/admin_records.h"
#include "records/repository_parameters.h"

namespace quill::viz {
namespace {

#define QUILL_FIELD(T, f, kind) \
  Field { #f, offsetof(T, f), FieldKind::kind, sizeof(T::f) }

#define F(f, kind) QUILL_FIELD(FileSetEntry, f, kind)
constexpr Field kFileSet[] = {
    F(fs_record_status, kInt32),
    F(current_fs_path, kText),
    F(fs_path, kText),
    F(fs_start_time, kTime),
    F(fs_end_time, kTime),
    F(fs_use_global_flag, kInt32),
    F(current_fs_size, kInt32),
    F(fs_size, kInt32),
    F(current_fs_threshold, kFloat),
    F(fs_threshold, kFloat),
    F(current_fs_timespan, kInt32),
    F(fs_timespan, kInt32),
    F(fs_status_value, kFloat),
    F(fs_archive_ck_status_1, kInt32),
    F(fs_archive_ck_status_2, kInt32),
    F(fs_archive_ck_time_1, kTime),
    F(fs_archive_ck_time_2, kTime),
    F(fs_status, kInt16),
};
#undef F

#define T(f, kind) QUILL_FIELD(TuningData, f, kind)
// The tuning fields that no parameter owns.
constexpr Field kTuningOwn[] = {
    T(hp_text_1, kText),   T(hp_time_1, kTime),     T(hp_text_2, kText),
    T(hp_time_2, kTime),   T(hp_word_1, kInt16),    T(hp_word_2, kInt16),
    T(hp_value, kInt32x6), T(max_filesets, kInt16), T(bounded_fileset_count, kInt16),
};
#undef T
#undef QUILL_FIELD

template <class F>
constexpr FieldKind kind_of() {
  if constexpr (std::is_same_v<F, float>)
    return FieldKind::kFloat;
  else if constexpr (std::is_array_v<F>)  // a path or a name
    return FieldKind::kText;
  else
    return FieldKind::kInt32;
}

// A table built from the description: the fields in the order of their
// offsets (the order of the configuration file), with their names.
class Table {
 public:
  template <class R, class F>
  void add(std::string name, F R::*member) {
    static const R blank{};
    const auto *base = reinterpret_cast<const unsigned char *>(&blank);
    const auto *at = reinterpret_cast<const unsigned char *>(&(blank.*member));
    names_.push_back(std::move(name));
    fields_.push_back(Field{nullptr, static_cast<size_t>(at - base), kind_of<F>(), sizeof(F)});
  }
  void add(const Field &f) {
    names_.emplace_back(f.name);
    fields_.push_back(f);
  }
  // Sorts by offset and points each field at its name; nothing is added
  // afterwards.
  std::span<const Field> finish() {
    for (size_t i = 0; i < fields_.size(); ++i) fields_[i].name = names_[i].c_str();
    std::sort(fields_.begin(), fields_.end(),
              [](const Field &a, const Field &b) { return a.offset < b.offset; });
    return fields_;
  }

 private:
  std::deque<std::string> names_;  // stable addresses
  std::vector<Field> fields_;
};

// Every byte of each record is either named above, named by a parameter,
// or the store's own.
constexpr size_t covered(std::span<const Field> fields) {
  size_t n = 0;
  for (const Field &f : fields) n += f.width;
  return n;
}
constexpr size_t kRepositoryParameterBytes =
    records::count_of(records::kRepositoryParameters, [](const auto &p) {
      return sizeof(records::FieldOf<decltype(p)>) * (p.configured != p.current ? 2 : 1);
    });
constexpr size_t kTuningParameterBytes = records::count_of(records::kRepositoryParameters, [](const auto &p) {
  return p.has_limits() ? 3 * sizeof(records::FieldOf<decltype(p)>) : 0;
});
static_assert(sizeof(RepositoryHeader::name) + sizeof(RepositoryHeader::repository_status) +
                  kRepositoryParameterBytes + 6 + 2 + 4 + 2 + 2 ==
              sizeof(RepositoryHeader));
static_assert(covered(kFileSet) + 4 + 6 == sizeof(FileSetEntry));
static_assert(covered(kTuningOwn) + kTuningParameterBytes == sizeof(TuningData));

}  // namespace

std::span<const Field> repository_fields() {
  static const std::span<const Field> fields = [] {
    static Table t;
    t.add("name", &RepositoryHeader::name);
    t.add("repository_status", &RepositoryHeader::repository_status);
    records::for_each_of(records::kRepositoryParameters, [](const auto &p) {
      if (p.configured != p.current) t.add("current_" + std::string(p.name), p.current);
      t.add(std::string(p.name), p.configured);
    });
    return t.finish();
  }();
  return fields;
}

std::span<const Field> fileset_fields() { return kFileSet; }

std::span<const Field> tuning_fields() {
  static const std::span<const Field> fields = [] {
    static Table t;
    for (const Field &f : kTuningOwn) t.add(f);
    records::for_each_of(records::kRepositoryParameters, [](const auto &p) {
      if (!p.has_limits()) return;
      const std::string name(p.name);
      t.add("max_" + name, p.max);
      t.add("min_" + name, p.min);
      t.add("default_" + name, p.default_value);
    });
    return t.finish();
  }();
  return fields;
}

bool canonicalise_text(void *record, std::span<const Field> fields) {
  auto *bytes = static_cast<unsigned char *>(record);
  for (const Field &f : fields) {
    if (f.kind == FieldKind::kText && std::memchr(bytes + f.offset, 0, f.width) == nullptr) {
      return false;
    }
  }
  for (const Field &f : fields) {
    if (f.kind != FieldKind::kText) continue;
    unsigned char *text = bytes + f.offset;
    size_t length = std::strlen(reinterpret_cast<char *>(text));
    std::memset(text + length, 0, f.width - length);
  }
  return true;
}

}  // namespace quill::viz
