// config_file_validate.cc - reading the configuration file and checking it
// whole before anything of the store is replaced.
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "config_file.h"
#include "safe_files.h"
#include "store_layout.h"

namespace quill::viz::config {
namespace {

// Nesting deeper than any configuration file has (a document, its
// repositories, a repository, its file sets, a file set, a value) is
// refused before the file is parsed: a file of 100,000 nested arrays would
// otherwise exhaust the stack.
constexpr int kMaxDepth = 16;
// Far above a file of 32767 repositories and 32767 file sets (some 80 MB).
constexpr size_t kMaxFileBytes = size_t{256} << 20;

// True when no array or object of `text` lies deeper than `limit`: one
// pass over the bytes, strings skipped, before anything is parsed (the
// parser's own callback would cost a scan of the enclosing array per
// element).
bool nesting_within(const std::string &text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// The values whose meaning bounds them more narrowly than their width.
void check_meaning(const RepositoryHeader &h) {
  if (h.repository_status < 0 || h.repository_status > 3) throw Invalid{};  // free, in use, deleted, created
}

void check_meaning(const TuningData &t) {
  if (t.max_filesets < 0 || t.bounded_fileset_count < 0) throw Invalid{};  // counts of file sets
}

Repository read_repository(const Json &object, std::set<uint32_t> *numbers, std::set<std::string> *names) {
  Repository r;
  read_fields(object, &r.header, sizeof r.header, repository_fields());
  check_meaning(r.header);
  const auto number = static_cast<uint32_t>(integer(member(object, "number"), 1, kMaxRecords));
  if (r.header.name[0] == '\0' || !numbers->insert(number).second || !names->insert(r.header.name).second) {
    throw Invalid{};
  }
  r.header.repository_number = static_cast<int16_t>(number);
  const Json &filesets = member(object, "filesets");
  if (!filesets.is_array()) throw Invalid{};
  if (filesets.size() > kMaxRecords) throw Invalid{VIZ_E_LIMIT};
  for (const Json &f : filesets) {
    FileSetEntry entry;
    read_fields(f, &entry, sizeof entry, fileset_fields());
    r.filesets.push_back(entry);
  }
  r.header.fileset_count = static_cast<int16_t>(r.filesets.size());
  return r;
}

}  // namespace

int32_t read_content(const Json &doc, Content *out) {
  try {
    if (!doc.is_object() || member(doc, "format") != kFormatName ||
        member(doc, "version") != kConfigVersion) {
      return VIZ_E_CONFIG_INVALID;
    }
    if (doc.contains("change_counter")) {
      out->change_counter = static_cast<uint32_t>(integer(doc["change_counter"], 0, UINT32_MAX));
    }
    read_fields(member(doc, "tuning"), &out->tuning, sizeof out->tuning, tuning_fields());
    check_meaning(out->tuning);
    const Json &repositories = member(doc, "repositories");
    if (!repositories.is_array()) return VIZ_E_CONFIG_INVALID;
    if (repositories.size() > kMaxRecords) return VIZ_E_LIMIT;
    std::set<uint32_t> numbers;
    std::set<std::string> names;
    size_t total = 0;
    for (const Json &r : repositories) {
      out->repositories.push_back(read_repository(r, &numbers, &names));
      total += out->repositories.back().filesets.size();
    }
    return total > kMaxRecords ? VIZ_E_LIMIT : VIZ_OK;
  } catch (const Invalid &invalid) {
    return invalid.status;
  }
}

int32_t read_document(const std::string &dir, Json *doc) {
  // The file names repositories, paths and values that every user of the
  // home then works with: only a file that root, the home's owner or the
  // caller made, and that nobody else may write, is loaded.
  std::string bytes, why;
  switch (os::read_trusted_file(dir + kConfigFile, os::owner_of(dir), kMaxFileBytes, &bytes, &why)) {
    case os::Trust::kOk: break;
    case os::Trust::kMissing:
    case os::Trust::kUnreadable: return VIZ_E_CONFIG_MISSING;
    case os::Trust::kTooLarge: return VIZ_E_CONFIG_INVALID;
    default: return VIZ_E_CONFIG_UNTRUSTED;
  }
  if (!nesting_within(bytes, kMaxDepth)) return VIZ_E_CONFIG_INVALID;
  try {
    *doc = Json::parse(bytes);
  } catch (const Json::parse_error &) {
    return VIZ_E_CONFIG_CORRUPT;
  } catch (const Json::exception &) {
    return VIZ_E_CONFIG_INVALID;  // well-formed, but a number no double holds (1e400)
  }
  return VIZ_OK;
}

}  // namespace quill::viz::config
