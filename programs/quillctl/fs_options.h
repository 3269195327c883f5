// fs_options.h - the field options of fs add, add-run and set, made from
// the description of the file set fields, and the values they give.
#ifndef QUILLCTL_FS_OPTIONS_H
#define QUILLCTL_FS_OPTIONS_H

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <CLI/CLI.hpp>

#include "records/fileset_fields.h"
#include "repository.h"
#include "usage.h"

namespace quillctl {

// The option values of one command, by field; each field of the
// description that has an option gets one, of the type the exports take.
struct FieldOptions {
  std::vector<CLI::Option *> options = std::vector<CLI::Option *>(quill::records::kFileSetFieldCount);
  std::vector<int32_t> ints = std::vector<int32_t>(quill::records::kFileSetFieldCount);
  std::vector<int16_t> words = std::vector<int16_t>(quill::records::kFileSetFieldCount);
  std::vector<float> reals = std::vector<float>(quill::records::kFileSetFieldCount);
  std::string path;
  bool given(std::size_t k) const { return options[k] != nullptr && options[k]->count() > 0; }
  bool any() const {
    for (std::size_t k = 0; k < options.size(); ++k)
      if (given(k)) return true;
    return false;
  }
};

// Adds the options of the fields for which `wanted(field)` holds.
template <class Pred>
void add_field_options(CLI::App *command, FieldOptions &o, Pred wanted) {
  std::size_t k = 0;
  quill::records::for_each_of(quill::records::kFileSetFields, [&](const auto &f) {
    const std::size_t at = k++;
    if (f.option.empty() || !wanted(f)) return;
    using I = quill::records::ValueOf<decltype(f)>;
    std::string help(f.label);
    help[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(help[0])));
    if (!f.unit.empty()) help += " (" + std::string(f.unit) + ")";
    if (!f.values.empty()) help += ": " + std::string(f.values);
    const std::string option(f.option);
    if constexpr (std::is_same_v<I, char>) {
      o.options[at] = command->add_option(option, o.path, help + " (made absolute)");
    } else if constexpr (std::is_same_v<I, int16_t>) {
      o.options[at] =
          command->add_option(option, o.words[at], help)->check(whole_number(INT16_MIN, INT16_MAX));
    } else if constexpr (std::is_same_v<I, int32_t>) {
      o.options[at] =
          command->add_option(option, o.ints[at], help)->check(whole_number(INT32_MIN, INT32_MAX));
    } else if constexpr (std::is_same_v<I, float>) {
      o.options[at] = command->add_option(option, o.reals[at], help)->check(real_number());
    }
  });
}

// The values given, as the set exports take them; the path in `path`.
quill::records::FileSetValues given_values(FieldOptions &o, std::vector<char> &path);

// ---- the values of a new file set -----------------------------------------

struct NewValues {
  FieldOptions fields;
  bool repository_values = false;
  bool create = false;
};

// Adds the options of a new file set's own values and --repository-values.
void add_new_value_options(CLI::App *command, NewValues &v);

// use_global and the three values for the add exports.
struct AddArgs {
  int16_t use_global = 1;
  int32_t size = 0, timespan = 0;
  float threshold = 0;
};

// Checks the options before anything is attached.
void check_add_options(const NewValues &v);

// None of --size, --threshold, --timespan: the file set takes the
// repository's values.  Any of them: values of its own, each one not
// given being the repository's configured value, as `fs set` changes
// one field and keeps the others.
AddArgs add_args(const NewValues &v, const RepositoryRef &repo);

}  // namespace quillctl

#endif  // QUILLCTL_FS_OPTIONS_H
