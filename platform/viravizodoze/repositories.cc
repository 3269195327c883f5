// repositories.cc - the store's header, tuning data and repositories.
//
// A repository is addressed by its index (1..32767, dense, in order of
// addition) and named by its number (1..32767, assigned once and never
// given to another repository) and by its name (1..31 bytes, compared
// byte for byte, so letter case counts).  Repositories are never removed:
// deleting one marks it 2 and keeps it findable by number and by name.
#include <cstddef>
#include <cstring>

#include "ports/viravizodoze.h"
#include "record_fields.h"
#include "record_seal.h"
#include "store_layout.h"

namespace quill::viz {
namespace {

constexpr size_t kNameMax = sizeof(RepositoryHeader::name) - 1;

// Value of "repo_by_name".
struct NameEntry {
  uint32_t index;
  uint32_t number;
};

// Length of a usable name: 1..31 bytes; 0 for an empty or longer one.
size_t name_length(const char *name) {
  size_t n = strnlen(name, kNameMax + 1);
  return n > kNameMax ? 0 : n;
}

MDB_val name_key(const char *name, size_t length) { return MDB_val{length, const_cast<char *>(name)}; }

bool find_name(const Txn &t, const char *name, size_t length, NameEntry *found) {
  MDB_val k = name_key(name, length), v;
  if (mdb_get(t.txn, t.db.repo_by_name, &k, &v) != 0 || v.mv_size != sizeof *found) return false;
  std::memcpy(found, v.mv_data, sizeof *found);
  return true;
}

int put_name(const Txn &t, const char *name, const NameEntry &entry) {
  MDB_val k = name_key(name, std::strlen(name));
  MDB_val v{sizeof entry, const_cast<NameEntry *>(&entry)};
  return mdb_put(t.txn, t.db.repo_by_name, &k, &v, 0);
}

int del_name(const Txn &t, const char *name) {
  MDB_val k = name_key(name, std::strlen(name));
  return mdb_del(t.txn, t.db.repo_by_name, &k, nullptr);
}

int32_t add_repository(const Txn &t, const char *name, size_t length, int32_t initial_status, int16_t *index,
                       int16_t *number) {
  NameEntry existing;
  if (find_name(t, name, length, &existing)) return VIZ_E_NAME_EXISTS;
  uint32_t count = repository_count(t), last = meta_u32(t, kLastNumberKey, 0);
  if (count >= kMaxRecords || last >= kMaxRecords) return VIZ_E_LIMIT;
  const NameEntry entry{count + 1, last + 1};
  RepositoryHeader header;
  std::memset(&header, 0, sizeof header);
  std::memcpy(header.name, name, length);
  header.repository_status = initial_status;
  header.repository_number = static_cast<int16_t>(entry.number);
  set_store_bytes(&header, next_change_counter(t));
  if (int32_t status = write_header(t, entry.index, header, MDB_NOOVERWRITE); status != VIZ_OK) return status;
  int rc = put_u32(t, t.db.repo_by_number, entry.number, &entry.index, sizeof entry.index);
  if (rc == 0) rc = put_name(t, header.name, entry);
  if (rc == 0) rc = put_meta_u32(t, kLastNumberKey, entry.number);
  if (rc != 0) return lmdb_status(rc);
  *index = static_cast<int16_t>(entry.index);
  *number = static_cast<int16_t>(entry.number);
  return VIZ_OK;
}

// Moves the name index from the stored name to the new one.
int32_t rename(const Txn &t, uint32_t index, const RepositoryHeader &stored, const RepositoryHeader &next) {
  NameEntry other;
  if (find_name(t, next.name, std::strlen(next.name), &other)) return VIZ_E_NAME_EXISTS;
  const NameEntry entry{index, static_cast<uint16_t>(stored.repository_number)};
  int rc = del_name(t, stored.name);
  if (rc == 0 || rc == MDB_NOTFOUND) rc = put_name(t, next.name, entry);
  return lmdb_status(rc);
}

int32_t update_header(const Txn &t, int16_t index, const RepositoryHeader &given) {
  RepositoryHeader stored;
  if (int32_t status = read_header(t, index, &stored); status != VIZ_OK) return status;
  if (!counter_accepts(change_counter(given), change_counter(stored))) return VIZ_E_STALE;
  RepositoryHeader next = given;
  if (!canonicalise_text(&next, repository_fields())) return VIZ_E_BAD_RECORD;
  if (next.name[0] == '\0') return VIZ_E_ARGUMENT;
  if (std::strcmp(next.name, stored.name) != 0) {
    if (int32_t status = rename(t, static_cast<uint32_t>(index), stored, next); status != VIZ_OK) {
      return status;
    }
  }
  next.repository_number = stored.repository_number;
  next.fileset_count = stored.fileset_count;
  set_store_bytes(&next, next_change_counter(t));
  return write_header(t, static_cast<uint32_t>(index), next);
}

// Creation from a whole header (CreateVIRAvizOdozeOneRepository).
int32_t create_repository(const Txn &t, const RepositoryHeader &given, size_t length, int16_t *index,
                          int16_t *number) {
  NameEntry entry;
  RepositoryHeader next = given;
  if (find_name(t, given.name, length, &entry)) {
    RepositoryHeader stored;
    if (int32_t status = read_header(t, static_cast<int32_t>(entry.index), &stored); status != VIZ_OK) {
      return status;
    }
    if (stored.repository_status != 0) return VIZ_E_NAME_EXISTS;
    next.fileset_count = stored.fileset_count;
  } else {
    const uint32_t count = repository_count(t), last = meta_u32(t, kLastNumberKey, 0);
    if (count >= kMaxRecords || last >= kMaxRecords) return VIZ_E_LIMIT;
    entry = NameEntry{count + 1, last + 1};
    next.fileset_count = 0;
    int rc = put_u32(t, t.db.repo_by_number, entry.number, &entry.index, sizeof entry.index);
    if (rc == 0) rc = put_name(t, next.name, entry);
    if (rc == 0) rc = put_meta_u32(t, kLastNumberKey, entry.number);
    if (rc != 0) return lmdb_status(rc);
  }
  next.repository_number = static_cast<int16_t>(entry.number);
  set_store_bytes(&next, next_change_counter(t));
  if (int32_t status = write_header(t, entry.index, next); status != VIZ_OK) return status;
  const VizIntent intent{VIZ_INTENT_CREATION, static_cast<int32_t>(entry.number), 0, 0};
  if (int32_t status = put_intent(t, intent); status != VIZ_OK) return status;
  *index = static_cast<int16_t>(entry.index);
  *number = static_cast<int16_t>(entry.number);
  return VIZ_OK;
}

// Fills summaries[0..count) in index order from the summaries kept beside
// the headers.
int32_t summarise_all(const Txn &t, uint32_t count, VizRepositorySummary *summaries) {
  MDB_cursor *cursor = nullptr;
  if (int rc = mdb_cursor_open(t.txn, t.db.repo_summary, &cursor); rc != 0) return lmdb_status(rc);
  MDB_val k, v;
  uint32_t n = 0;
  int32_t status = VIZ_OK;
  int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST);
  for (; rc == 0 && n < count; rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT), ++n) {
    if (status = read_summary_value(k, v, &summaries[n]); status != VIZ_OK) break;
  }
  mdb_cursor_close(cursor);
  if (status != VIZ_OK) return status;
  return n == count ? VIZ_OK : VIZ_E_STORE;
}

int32_t copy_all_headers(const Txn &t, uint32_t count, RepositoryHeader *headers) {
  MDB_cursor *cursor = nullptr;
  if (int rc = mdb_cursor_open(t.txn, t.db.repo, &cursor); rc != 0) return lmdb_status(rc);
  MDB_val k, v;
  uint32_t n = 0;
  int32_t status = VIZ_OK;
  int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST);
  for (; rc == 0 && n < count; rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT), ++n) {
    if (status = read_header_value(k, v, &headers[n]); status != VIZ_OK) break;
  }
  mdb_cursor_close(cursor);
  if (status != VIZ_OK) return status;
  return n == count ? VIZ_OK : VIZ_E_STORE;
}

}  // namespace
}  // namespace quill::viz

using namespace quill::viz;

extern "C" {

/* Gives the number of repositories (deleted ones included) through the
 * third output; the other outputs are not written.  Any output may be
 * null.  VIZ_E_NOT_ATTACHED before attach. */
int32_t GetVIRAvizOdozeHeader(void *, void *, int16_t *repository_count_out, void *, void *) {
  return read_txn([&](const Txn &t) -> int32_t {
    if (repository_count_out != nullptr) {
      *repository_count_out = static_cast<int16_t>(repository_count(t));
    }
    return VIZ_OK;
  });
}

/* Copies the whole TuningData.  VIZ_E_ARGUMENT for a null buffer,
 * VIZ_E_NOT_ATTACHED before attach. */
int32_t GetVIRAvizOdozeTuningData(TuningData *tuning) {
  if (tuning == nullptr) return VIZ_E_ARGUMENT;
  return read_txn([&](const Txn &t) -> int32_t { return read_tuning(t, tuning); });
}

/* Stores the whole TuningData.  VIZ_E_ARGUMENT for a null buffer,
 * VIZ_E_BAD_RECORD when hp_text_1 or hp_text_2 has no terminator,
 * VIZ_E_NOT_ATTACHED before attach. */
int32_t PutVIRAvizOdozeTuningData(const TuningData *tuning) {
  if (tuning == nullptr) return VIZ_E_ARGUMENT;
  TuningData copy = *tuning;
  if (!canonicalise_text(&copy, tuning_fields())) return VIZ_E_BAD_RECORD;
  return write_txn([&](const Txn &t) -> int32_t { return put_tuning(t, copy, 0); });
}

/* Gives the index of the repository with this number, 0 when there is
 * none.  VIZ_E_ARGUMENT for a null output, VIZ_E_NOT_ATTACHED before
 * attach. */
int32_t SearchVIRAvizOdozeRepositoryByNumber(uint16_t repository_number, int16_t *index) {
  if (index == nullptr) return VIZ_E_ARGUMENT;
  *index = 0;
  return read_txn([&](const Txn &t) -> int32_t {
    uint32_t found = 0;
    if (get_u32_value(t, t.db.repo_by_number, repository_number, &found)) {
      *index = static_cast<int16_t>(found);
    }
    return VIZ_OK;
  });
}

/* Gives the index and number of the repository of this name (compared
 * byte for byte), both 0 when there is none; a name that is empty or over
 * 31 characters is never found.  `repository_number` may be null.
 * VIZ_E_ARGUMENT for a null name or index output, VIZ_E_NOT_ATTACHED
 * before attach. */
int32_t SearchVIRAvizOdozeRepositoryByName(const char *name, int16_t *index, int16_t *repository_number) {
  if (name == nullptr || index == nullptr) return VIZ_E_ARGUMENT;
  *index = 0;
  if (repository_number != nullptr) *repository_number = 0;
  const size_t length = name_length(name);
  return read_txn([&](const Txn &t) -> int32_t {
    NameEntry found;
    if (length > 0 && find_name(t, name, length, &found)) {
      *index = static_cast<int16_t>(found.index);
      if (repository_number != nullptr) *repository_number = static_cast<int16_t>(found.number);
    }
    return VIZ_OK;
  });
}

/* Adds a repository of this name with repository_status `initial_status`,
 * everything else zero, and gives its new index and number (both 0 on
 * failure).  VIZ_E_ARGUMENT for a null argument or a name that is empty
 * or over 31 characters, VIZ_E_NAME_EXISTS when the name is taken,
 * VIZ_E_LIMIT at 32767 repositories or after number 32767 was given,
 * VIZ_E_NOT_ATTACHED before attach. */
int32_t AddVIRAvizOdozeOneRepository(const char *name, int32_t initial_status, int16_t *index,
                                     int16_t *repository_number) {
  if (index != nullptr) *index = 0;
  if (repository_number != nullptr) *repository_number = 0;
  if (name == nullptr || index == nullptr || repository_number == nullptr) return VIZ_E_ARGUMENT;
  const size_t length = name_length(name);
  if (length == 0) return VIZ_E_ARGUMENT;
  return write_txn([&](const Txn &t) -> int32_t {
    return add_repository(t, name, length, initial_status, index, repository_number);
  });
}

/* Creates a repository from the whole header given (its name 1..31
 * bytes), in one transaction with a VIZ_INTENT_CREATION intent: a free
 * (repository_status 0) header of that name is taken over with its index,
 * number and file sets; a used one gives VIZ_E_NAME_EXISTS; otherwise a
 * new index and number are given.  repository_number, fileset_count and
 * the reserved bytes are the store's.  Index and number are 0 on failure.
 * VIZ_E_ARGUMENT for a null argument or a bad name, VIZ_E_BAD_RECORD for
 * an unterminated text, VIZ_E_LIMIT as AddVIRAvizOdozeOneRepository,
 * VIZ_E_NOT_ATTACHED before attach.  Nothing is written on any failure. */
int32_t CreateVIRAvizOdozeOneRepository(const RepositoryHeader *header, int16_t *index,
                                        int16_t *repository_number) {
  if (index != nullptr) *index = 0;
  if (repository_number != nullptr) *repository_number = 0;
  if (header == nullptr || index == nullptr || repository_number == nullptr) return VIZ_E_ARGUMENT;
  RepositoryHeader copy = *header;
  if (!canonicalise_text(&copy, repository_fields())) return VIZ_E_BAD_RECORD;
  const size_t length = name_length(copy.name);
  if (length == 0) return VIZ_E_ARGUMENT;
  int16_t new_index = 0, new_number = 0;
  const int32_t status = write_txn(
      [&](const Txn &t) -> int32_t { return create_repository(t, copy, length, &new_index, &new_number); });
  if (status == VIZ_OK) {
    *index = new_index;
    *repository_number = new_number;
  }
  return status;
}

/* Gives index, number, status and name of every repository in index
 * order, read from the store without copying whole headers.  VIZ_E_ROOM
 * when `capacity` is smaller than their number (nothing copied, *count the
 * number needed); VIZ_E_ARGUMENT for a null count, or a null array when
 * there is something to copy; VIZ_E_NOT_ATTACHED before attach;
 * VIZ_E_RECORD_DAMAGED when a summary fails its seal. */
int32_t GetVIRAvizOdozeRepositorySummaries(int16_t capacity, VizRepositorySummary *summaries,
                                           int16_t *count) {
  if (count == nullptr) return VIZ_E_ARGUMENT;
  *count = 0;
  return read_txn([&](const Txn &t) -> int32_t {
    const uint32_t n = repository_count(t);
    *count = static_cast<int16_t>(n);
    if (n == 0) return VIZ_OK;
    if (capacity < 0 || static_cast<uint32_t>(capacity) < n) return VIZ_E_ROOM;
    if (summaries == nullptr) return VIZ_E_ARGUMENT;
    return summarise_all(t, n, summaries);
  });
}

/* Copies the whole header of the repository at `index`, its change
 * counter included.  VIZ_E_ARGUMENT for a null buffer, VIZ_E_NOT_FOUND
 * for no repository at the index, VIZ_E_NOT_ATTACHED before attach. */
int32_t GetVIRAvizOdozeOneRepository(int16_t index, RepositoryHeader *header) {
  if (header == nullptr) return VIZ_E_ARGUMENT;
  return read_txn([&](const Txn &t) -> int32_t { return read_header(t, index, header); });
}

/* Copies every header in index order at a stride of 1144 bytes and gives
 * their number.  VIZ_E_ROOM when `capacity` is smaller than that number:
 * nothing is copied and *count holds the number needed.  VIZ_E_ARGUMENT
 * for a null count, or a null array when there is something to copy;
 * VIZ_E_NOT_ATTACHED before attach. */
int32_t GetVIRAvizOdozeAllRepositories(int16_t capacity, RepositoryHeader *headers, int16_t *count) {
  if (count == nullptr) return VIZ_E_ARGUMENT;
  *count = 0;
  return read_txn([&](const Txn &t) -> int32_t {
    const uint32_t n = repository_count(t);
    *count = static_cast<int16_t>(n);
    if (n == 0) return VIZ_OK;
    if (capacity < 0 || static_cast<uint32_t>(capacity) < n) return VIZ_E_ROOM;
    if (headers == nullptr) return VIZ_E_ARGUMENT;
    return copy_all_headers(t, n, headers);
  });
}

/* Stores the header at `index` whole, except repository_number,
 * fileset_count and the reserved bytes, which the store keeps.  A header
 * whose change counter (bytes 1136..1139) is not 0 must carry the counter
 * the store holds now.  Renaming moves the name.  The change flag is
 * accepted and has no further effect.  VIZ_E_ARGUMENT for a null header or
 * an empty name, VIZ_E_BAD_RECORD for an unterminated text field,
 * VIZ_E_NOT_FOUND for no repository at the index, VIZ_E_STALE when the
 * header changed since it was read, VIZ_E_NAME_EXISTS for a name another
 * repository has, VIZ_E_NOT_ATTACHED before attach.  Nothing is written on
 * any failure. */
int32_t UpdateVIRAvizOdozeOneRepositoryHeader(int32_t, int16_t index, const RepositoryHeader *header) {
  if (header == nullptr) return VIZ_E_ARGUMENT;
  return write_txn([&](const Txn &t) -> int32_t { return update_header(t, index, *header); });
}

/* Marks the repository at `index` deleted (repository_status 2); it stays
 * findable by number and name and keeps its file sets.  VIZ_E_NOT_FOUND
 * for no repository at the index, VIZ_E_NOT_ATTACHED before attach. */
int32_t DeleteVIRAvizOdozeOneRepository(int16_t index) {
  return write_txn([&](const Txn &t) -> int32_t {
    RepositoryHeader header;
    if (int32_t status = read_header(t, index, &header); status != VIZ_OK) return status;
    header.repository_status = REPOSITORY_DELETED;
    set_store_bytes(&header, next_change_counter(t));
    return write_header(t, static_cast<uint32_t>(index), header);
  });
}

}  // extern "C"
