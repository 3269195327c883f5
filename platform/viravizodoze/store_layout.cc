// store_layout.cc - the primitives over the store's databases.
#include "store_layout.h"

#include <cstring>
#include <vector>

#include "record_seal.h"

namespace quill::viz {
namespace {

// The listed fields of a header, kept beside it in "repo_summary".
VizRepositorySummary summary_of(uint32_t index, const RepositoryHeader &h) {
  // Fields not set below stay zero. write_header and migrate_from_2 both build summaries here, so
  // a migrated summary matches a freshly written one.
  VizRepositorySummary s{};
  s.index = static_cast<int16_t>(index);
  s.repository_number = h.repository_number;
  s.repository_status = h.repository_status;
  // Copies as many bytes as the summary's name holds, then forces the last one to zero. A name
  // that fills the field loses its final character but stays terminated.
  std::memcpy(s.name, h.name, sizeof s.name);
  s.name[sizeof s.name - 1] = '\0';
  return s;
}

// The key is the characters without their terminator, so "format" is a 6-byte key. The MDB_val
// points at the caller's string, which must outlive the call it is used in.
MDB_val text_key(const char *name) { return MDB_val{std::strlen(name), const_cast<char *>(name)}; }

// LMDB keeps the entry count with each database, so this costs no walk, and it includes changes
// made earlier in the same transaction.
uint32_t entries(const Txn &t, MDB_dbi dbi) {
  MDB_stat st{};
  if (mdb_stat(t.txn, dbi, &st) != 0) return 0;
  return static_cast<uint32_t>(st.ms_entries);
}

}  // namespace

// On success `value` points into LMDB's own pages. It holds only until the next write in this
// transaction or its end, so callers copy out what they keep.
int get_u32(const Txn &t, MDB_dbi dbi, uint32_t key, MDB_val *value) {
  MDB_val k{sizeof key, &key};
  return mdb_get(t.txn, dbi, &k, value);
}

// Flags of 0 mean an existing value under the key is replaced.
int put_u32(const Txn &t, MDB_dbi dbi, uint32_t key, const void *data, size_t size) {
  MDB_val k{sizeof key, &key};
  MDB_val v{size, const_cast<void *>(data)};
  return mdb_put(t.txn, dbi, &k, &v, 0);
}

int del_u32(const Txn &t, MDB_dbi dbi, uint32_t key) {
  MDB_val k{sizeof key, &key};
  return mdb_del(t.txn, dbi, &k, nullptr);
}

bool get_u32_value(const Txn &t, MDB_dbi dbi, uint32_t key, uint32_t *value) {
  MDB_val v;
  // The size is checked before the copy, so a value that is not exactly 4 bytes counts as absent.
  if (get_u32(t, dbi, key, &v) != 0 || v.mv_size != sizeof *value) return false;
  std::memcpy(value, v.mv_data, sizeof *value);
  return true;
}

bool get_meta_bytes(const Txn &t, const char *name, void *out, size_t size) {
  MDB_val k = text_key(name), v;
  if (mdb_get(t.txn, t.db.meta, &k, &v) != 0 || v.mv_size != size) return false;
  std::memcpy(out, v.mv_data, size);
  return true;
}

int put_meta_bytes(const Txn &t, const char *name, const void *data, size_t size) {
  MDB_val k = text_key(name);
  MDB_val v{size, const_cast<void *>(data)};
  return mdb_put(t.txn, t.db.meta, &k, &v, 0);
}

uint32_t meta_u32(const Txn &t, const char *name, uint32_t fallback) {
  uint32_t value = fallback;
  return get_meta_bytes(t, name, &value, sizeof value) ? value : fallback;
}

int put_meta_u32(const Txn &t, const char *name, uint32_t value) {
  return put_meta_bytes(t, name, &value, sizeof value);
}

namespace {

// Seals every value of an integer-keyed database whose records have no
// seal yet (size bytes each).  A value of another size is left for the
// reads to report as damaged.
int32_t seal_all(const Txn &t, MDB_dbi dbi, size_t size) {
  // Records are copied out first and written back only after the cursor is closed. The values the
  // cursor gives point into pages that a put in the same transaction may change.
  std::vector<std::pair<uint32_t, std::vector<unsigned char>>> records;
  MDB_cursor *cursor = nullptr;
  if (int rc = mdb_cursor_open(t.txn, dbi, &cursor); rc != 0) return lmdb_status(rc);
  MDB_val k, v;
  for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0;
       rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
    if (k.mv_size != sizeof(uint32_t) || v.mv_size != size) continue;
    uint32_t key;
    std::memcpy(&key, k.mv_data, sizeof key);
    const auto *bytes = static_cast<const unsigned char *>(v.mv_data);
    records.emplace_back(key, std::vector<unsigned char>(bytes, bytes + size));
  }
  mdb_cursor_close(cursor);
  for (const auto &[key, bytes] : records)
    if (int rc = put_sealed(t, dbi, key, bytes.data(), size); rc != 0) return lmdb_status(rc);
  return VIZ_OK;
}

// Brings a store of layout 1 (records without seals) to layout 2: every
// record gets its seal, in the caller's transaction.
int32_t migrate_from_1(const Txn &t) {
  TuningData tuning;
  // Tuning data that is absent or of another size is passed over here. If absent, initialise_meta
  // writes a zeroed one later.
  if (get_meta_bytes(t, kTuningKey, &tuning, sizeof tuning)) {
    if (int rc = put_sealed_meta(t, kTuningKey, &tuning, sizeof tuning); rc != 0) return lmdb_status(rc);
  }
  if (int32_t status = seal_all(t, t.db.repo, sizeof(RepositoryHeader)); status != VIZ_OK) return status;
  if (int32_t status = seal_all(t, t.db.fileset, sizeof(FileSetValue)); status != VIZ_OK) return status;
  // Writes 2, not kFormatVersion, because the store still lacks its summaries; initialise_meta
  // runs migrate_from_2 next.
  return lmdb_status(put_meta_u32(t, kFormatKey, 2));
}

// Brings a store of layout 2 to layout 3: the summary of every header is
// written from the header (a header whose seal fails gets none and stays
// for its reads to report), and the tuning counter is given by
// initialise_meta.  The journal starts empty.
int32_t migrate_from_2(const Txn &t) {
  // A last argument of 0 empties the database but keeps its handle open, so the summaries below go
  // into a database with no leftover entries.
  if (int rc = mdb_drop(t.txn, t.db.repo_summary, 0); rc != 0) return lmdb_status(rc);
  if (int rc = mdb_drop(t.txn, t.db.intent, 0); rc != 0) return lmdb_status(rc);
  std::vector<std::pair<uint32_t, RepositoryHeader>> headers;
  MDB_cursor *cursor = nullptr;
  if (int rc = mdb_cursor_open(t.txn, t.db.repo, &cursor); rc != 0) return lmdb_status(rc);
  MDB_val k, v;
  for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0;
       rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
    RepositoryHeader h;
    if (read_header_value(k, v, &h) != VIZ_OK) continue;
    // read_header_value has already checked that the key is 4 bytes long, so this copy cannot read
    // past it.
    uint32_t index;
    std::memcpy(&index, k.mv_data, sizeof index);
    headers.emplace_back(index, h);
  }
  mdb_cursor_close(cursor);
  for (const auto &[index, h] : headers) {
    const VizRepositorySummary s = summary_of(index, h);
    if (int rc = put_sealed(t, t.db.repo_summary, index, &s, sizeof s); rc != 0) return lmdb_status(rc);
  }
  return lmdb_status(put_meta_u32(t, kFormatKey, kFormatVersion));
}

}  // namespace

int32_t initialise_meta(const Txn &t) {
  // Migrations chain by falling through: format 1 is sealed, becomes 2, gets its summaries and
  // becomes 3. 0 stands for a store with no version entry, and a version such as 4 is refused.
  uint32_t format = meta_u32(t, kFormatKey, 0);
  if (format == 1) {
    if (int32_t status = migrate_from_1(t); status != VIZ_OK) return status;
    format = 2;
  }
  if (format == 2) {
    if (int32_t status = migrate_from_2(t); status != VIZ_OK) return status;
    format = kFormatVersion;
  }
  if (format != 0 && format != kFormatVersion) return VIZ_E_FORMAT;
  if (format == 0) {
    if (repository_count(t) != 0) return VIZ_E_FORMAT;  // content without a version
    if (int rc = put_meta_u32(t, kFormatKey, kFormatVersion); rc != 0) return lmdb_status(rc);
  }
  // tuning_counter gives 0 both for a missing counter and for one that cannot be unsealed, so
  // either case gets a fresh one.
  if (tuning_counter(t) == 0) {
    // The tuning data's counter is never 0 (0 asks for an unguarded write).
    const uint32_t counter = next_change_counter(t);
    if (int rc = put_sealed_meta(t, kTuningCounterKey, &counter, sizeof counter); rc != 0)
      return lmdb_status(rc);
  }
  MDB_val k{std::strlen(kTuningKey), const_cast<char *>(kTuningKey)}, v;
  // Zeroed tuning data is written only when the key is missing. A value that is present but
  // damaged is left for read_tuning to report.
  if (mdb_get(t.txn, t.db.meta, &k, &v) == MDB_NOTFOUND) {
    TuningData tuning;
    std::memset(&tuning, 0, sizeof tuning);
    if (int32_t status = write_tuning(t, tuning); status != VIZ_OK) return status;
  }
  return VIZ_OK;
}

int32_t read_tuning(const Txn &t, TuningData *out) {
  return get_sealed_meta(t, kTuningKey, out, sizeof *out);
}

// Leaves the tuning counter as it is; a caller that changes the data has to store a new counter
// itself.
int32_t write_tuning(const Txn &t, const TuningData &tuning) {
  return lmdb_status(put_sealed_meta(t, kTuningKey, &tuning, sizeof tuning));
}

uint32_t next_change_counter(const Txn &t) {
  // With no counter stored this gives 0 + 1 = 1. After 4294967295 the unsigned sum wraps to 0 and
  // is moved to 1, since 0 means "built new by the caller".
  uint32_t counter = meta_u32(t, kCounterKey, 0) + 1;
  if (counter == 0) counter = 1;
  (void)put_meta_u32(t, kCounterKey, counter);  // a failed put fails the commit too
  return counter;
}

uint32_t change_counter(const RepositoryHeader &header) {
  uint32_t counter;
  std::memcpy(&counter, header.reserved_2, sizeof counter);
  return counter;
}

uint32_t change_counter(const FileSetEntry &entry) {
  uint32_t counter;
  std::memcpy(&counter, entry.reserved_1, sizeof counter);
  return counter;
}

// Overwrites whatever the caller left in the reserved bytes, so it has to run before write_header
// for the stored copy to carry the counter.
void set_store_bytes(RepositoryHeader *header, uint32_t counter) {
  std::memset(header->reserved_1, 0, sizeof header->reserved_1);
  std::memcpy(header->reserved_2, &counter, sizeof counter);
  std::memset(header->reserved_3, 0, sizeof header->reserved_3);
}

void set_store_bytes(FileSetEntry *entry, uint32_t counter) {
  std::memcpy(entry->reserved_1, &counter, sizeof counter);
  std::memset(entry->reserved_2, 0, sizeof entry->reserved_2);
}

uint32_t repository_count(const Txn &t) { return entries(t, t.db.repo); }

uint32_t fileset_total(const Txn &t) { return entries(t, t.db.fileset); }

int32_t read_header(const Txn &t, int32_t index, RepositoryHeader *out) {
  // Without this check the cast below would turn -1 into key 4294967295.
  if (index <= 0) return VIZ_E_NOT_FOUND;
  return get_sealed(t, t.db.repo, static_cast<uint32_t>(index), out, sizeof *out);
}

int32_t write_header(const Txn &t, uint32_t index, const RepositoryHeader &header, unsigned flags) {
  // With MDB_NOOVERWRITE and an index already in use, this fails, the summary is left alone and
  // the caller gets VIZ_E_STORE. If only the summary put fails, the header is already in the
  // transaction, so the caller must abort it.
  int rc = put_sealed(t, t.db.repo, index, &header, sizeof header, flags);
  const VizRepositorySummary s = summary_of(index, header);
  if (rc == 0) rc = put_sealed(t, t.db.repo_summary, index, &s, sizeof s);
  return lmdb_status(rc);
}

int32_t read_header_value(const MDB_val &key, const MDB_val &value, RepositoryHeader *out) {
  // The key's bytes go into unseal with the value, so both must come from the same cursor
  // position.
  if (key.mv_size != sizeof(uint32_t)) return VIZ_E_RECORD_DAMAGED;
  return unseal(key.mv_data, key.mv_size, value, out, sizeof *out);
}

int32_t read_summary_value(const MDB_val &key, const MDB_val &value, VizRepositorySummary *out) {
  if (key.mv_size != sizeof(uint32_t)) return VIZ_E_RECORD_DAMAGED;
  return unseal(key.mv_data, key.mv_size, value, out, sizeof *out);
}

uint32_t tuning_counter(const Txn &t) {
  uint32_t counter = 0;
  return get_sealed_meta(t, kTuningCounterKey, &counter, sizeof counter) == VIZ_OK ? counter : 0;
}

int32_t read_fileset(const Txn &t, int32_t index, FileSetValue *out) {
  if (index <= 0) return VIZ_E_NOT_FOUND;
  return get_sealed(t, t.db.fileset, static_cast<uint32_t>(index), out, sizeof *out);
}

// Writes only the "fileset" record; the entry in "fileset_by_key" that for_each_fileset walks is
// the caller's to keep in step.
int32_t write_fileset(const Txn &t, uint32_t index, const FileSetValue &value) {
  return lmdb_status(put_sealed(t, t.db.fileset, index, &value, sizeof value));
}

int32_t allocate_fileset_index(const Txn &t, uint32_t *index) {
  if (fileset_total(t) >= kMaxRecords) return VIZ_E_LIMIT;
  MDB_cursor *cursor = nullptr;
  if (int rc = mdb_cursor_open(t.txn, t.db.fileset_free, &cursor); rc != 0) return lmdb_status(rc);
  MDB_val k, v;
  // Integer keys sort by number, so the first entry is the lowest. With 4 and 9 free and the next
  // index at 12, successive calls give 4, 9, then 12.
  int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST);
  if (rc == 0) {
    // The index is copied before the delete, because `k` points into the page that the delete
    // changes.
    std::memcpy(index, k.mv_data, sizeof *index);
    rc = mdb_cursor_del(cursor, 0);
  }
  mdb_cursor_close(cursor);
  // Only an empty free list goes on to a new index. Otherwise rc is 0 for a reused index taken off
  // the list, or an error to report.
  if (rc != MDB_NOTFOUND) return lmdb_status(rc);
  uint32_t next = meta_u32(t, kNextFileSetKey, 1);
  // Index 32767 can still be handed out, leaving 32768 stored; from then on only released indexes
  // are available.
  if (next > kMaxRecords) return VIZ_E_LIMIT;
  *index = next;
  return lmdb_status(put_meta_u32(t, kNextFileSetKey, next + 1));
}

int32_t release_fileset_index(const Txn &t, uint32_t index) {
  // The key alone carries the information, so the value is empty. Releasing an index twice leaves
  // one entry. Its file set record must be gone by then, as the next allocation may hand the index
  // out again.
  return lmdb_status(put_u32(t, t.db.fileset_free, index, "", 0));
}

}  // namespace quill::viz
