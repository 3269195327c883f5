// current_state.h - the steps the load and write functions of the values
// in effect share.
#ifndef QUILL_API_CURRENT_STATE_H
#define QUILL_API_CURRENT_STATE_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "api/archive_statuses.h"
#include "ports/mirtal.h"
#include "ports/quillbase.h"
#include "ports/tevuser.h"
#include "quillapi/status.h"
#include "ports/formats/admin_records.h"
#include "ports/formats/limits.h"
#include "records/units.h"

namespace quill::api::current_state {

// As archive_status where the caller's status is a 16-bit value: the low
// 16 bits, sign-extended, except that a failure whose low 16 bits are 0
// stays a failure (TEV_E_ARCHIVE) instead of reading as success.
constexpr int32_t archive_status16(int32_t status) {
  if (status == 0) return TEV_OK;
  const int16_t low = units::low16(status);
  return low == 0 ? TEV_E_ARCHIVE : archive_status(units::widen(low));
}
static_assert(archive_status16(0x10000) == TEV_E_ARCHIVE);
static_assert(archive_status16(TEVUSER_E_NOT_RUNNING) == TEVUSER_E_NOT_RUNNING);
static_assert(archive_status16(0x1FFFF) == -1);

// A record-database status, taken as the 16-bit value it is.
constexpr int32_t db_status16(int32_t status) { return units::widen(units::low16(status)); }

// A file set number as the archive library takes it (the rule of
// repositories).
constexpr int32_t archive_fileset(int32_t fileset) { return units::archive_repository(fileset); }

// A path delivered by the archive, in a path buffer of ours: bounded to
// 255 characters whatever the archive wrote, so that nothing after it
// reads past the buffer.
inline void bound_archive_path(records::PathText &path) { path[records::kPathMaxChars] = '\0'; }

// As bound_archive_path, then normalised as every path that enters the
// library is.
inline void bound_and_normalise(records::PathText &path) {
  bound_archive_path(path);
  fixHistoryFilePath(path, static_cast<int32_t>(std::strlen(path)), 1);
}

// A file set's values in effect that are not usable (size -1, threshold
// 0 or less, time span 0 or less) are replaced by its repository's.
constexpr bool unusable(int32_t size, float threshold, int32_t timespan) {
  return size == -1 || threshold <= 0 || timespan <= 0;
}

// Calls each(repository) for repositories 1 to the count the archive
// library reports.  Returns 0, or TEV_E_ARCHIVE_COUNT when the count
// cannot be read (each is then never called).
template <class Each>
int32_t for_each_archive_repository(Each each) {
  int16_t count = 0;
  if (tev_get_number_repositories(0, &count) != TEVUSER_OK) return TEV_E_ARCHIVE_COUNT;
  for (int32_t repository = 1; repository <= count; ++repository) each(repository);
  return TEV_OK;
}

// Calls each(record_id, repository) for every repository record whose
// status is 1 (in use), 2 (deleted) or 3 (created, as every record is
// until a load or restore changes it) and whose repository number can be
// read and is above 0; other records are skipped.  Returns 0, or the database's status of the
// list.  The list is released on every path.
template <class Each>
int32_t for_each_repository_record(Each each) {
  int32_t *list = nullptr;
  int32_t count = 0;
  if (int16_t s = getReposList(&list, &count); s != 0) {
    std::free(list);
    return units::widen(s);
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t record_id = list[i];
    int16_t status = 0, repository = 0;
    if (getReposStatus(record_id, &status) != 0) continue;
    if (status != REPOSITORY_IN_USE && status != REPOSITORY_DELETED && status != REPOSITORY_CREATED) continue;
    if (searchReposListForID(record_id, &repository) != 0 || repository <= 0) continue;
    each(record_id, units::widen(repository));
  }
  std::free(list);
  return TEV_OK;
}

}  // namespace quill::api::current_state

#endif  // QUILL_API_CURRENT_STATE_H
