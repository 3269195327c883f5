// store.h - what the archive reads from and writes into the admin store.
#ifndef QUILL_TEVARCHIVE_STORE_H
#define QUILL_TEVARCHIVE_STORE_H

#include <cstdint>
#include <string>
#include <vector>

#include "ports/formats/admin_records.h"

namespace quill::archive {

// The sync interval an archive takes when none is configured.
constexpr int32_t kDefaultSyncIntervalMs = 1000;

// A file set's configured values as the archive takes them into effect.
struct FilesetConfig {
  int16_t number = 0, index = 0;
  std::string path;
  int32_t size = 0;  // internal size format
  float threshold = 0;
  int32_t timespan = 0;
  uint8_t start[8] = {}, end[8] = {};
};

struct RepositoryConfig {
  std::string name;
  int16_t number = 0, index = 0;
  // The repository's configured values as the store held them at the
  // start, taken into effect: the current members of this header (the
  // single member of the future, the past and the file size) are the
  // values the archive runs with and reports in effect; its other members
  // are zero.
  RepositoryHeader in_effect{};
  int16_t current_fileset = 0;          // as the store tells it from the times
  // Not from the store: the longest a written value waits for its sync
  // (the command line, else the runtime library's settings).
  int32_t sync_interval_ms = kDefaultSyncIntervalMs;
  std::vector<FilesetConfig> filesets;  // the active ones, by number
};

// Attaches the store and reads the repository of that name with its active
// file sets.  A file set that uses the repository's values, or whose own
// are not usable, takes the repository's size, threshold and time span.
// False with *error when it is missing, deleted or unreadable.
bool load_repository(const std::string &name, RepositoryConfig *config, std::string *error);

// Reads active file set `number` of the repository (for a mount of a file
// set added after the start).
bool load_fileset(const RepositoryConfig &repository, int16_t number, FilesetConfig *config);

// Writes the file set's start and end time into its entry, as values in
// effect (change flag 0), reading the entry anew when another writer came
// first.  Returns the store's status.
int32_t write_fileset_times(const RepositoryConfig &repository, const FilesetConfig &fileset);

// The repository's configured backup path, as the store holds it now.
bool read_backup_path(const RepositoryConfig &repository, std::string *path);

}  // namespace quill::archive

#endif  // QUILL_TEVARCHIVE_STORE_H
