// repo_options.h - the parameter options of repo add and repo set, and
// the sentence that says which given value a refused add or set got wrong.
#ifndef QUILLCTL_REPO_OPTIONS_H
#define QUILLCTL_REPO_OPTIONS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <CLI/CLI.hpp>

#include "parameters.h"
#include "records/repository_parameters.h"

namespace quillctl {

// The parameter options shared by repo add and repo set, by parameters()
// index.
struct RepoOptions {
  std::string path, backup_path;
  CLI::Option *path_option = nullptr, *backup_option = nullptr;
  std::vector<int32_t> ints = std::vector<int32_t>(parameters().size());
  std::vector<float> reals = std::vector<float>(parameters().size());
  std::vector<CLI::Option *> options = std::vector<CLI::Option *>(parameters().size());

  bool any() const {
    return path_option->count() > 0 || backup_option->count() > 0 ||
           std::any_of(options.begin(), options.end(), [](CLI::Option *o) { return o->count() > 0; });
  }
  bool given(std::size_t k) const { return options[k]->count() > 0; }
  Value value(std::size_t k) const { return value_at(k, ints, reals); }
  // The numbers given, as the library's exports take them; the paths are
  // the caller's to set.
  quill::records::RepositoryValues values() {
    quill::records::RepositoryValues v;
    std::size_t k = 0;
    quill::records::for_each_of(quill::records::kRepositoryParameters, [&](const auto &p) {
      using F = quill::records::FieldOf<decltype(p)>;
      if constexpr (std::is_same_v<F, int32_t>) {
        if (given(k)) v.*p.given = &ints[k];
        ++k;
      } else if constexpr (std::is_same_v<F, float>) {
        if (given(k)) v.*p.given = &reals[k];
        ++k;
      }
    });
    return v;
  }
};

// Adds --path, --backup-path and one option per parameter to `command`;
// `creating` (repo add) names the defaults in the help.
void add_repo_options(CLI::App *command, RepoOptions &o, bool creating);

// What exactly a refused add or set got wrong, for the status message;
// empty when the status says it all.
std::string explain_repo_refusal(int32_t status, const std::string &name, const RepoOptions &o,
                                 const std::vector<char> &path, const std::vector<char> &backup);

}  // namespace quillctl

#endif  // QUILLCTL_REPO_OPTIONS_H
