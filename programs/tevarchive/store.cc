/*
 * Turns the admin store's records into the configuration an archive runs with, and writes file set
 * times back. load_repository attaches the store, finds the repository by name and fills a
 * RepositoryConfig. The other functions use the numbers and indexes kept there, so it has to
 * succeed first. Both loaders build file sets through fileset_config, so the same fallback to the
 * repository's values applies at the start and at a later mount.
 */
#include "store.h"

#include <cstring>
#include <memory>

#include "ports/quillbase.h"
#include "ports/viravizodoze.h"
#include "ports/viravizodoze_status.h"
#include "records/repository_lists.h"

namespace quill::archive {
namespace {

// Bounds the attempts, so a busy entry cannot hold the caller forever.
constexpr int kStaleRetries = 8;

// A field that fills its whole width may have no terminating zero, so the length is capped at the
// width.
std::string text(const char *field, size_t width) { return std::string(field, strnlen(field, width)); }

std::string store_text(int32_t status) {
  const char *t = VIRAvizOdozeStatusText(status);
  return t != nullptr ? t : "status " + std::to_string(status);
}

bool active(const FileSetEntry &e) { return e.fs_record_status != 0 && e.fs_record_status != 2; }

// r.in_effect must be filled before this is called, since the fallback values come from it.
FilesetConfig fileset_config(const RepositoryConfig &r, int16_t number, int16_t index,
                             const FileSetEntry &e) {
  FilesetConfig f;
  f.number = number;
  f.index = index;
  f.path = text(e.fs_path, sizeof e.fs_path);
  const bool usable = e.fs_size > 0 && e.fs_threshold > 0 && e.fs_timespan > 0;
  // The library records a file set given the repository's values with
  // flag 0 and one with values of its own with 1.
  const bool own = e.fs_use_global_flag != 0 && usable;
  // The three values are taken together or not at all. An entry with its own size and threshold
  // but a time span of 0 gets all three from the repository.
  f.size = own ? e.fs_size : r.in_effect.filesize;
  f.threshold = own ? e.fs_threshold : r.in_effect.current_threshold;
  f.timespan = own ? e.fs_timespan : r.in_effect.current_timespan;
  std::memcpy(f.start, e.fs_start_time, sizeof f.start);
  std::memcpy(f.end, e.fs_end_time, sizeof f.end);
  return f;
}

}  // namespace

bool load_repository(const std::string &name, RepositoryConfig *config, std::string *error) {
  if (int32_t s = AttachToVIRAvizOdozeSharedMemory(); s != 0) {
    *error = std::string("the admin store cannot be opened: ") + store_text(s);
    return false;
  }
  int16_t index = 0, number = 0;
  if (int32_t s = SearchVIRAvizOdozeRepositoryByName(name.c_str(), &index, &number); s != 0 || index <= 0) {
    *error = "no repository named '" + name + "' in the admin store";
    return false;
  }
  RepositoryHeader h{};
  if (int32_t s = GetVIRAvizOdozeOneRepository(index, &h); s != 0) {
    *error = std::string("the repository cannot be read: ") + store_text(s);
    return false;
  }
  if (h.repository_status == REPOSITORY_NOT_IN_USE || h.repository_status == REPOSITORY_DELETED) {
    *error = "repository '" + name + "' is " +
             (h.repository_status == REPOSITORY_DELETED ? "deleted" : "not in use");
    return false;
  }
  // The configuration is left untouched up to here. A failure to read the file sets further down
  // returns false with these members already set.
  RepositoryConfig &r = *config;
  r.name = name;
  r.number = number;
  r.index = index;
  r.in_effect = records::taken_into_effect(h);
  r.current_fileset = GetVIRAvizOdozeCurrentFileSetForOneRepository(index);
  const int16_t room = h.fileset_count;
  r.filesets.clear();
  // A repository without file sets is not an error; it loads with an empty list.
  if (room <= 0) return true;
  auto entries = std::make_unique<FileSetEntry[]>(static_cast<size_t>(room));
  int16_t count = 0;
  if (int32_t s = GetVIRAvizOdozeAllFileSetsForOneRepository(index, room, entries.get(), &count); s != 0) {
    *error = std::string("the file sets cannot be read: ") + store_text(s);
    return false;
  }
  for (int16_t k = 0; k < count; ++k) {
    if (!active(entries[static_cast<size_t>(k)])) continue;
    // The number comes from the position in the store's list, so a skipped entry still uses one
    // up. If the second of three is inactive, the list holds file sets 1 and 3.
    const auto fs_number = static_cast<int16_t>(k + 1);
    int16_t fs_index = 0;
    if (SearchVIRAvizOdozeFileSetByNumber(static_cast<uint16_t>(number), fs_number, &fs_index) != 0 ||
        fs_index <= 0)
      continue;
    r.filesets.push_back(fileset_config(r, fs_number, fs_index, entries[static_cast<size_t>(k)]));
  }
  return true;
}

bool load_fileset(const RepositoryConfig &repository, int16_t number, FilesetConfig *config) {
  int16_t index = 0;
  FileSetEntry e{};
  if (SearchVIRAvizOdozeFileSetByNumber(static_cast<uint16_t>(repository.number), number, &index) != 0 ||
      index <= 0 || GetVIRAvizOdozeOneFileSet(index, &e) != 0 || !active(e))
    return false;
  *config = fileset_config(repository, number, index, e);
  return true;
}

int32_t write_fileset_times(const RepositoryConfig &repository, const FilesetConfig &fileset) {
  int32_t s = 0;
  for (int attempt = 0; attempt < kStaleRetries; ++attempt) {
    // Each attempt reads the entry afresh and replaces just the two times, so changes another
    // writer made to its other fields are kept. Only a stale entry is tried again; success or any
    // other error returns at once.
    FileSetEntry e{};
    if ((s = GetVIRAvizOdozeOneFileSet(fileset.index, &e)) != 0) return s;
    std::memcpy(e.fs_start_time, fileset.start, sizeof e.fs_start_time);
    std::memcpy(e.fs_end_time, fileset.end, sizeof e.fs_end_time);
    s = UpdateVIRAvizOdozeOneFileSet(0, repository.index, fileset.index, &e);
    if (s != VIZ_E_STALE) return s;
  }
  // Every attempt met a stale entry, so the caller gets that status and the times are not stored.
  return s;
}

bool read_backup_path(const RepositoryConfig &repository, std::string *path) {
  RepositoryHeader h{};
  if (GetVIRAvizOdozeOneRepository(repository.index, &h) != 0) return false;
  *path = text(h.backup_path, sizeof h.backup_path);
  return true;
}

}  // namespace quill::archive
