// fs_options.cc - the field options of fs add, add-run and set.
#include "fs_options.h"

#include "failure.h"
#include "fileset_view.h"
#include "paths.h"

namespace quillctl {
namespace {

namespace rec = quill::records;

// The repository's configured size (MiB), threshold and time span (store
// unit): what a new file set's own values start from.
AddArgs repository_values(const RepositoryRef &repo) {
  AddArgs a{0, 0, 0, 0.0f};
  check(tev_get_filesize_V3(repo.number, &a.size, nullptr), "repository " + repo.name);
  check(tev_get_threshold(repo.number, &a.threshold, nullptr), "repository " + repo.name);
  check(tev_get_timespan_V2(repo.number, &a.timespan, nullptr), "repository " + repo.name);
  return a;
}

}  // namespace

// The values given, as the set exports take them; the path in `path`.
rec::FileSetValues given_values(FieldOptions &o, std::vector<char> &path) {
  rec::FileSetValues v;
  std::size_t k = 0;
  rec::for_each_of(rec::kFileSetFields, [&](const auto &f) {
    const std::size_t at = k++;
    if (f.given == nullptr || !o.given(at)) return;
    using I = rec::ValueOf<decltype(f)>;
    if constexpr (std::is_same_v<I, char>) {
      path = path_buffer(std::string(f.option), o.path);
      v.*f.given = path.data();
    } else if constexpr (std::is_same_v<I, int16_t>) {
      v.*f.given = &o.words[at];
    } else if constexpr (std::is_same_v<I, int32_t>) {
      v.*f.given = &o.ints[at];
    } else if constexpr (std::is_same_v<I, float>) {
      v.*f.given = &o.reals[at];
    }
  });
  return v;
}

void add_new_value_options(CLI::App *command, NewValues &v) {
  add_field_options(command, v.fields, [](const auto &f) { return f.has_limits(); });
  command->add_flag("--repository-values", v.repository_values,
                    "Take size, threshold and timespan from the repository (the default when none is given)");
}

// Checks the options before anything is attached.
void check_add_options(const NewValues &v) {
  const bool own = v.fields.given(field_index("size")) || v.fields.given(field_index("threshold")) ||
                   v.fields.given(field_index("timespan"));
  if (own && v.repository_values)
    usage_error(
        "--repository-values takes the repository's size, threshold and timespan: give either it or "
        "values of the file set's own");
}

// None of --size, --threshold, --timespan: the file set takes the
// repository's values.  Any of them: values of its own, each one not
// given being the repository's configured value, as `fs set` changes
// one field and keeps the others.
AddArgs add_args(const NewValues &v, const RepositoryRef &repo) {
  const std::size_t size = field_index("size"), threshold = field_index("threshold"),
                    timespan = field_index("timespan");
  if (!v.fields.given(size) && !v.fields.given(threshold) && !v.fields.given(timespan)) return {};
  AddArgs a = repository_values(repo);
  if (v.fields.given(size)) a.size = v.fields.ints[size];
  if (v.fields.given(threshold)) a.threshold = v.fields.reals[threshold];
  if (v.fields.given(timespan)) a.timespan = v.fields.ints[timespan];
  return a;
}

}  // namespace quillctl
