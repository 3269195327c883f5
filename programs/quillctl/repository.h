// repository.h - finding repositories and reading their parameters through
// the library's repository exports.
#ifndef QUILLCTL_REPOSITORY_H
#define QUILLCTL_REPOSITORY_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "commands.h"
#include "parameters.h"

namespace quillctl {

struct RepositoryRef {
  int32_t number = 0;
  std::string name;
};

// The repository that `arg` names: a number when `arg` is all digits, else
// a name.  Stops with exit code 1 (status -3) when there is none.
RepositoryRef resolve_repository(const std::string &arg);

// Why `name` cannot be given to a repository (status -7): which repository
// holds it and, when that one is deleted, that restoring brings it back.
// Reads only; a read that fails gives the plain sentence.
std::string taken_name_sentence(const std::string &name);

// The low 16 bits of the repository's repository_status (tev_get_repos_status).
int32_t repository_status(int32_t number);

// One copy of a repository's parameters: which = 1 the configured copy,
// which = 0 the copy in effect in the archive.
struct RepositoryValues {
  std::string name, path, backup_path;
  // By parameters() index: integers in ints, reals in reals.
  std::vector<int32_t> ints = std::vector<int32_t>(parameters().size());
  std::vector<float> reals = std::vector<float>(parameters().size());
  Value value(std::size_t index) const;
};
RepositoryValues read_values(int32_t which, int32_t number);

// One row of `repo show`: a parameter with both copies.
struct ParameterRow {
  std::string key, unit;
  Json configured, in_effect;
  std::string configured_text, in_effect_text;
  bool pending = false;  // configured differs from in effect
};
std::vector<ParameterRow> parameter_rows(const RepositoryValues &configured,
                                         const RepositoryValues &in_effect);

// Every repository, sorted by number, with its full name and status.
struct ListedRepository {
  int32_t number = 0;
  int32_t status = 0;
  std::string name;
};
std::vector<ListedRepository> list_repositories();

}  // namespace quillctl

#endif  // QUILLCTL_REPOSITORY_H
