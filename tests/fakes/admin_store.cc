// admin_store.cc - the in-memory admin store (ports/viravizodoze.h).
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "fakes/fake_state.h"
#include "ports/viravizodoze.h"

namespace quill::fakes {
namespace {

using detail::arg;
using detail::enter;

// Indexes start away from 1 so that a number passed where an index is
// expected (or the other way round) finds nothing.
constexpr int16_t kFirstRepositoryIndex = 101;
constexpr int16_t kFirstFilesetIndex = 1001;

struct StoredFileset {
  int16_t index = 0;
  FileSetEntry entry{};
};

struct Repo {
  StoredRepository stored;
  std::vector<StoredFileset> filesets;  // position k: file set k + 1
};

struct AdminModel {
  std::vector<Repo> repos;  // position k: repository k + 1
  TuningData tuning{};
  int16_t next_repository_index = kFirstRepositoryIndex;
  int16_t next_fileset_index = kFirstFilesetIndex;
};

AdminModel g_store;
AdminModel g_saved;
bool g_has_saved = false;
bool g_attached = false;

Repo *repo_by_index(int16_t index) {
  for (Repo &r : g_store.repos)
    if (r.stored.index == index) return &r;
  return nullptr;
}

Repo *repo_by_number(uint16_t number) {
  if (number == 0 || number > g_store.repos.size()) return nullptr;
  return &g_store.repos[number - 1u];
}

// The repository holding file set index `index` and the file set's
// position in it.
Repo *repo_of_fileset(int16_t index, size_t *position) {
  for (Repo &r : g_store.repos)
    for (size_t k = 0; k < r.filesets.size(); ++k)
      if (r.filesets[k].index == index) {
        *position = k;
        return &r;
      }
  return nullptr;
}

int16_t new_repository(const RepositoryHeader &header) {
  Repo r;
  r.stored.index = g_store.next_repository_index++;
  r.stored.header = header;
  g_store.repos.push_back(r);
  auto number = static_cast<int16_t>(g_store.repos.size());
  g_store.repos.back().stored.header.repository_number = number;
  g_store.repos.back().stored.header.fileset_count = 0;
  return number;
}

int16_t new_fileset(Repo &r, const FileSetEntry &entry) {
  r.filesets.push_back(StoredFileset{g_store.next_fileset_index++, entry});
  r.stored.header.fileset_count = static_cast<int16_t>(r.filesets.size());
  return r.stored.header.fileset_count;
}

}  // namespace

namespace detail {
void reset_admin_store() {
  g_store = AdminModel{};
  g_saved = AdminModel{};
  g_has_saved = false;
  g_attached = false;
}
}  // namespace detail

int16_t add_repository(const RepositoryHeader &header) { return new_repository(header); }

int16_t add_repository(const std::string &name, int32_t status) {
  RepositoryHeader h{};
  std::strncpy(h.name, name.c_str(), sizeof h.name - 1);
  h.repository_status = status;
  return new_repository(h);
}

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

TuningData standard_tuning() {
  TuningData t{};
  t.max_numpts = 100000, t.min_numpts = 1, t.default_numpts = 1000;
  t.max_filesets = 113, t.bounded_fileset_count = 10;
  t.max_queue_size = 100000, t.min_queue_size = 10, t.default_queue_size = 1000;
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
  if (auto f = enter("AttachToVIRAvizOdozeSharedMemory", {})) return *f;
  g_attached = true;
  return 0;
}

int32_t DetachFromVIRAvizOdozeSharedMemory(void) {
  if (auto f = enter("DetachFromVIRAvizOdozeSharedMemory", {})) return *f;
  g_attached = false;
  return 0;
}

int32_t GetVIRAvizOdozeHeader(void *reserved_1, void *reserved_2, int16_t *repository_count, void *reserved_4,
                              void *reserved_5) {
  if (auto f = enter("GetVIRAvizOdozeHeader", {arg(reserved_1 != nullptr), arg(reserved_2 != nullptr),
                                               arg(repository_count != nullptr), arg(reserved_4 != nullptr),
                                               arg(reserved_5 != nullptr)}))
    return *f;
  if (repository_count != nullptr) *repository_count = static_cast<int16_t>(g_store.repos.size());
  return 0;
}

int32_t GetVIRAvizOdozeTuningData(TuningData *t) {
  if (auto f = enter("GetVIRAvizOdozeTuningData", {})) return *f;
  *t = g_store.tuning;
  return 0;
}

int32_t PutVIRAvizOdozeTuningData(const TuningData *t) {
  if (auto f = enter("PutVIRAvizOdozeTuningData", {})) return *f;
  g_store.tuning = *t;
  return 0;
}

int32_t SearchVIRAvizOdozeRepositoryByNumber(uint16_t number, int16_t *index) {
  if (auto f = enter("SearchVIRAvizOdozeRepositoryByNumber", {arg(number)})) return *f;
  Repo *r = repo_by_number(number);
  *index = r == nullptr ? int16_t{0} : r->stored.index;
  return 0;
}

int32_t SearchVIRAvizOdozeRepositoryByName(const char *name, int16_t *index, int16_t *number) {
  if (auto f = enter("SearchVIRAvizOdozeRepositoryByName", {arg(name)})) return *f;
  *index = 0;
  for (size_t k = 0; k < g_store.repos.size(); ++k) {
    if (std::strcmp(g_store.repos[k].stored.header.name, name) == 0) {
      *index = g_store.repos[k].stored.index;
      *number = static_cast<int16_t>(k + 1);
      return 0;
    }
  }
  return 0;
}

int32_t AddVIRAvizOdozeOneRepository(const char *name, int32_t initial_status, int16_t *index,
                                     int16_t *number) {
  if (auto f = enter("AddVIRAvizOdozeOneRepository", {arg(name), arg(initial_status)})) return *f;
  if (std::strlen(name) >= sizeof(RepositoryHeader::name)) return kTooLong;
  for (const Repo &r : g_store.repos)
    if (std::strcmp(r.stored.header.name, name) == 0) return kExists;
  *number = add_repository(name, initial_status);
  *index = repo_by_number(static_cast<uint16_t>(*number))->stored.index;
  return 0;
}

int32_t GetVIRAvizOdozeOneRepository(int16_t index, RepositoryHeader *header) {
  if (auto f = enter("GetVIRAvizOdozeOneRepository", {arg(index)})) return *f;
  Repo *r = repo_by_index(index);
  if (r == nullptr) return kNotFound;
  *header = r->stored.header;
  return 0;
}

int32_t GetVIRAvizOdozeAllRepositories(int16_t capacity, RepositoryHeader *headers, int16_t *count) {
  if (auto f = enter("GetVIRAvizOdozeAllRepositories", {arg(capacity)})) return *f;
  *count = static_cast<int16_t>(g_store.repos.size());
  if (capacity < 0 || static_cast<size_t>(capacity) < g_store.repos.size()) return kNoRoom;
  for (size_t k = 0; k < g_store.repos.size(); ++k) headers[k] = g_store.repos[k].stored.header;
  return 0;
}

int32_t UpdateVIRAvizOdozeOneRepositoryHeader(int32_t change_flag, int16_t index,
                                              const RepositoryHeader *header) {
  if (auto f = enter("UpdateVIRAvizOdozeOneRepositoryHeader", {arg(change_flag), arg(index)})) return *f;
  Repo *r = repo_by_index(index);
  if (r == nullptr) return kNotFound;
  RepositoryHeader kept = *header;
  kept.repository_number = r->stored.header.repository_number;
  kept.fileset_count = r->stored.header.fileset_count;
  r->stored.header = kept;
  return 0;
}

int32_t DeleteVIRAvizOdozeOneRepository(int16_t index) {
  if (auto f = enter("DeleteVIRAvizOdozeOneRepository", {arg(index)})) return *f;
  Repo *r = repo_by_index(index);
  if (r == nullptr) return kNotFound;
  r->stored.header.repository_status = REPOSITORY_DELETED;
  return 0;
}

int32_t SaveVIRAvizOdozeToConfig(void) {
  if (auto f = enter("SaveVIRAvizOdozeToConfig", {})) return *f;
  g_saved = g_store;
  g_has_saved = true;
  return 0;
}

int32_t LoadFromConfigIntoVIRAvizOdoze(void) {
  if (auto f = enter("LoadFromConfigIntoVIRAvizOdoze", {})) return *f;
  g_store = g_has_saved ? g_saved : AdminModel{};
  return 0;
}

int32_t SearchVIRAvizOdozeFileSetByNumber(uint16_t number, int16_t fileset_number, int16_t *fileset_index) {
  if (auto f = enter("SearchVIRAvizOdozeFileSetByNumber", {arg(number), arg(fileset_number)})) return *f;
  *fileset_index = quill::fakes::fileset_index(number, fileset_number);
  return 0;
}

int32_t GetVIRAvizOdozeOneFileSet(int16_t fileset_index, FileSetEntry *entry) {
  if (auto f = enter("GetVIRAvizOdozeOneFileSet", {arg(fileset_index)})) return *f;
  size_t k = 0;
  Repo *r = repo_of_fileset(fileset_index, &k);
  if (r == nullptr) return kNotFound;
  *entry = r->filesets[k].entry;
  return 0;
}

int32_t UpdateVIRAvizOdozeOneFileSet(int32_t change_flag, int16_t repository_index, int16_t fileset_index,
                                     const FileSetEntry *entry) {
  if (auto f = enter("UpdateVIRAvizOdozeOneFileSet",
                     {arg(change_flag), arg(repository_index), arg(fileset_index)}))
    return *f;
  size_t k = 0;
  Repo *r = repo_of_fileset(fileset_index, &k);
  if (r == nullptr || r->stored.index != repository_index) return kNotFound;
  r->filesets[k].entry = *entry;
  return 0;
}

int32_t CheckVIRAvizOdozeAllFileSetsForAFilePath(int16_t repository_index, int16_t exclude_fileset_index,
                                                 const char *path, int16_t *fileset_index,
                                                 int16_t *fileset_number) {
  if (auto f = enter("CheckVIRAvizOdozeAllFileSetsForAFilePath",
                     {arg(repository_index), arg(exclude_fileset_index), arg(path)}))
    return *f;
  Repo *r = repo_by_index(repository_index);
  if (r == nullptr) return kNotFound;
  int16_t offer_index = 0, offer_number = 0;
  for (size_t k = 0; k < r->filesets.size(); ++k) {
    const StoredFileset &fs = r->filesets[k];
    if (fs.index == exclude_fileset_index || strcasecmp(fs.entry.fs_path, path) != 0) continue;
    int32_t status = fs.entry.fs_record_status;
    if (status != 0 && status != 2) return kPathInUse;
    if (status == 0 && offer_number == 0) {
      offer_index = fs.index;
      offer_number = static_cast<int16_t>(k + 1);
    }
  }
  if (fileset_index != nullptr) *fileset_index = offer_index;
  if (fileset_number != nullptr) *fileset_number = offer_number;
  return 0;
}

int32_t AddVIRAvizOdozeOneFileSet(int16_t repository_index, int16_t *fileset_number, int16_t *fileset_index) {
  if (auto f = enter("AddVIRAvizOdozeOneFileSet", {arg(repository_index)})) return *f;
  Repo *r = repo_by_index(repository_index);
  if (r == nullptr) return kNotFound;
  *fileset_number = new_fileset(*r, FileSetEntry{});
  *fileset_index = r->filesets.back().index;
  return 0;
}

int32_t DeleteVIRAvizOdozeOneFileSetForOneRepository(int16_t repository_index, int16_t fileset_number) {
  if (auto f =
          enter("DeleteVIRAvizOdozeOneFileSetForOneRepository", {arg(repository_index), arg(fileset_number)}))
    return *f;
  Repo *r = repo_by_index(repository_index);
  if (r == nullptr || fileset_number <= 0 || static_cast<size_t>(fileset_number) > r->filesets.size())
    return kNotFound;
  r->filesets.erase(r->filesets.begin() + (fileset_number - 1));
  r->stored.header.fileset_count = static_cast<int16_t>(r->filesets.size());
  return 0;
}

int32_t GetVIRAvizOdozeAllFileSetsForOneRepository(int16_t repository_index, int16_t capacity,
                                                   FileSetEntry *entries, int16_t *count) {
  if (auto f = enter("GetVIRAvizOdozeAllFileSetsForOneRepository", {arg(repository_index), arg(capacity)}))
    return *f;
  Repo *r = repo_by_index(repository_index);
  if (r == nullptr) return kNotFound;
  *count = static_cast<int16_t>(r->filesets.size());
  if (capacity < 0 || static_cast<size_t>(capacity) < r->filesets.size()) return kNoRoom;
  for (size_t k = 0; k < r->filesets.size(); ++k) entries[k] = r->filesets[k].entry;
  return 0;
}

int16_t GetVIRAvizOdozeCurrentFileSetForOneRepository(int16_t repository_index) {
  if (auto f = enter("GetVIRAvizOdozeCurrentFileSetForOneRepository", {arg(repository_index)}))
    return static_cast<int16_t>(*f);
  Repo *r = repo_by_index(repository_index);
  return r == nullptr ? int16_t{0} : r->stored.current_fileset;
}

int32_t RepositoryHasOneActiveFileSet(int16_t repository_index) {
  if (auto f = enter("RepositoryHasOneActiveFileSet", {arg(repository_index)})) return *f;
  Repo *r = repo_by_index(repository_index);
  return r == nullptr ? 0 : r->stored.has_active_fileset;
}

}  // extern "C"
