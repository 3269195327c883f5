// File set deletion, restoration, counting and listing.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "api/fileset_lookup.h"
#include "api/repository_lookup.h"
#include "mirror/fileset_record_fields.h"
#include "mirror/fileset_record_lifecycle.h"
#include "mirror/permission_gate.h"
#include "ports/mirtal.h"
#include "api/journal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "records/fileset_fields.h"
#include "ports/formats/limits.h"
#include "records/units.h"

namespace quill::api {
namespace {

namespace r = records;
namespace fs = records::fileset;

constexpr int32_t kInUse = 1;
constexpr int32_t kDeleted = 2;
constexpr int32_t kAdded = 3;
constexpr int32_t kListingSpare = 10;  // room for file sets added between the two reads
constexpr int16_t kTimeTextLength = 23;
constexpr char kUnconvertibleTime[] = "???????????????????????";
static_assert(sizeof kUnconvertibleTime == kTimeTextLength + 1);
static_assert(sizeof(FileSetSummary::start_time_text) > kTimeTextLength);

// Writes `record_status` into the occurrence's fs_record_status; the
// record database's status.
int32_t mirror_record_status(int32_t repository, int16_t fileset, int16_t record_status) {
  return mirror::write_fileset_field(repository, fileset, fs::kRecordStatus.db_configured, &record_status);
}

// The time stamp as listed: 23 characters and a terminator, or 23 '?' when
// it cannot be converted.  The bytes after the terminator are not written.
void time_text(const uint8_t (&stamp)[8], char *out) {
  char text[kTimeTextLength + 1];
  int16_t error = 0;
  USTS2ASCII(stamp, text, kTimeTextLength, &error);
  if (error != 0) {
    std::memcpy(out, kUnconvertibleTime, sizeof kUnconvertibleTime);
    return;
  }
  text[kTimeTextLength] = '\0';
  std::memcpy(out, text, sizeof text);
}

void summarise(const FileSetEntry &e, int16_t number, FileSetSummary &s) {
  s.fileset_number = number;
  s.fs_status = e.fs_status;
  time_text(e.fs_start_time, s.start_time_text);
  time_text(e.fs_end_time, s.end_time_text);
  s.fs_status_value = e.fs_status_value;
  std::memcpy(s.current_fs_path, e.current_fs_path, sizeof s.current_fs_path);
  std::memcpy(s.fs_start_time, e.fs_start_time, sizeof s.fs_start_time);
  std::memcpy(s.fs_end_time, e.fs_end_time, sizeof s.fs_end_time);
  s.fs_record_status = units::low16(e.fs_record_status);
}

}  // namespace
}  // namespace quill::api

using namespace quill;
using namespace quill::api;

extern "C" {

// The admin store's record status decides for both stores: the
// occurrence of the same number is removed or marked with it.  Both stores
// move later file sets down on a removal, so they stay in step.
int32_t tev_delfs(int16_t repository, int16_t fileset) {
  const mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  JournaledChange change;
  if (change.status() != TEV_OK) return change.status();
  FoundFileSet found;
  if (int32_t status = find_fileset(repository, fileset, true, &found); status != TEV_OK) return status;
  const bool remove = found.entry.fs_record_status == kAdded;
  const bool mirrors = fileset <= r::kMaxFilesetOccurrence;  // staged either way, for the audit trail
  change.stage(VIZ_INTENT_CHANGE, units::repository_key(repository), fileset);
  if (remove) {
    if (int32_t status = DeleteVIRAvizOdozeOneFileSetForOneRepository(found.repository_index, fileset);
        status != TEV_OK)
      return status;
  } else {
    found.entry.fs_record_status = kDeleted;
    if (int32_t status = UpdateVIRAvizOdozeOneFileSet(r::kChangeConfigured, found.repository_index,
                                                      found.index, &found.entry);
        status != TEV_OK)
      return status;
  }
  if (mirrors) {
    // Removing an occurrence moves the later ones down, in the same
    // batch as the rest of the change.
    (void)(remove ? mirror::remove_fileset_occurrence(repository, fileset)
                  : mirror_record_status(repository, fileset, kDeleted));
  }
  return change.finish(TEV_OK);
}

int32_t tev_undelfs(int16_t repository, int16_t fileset) {
  const mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  JournaledChange change;
  if (change.status() != TEV_OK) return change.status();
  FoundFileSet found;
  if (int32_t status = find_fileset(repository, fileset, true, &found); status != TEV_OK) return status;
  if (found.entry.fs_record_status != kDeleted) return TEV_OK;
  found.entry.fs_record_status = kInUse;
  const bool mirrors = fileset <= r::kMaxFilesetOccurrence;  // staged either way, for the audit trail
  change.stage(VIZ_INTENT_CHANGE, units::repository_key(repository), fileset);
  if (int32_t status = UpdateVIRAvizOdozeOneFileSet(r::kChangeConfigured, found.repository_index, found.index,
                                                    &found.entry);
      status != TEV_OK)
    return status;
  if (mirrors) (void)mirror_record_status(repository, fileset, kInUse);
  return change.finish(TEV_OK);
}

int32_t tev_get_fsnum(int16_t repository, int16_t *count_out) {
  RepositoryHeader h;
  if (int32_t status = find_repository(repository, nullptr, &h); status != TEV_OK) return status;
  if (count_out != nullptr) *count_out = h.fileset_count;
  return TEV_OK;
}

int32_t tev_get_all_filesets(int16_t repository, const int16_t *capacity, FileSetSummary *entries,
                             int16_t *count_out) {
  if (count_out == nullptr) return TEV_E_ARGUMENT;
  *count_out = 0;
  int16_t index = 0;
  RepositoryHeader h;
  if (int32_t status = find_repository(repository, &index, &h); status != TEV_OK) return status;
  const int16_t n = h.fileset_count;
  if (n < 1) return TEV_OK;
  if (capacity == nullptr || entries == nullptr) return TEV_E_ARGUMENT;

  // The block is freed when `block` goes out of scope, on every path.
  const auto room = static_cast<int16_t>(std::min<int32_t>(n + kListingSpare, INT16_MAX));
  std::unique_ptr<FileSetEntry[]> block(new (std::nothrow) FileSetEntry[static_cast<size_t>(room)]);
  if (block == nullptr) return TEV_E_NO_MEMORY;
  int16_t delivered = 0;
  const int32_t status = GetVIRAvizOdozeAllFileSetsForOneRepository(index, room, block.get(), &delivered);
  *count_out = delivered;
  if (status != TEV_OK) return status;
  if (delivered > *capacity) return TEV_E_CAPACITY;
  for (int16_t k = 0; k < delivered; ++k) summarise(block[k], static_cast<int16_t>(k + 1), entries[k]);
  return TEV_OK;
}

int32_t tev_check_active_filesets(int16_t repository) {
  int16_t index = 0;
  if (find_repository(repository, &index, nullptr) != TEV_OK) return 0;
  return RepositoryHasOneActiveFileSet(index) == 1 ? 1 : 0;
}

int16_t tev_get_current_fileset(int16_t repository) {
  int16_t index = 0;
  if (find_repository(repository, &index, nullptr) != TEV_OK) return 0;
  return GetVIRAvizOdozeCurrentFileSetForOneRepository(index);
}

}  // extern "C"
