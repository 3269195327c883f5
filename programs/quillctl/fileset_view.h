// fileset_view.h - a repository's file sets as quillctl reads and shows
// them, through the _V3 exports (sizes in MiB, time spans in the store's
// time unit) and the library's description of the file set fields.
#ifndef QUILLCTL_FILESET_VIEW_H
#define QUILLCTL_FILESET_VIEW_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "quillapi/quillapi.h"
#include "records/fileset_fields.h"
#include "repository.h"

namespace quillctl {

// "free", "in use", "deleted", "added" or "status N".
std::string record_status_text(int32_t record_status);

// The index in the description of the field named `name`.
std::size_t field_index(std::string_view name);

// A file set number from the command line; stops with exit code 2 unless
// it is a number from 1 to 32767.
int16_t fileset_number(const std::string &arg);

// One copy of a file set's fields as tev_get_fs_parameters_V3 gives them,
// by the description's index: as JSON and as text.
struct FileSetCopy {
  std::vector<Json> json = std::vector<Json>(quill::records::kFileSetFieldCount);
  std::vector<std::string> text = std::vector<std::string>(quill::records::kFileSetFieldCount);
  int64_t number(std::string_view name) const { return json[field_index(name)].get<int64_t>(); }
  const std::string &path() const { return text[field_index("path")]; }
};

// Reads one copy: which 1 the configured copy, 0 the copy in effect.
// Stops with exit code 1 when the file set cannot be read.
FileSetCopy read_copy(int32_t which, int16_t repo, int16_t fs);

// A file set named on the command line.
struct Target {
  RepositoryRef repo;
  int16_t fs = 0;
};

// The repository and the file set; stops with exit code 1 (-3) when the
// repository has no file set of that number.
Target resolve(const std::string &repo_arg, const std::string &fs_arg);
int16_t repo16(const Target &t);

// The rows of fs show: each field with both copies.
struct Row {
  std::string key, unit;
  Json configured, in_effect;
  std::string configured_text, in_effect_text;
  bool pending = false;
};
std::vector<Row> rows(const FileSetCopy &configured, const FileSetCopy &in_effect);

// A listed time in quillctl's time style (time_text.h), or nothing when
// the archive has reported none (all eight bytes zero).
std::optional<std::string> listed_time(const unsigned char (&stamp)[8]);
Json time_json(const std::optional<std::string> &t);

// One entry of the listing as JSON.
Json summary_json(const FileSetSummary &s);

// Every file set of the repository (tev_get_all_filesets); stops with exit
// code 1 when they cannot be listed.
std::vector<FileSetSummary> list_filesets(int16_t repo);

}  // namespace quillctl

#endif  // QUILLCTL_FILESET_VIEW_H
