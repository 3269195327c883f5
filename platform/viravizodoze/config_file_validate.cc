// config_file_validate.cc - reading the configuration file and checking it
// whole before anything of the store is replaced.
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "config_file.h"
#include "store_layout.h"

namespace quill::viz::config {
namespace {

Repository read_repository(const Json &object, std::set<uint32_t> *numbers, std::set<std::string> *names) {
  Repository r;
  read_fields(object, &r.header, sizeof r.header, repository_fields());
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
  std::ifstream in(dir + kConfigFile, std::ios::binary);
  if (!in) return VIZ_E_CONFIG_MISSING;
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return VIZ_E_CONFIG_MISSING;
  try {
    *doc = Json::parse(text.str());
  } catch (const Json::parse_error &) {
    return VIZ_E_CONFIG_CORRUPT;
  } catch (const Json::exception &) {
    return VIZ_E_CONFIG_INVALID;  // well-formed, but a number no double holds (1e400)
  }
  return VIZ_OK;
}

}  // namespace quill::viz::config
