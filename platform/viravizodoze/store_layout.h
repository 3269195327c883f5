// store_layout.h - how records lie in the store file, and the primitives
// every operation is built from.
//
// Databases (see Dbis):
//   meta            "format" u32, "tuning" TuningData (sealed),
//                   "tuning_counter" u32 (sealed),
//                   "change_counter" u32,
//                   "last_repository_number" u32, "next_fileset_index" u32
//   repo            index (1..32767, dense) -> RepositoryHeader (1144 bytes)
//   repo_by_number  number -> index
//   repo_by_name    name bytes -> index
//   fileset         index -> FileSetValue (repository index + FileSetEntry)
//   fileset_by_key  fileset_key(repository number, file set number) -> index
//   fileset_free    indexes of removed file sets, for reuse
//   intent          intent key -> VizIntent (sealed): the journal (journal.cc)
//   repo_summary    index -> VizRepositorySummary (sealed): the listed fields of
//                   each header, written with it, so a listing reads 40
//                   bytes per repository instead of 1144
// Integer keys and values are native 32-bit unsigned (MDB_INTEGERKEY), so a
// lookup is one B-tree descent: O(log n).
#ifndef QUILL_VIRAVIZODOZE_STORE_LAYOUT_H
#define QUILL_VIRAVIZODOZE_STORE_LAYOUT_H

#include <cstdint>
#include <cstring>

#include "ports/viravizodoze.h"
#include "ports/formats/admin_records.h"
#include "store_env.h"

namespace quill::viz {

// Layout 2: every record carries its seal (record_seal.h).  Layout 3 adds
// the summaries, the journal's intents and the tuning data's counter, each
// sealed.  A store of layout 1 or 2 is migrated when it is opened.
constexpr uint32_t kFormatVersion = 3;

// Keys of "meta".
inline constexpr const char *kFormatKey = "format";
inline constexpr const char *kTuningKey = "tuning";
inline constexpr const char *kCounterKey = "change_counter";
inline constexpr const char *kLastNumberKey = "last_repository_number";
inline constexpr const char *kNextFileSetKey = "next_fileset_index";
inline constexpr const char *kTuningCounterKey = "tuning_counter";
inline constexpr const char *kAuditAnchorKey = "audit_anchor";  // VizAuditAnchor, sealed
// Indexes and numbers are signed 16-bit at the interface.
constexpr uint32_t kMaxRecords = 32767;

// A file set as the "fileset" database holds it.
struct FileSetValue {
  uint32_t repository_index;
  FileSetEntry entry;
};
static_assert(sizeof(FileSetValue) == 604);

// Key of a file set in "fileset_by_key": in key order a repository's file
// sets are consecutive and in number order.
inline uint32_t fileset_key(uint32_t repository_number, uint32_t fileset_number) {
  return (repository_number & 0xFFFFu) << 16 | (fileset_number & 0xFFFFu);
}

// Integer-keyed primitives; results are LMDB codes.
int get_u32(const Txn &t, MDB_dbi dbi, uint32_t key, MDB_val *value);
int put_u32(const Txn &t, MDB_dbi dbi, uint32_t key, const void *data, size_t size);
int del_u32(const Txn &t, MDB_dbi dbi, uint32_t key);
// Reads a 32-bit value stored under an integer key; false when absent.
bool get_u32_value(const Txn &t, MDB_dbi dbi, uint32_t key, uint32_t *value);

// Named 32-bit values of "meta"; `fallback` when absent.
uint32_t meta_u32(const Txn &t, const char *name, uint32_t fallback);
int put_meta_u32(const Txn &t, const char *name, uint32_t value);
// Raw bytes of "meta"; false when absent or not exactly `size` bytes.
bool get_meta_bytes(const Txn &t, const char *name, void *out, size_t size);
int put_meta_bytes(const Txn &t, const char *name, const void *data, size_t size);

// Checks the layout version of an opened store, migrates a store of
// layout 1 (seals every record) or 2 (writes the summaries and the tuning
// counter), and gives a new store its version, zeroed tuning data and a
// tuning counter.  VIZ_E_FORMAT for an unknown version.
int32_t initialise_meta(const Txn &t);

// The tuning data, sealed.  VIZ_E_RECORD_DAMAGED when its seal fails.
int32_t read_tuning(const Txn &t, TuningData *out);
int32_t write_tuning(const Txn &t, const TuningData &tuning);

// The next change counter: strictly increasing over the whole store (it
// wraps after 2^32 - 1 writes, skipping 0), so a counter handed out by a
// get is never issued again to the same record, not even after a load.
uint32_t next_change_counter(const Txn &t);

// Stores the whole tuning data with a new counter from the same sequence.
// VIZ_E_STALE when `expected` is not 0 and not the counter held now.
int32_t put_tuning(const Txn &t, const TuningData &tuning, uint32_t expected);

// Records an intent of the journal in the transaction (journal.cc): its
// sequence is given here; a CHANGE over a pending CREATION of the same
// repository keeps the CREATION.
int32_t put_intent(const Txn &t, VizIntent intent);

// The change counter of a record: RepositoryHeader bytes 1136..1139,
// FileSetEntry bytes 588..591.  0 means "built new by the caller".
uint32_t change_counter(const RepositoryHeader &header);
uint32_t change_counter(const FileSetEntry &entry);
// Writes the store's own bytes of a record: the counter, and zero in the
// other reserved stretches.
void set_store_bytes(RepositoryHeader *header, uint32_t counter);
void set_store_bytes(FileSetEntry *entry, uint32_t counter);
// An update passes the lost-update guard when built new (counter 0) or
// carrying the counter the store holds now.
inline bool counter_accepts(uint32_t given, uint32_t stored) { return given == 0 || given == stored; }

// Number of repositories and of file sets in the store.
uint32_t repository_count(const Txn &t);
uint32_t fileset_total(const Txn &t);

// A repository header by index, sealed.  VIZ_E_NOT_FOUND for an index of 0
// or less or one not in the store; VIZ_E_RECORD_DAMAGED when its seal
// fails.  `flags` are mdb_put's (MDB_NOOVERWRITE for a new header).
int32_t read_header(const Txn &t, int32_t index, RepositoryHeader *out);
// Writes the header and its summary, both sealed.
int32_t write_header(const Txn &t, uint32_t index, const RepositoryHeader &header, unsigned flags = 0);
// A header as a cursor over "repo" gives it: key and stored value.
int32_t read_header_value(const MDB_val &key, const MDB_val &value, RepositoryHeader *out);
// A summary as a cursor over "repo_summary" gives it: key and stored value.
// VIZ_E_RECORD_DAMAGED when its seal fails.
int32_t read_summary_value(const MDB_val &key, const MDB_val &value, VizRepositorySummary *out);

// The tuning data's change counter, sealed; 0 when the store holds none.
uint32_t tuning_counter(const Txn &t);

// A file set by index, sealed.  VIZ_E_NOT_FOUND for an index of 0 or less
// or one not in the store; VIZ_E_RECORD_DAMAGED when its seal fails.
int32_t read_fileset(const Txn &t, int32_t index, FileSetValue *out);
int32_t write_fileset(const Txn &t, uint32_t index, const FileSetValue &value);

// Takes the lowest free file set index (VIZ_E_LIMIT when the store holds
// 32767 file sets) and gives one back.
int32_t allocate_fileset_index(const Txn &t, uint32_t *index);
int32_t release_fileset_index(const Txn &t, uint32_t index);

// Calls fn(number, index, value) for the file sets of the repository in
// number order until fn returns non-zero; gives that (or 0) back.
template <class Fn>
int32_t for_each_fileset(const Txn &t, const RepositoryHeader &header, Fn &&fn) {
  const uint32_t repository_number = static_cast<uint16_t>(header.repository_number);
  MDB_cursor *cursor = nullptr;
  if (int rc = mdb_cursor_open(t.txn, t.db.fileset_by_key, &cursor); rc != 0) {
    return lmdb_status(rc);
  }
  uint32_t key = fileset_key(repository_number, 1), index = 0;
  MDB_val k{sizeof key, &key}, v;
  int32_t result = VIZ_OK;
  for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_SET_RANGE); rc == 0 && result == VIZ_OK;
       rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
    std::memcpy(&key, k.mv_data, sizeof key);
    if (key >> 16 != repository_number || v.mv_size != sizeof index) break;
    std::memcpy(&index, v.mv_data, sizeof index);
    FileSetValue value;
    result = read_fileset(t, static_cast<int32_t>(index), &value);
    if (result == VIZ_OK) result = fn(key & 0xFFFFu, index, value);
  }
  mdb_cursor_close(cursor);
  return result;
}

}  // namespace quill::viz

#endif  // QUILL_VIRAVIZODOZE_STORE_LAYOUT_H
