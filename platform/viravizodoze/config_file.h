// config_file.h - the parts of saving the store to its configuration file
// and loading it back, shared by the files that do one job each:
//   config_file.cc          the two exports and the snapshot of the store
//   config_file_json.cc     record fields to JSON values and back
//   config_file_validate.cc reading the file and checking it whole
//   config_file_write.cc    replacing the file atomically
//   config_file_replace.cc  replacing the store's content in one transaction
#ifndef QUILL_VIRAVIZODOZE_CONFIG_FILE_H
#define QUILL_VIRAVIZODOZE_CONFIG_FILE_H

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "record_fields.h"
#include "ports/formats/admin_records.h"
#include "store_env.h"
#include "ports/viravizodoze_status.h"

namespace quill::viz::config {

using Json = nlohmann::ordered_json;

inline constexpr const char *kConfigFile = "/admin_store.json";
inline constexpr const char *kFormatName = "quill-admin-store";
inline constexpr int kConfigVersion = 1;

struct Repository {
  RepositoryHeader header;
  std::vector<FileSetEntry> filesets;
};

// What a configuration file describes, checked whole.
struct Content {
  uint32_t change_counter = 0;  // highest counter the saving store had issued
  TuningData tuning;
  std::vector<Repository> repositories;
};

// Thrown while reading a file that parses as JSON but does not describe a
// store; turned into VIZ_E_CONFIG_INVALID (or VIZ_E_LIMIT).
struct Invalid {
  int32_t status = VIZ_E_CONFIG_INVALID;
};

// ---- config_file_json.cc ----

// Sets one member of `object` per field of `record`, under the field's name.
void put_fields(Json *object, const void *record, std::span<const Field> fields);

// Fills the record's named fields from `object`; every field must be
// present.  The store's own bytes are left zero.  Throws Invalid.
void read_fields(const Json &object, void *record, size_t size, std::span<const Field> fields);

// The member `name` of `object`; throws Invalid when it is missing.
const Json &member(const Json &object, const char *name);

// `value` as an integer within [low, high]; throws Invalid otherwise.
int64_t integer(const Json &value, int64_t low, int64_t high);

// ---- config_file_validate.cc ----

// Parses `dir`/admin_store.json.  VIZ_E_CONFIG_MISSING when it cannot be
// read, VIZ_E_CONFIG_CORRUPT when it is not well-formed JSON,
// VIZ_E_CONFIG_INVALID for a number no double holds, nesting deeper than a
// configuration file has, or a file over 256 MiB (not read),
// VIZ_E_CONFIG_UNTRUSTED for a link, a file that is not regular, of another
// owner than root, the home's owner and the caller, or writable by others.
int32_t read_document(const std::string &dir, Json *doc);

// Checks the whole document and gives its content: VIZ_E_CONFIG_INVALID for
// a missing field, wrong type, value out of its field's width or meaning (a
// repository status other than 0 to 3, a negative count of file sets),
// over-long string, empty or duplicate name or duplicate number, VIZ_E_LIMIT for more than 32767
// repositories or file sets.
int32_t read_content(const Json &doc, Content *out);

// ---- config_file_write.cc ----

// Replaces `dir`/admin_store.json with `text` so that a reader or a crash
// sees either the old file or the new one whole.  VIZ_E_CONFIG_WRITE when
// it cannot be written; the old file then stays.
int32_t write_atomically(const std::string &dir, const std::string &text);

// ---- config_file_replace.cc ----

// Replaces the whole content of the store with `c`, in the caller's
// transaction.  Change counters continue above the higher of the store's
// and the file's.  Repository numbers given before stay given: the next new
// repository gets a number above every number the store has handed out.
int32_t replace_content(const Txn &t, const Content &c);

}  // namespace quill::viz::config

#endif  // QUILL_VIRAVIZODOZE_CONFIG_FILE_H
