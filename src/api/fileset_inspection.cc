// Inspecting one file set beyond its parameters: the archive check's
// statuses with their times, and the sizes of its data files on disk.
#include <cstdio>
#include <cstring>

#include "api/fileset_lookup.h"
#include "ports/os.h"
#include "ports/quillbase.h"
#include "ports/rul.h"
#include "quillapi/quillapi.h"
#include "ports/formats/limits.h"
#include "records/units.h"

namespace quill::api {
namespace {

static_assert(TEV_CHECK_TIME_TEXT_SIZE == RUL_CTIME_SIZE);

// The first 32-bit word of a check time as text, copied with its
// terminator into `out`: never more than TEV_CHECK_TIME_TEXT_SIZE bytes.
void check_time_text(const uint8_t (&time)[8], char *out) {
  int32_t seconds = 0;
  std::memcpy(&seconds, time, sizeof seconds);
  const char *text = rul_ctime(&seconds);
  const size_t n = strnlen(text, TEV_CHECK_TIME_TEXT_SIZE - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// A data file's size as the caller receives it, or the status of the
// failure: a file that cannot be opened (missing, no regular file, no
// read right, a name relative to nothing) -2042, a size that cannot be
// read -2999.
int32_t data_file_size(const char *directory, const char *file, int64_t *size) {
  char name[1024];
  const int n = std::snprintf(name, sizeof name, "%s%s", directory, file);
  if (n < 0 || static_cast<size_t>(n) >= sizeof name) return TEV_E_PROBE;
  int64_t found = 0;
  const int32_t status = quill_os_file_size(name, &found);
  if (status == QUILL_OS_E_SIZE) return TEV_E_FILE_SIZE;
  if (status != QUILL_OS_OK) return TEV_E_PROBE;
  if (size != nullptr) *size = found;
  return TEV_OK;
}

}  // namespace
}  // namespace quill::api

using namespace quill;
using namespace quill::api;

extern "C" {

int32_t tev_get_archive_ck_status(int16_t repository, int16_t fileset, int16_t *status_1_out,
                                  char *time_1_text_out, int16_t *status_2_out, char *time_2_text_out) {
  FoundFileSet found;
  if (int32_t status = find_fileset(repository, fileset, false, &found); status != TEV_OK) return status;
  const FileSetEntry &e = found.entry;
  if (status_1_out != nullptr) *status_1_out = units::low16(e.fs_archive_ck_status_1);
  if (time_1_text_out != nullptr) check_time_text(e.fs_archive_ck_time_1, time_1_text_out);
  if (status_2_out != nullptr) *status_2_out = units::low16(e.fs_archive_ck_status_2);
  if (time_2_text_out != nullptr) check_time_text(e.fs_archive_ck_time_2, time_2_text_out);
  return TEV_OK;
}

int32_t tev_get_actual_file_sizes(int16_t repository, int16_t fileset, int64_t *dat_size_out,
                                  int64_t *byte_size_out, int64_t *key_size_out) {
  FoundFileSet found;
  if (int32_t status = find_fileset(repository, fileset, false, &found); status != TEV_OK) return status;
  char directory[records::kPathField];
  hand_out_fileset_path(found.entry.current_fs_path, directory);
  if (int32_t status = data_file_size(directory, "arc.dat", dat_size_out); status != TEV_OK) return status;
  if (int32_t status = data_file_size(directory, "arc.byte", byte_size_out); status != TEV_OK) return status;
  return data_file_size(directory, "arc.key", key_size_out);
}

}  // extern "C"
