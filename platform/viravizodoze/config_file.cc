// config_file.cc - saving the whole store to a JSON file and loading it back.
//
// The file is "admin_store.json" in the data directory:
//   {"format": "quill-admin-store", "version": 1,
//    "tuning": {<every TuningData field>},
//    "repositories": [{"number": n, <every RepositoryHeader field>,
//                      "filesets": [{<every FileSetEntry field>}, ...]}, ...]}
// in index order and, within a repository, in file set number order.
// Field names are those of the records, their values as config_file_json.cc
// writes them.  What the store keeps itself (indexes, fileset_count, change
// counters, reserved bytes) is not in the file, except the highest change
// counter the saving store had issued ("change_counter", optional), above
// which a load issues fresh ones (config_file_replace.cc).
#include <exception>
#include <new>
#include <string>

#include "config_file.h"
#include "ports/viravizodoze.h"
#include "store_layout.h"

namespace quill::viz::config {
namespace {

// The whole store as a JSON document, from one consistent snapshot.
int32_t snapshot(const Txn &t, Json *doc) {
  TuningData tuning;
  if (int32_t status = read_tuning(t, &tuning); status != VIZ_OK) return status;
  Json tuning_json = Json::object();
  put_fields(&tuning_json, &tuning, tuning_fields());
  Json repositories = Json::array();
  const uint32_t count = repository_count(t);
  for (uint32_t index = 1; index <= count; ++index) {
    RepositoryHeader header;
    if (int32_t status = read_header(t, static_cast<int32_t>(index), &header); status != VIZ_OK) {
      return status == VIZ_E_NOT_FOUND ? VIZ_E_STORE : status;
    }
    Json repository = {{"number", static_cast<uint16_t>(header.repository_number)}};
    put_fields(&repository, &header, repository_fields());
    Json filesets = Json::array();
    int32_t status = for_each_fileset(t, header, [&](uint32_t, uint32_t, const FileSetValue &v) {
      Json fileset = Json::object();
      put_fields(&fileset, &v.entry, fileset_fields());
      filesets.push_back(std::move(fileset));
      return static_cast<int32_t>(VIZ_OK);
    });
    if (status != VIZ_OK) return status;
    repository["filesets"] = std::move(filesets);
    repositories.push_back(std::move(repository));
  }
  *doc = Json{{"format", kFormatName},
              {"version", kConfigVersion},
              {"change_counter", meta_u32(t, kCounterKey, 0)},
              {"tuning", std::move(tuning_json)},
              {"repositories", std::move(repositories)}};
  return VIZ_OK;
}

}  // namespace
}  // namespace quill::viz::config

using namespace quill::viz;
using namespace quill::viz::config;

extern "C" {

/* Writes the whole store (tuning data, repositories, file sets) to
 * admin_store.json in the data directory, from one consistent snapshot,
 * atomically: a reader or a crash sees the old file or the new one whole.
 * The file gets mode 0640.  VIZ_E_CONFIG_WRITE when it cannot be written
 * (the old file then stays), VIZ_E_NOT_ATTACHED before attach. */
int32_t SaveVIRAvizOdozeToConfig(void) {
  try {
    std::string text, dir;
    int32_t status = read_txn([&](const Txn &t) -> int32_t {
      Json doc;
      dir = t.dir;
      int32_t s = snapshot(t, &doc);
      if (s == VIZ_OK) text = doc.dump(2) + "\n";
      return s;
    });
    if (status != VIZ_OK) return status;
    return write_atomically(dir, text);
  } catch (const std::exception &) {
    return VIZ_E_CONFIG_WRITE;
  }
}

/* Replaces the whole content of the store with admin_store.json of the
 * data directory.  The file is checked whole first; the store is then
 * replaced in one transaction, so on any failure it stays exactly as it
 * was.  Repositories get indexes 1.. in file order and file sets indexes
 * in file order; every record gets a fresh change counter.
 * VIZ_E_CONFIG_MISSING when the file is missing or unreadable,
 * VIZ_E_CONFIG_UNTRUSTED when it is a link or not a regular file, belongs
 * to neither root, the home's owner nor the caller, or others may write it
 * (it is opened without following a link or blocking, so a FIFO in its
 * place never hangs the call),
 * VIZ_E_CONFIG_CORRUPT when it is not well-formed JSON,
 * VIZ_E_CONFIG_INVALID for a missing field, wrong type, value out of range,
 * over-long string, empty or duplicate name or duplicate number,
 * VIZ_E_LIMIT for more than 32767 repositories or file sets,
 * VIZ_E_NOT_ATTACHED before attach. */
int32_t LoadFromConfigIntoVIRAvizOdoze(void) {
  std::string dir;
  int32_t status = read_txn([&](const Txn &t) -> int32_t {
    dir = t.dir;
    return VIZ_OK;
  });
  if (status != VIZ_OK) return status;
  try {
    Json doc;
    if (status = read_document(dir, &doc); status != VIZ_OK) return status;
    Content content;
    if (status = read_content(doc, &content); status != VIZ_OK) return status;
    return write_txn([&](const Txn &t) { return replace_content(t, content); });
  } catch (const std::bad_alloc &) {
    return VIZ_E_STORE;
  }
}

}  // extern "C"
