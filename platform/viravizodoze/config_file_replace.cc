// config_file_replace.cc - replacing the store's whole content with the
// content of a checked configuration file, in one transaction.
//
// A load assigns indexes in file order and issues fresh change counters,
// above both the loading store's and the saving store's, so that no copy
// read before the save or the load can be written back over the loaded
// content.
#include <algorithm>
#include <cstring>

#include "config_file.h"
#include "record_seal.h"
#include "store_layout.h"

namespace quill::viz::config {
namespace {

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
  int rc = write_header(t, index, header) == VIZ_OK ? 0 : MDB_PANIC;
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

}  // namespace

int32_t replace_content(const Txn &t, const Content &c) {
  uint32_t last_number = meta_u32(t, kLastNumberKey, 0);
  if (c.change_counter > meta_u32(t, kCounterKey, 0)) {
    if (int rc = put_meta_u32(t, kCounterKey, c.change_counter); rc != 0) return lmdb_status(rc);
  }
  for (MDB_dbi dbi : {t.db.repo, t.db.repo_by_number, t.db.repo_by_name, t.db.fileset, t.db.fileset_by_key,
                      t.db.fileset_free, t.db.repo_summary}) {
    if (int rc = mdb_drop(t.txn, dbi, 0); rc != 0) return lmdb_status(rc);
  }
  const uint32_t counter = next_change_counter(t);
  int rc = put_sealed_meta(t, kTuningKey, &c.tuning, sizeof c.tuning);
  if (rc == 0) rc = put_sealed_meta(t, kTuningCounterKey, &counter, sizeof counter);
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

}  // namespace quill::viz::config
