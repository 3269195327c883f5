// admin_store.cc - the in-memory admin store (ports/viravizodoze.h).
//
// Every function follows the contract written above its definition in
// platform/viravizodoze and returns the store's own statuses
// (viravizodoze_status.h); tests/contract runs the same cases against both.
#include <algorithm>
#include <cstring>

#include "fakes/fake_state.h"
#include "ports/quillbase.h"
#include "ports/viravizodoze.h"

namespace quill::fakes {
namespace {

using detail::arg;
using detail::enter;

// Indexes start away from 1 so that a number passed where an index is
// expected (or the other way round) finds nothing.  The store gives no
// meaning to an index beyond naming one record.
constexpr int16_t kFirstRepositoryIndex = 101;
constexpr int16_t kFirstFilesetIndex = 1001;
// The longest text that still leaves room for the terminator in its array; the path limit below is
// built the same way.
constexpr size_t kNameMax = sizeof(RepositoryHeader::name) - 1;
constexpr size_t kPathMax = sizeof(FileSetEntry::fs_path) - 1;
// The largest int16_t, the type in which indexes, numbers and counts are handed out.
constexpr int32_t kMaxRecords = 32767;

// The index stays with a file set until the next load, while its number is just its position in
// the repository and drops when an earlier one is deleted.
struct StoredFileset {
  int16_t index = 0;
  FileSetEntry entry{};
};

// The header's fileset_count repeats filesets.size(), so code that changes the vector must set it
// again.
struct Repo {
  StoredRepository stored;
  std::vector<StoredFileset> filesets;  // position k: file set k + 1
};

// Holds everything by value, so a plain assignment copies the whole store; saving and loading
// depend on that.
struct AdminModel {
  std::vector<Repo> repos;  // in index order
  TuningData tuning{};
  uint16_t last_number = 0;  // the highest repository number ever given
};

// What SaveVIRAvizOdozeToConfig wrote: the content and the highest change
// counter the saving store had issued.
struct SavedConfig {
  AdminModel content;
  uint32_t change_counter = 0;
};

AdminModel g_store;
// Kept outside AdminModel, so replacing the content in a load does not turn the sequence back.
uint32_t g_counter = 0;  // the store-wide change counter sequence
SavedConfig g_saved;
// Tells a saved empty store from nothing having been saved.
bool g_has_saved = false;
bool g_attached = false;

// Skips 0 when the sequence wraps, because accepts() takes a 0 from the caller as a request not to
// check: 0xFFFFFFFF is followed by 1.
uint32_t next_counter() {
  if (++g_counter == 0) g_counter = 1;
  return g_counter;
}

// A repository header carries its counter at the start of reserved_2, a file set entry at the
// start of reserved_1. Copying the bytes makes no demand on their alignment.
uint32_t counter_of(const RepositoryHeader &h) {
  uint32_t c;
  std::memcpy(&c, h.reserved_2, sizeof c);
  return c;
}

uint32_t counter_of(const FileSetEntry &e) {
  uint32_t c;
  std::memcpy(&c, e.reserved_1, sizeof c);
  return c;
}

// The store's own bytes: a new counter, zero in the other reserved bytes.
void stamp(RepositoryHeader *h) {
  const uint32_t c = next_counter();
  std::memset(h->reserved_1, 0, sizeof h->reserved_1);
  std::memcpy(h->reserved_2, &c, sizeof c);
  std::memset(h->reserved_3, 0, sizeof h->reserved_3);
}

// Overwrites whatever the caller had in the reserved bytes, so an update must compare counters
// before it stamps.
void stamp(FileSetEntry *e) {
  const uint32_t c = next_counter();
  std::memcpy(e->reserved_1, &c, sizeof c);
  std::memset(e->reserved_2, 0, sizeof e->reserved_2);
}

// Detects lost updates. A record carries the counter it had when it was read; if another update
// stamped the stored one since, say 5 given against 8 stored, the write is refused. A given 0
// writes without the comparison.
bool accepts(uint32_t given, uint32_t stored) { return given == 0 || given == stored; }

// Zero-fills a text field after its terminator; false when it has none.
bool canonical(char *text, size_t width) {
  // strnlen() returns the full width when there is no terminator. For "ab" with leftovers behind
  // it in a field of 6, n is 2 and bytes 2 to 5 are cleared.
  const size_t n = strnlen(text, width);
  if (n == width) return false;
  std::memset(text + n, 0, width - n);
  return true;
}

// sizeof(r).f is the size of the member, not of the record. It gives the text width only while the
// field is an array.
#define QUILL_TEXT(r, f) canonical((r).f, sizeof(r).f)
// Stops at the first field without a terminator, so a refused record may already be changed in
// part. Callers therefore pass a local copy.
bool canonical(RepositoryHeader &h) {
  return QUILL_TEXT(h, name) && QUILL_TEXT(h, current_path) && QUILL_TEXT(h, path) &&
         QUILL_TEXT(h, current_backup_path) && QUILL_TEXT(h, backup_path);
}
bool canonical(FileSetEntry &e) { return QUILL_TEXT(e, current_fs_path) && QUILL_TEXT(e, fs_path); }
bool canonical(TuningData &t) { return QUILL_TEXT(t, hp_text_1) && QUILL_TEXT(t, hp_text_2); }
#undef QUILL_TEXT

// A path in the one form in which the store compares paths.
struct NormalPath {
  char text[kPathMax + 1];
  explicit NormalPath(const char *path) {
    // Works on a bounded copy, so the stored paths keep the form in which they were given and only
    // the comparison sees the normal form.
    const size_t n = strnlen(path, kPathMax);
    std::memcpy(text, path, n);
    text[n] = '\0';
    fixHistoryFilePath(text, static_cast<int32_t>(n), 1);
  }
  bool operator==(const NormalPath &other) const { return std::strcmp(text, other.text) == 0; }
};

// Status 0 and 2 are the inactive ones. A file set just added has status 3 and so counts as active
// at once.
bool is_active(const FileSetEntry &e) { return e.fs_record_status != 0 && e.fs_record_status != 2; }

// Taking the array by reference keeps its size in the type, so sizeof covers all 8 bytes. A stamp
// is unset only when every byte is zero.
bool time_set(const uint8_t (&stamp)[8]) {
  static constexpr uint8_t kZero[8] = {};
  return std::memcmp(stamp, kZero, sizeof stamp) != 0;
}

// The pointer leads into g_store.repos, as with the other lookups below. Adding a repository or
// loading a configuration can invalidate it, so it must not be kept across either.
Repo *repo_by_index(int16_t index) {
  for (Repo &r : g_store.repos)
    if (r.stored.index == index) return &r;
  return nullptr;
}

// The header holds the number as a signed value, hence the cast before comparing. 0 is never
// handed out, since the first number is 1.
Repo *repo_by_number(uint16_t number) {
  if (number == 0) return nullptr;
  for (Repo &r : g_store.repos)
    if (static_cast<uint16_t>(r.stored.header.repository_number) == number) return &r;
  return nullptr;
}

// An empty or overlong name matches nothing. Deleted repositories are still found, because
// deletion only sets a status, so their names stay taken.
Repo *repo_by_name(const char *name) {
  const size_t n = strnlen(name, kNameMax + 1);
  if (n == 0 || n > kNameMax) return nullptr;
  for (Repo &r : g_store.repos)
    if (std::strcmp(r.stored.header.name, name) == 0) return &r;
  return nullptr;
}

// The repository holding file set index `index` and the file set's
// position in it.
Repo *repo_of_fileset(int16_t index, size_t *position) {
  // File set indexes are unique across the whole store, so the first hit is the only one. The
  // position is written only on success.
  for (Repo &r : g_store.repos)
    for (size_t k = 0; k < r.filesets.size(); ++k)
      if (r.filesets[k].index == index) {
        *position = k;
        return &r;
      }
  return nullptr;
}

size_t fileset_count_of_store() {
  size_t n = 0;
  for (const Repo &r : g_store.repos) n += r.filesets.size();
  return n;
}

// The lowest file set index no file set has.
int16_t free_fileset_index() {
  // Walks the sorted indexes until it meets a gap. With 1001, 1002 and 1004 in use, index moves to
  // 1002 and 1003, then 1004 is larger and ends the loop with 1003. The index of a deleted file
  // set is thus given out again.
  std::vector<int16_t> used;
  for (const Repo &r : g_store.repos)
    for (const StoredFileset &f : r.filesets) used.push_back(f.index);
  std::sort(used.begin(), used.end());
  int16_t index = kFirstFilesetIndex;
  for (int16_t u : used) {
    if (u == index) ++index;
    if (u > index) break;
  }
  return index;
}

int16_t new_repository(const RepositoryHeader &header) {
  Repo r;
  // Counting on from the size is enough because single repositories are never taken out of the
  // vector. The first one gets index 101 and number 1.
  r.stored.index = static_cast<int16_t>(kFirstRepositoryIndex + g_store.repos.size());
  r.stored.header = header;
  // Taken from the running maximum and not from the size, because after a load the numbers may be
  // ahead of the positions.
  r.stored.header.repository_number = static_cast<int16_t>(++g_store.last_number);
  r.stored.header.fileset_count = 0;
  stamp(&r.stored.header);
  g_store.repos.push_back(r);
  return r.stored.header.repository_number;
}

int16_t new_fileset(Repo &r, const FileSetEntry &entry) {
  // The free index is determined before the new file set joins the vector. The result of the
  // function is the new count, which is also the number of the file set just appended.
  StoredFileset f{free_fileset_index(), entry};
  stamp(&f.entry);
  r.filesets.push_back(f);
  r.stored.header.fileset_count = static_cast<int16_t>(r.filesets.size());
  return r.stored.header.fileset_count;
}

// The content of a configuration as a load puts it into the store:
// indexes anew in order, fresh change counters above the store's and the
// saving store's, repository numbers handed out before stay handed out.
void load(const SavedConfig &config) {
  // Has to be worked out before g_store is replaced. If this store has given out numbers up to 7
  // and the saved one holds up to 4, the next new repository still gets 8.
  uint16_t last_number = g_store.last_number;
  for (const Repo &r : config.content.repos)
    last_number = std::max(last_number, static_cast<uint16_t>(r.stored.header.repository_number));
  // Raised before the stamping below. With this store at 12 and the saved one at 20, the first
  // record gets 21, so a record read before the load is recognised as stale.
  g_counter = std::max(g_counter, config.change_counter);
  g_store = config.content;
  g_store.last_number = last_number;
  // Saved indexes are dropped and renumbered without gaps. The file set index runs on from one
  // repository to the next, which keeps it unique in the store.
  int16_t repository_index = kFirstRepositoryIndex, fileset_index = kFirstFilesetIndex;
  for (Repo &r : g_store.repos) {
    r.stored.index = repository_index++;
    stamp(&r.stored.header);
    for (StoredFileset &f : r.filesets) {
      f.index = fileset_index++;
      stamp(&f.entry);
    }
  }
}

}  // namespace

namespace detail {
// Forgets the saved configuration and the attachment too, which wipe_admin_store() below leaves
// alone.
void reset_admin_store() {
  g_store = AdminModel{};
  g_counter = 0;
  g_saved = SavedConfig{};
  g_has_saved = false;
  g_attached = false;
}
}  // namespace detail

void wipe_admin_store() {
  g_store = AdminModel{};
  g_counter = 0;
}

// This and the other helpers up to attached() work on the model directly, without enter() and
// without checking names or limits. Number, file set count and reserved bytes in the given header
// are replaced.
int16_t add_repository(const RepositoryHeader &header) { return new_repository(header); }

int16_t add_repository(const std::string &name, int32_t status) {
  RepositoryHeader h{};
  // The header starts zeroed and the last byte is never written, so a name that is too long is cut
  // and still terminated.
  std::strncpy(h.name, name.c_str(), sizeof h.name - 1);
  h.repository_status = status;
  return new_repository(h);
}

// Gives access to the live record: a change made through the pointer takes effect in the store but
// leaves the change counter as it was.
StoredRepository *repository(uint16_t number) {
  Repo *r = repo_by_number(number);
  return r == nullptr ? nullptr : &r->stored;
}

int16_t repository_index(uint16_t number) {
  Repo *r = repo_by_number(number);
  return r == nullptr ? int16_t{0} : r->stored.index;
}

size_t repository_count() { return g_store.repos.size(); }

int16_t add_fileset(uint16_t number, const FileSetEntry &entry) {
  Repo *r = repo_by_number(number);
  return r == nullptr ? int16_t{0} : new_fileset(*r, entry);
}

FileSetEntry *fileset(uint16_t number, int16_t fileset) {
  Repo *r = repo_by_number(number);
  // File set numbers start at 1, so number 1 is position 0. Zero and negative numbers are refused
  // before the cast, which would turn a negative one into a huge position.
  if (r == nullptr || fileset <= 0 || static_cast<size_t>(fileset) > r->filesets.size()) return nullptr;
  return &r->filesets[static_cast<size_t>(fileset) - 1].entry;
}

int16_t fileset_index(uint16_t number, int16_t fileset) {
  Repo *r = repo_by_number(number);
  if (r == nullptr || fileset <= 0 || static_cast<size_t>(fileset) > r->filesets.size()) return 0;
  return r->filesets[static_cast<size_t>(fileset) - 1].index;
}

int16_t fileset_total(uint16_t number) {
  Repo *r = repo_by_number(number);
  return r == nullptr ? int16_t{0} : static_cast<int16_t>(r->filesets.size());
}

TuningData &tuning() { return g_store.tuning; }

// Only builds the values; the store does not use them until they are assigned through tuning() or
// put there by a call.
TuningData standard_tuning() {
  TuningData t{};
  t.max_numpts = 100000, t.min_numpts = 1, t.default_numpts = 1000;
  t.max_filesets = 113, t.bounded_fileset_count = 10;
  t.max_queue_size = 100000, t.min_queue_size = 10, t.default_queue_size = 1000;
  // 2000 << 20 is 2097152000, just within a signed 32-bit int; 2048 << 20 would no longer fit.
  t.max_filesize = 2000 << 20, t.min_filesize = 1 << 20, t.default_filesize = 100 << 20;
  t.max_threshold = 100.0f, t.min_threshold = 0.0f, t.default_threshold = 1.5f;
  t.max_timespan = 1000000, t.min_timespan = 1, t.default_timespan = 3600;
  t.max_future = 1000000, t.min_future = 0, t.default_future = 60;
  t.max_past = 1000000, t.min_past = 0, t.default_past = 120;
  t.max_cache = 100000, t.min_cache = 0, t.default_cache = 256;
  t.max_insert_size = 100000, t.min_insert_size = 1, t.default_insert_size = 64;
  t.max_empty_filesets = 50, t.min_empty_filesets = 0, t.default_empty_filesets = 2;
  return t;
}

bool attached() { return g_attached; }

}  // namespace quill::fakes

using namespace quill::fakes;
using quill::fakes::detail::arg;
using quill::fakes::detail::enter;

extern "C" {

int32_t AttachToVIRAvizOdozeSharedMemory(void) {
  // The exported functions all begin this way: when enter() yields a value, that value is returned
  // at once and neither the model nor the outputs are touched.
  if (auto f = enter("AttachToVIRAvizOdozeSharedMemory", {})) return *f;
  g_attached = true;
  return VIZ_OK;
}

int32_t DetachFromVIRAvizOdozeSharedMemory(void) {
  if (auto f = enter("DetachFromVIRAvizOdozeSharedMemory", {})) return *f;
  // Only the flag changes; the content stays and is there again after the next attach.
  g_attached = false;
  return VIZ_OK;
}

int32_t GetVIRAvizOdozeHeader(void *reserved_1, void *reserved_2, int16_t *repository_count, void *reserved_4,
                              void *reserved_5) {
  // Passes on which outputs the caller asked for, not the pointers themselves, whose values differ
  // from run to run.
  if (auto f = enter("GetVIRAvizOdozeHeader", {arg(reserved_1 != nullptr), arg(reserved_2 != nullptr),
                                               arg(repository_count != nullptr), arg(reserved_4 != nullptr),
                                               arg(reserved_5 != nullptr)}))
    return *f;
  if (repository_count != nullptr) *repository_count = static_cast<int16_t>(g_store.repos.size());
  return VIZ_OK;
}

int32_t GetVIRAvizOdozeTuningData(TuningData *t) {
  if (auto f = enter("GetVIRAvizOdozeTuningData", {})) return *f;
  if (t == nullptr) return VIZ_E_ARGUMENT;
  *t = g_store.tuning;
  return VIZ_OK;
}

int32_t PutVIRAvizOdozeTuningData(const TuningData *t) {
  if (auto f = enter("PutVIRAvizOdozeTuningData", {})) return *f;
  if (t == nullptr) return VIZ_E_ARGUMENT;
  // canonical() alters the record and the caller's is const, so a copy is cleaned. The store is
  // assigned only once both texts have proved terminated.
  TuningData copy = *t;
  if (!canonical(copy)) return VIZ_E_BAD_RECORD;
  g_store.tuning = copy;
  return VIZ_OK;
}

int32_t SearchVIRAvizOdozeRepositoryByNumber(uint16_t number, int16_t *index) {
  if (auto f = enter("SearchVIRAvizOdozeRepositoryByNumber", {arg(number)})) return *f;
  if (index == nullptr) return VIZ_E_ARGUMENT;
  // An unknown number is not an error here: the call returns VIZ_OK with index 0, so callers have
  // to test the index as well.
  Repo *r = repo_by_number(number);
  *index = r == nullptr ? int16_t{0} : r->stored.index;
  return VIZ_OK;
}

int32_t SearchVIRAvizOdozeRepositoryByName(const char *name, int16_t *index, int16_t *number) {
  if (auto f = enter("SearchVIRAvizOdozeRepositoryByName", {arg(name)})) return *f;
  if (name == nullptr || index == nullptr) return VIZ_E_ARGUMENT;
  Repo *r = repo_by_name(name);
  *index = r == nullptr ? int16_t{0} : r->stored.index;
  if (number != nullptr) *number = r == nullptr ? int16_t{0} : r->stored.header.repository_number;
  return VIZ_OK;
}

int32_t AddVIRAvizOdozeOneRepository(const char *name, int32_t initial_status, int16_t *index,
                                     int16_t *number) {
  if (auto f = enter("AddVIRAvizOdozeOneRepository", {arg(name), arg(initial_status)})) return *f;
  // Cleared ahead of the checks, so every refusal below leaves 0 in whichever outputs were given.
  if (index != nullptr) *index = 0;
  if (number != nullptr) *number = 0;
  if (name == nullptr || index == nullptr || number == nullptr) return VIZ_E_ARGUMENT;
  const size_t length = strnlen(name, kNameMax + 1);
  if (length == 0 || length > kNameMax) return VIZ_E_ARGUMENT;
  if (repo_by_name(name) != nullptr) return VIZ_E_NAME_EXISTS;
  // The last number is tested besides the size because numbers are not reused and can run ahead of
  // the count of repositories.
  if (g_store.repos.size() >= kMaxRecords || g_store.last_number >= kMaxRecords) return VIZ_E_LIMIT;
  *number = add_repository(name, initial_status);
  *index = repo_by_number(static_cast<uint16_t>(*number))->stored.index;
  return VIZ_OK;
}

int32_t GetVIRAvizOdozeOneRepository(int16_t index, RepositoryHeader *header) {
  if (auto f = enter("GetVIRAvizOdozeOneRepository", {arg(index)})) return *f;
  if (header == nullptr) return VIZ_E_ARGUMENT;
  Repo *r = repo_by_index(index);
  if (r == nullptr) return VIZ_E_NOT_FOUND;
  *header = r->stored.header;
  return VIZ_OK;
}

int32_t GetVIRAvizOdozeAllRepositories(int16_t capacity, RepositoryHeader *headers, int16_t *count) {
  if (auto f = enter("GetVIRAvizOdozeAllRepositories", {arg(capacity)})) return *f;
  if (count == nullptr) return VIZ_E_ARGUMENT;
  *count = static_cast<int16_t>(g_store.repos.size());
  // The count is already stored, so a caller refused below for lack of room knows the capacity to
  // come back with. An empty store succeeds even with a null buffer.
  if (g_store.repos.empty()) return VIZ_OK;
  if (capacity < 0 || static_cast<size_t>(capacity) < g_store.repos.size()) return VIZ_E_ROOM;
  if (headers == nullptr) return VIZ_E_ARGUMENT;
  for (size_t k = 0; k < g_store.repos.size(); ++k) headers[k] = g_store.repos[k].stored.header;
  return VIZ_OK;
}

int32_t UpdateVIRAvizOdozeOneRepositoryHeader(int32_t change_flag, int16_t index,
                                              const RepositoryHeader *header) {
  if (auto f = enter("UpdateVIRAvizOdozeOneRepositoryHeader", {arg(change_flag), arg(index)})) return *f;
  if (header == nullptr) return VIZ_E_ARGUMENT;
  Repo *r = repo_by_index(index);
  if (r == nullptr) return VIZ_E_NOT_FOUND;
  RepositoryHeader &stored = r->stored.header;
  // The caller's record keeps its old counter after a successful update, so sending it a second
  // time is stale unless it is read again or carries 0.
  if (!accepts(counter_of(*header), counter_of(stored))) return VIZ_E_STALE;
  RepositoryHeader next = *header;
  if (!canonical(next)) return VIZ_E_BAD_RECORD;
  if (next.name[0] == '\0') return VIZ_E_ARGUMENT;
  // Only a changed name is looked up; otherwise the repository would collide with itself.
  if (std::strcmp(next.name, stored.name) != 0 && repo_by_name(next.name) != nullptr)
    return VIZ_E_NAME_EXISTS;
  // Number and file set count belong to the store, so whatever the caller sent in them is
  // replaced.
  next.repository_number = stored.repository_number;
  next.fileset_count = stored.fileset_count;
  stamp(&next);
  stored = next;
  return VIZ_OK;
}

int32_t DeleteVIRAvizOdozeOneRepository(int16_t index) {
  if (auto f = enter("DeleteVIRAvizOdozeOneRepository", {arg(index)})) return *f;
  Repo *r = repo_by_index(index);
  if (r == nullptr) return VIZ_E_NOT_FOUND;
  // Marks the repository and removes nothing: index, number, name and file sets remain and lookups
  // still find it. The new counter makes headers read earlier stale.
  r->stored.header.repository_status = REPOSITORY_DELETED;
  stamp(&r->stored.header);
  return VIZ_OK;
}

int32_t SaveVIRAvizOdozeToConfig(void) {
  if (auto f = enter("SaveVIRAvizOdozeToConfig", {})) return *f;
  // A full copy, so later changes to the store do not reach it. The counter goes along because
  // load() has to start above it.
  g_saved = SavedConfig{g_store, g_counter};
  g_has_saved = true;
  return VIZ_OK;
}

int32_t LoadFromConfigIntoVIRAvizOdoze(void) {
  if (auto f = enter("LoadFromConfigIntoVIRAvizOdoze", {})) return *f;
  if (!g_has_saved) return VIZ_E_CONFIG_MISSING;
  load(g_saved);
  return VIZ_OK;
}

int32_t SearchVIRAvizOdozeFileSetByNumber(uint16_t number, int16_t fileset_number, int16_t *fileset_index) {
  if (auto f = enter("SearchVIRAvizOdozeFileSetByNumber", {arg(number), arg(fileset_number)})) return *f;
  // The parameter hides the helper of the same name, hence the full qualification below. An
  // unknown repository or file set gives index 0 with VIZ_OK.
  if (fileset_index == nullptr) return VIZ_E_ARGUMENT;
  *fileset_index = quill::fakes::fileset_index(number, fileset_number);
  return VIZ_OK;
}

int32_t GetVIRAvizOdozeOneFileSet(int16_t fileset_index, FileSetEntry *entry) {
  if (auto f = enter("GetVIRAvizOdozeOneFileSet", {arg(fileset_index)})) return *f;
  if (entry == nullptr) return VIZ_E_ARGUMENT;
  size_t k = 0;
  Repo *r = repo_of_fileset(fileset_index, &k);
  if (r == nullptr) return VIZ_E_NOT_FOUND;
  *entry = r->filesets[k].entry;
  return VIZ_OK;
}

int32_t UpdateVIRAvizOdozeOneFileSet(int32_t change_flag, int16_t repository_index, int16_t fileset_index,
                                     const FileSetEntry *entry) {
  if (auto f = enter("UpdateVIRAvizOdozeOneFileSet",
                     {arg(change_flag), arg(repository_index), arg(fileset_index)}))
    return *f;
  if (entry == nullptr) return VIZ_E_ARGUMENT;
  size_t k = 0;
  Repo *r = repo_of_fileset(fileset_index, &k);
  if (r == nullptr) return VIZ_E_NOT_FOUND;
  // The file set index alone finds the entry; the repository index is a cross-check against
  // pairing a file set with the wrong repository.
  if (repository_index <= 0 || r->stored.index != repository_index) return VIZ_E_NOT_OF_REPOSITORY;
  FileSetEntry &stored = r->filesets[k].entry;
  if (!accepts(counter_of(*entry), counter_of(stored))) return VIZ_E_STALE;
  FileSetEntry next = *entry;
  if (!canonical(next)) return VIZ_E_BAD_RECORD;
  // Only the entry gets a new counter. The repository header keeps its own, so a header read
  // earlier can still be written.
  stamp(&next);
  stored = next;
  return VIZ_OK;
}

int32_t CheckVIRAvizOdozeAllFileSetsForAFilePath(int16_t repository_index, int16_t exclude_fileset_index,
                                                 const char *path, int16_t *fileset_index,
                                                 int16_t *fileset_number) {
  if (auto f = enter("CheckVIRAvizOdozeAllFileSetsForAFilePath",
                     {arg(repository_index), arg(exclude_fileset_index), arg(path)}))
    return *f;
  if (fileset_index != nullptr) *fileset_index = 0;
  if (fileset_number != nullptr) *fileset_number = 0;
  if (path == nullptr || strnlen(path, kPathMax + 1) > kPathMax) return VIZ_E_ARGUMENT;
  Repo *r = repo_by_index(repository_index);
  if (r == nullptr) return VIZ_E_NOT_FOUND;
  const NormalPath wanted(path);
  // Collected locally and handed out only after the whole search, since a later active match must
  // still refuse. If file set 1 is inactive and 3 active on the same path, the result is
  // VIZ_E_PATH_IN_USE and both outputs stay 0.
  int16_t offer_index = 0, offer_number = 0;
  for (size_t k = 0; k < r->filesets.size(); ++k) {
    const StoredFileset &fs = r->filesets[k];
    // Lets a file set that is being changed keep its own path without colliding with itself.
    if (exclude_fileset_index > 0 && fs.index == exclude_fileset_index) continue;
    if (!(NormalPath(fs.entry.fs_path) == wanted) && !(NormalPath(fs.entry.current_fs_path) == wanted))
      continue;
    if (is_active(fs.entry)) return VIZ_E_PATH_IN_USE;
    // The first inactive match is offered, and only when no file set is excluded.
    if (offer_number == 0 && exclude_fileset_index <= 0) {
      offer_index = fs.index;
      offer_number = static_cast<int16_t>(k + 1);
    }
  }
  if (fileset_index != nullptr) *fileset_index = offer_index;
  if (fileset_number != nullptr) *fileset_number = offer_number;
  return VIZ_OK;
}

int32_t AddVIRAvizOdozeOneFileSet(int16_t repository_index, int16_t *fileset_number, int16_t *fileset_index) {
  if (auto f = enter("AddVIRAvizOdozeOneFileSet", {arg(repository_index)})) return *f;
  if (fileset_number != nullptr) *fileset_number = 0;
  if (fileset_index != nullptr) *fileset_index = 0;
  if (fileset_number == nullptr || fileset_index == nullptr) return VIZ_E_ARGUMENT;
  Repo *r = repo_by_index(repository_index);
  if (r == nullptr) return VIZ_E_NOT_FOUND;
  // Counts the file sets of all repositories, because they share one range of indexes.
  if (fileset_count_of_store() >= kMaxRecords) return VIZ_E_LIMIT;
  FileSetEntry added{};
  added.fs_record_status = 3;  // as added
  *fileset_number = new_fileset(*r, added);
  *fileset_index = r->filesets.back().index;
  return VIZ_OK;
}

int32_t DeleteVIRAvizOdozeOneFileSetForOneRepository(int16_t repository_index, int16_t fileset_number) {
  if (auto f =
          enter("DeleteVIRAvizOdozeOneFileSetForOneRepository", {arg(repository_index), arg(fileset_number)}))
    return *f;
  Repo *r = repo_by_index(repository_index);
  if (r == nullptr || fileset_number <= 0 || static_cast<size_t>(fileset_number) > r->filesets.size())
    return VIZ_E_NOT_FOUND;
  // Later file sets move down one number but keep their indexes: of 1 to 4, deleting 2 turns
  // number 3 into 2. A number held across this call may therefore name another file set.
  r->filesets.erase(r->filesets.begin() + (fileset_number - 1));
  r->stored.header.fileset_count = static_cast<int16_t>(r->filesets.size());
  return VIZ_OK;
}

int32_t GetVIRAvizOdozeAllFileSetsForOneRepository(int16_t repository_index, int16_t capacity,
                                                   FileSetEntry *entries, int16_t *count) {
  if (auto f = enter("GetVIRAvizOdozeAllFileSetsForOneRepository", {arg(repository_index), arg(capacity)}))
    return *f;
  if (count == nullptr) return VIZ_E_ARGUMENT;
  *count = 0;
  Repo *r = repo_by_index(repository_index);
  if (r == nullptr) return VIZ_E_NOT_FOUND;
  *count = static_cast<int16_t>(r->filesets.size());
  // As with the repositories, the count is stored before the room check, and a repository without
  // file sets needs no buffer.
  if (r->filesets.empty()) return VIZ_OK;
  if (capacity < 0 || static_cast<size_t>(capacity) < r->filesets.size()) return VIZ_E_ROOM;
  if (entries == nullptr) return VIZ_E_ARGUMENT;
  for (size_t k = 0; k < r->filesets.size(); ++k) entries[k] = r->filesets[k].entry;
  return VIZ_OK;
}

int16_t GetVIRAvizOdozeCurrentFileSetForOneRepository(int16_t repository_index) {
  // This function returns a file set number and no status, so a value from enter() is narrowed to
  // fit and an unknown repository gives 0.
  if (auto f = enter("GetVIRAvizOdozeCurrentFileSetForOneRepository", {arg(repository_index)}))
    return static_cast<int16_t>(*f);
  Repo *r = repo_by_index(repository_index);
  if (r == nullptr) return 0;
  // Looks for an active file set that has started and not ended. The loop runs to the end, so the
  // last match wins: with 1 ended and 2 and 3 open the result is 3, and 0 means none.
  int16_t current = 0;
  for (size_t k = 0; k < r->filesets.size(); ++k) {
    const FileSetEntry &e = r->filesets[k].entry;
    if (is_active(e) && time_set(e.fs_start_time) && !time_set(e.fs_end_time))
      current = static_cast<int16_t>(k + 1);
  }
  return current;
}

// Answer and status share the return value: 1 as soon as an active file set is met, 0 when there
// is none, VIZ_E_NOT_FOUND for an unknown index.
int32_t RepositoryHasOneActiveFileSet(int16_t repository_index) {
  if (auto f = enter("RepositoryHasOneActiveFileSet", {arg(repository_index)})) return *f;
  Repo *r = repo_by_index(repository_index);
  if (r == nullptr) return VIZ_E_NOT_FOUND;
  for (const StoredFileset &f : r->filesets)
    if (is_active(f.entry)) return 1;
  return 0;
}

}  // extern "C"
