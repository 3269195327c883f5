// filesets.cc - the file sets of the repositories.
//
// A file set is addressed by its index (1..32767, unique in the whole
// store, reused lowest first after a removal) and named by its repository
// and its number.  Numbers run 1..fileset_count without gaps: removing a
// file set moves the ones above it down by one, so that position k of the
// listing is always file set k + 1.  Indexes do not move.
//
// Words of this store (see README.md):
//   active   fs_record_status other than 0 (free) and 2 (deleted): 1 in
//            use, 3 as added, or any other value a caller stored.
//   current  the active file set that the archive has started and not
//            ended: fs_start_time set (not all zero) and fs_end_time all
//            zero; among several, the highest-numbered.
#include <cstring>

#include "ports/quillbase.h"
#include "ports/viravizodoze.h"
#include "record_fields.h"
#include "store_layout.h"

namespace quill::viz {
namespace {

constexpr size_t kPathMax = sizeof(FileSetEntry::fs_path) - 1;
constexpr int32_t kFree = 0;
constexpr int32_t kAdded = 3;

bool is_active(const FileSetEntry &entry) {
  return entry.fs_record_status != kFree && entry.fs_record_status != 2;
}

bool time_set(const uint8_t (&stamp)[8]) {
  static constexpr uint8_t kZero[8] = {};
  return std::memcmp(stamp, kZero, sizeof stamp) != 0;
}

// A path in the one form in which paths are compared.
struct NormalPath {
  char text[kPathMax + 1];
  explicit NormalPath(const char *path) {
    size_t n = strnlen(path, kPathMax);
    std::memcpy(text, path, n);
    text[n] = '\0';
    fixHistoryFilePath(text, static_cast<int32_t>(n), 1);
  }
  bool operator==(const NormalPath &other) const { return std::strcmp(text, other.text) == 0; }
};

// The index of file set `number` of the repository; 0 when there is none.
uint32_t index_of(const Txn &t, const RepositoryHeader &header, int32_t number) {
  uint32_t index = 0;
  if (number <= 0) return 0;
  const uint32_t key =
      fileset_key(static_cast<uint16_t>(header.repository_number), static_cast<uint32_t>(number));
  return get_u32_value(t, t.db.fileset_by_key, key, &index) ? index : 0;
}

int32_t add_fileset(const Txn &t, int16_t repository_index, int16_t *number, int16_t *index) {
  RepositoryHeader header;
  if (int32_t status = read_header(t, repository_index, &header); status != VIZ_OK) return status;
  if (header.fileset_count < 0 || static_cast<uint32_t>(header.fileset_count) >= kMaxRecords) {
    return VIZ_E_LIMIT;
  }
  uint32_t new_index = 0;
  if (int32_t status = allocate_fileset_index(t, &new_index); status != VIZ_OK) return status;
  const auto new_number = static_cast<uint32_t>(header.fileset_count + 1);
  FileSetValue value;
  std::memset(&value, 0, sizeof value);
  value.repository_index = static_cast<uint32_t>(repository_index);
  value.entry.fs_record_status = kAdded;
  set_store_bytes(&value.entry, next_change_counter(t));
  const uint32_t key = fileset_key(static_cast<uint16_t>(header.repository_number), new_number);
  if (int32_t status = write_fileset(t, new_index, value); status != VIZ_OK) return status;
  if (int rc = put_u32(t, t.db.fileset_by_key, key, &new_index, sizeof new_index); rc != 0)
    return lmdb_status(rc);
  header.fileset_count = static_cast<int16_t>(new_number);
  if (int32_t status = write_header(t, static_cast<uint32_t>(repository_index), header); status != VIZ_OK) {
    return status;
  }
  *number = static_cast<int16_t>(new_number);
  *index = static_cast<int16_t>(new_index);
  return VIZ_OK;
}

// Removes file set `number` and moves every higher number down by one.
int32_t remove_fileset(const Txn &t, int16_t repository_index, int16_t number) {
  RepositoryHeader header;
  if (int32_t status = read_header(t, repository_index, &header); status != VIZ_OK) return status;
  const uint32_t removed = index_of(t, header, number);
  if (removed == 0) return VIZ_E_NOT_FOUND;
  const uint32_t repository_number = static_cast<uint16_t>(header.repository_number);
  int rc = del_u32(t, t.db.fileset, removed);
  for (int32_t k = number + 1; rc == 0 && k <= header.fileset_count; ++k) {
    const uint32_t moved = index_of(t, header, k);
    if (moved == 0) return VIZ_E_STORE;
    rc = put_u32(t, t.db.fileset_by_key, fileset_key(repository_number, static_cast<uint32_t>(k - 1)), &moved,
                 sizeof moved);
  }
  if (rc == 0) {
    rc = del_u32(t, t.db.fileset_by_key,
                 fileset_key(repository_number, static_cast<uint32_t>(header.fileset_count)));
  }
  if (rc != 0) return lmdb_status(rc);
  if (int32_t status = release_fileset_index(t, removed); status != VIZ_OK) return status;
  header.fileset_count = static_cast<int16_t>(header.fileset_count - 1);
  return write_header(t, static_cast<uint32_t>(repository_index), header);
}

int32_t update_fileset(const Txn &t, int16_t repository_index, int16_t index, const FileSetEntry &given) {
  FileSetValue stored;
  if (int32_t status = read_fileset(t, index, &stored); status != VIZ_OK) return status;
  if (repository_index <= 0 || stored.repository_index != static_cast<uint32_t>(repository_index)) {
    return VIZ_E_NOT_OF_REPOSITORY;
  }
  if (!counter_accepts(change_counter(given), change_counter(stored.entry))) return VIZ_E_STALE;
  FileSetValue next{stored.repository_index, given};
  if (!canonicalise_text(&next.entry, fileset_fields())) return VIZ_E_BAD_RECORD;
  set_store_bytes(&next.entry, next_change_counter(t));
  return write_fileset(t, static_cast<uint32_t>(index), next);
}

int32_t check_path(const Txn &t, int16_t repository_index, int16_t exclude, const char *path,
                   int16_t *fileset_index, int16_t *fileset_number) {
  RepositoryHeader header;
  if (int32_t status = read_header(t, repository_index, &header); status != VIZ_OK) return status;
  const NormalPath wanted(path);
  uint32_t offer_number = 0, offer_index = 0;
  int32_t status =
      for_each_fileset(t, header, [&](uint32_t number, uint32_t index, const FileSetValue &value) -> int32_t {
        if (exclude > 0 && index == static_cast<uint32_t>(exclude)) return VIZ_OK;
        const FileSetEntry &e = value.entry;
        if (!(NormalPath(e.fs_path) == wanted) && !(NormalPath(e.current_fs_path) == wanted)) {
          return VIZ_OK;
        }
        if (is_active(e)) return VIZ_E_PATH_IN_USE;
        if (offer_number == 0 && exclude <= 0) offer_number = number, offer_index = index;
        return VIZ_OK;
      });
  if (status != VIZ_OK) return status;
  if (fileset_index != nullptr) *fileset_index = static_cast<int16_t>(offer_index);
  if (fileset_number != nullptr) *fileset_number = static_cast<int16_t>(offer_number);
  return VIZ_OK;
}

int32_t copy_filesets(const Txn &t, const RepositoryHeader &header, FileSetEntry *entries) {
  int32_t n = 0;
  int32_t status = for_each_fileset(t, header, [&](uint32_t, uint32_t, const FileSetValue &value) {
    if (n >= header.fileset_count) return static_cast<int32_t>(VIZ_E_STORE);
    std::memcpy(&entries[n++], &value.entry, sizeof value.entry);
    return static_cast<int32_t>(VIZ_OK);
  });
  if (status != VIZ_OK) return status;
  return n == header.fileset_count ? VIZ_OK : VIZ_E_STORE;
}

}  // namespace
}  // namespace quill::viz

using namespace quill::viz;

extern "C" {

/* Gives the index of file set `fileset_number` of the repository with
 * this number; 0 when either does not exist.  VIZ_E_ARGUMENT for a null
 * output, VIZ_E_NOT_ATTACHED before attach. */
int32_t SearchVIRAvizOdozeFileSetByNumber(uint16_t repository_number, int16_t fileset_number,
                                          int16_t *fileset_index) {
  if (fileset_index == nullptr) return VIZ_E_ARGUMENT;
  *fileset_index = 0;
  if (fileset_number <= 0) return read_txn([](const Txn &) -> int32_t { return VIZ_OK; });
  return read_txn([&](const Txn &t) -> int32_t {
    uint32_t found = 0;
    const uint32_t key = fileset_key(repository_number, static_cast<uint32_t>(fileset_number));
    if (get_u32_value(t, t.db.fileset_by_key, key, &found)) {
      *fileset_index = static_cast<int16_t>(found);
    }
    return VIZ_OK;
  });
}

/* Copies the whole entry of the file set at `fileset_index`, its change
 * counter included.  VIZ_E_ARGUMENT for a null buffer, VIZ_E_NOT_FOUND for
 * no file set at the index, VIZ_E_NOT_ATTACHED before attach. */
int32_t GetVIRAvizOdozeOneFileSet(int16_t fileset_index, FileSetEntry *entry) {
  if (entry == nullptr) return VIZ_E_ARGUMENT;
  return read_txn([&](const Txn &t) -> int32_t {
    FileSetValue value;
    int32_t status = read_fileset(t, fileset_index, &value);
    if (status == VIZ_OK) *entry = value.entry;
    return status;
  });
}

/* Stores the entry at `fileset_index` whole, except the reserved bytes,
 * which the store keeps.  An entry whose change counter (bytes 588..591)
 * is not 0 must carry the counter the store holds now.  The change flag is
 * accepted and has no further effect.  VIZ_E_ARGUMENT for a null entry,
 * VIZ_E_NOT_FOUND for no file set at the index, VIZ_E_NOT_OF_REPOSITORY
 * when it belongs to another repository, VIZ_E_STALE when it changed
 * since it was read, VIZ_E_BAD_RECORD for an unterminated path,
 * VIZ_E_NOT_ATTACHED before attach.  Nothing is written on any failure. */
int32_t UpdateVIRAvizOdozeOneFileSet(int32_t, int16_t repository_index, int16_t fileset_index,
                                     const FileSetEntry *entry) {
  if (entry == nullptr) return VIZ_E_ARGUMENT;
  return write_txn([&](const Txn &t) { return update_fileset(t, repository_index, fileset_index, *entry); });
}

/* Checks whether `path` may be used by a file set of the repository.
 * Paths are compared after normalisation (fixHistoryFilePath, mode 1), byte
 * for byte, against both fs_path and current_fs_path of every file set of
 * the repository except the one at `exclude_fileset_index` (0: none):
 *   - a match on an active file set refuses the path (VIZ_E_PATH_IN_USE);
 *   - otherwise, when `exclude_fileset_index` is 0, the lowest-numbered
 *     free (0) or deleted (2) file set that matches is offered for taking
 *     over: its index and number are given;
 *   - otherwise both outputs are 0: a new entry is needed.
 * Outputs may be null.  VIZ_E_ARGUMENT for a null path or one over 255
 * characters, VIZ_E_NOT_FOUND for no repository at the index,
 * VIZ_E_NOT_ATTACHED before attach. */
int32_t CheckVIRAvizOdozeAllFileSetsForAFilePath(int16_t repository_index, int16_t exclude_fileset_index,
                                                 const char *path, int16_t *fileset_index,
                                                 int16_t *fileset_number) {
  if (fileset_index != nullptr) *fileset_index = 0;
  if (fileset_number != nullptr) *fileset_number = 0;
  if (path == nullptr || strnlen(path, kPathMax + 1) > kPathMax) return VIZ_E_ARGUMENT;
  return read_txn([&](const Txn &t) {
    return check_path(t, repository_index, exclude_fileset_index, path, fileset_index, fileset_number);
  });
}

/* Adds a file set to the repository: number fileset_count + 1, the lowest
 * free index, an entry of zeros with fs_record_status 3 (as added).
 * fileset_count follows.  Both outputs are 0 on failure.  VIZ_E_ARGUMENT
 * for a null output, VIZ_E_NOT_FOUND for no repository at the index,
 * VIZ_E_LIMIT when the store holds 32767 file sets, VIZ_E_NOT_ATTACHED
 * before attach. */
int32_t AddVIRAvizOdozeOneFileSet(int16_t repository_index, int16_t *fileset_number, int16_t *fileset_index) {
  if (fileset_number != nullptr) *fileset_number = 0;
  if (fileset_index != nullptr) *fileset_index = 0;
  if (fileset_number == nullptr || fileset_index == nullptr) return VIZ_E_ARGUMENT;
  return write_txn(
      [&](const Txn &t) { return add_fileset(t, repository_index, fileset_number, fileset_index); });
}

/* Removes file set `fileset_number` of the repository; the file sets above
 * it move down one number and fileset_count follows.  Its index becomes
 * free.  VIZ_E_NOT_FOUND for no such repository or file set,
 * VIZ_E_NOT_ATTACHED before attach. */
int32_t DeleteVIRAvizOdozeOneFileSetForOneRepository(int16_t repository_index, int16_t fileset_number) {
  return write_txn([&](const Txn &t) { return remove_fileset(t, repository_index, fileset_number); });
}

/* Copies the repository's entries in number order at a stride of 600
 * bytes (position k is file set k + 1) and gives their number.  VIZ_E_ROOM
 * when `capacity` is smaller: nothing is copied and *count holds the
 * number needed.  VIZ_E_ARGUMENT for a null count, or a null array when
 * there is something to copy; VIZ_E_NOT_FOUND for no repository at the
 * index; VIZ_E_NOT_ATTACHED before attach. */
int32_t GetVIRAvizOdozeAllFileSetsForOneRepository(int16_t repository_index, int16_t capacity,
                                                   FileSetEntry *entries, int16_t *count) {
  if (count == nullptr) return VIZ_E_ARGUMENT;
  *count = 0;
  return read_txn([&](const Txn &t) -> int32_t {
    RepositoryHeader header;
    if (int32_t status = read_header(t, repository_index, &header); status != VIZ_OK) {
      return status;
    }
    *count = header.fileset_count;
    if (header.fileset_count <= 0) return VIZ_OK;
    if (capacity < header.fileset_count) return VIZ_E_ROOM;
    if (entries == nullptr) return VIZ_E_ARGUMENT;
    return copy_filesets(t, header, entries);
  });
}

/* The number of the repository's current file set (see the head of this
 * file); 0 when it has none, and on every failure. */
int16_t GetVIRAvizOdozeCurrentFileSetForOneRepository(int16_t repository_index) {
  int16_t current = 0;
  int32_t status = read_txn([&](const Txn &t) -> int32_t {
    RepositoryHeader header;
    if (int32_t s = read_header(t, repository_index, &header); s != VIZ_OK) return s;
    return for_each_fileset(t, header, [&](uint32_t number, uint32_t, const FileSetValue &value) {
      const FileSetEntry &e = value.entry;
      if (is_active(e) && time_set(e.fs_start_time) && !time_set(e.fs_end_time)) {
        current = static_cast<int16_t>(number);
      }
      return static_cast<int32_t>(VIZ_OK);
    });
  });
  return status == VIZ_OK ? current : 0;
}

/* 1 when the repository has an active file set, 0 when not; a negative
 * status (VIZ_E_NOT_FOUND for no repository at the index,
 * VIZ_E_NOT_ATTACHED before attach) on failure. */
int32_t RepositoryHasOneActiveFileSet(int16_t repository_index) {
  bool active = false;
  int32_t status = read_txn([&](const Txn &t) -> int32_t {
    RepositoryHeader header;
    if (int32_t s = read_header(t, repository_index, &header); s != VIZ_OK) return s;
    return for_each_fileset(t, header, [&](uint32_t, uint32_t, const FileSetValue &value) {
      active = is_active(value.entry);
      return static_cast<int32_t>(active ? 1 : VIZ_OK);
    });
  });
  if (status < 0) return status;
  return active ? 1 : 0;
}

}  // extern "C"
