// config_file.cc - saving the whole store to a JSON file and loading it back.
//
// The file is "admin_store.json" in the data directory:
//   {"format": "quill-admin-store", "version": 1,
//    "tuning": {<every TuningData field>},
//    "repositories": [{"number": n, <every RepositoryHeader field>,
//                      "filesets": [{<every FileSetEntry field>}, ...]}, ...]}
// in index order and, within a repository, in file set number order.
// Field names are those of the records.  Text is a JSON string, or
// {"hex": "..."} for bytes that are not UTF-8; time stamps are 16 hex
// digits; a float that is not finite is "0x" and its 8 hex digits of bits.
// What the store keeps itself (indexes, fileset_count, change counters,
// reserved bytes) is not in the file: a load assigns indexes in file order
// and issues fresh change counters, above both the loading store's and the
// saving store's ("change_counter", optional), so that no copy read before
// the save or the load can be written back over the loaded content.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ports/viravizodoze.h"
#include "record_fields.h"
#include "record_seal.h"
#include "store_layout.h"

namespace quill::viz {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char *kConfigFile = "/admin_store.json";
constexpr const char *kFormatName = "quill-admin-store";
constexpr int kConfigVersion = 1;
constexpr mode_t kFileMode = 0660;

struct Repository {
  RepositoryHeader header;
  std::vector<FileSetEntry> filesets;
};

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

// ---- writing ----------------------------------------------------------

std::string to_hex(const unsigned char *bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

Json text_value(const char *text) {
  std::string s(text);
  try {
    (void)Json(s).dump();  // throws for bytes that are not UTF-8
    return Json(s);
  } catch (const Json::type_error &) {
    return Json{{"hex", to_hex(reinterpret_cast<const unsigned char *>(text), s.size())}};
  }
}

// A finite float as the shortest decimal that reads back as the same
// float (0.1f is written 0.1, not 0.10000000149011612); the reader turns
// the number into a double and the double into a float, as here.
Json float_value(float f) {
  if (std::isfinite(f)) {
    for (int digits = 6; digits <= 9; ++digits) {
      char text[32];
      std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(f));
      const double d = std::strtod(text, nullptr);
      if (static_cast<float>(d) == f && std::signbit(d) == std::signbit(f)) return Json(d);
    }
    return Json(static_cast<double>(f));
  }
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", bits);
  return Json(text);
}

Json field_value(const unsigned char *record, const Field &f) {
  const unsigned char *p = record + f.offset;
  switch (f.kind) {
    case FieldKind::kText: return text_value(reinterpret_cast<const char *>(p));
    case FieldKind::kTime: return Json(to_hex(p, f.width));
    case FieldKind::kFloat: {
      float v;
      std::memcpy(&v, p, sizeof v);
      return float_value(v);
    }
    case FieldKind::kInt16: {
      int16_t v;
      std::memcpy(&v, p, sizeof v);
      return Json(v);
    }
    case FieldKind::kInt32: {
      int32_t v;
      std::memcpy(&v, p, sizeof v);
      return Json(v);
    }
    case FieldKind::kInt32x6: {
      Json values = Json::array();
      for (size_t i = 0; i < 6; ++i) {
        int32_t v;
        std::memcpy(&v, p + 4 * i, sizeof v);
        values.push_back(v);
      }
      return values;
    }
  }
  return Json();
}

void put_fields(Json *object, const void *record, std::span<const Field> fields) {
  for (const Field &f : fields) {
    (*object)[f.name] = field_value(static_cast<const unsigned char *>(record), f);
  }
}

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

bool write_all(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool sync_directory(const std::string &dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Replaces `dir`/admin_store.json with `text` so that a reader or a crash
// sees either the old file or the new one whole: temporary file, fsync,
// rename, fsync of the directory.
int32_t write_atomically(const std::string &dir, const std::string &text) {
  const std::string target = dir + kConfigFile;
  std::string temp = target + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return VIZ_E_CONFIG_WRITE;
  bool ok = ::fchmod(fd, kFileMode) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return VIZ_E_CONFIG_WRITE;
  }
  return sync_directory(dir) ? VIZ_OK : VIZ_E_CONFIG_WRITE;
}

// ---- reading ----------------------------------------------------------

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string from_hex(const std::string &hex) {
  if (hex.size() % 2 != 0) throw Invalid{};
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) throw Invalid{};
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

const Json &member(const Json &object, const char *name) {
  auto it = object.find(name);
  if (it == object.end()) throw Invalid{};
  return *it;
}

int64_t integer(const Json &value, int64_t low, int64_t high) {
  if (!value.is_number_integer()) throw Invalid{};
  if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(high)) {
    throw Invalid{};
  }
  int64_t v = value.get<int64_t>();
  if (v < low || v > high) throw Invalid{};
  return v;
}

void read_text(const Json &value, unsigned char *out, size_t width) {
  std::string text;
  if (value.is_string()) {
    text = value.get<std::string>();
  } else if (value.is_object() && value.size() == 1 && value.contains("hex") && value["hex"].is_string()) {
    text = from_hex(value["hex"].get<std::string>());
  } else {
    throw Invalid{};
  }
  if (text.size() >= width || text.find('\0') != std::string::npos) throw Invalid{};
  std::memset(out, 0, width);
  std::memcpy(out, text.data(), text.size());
}

float read_float(const Json &value) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (text.size() != 10 || text[0] != '0' || text[1] != 'x') throw Invalid{};
    const std::string bits = from_hex(text.substr(2));
    uint32_t word = 0;
    for (unsigned char c : bits) word = word << 8 | c;
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
  }
  if (!value.is_number()) throw Invalid{};
  // Halfway between FLT_MAX and the next power of two: from here on a
  // double rounds to infinity.
  constexpr double kFloatRoundsToInfinity = 0x1.ffffffp+127;
  const double d = value.get<double>();
  if (!std::isfinite(d) || std::fabs(d) >= kFloatRoundsToInfinity) throw Invalid{};
  return static_cast<float>(d);
}

void read_field(const Json &value, const Field &f, unsigned char *record) {
  unsigned char *p = record + f.offset;
  switch (f.kind) {
    case FieldKind::kText: return read_text(value, p, f.width);
    case FieldKind::kTime: {
      if (!value.is_string()) throw Invalid{};
      const std::string bytes = from_hex(value.get<std::string>());
      if (bytes.size() != f.width) throw Invalid{};
      std::memcpy(p, bytes.data(), f.width);
      return;
    }
    case FieldKind::kFloat: {
      float v = read_float(value);
      std::memcpy(p, &v, sizeof v);
      return;
    }
    case FieldKind::kInt16: {
      auto v = static_cast<int16_t>(integer(value, INT16_MIN, INT16_MAX));
      std::memcpy(p, &v, sizeof v);
      return;
    }
    case FieldKind::kInt32: {
      auto v = static_cast<int32_t>(integer(value, INT32_MIN, INT32_MAX));
      std::memcpy(p, &v, sizeof v);
      return;
    }
    case FieldKind::kInt32x6: {
      if (!value.is_array() || value.size() != 6) throw Invalid{};
      for (size_t i = 0; i < 6; ++i) {
        auto v = static_cast<int32_t>(integer(value[i], INT32_MIN, INT32_MAX));
        std::memcpy(p + 4 * i, &v, sizeof v);
      }
      return;
    }
  }
}

// Fills the record's named fields from `object`; every field must be
// present.  The store's own bytes are left zero.
void read_fields(const Json &object, void *record, size_t size, std::span<const Field> fields) {
  if (!object.is_object()) throw Invalid{};
  std::memset(record, 0, size);
  for (const Field &f : fields) {
    read_field(member(object, f.name), f, static_cast<unsigned char *>(record));
  }
}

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

// Checks the whole document and gives its content.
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

int put_index(const Txn &t, MDB_dbi dbi, uint32_t key, uint32_t index) {
  return put_u32(t, dbi, key, &index, sizeof index);
}

int put_name(const Txn &t, const RepositoryHeader &header, uint32_t index) {
  const uint32_t entry[2] = {index, static_cast<uint16_t>(header.repository_number)};
  MDB_val k{std::strlen(header.name), const_cast<char *>(header.name)};
  MDB_val v{sizeof entry, const_cast<uint32_t *>(entry)};
  return mdb_put(t.txn, t.db.repo_by_name, &k, &v, 0);
}

// Writes one repository of the file at `index` and its file sets from
// *next_fileset on.
int put_repository(const Txn &t, const Repository &r, uint32_t index, uint32_t *next_fileset) {
  RepositoryHeader header = r.header;
  set_store_bytes(&header, next_change_counter(t));
  const auto number = static_cast<uint16_t>(header.repository_number);
  int rc = put_sealed(t, t.db.repo, index, &header, sizeof header);
  if (rc == 0) rc = put_index(t, t.db.repo_by_number, number, index);
  if (rc == 0) rc = put_name(t, header, index);
  for (uint32_t k = 0; rc == 0 && k < r.filesets.size(); ++k) {
    FileSetValue value{index, r.filesets[k]};
    set_store_bytes(&value.entry, next_change_counter(t));
    const uint32_t fileset_index = (*next_fileset)++;
    rc = put_sealed(t, t.db.fileset, fileset_index, &value, sizeof value);
    if (rc == 0) rc = put_index(t, t.db.fileset_by_key, fileset_key(number, k + 1), fileset_index);
  }
  return rc;
}

// Replaces the whole content of the store with `c`, in the caller's
// transaction.  Change counters continue above the higher of the store's
// and the file's.  Repository numbers given before stay given: the next new
// repository gets a number above every number the store has handed out.
int32_t replace_content(const Txn &t, const Content &c) {
  uint32_t last_number = meta_u32(t, kLastNumberKey, 0);
  if (c.change_counter > meta_u32(t, kCounterKey, 0)) {
    if (int rc = put_meta_u32(t, kCounterKey, c.change_counter); rc != 0) return lmdb_status(rc);
  }
  for (MDB_dbi dbi : {t.db.repo, t.db.repo_by_number, t.db.repo_by_name, t.db.fileset, t.db.fileset_by_key,
                      t.db.fileset_free}) {
    if (int rc = mdb_drop(t.txn, dbi, 0); rc != 0) return lmdb_status(rc);
  }
  int rc = put_sealed_meta(t, kTuningKey, &c.tuning, sizeof c.tuning);
  uint32_t next_fileset = 1;
  for (uint32_t i = 0; rc == 0 && i < c.repositories.size(); ++i) {
    const Repository &r = c.repositories[i];
    rc = put_repository(t, r, i + 1, &next_fileset);
    last_number = std::max<uint32_t>(last_number, static_cast<uint16_t>(r.header.repository_number));
  }
  if (rc == 0) rc = put_meta_u32(t, kLastNumberKey, last_number);
  if (rc == 0) rc = put_meta_u32(t, kNextFileSetKey, next_fileset);
  return lmdb_status(rc);
}

}  // namespace
}  // namespace quill::viz

using namespace quill::viz;

extern "C" {

/* Writes the whole store (tuning data, repositories, file sets) to
 * admin_store.json in the data directory, from one consistent snapshot,
 * atomically: a reader or a crash sees the old file or the new one whole.
 * The file gets mode 0660.  VIZ_E_CONFIG_WRITE when it cannot be written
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
