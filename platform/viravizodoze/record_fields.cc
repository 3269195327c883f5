// record_fields.cc - field tables of RepositoryHeader, FileSetEntry and
// TuningData.
#include "record_fields.h"

#include <cstddef>
#include <cstring>

#include "ports/formats/admin_records.h"

namespace quill::viz {
namespace {

#define QUILL_FIELD(T, f, kind) \
  Field { #f, offsetof(T, f), FieldKind::kind, sizeof(T::f) }

#define R(f, kind) QUILL_FIELD(RepositoryHeader, f, kind)
constexpr Field kRepository[] = {
    R(name, kText),
    R(repository_status, kInt32),
    R(current_path, kText),
    R(path, kText),
    R(current_backup_path, kText),
    R(backup_path, kText),
    R(current_numpts, kInt32),
    R(numpts, kInt32),
    R(current_queue_size, kInt32),
    R(queue_size, kInt32),
    R(filesize, kInt32),
    R(current_threshold, kFloat),
    R(threshold, kFloat),
    R(current_timespan, kInt32),
    R(timespan, kInt32),
    R(future, kInt32),
    R(past, kInt32),
    R(current_cache, kInt32),
    R(cache, kInt32),
    R(current_insert_size, kInt32),
    R(insert_size, kInt32),
    R(current_empty_filesets, kInt32),
    R(empty_filesets, kInt32),
};
#undef R

#define F(f, kind) QUILL_FIELD(FileSetEntry, f, kind)
constexpr Field kFileSet[] = {
    F(fs_record_status, kInt32),
    F(current_fs_path, kText),
    F(fs_path, kText),
    F(fs_start_time, kTime),
    F(fs_end_time, kTime),
    F(fs_use_global_flag, kInt32),
    F(current_fs_size, kInt32),
    F(fs_size, kInt32),
    F(current_fs_threshold, kFloat),
    F(fs_threshold, kFloat),
    F(current_fs_timespan, kInt32),
    F(fs_timespan, kInt32),
    F(fs_status_value, kFloat),
    F(fs_archive_ck_status_1, kInt32),
    F(fs_archive_ck_status_2, kInt32),
    F(fs_archive_ck_time_1, kTime),
    F(fs_archive_ck_time_2, kTime),
    F(fs_status, kInt16),
};
#undef F

#define T(f, kind) QUILL_FIELD(TuningData, f, kind)
constexpr Field kTuning[] = {
    T(hp_text_1, kText),           T(hp_time_1, kTime),           T(hp_text_2, kText),
    T(hp_time_2, kTime),           T(hp_word_1, kInt16),          T(hp_word_2, kInt16),
    T(hp_value, kInt32x6),         T(max_numpts, kInt32),         T(min_numpts, kInt32),
    T(default_numpts, kInt32),     T(max_filesets, kInt16),       T(bounded_fileset_count, kInt16),
    T(max_queue_size, kInt32),     T(min_queue_size, kInt32),     T(default_queue_size, kInt32),
    T(max_filesize, kInt32),       T(min_filesize, kInt32),       T(default_filesize, kInt32),
    T(max_threshold, kFloat),      T(min_threshold, kFloat),      T(default_threshold, kFloat),
    T(max_timespan, kInt32),       T(min_timespan, kInt32),       T(default_timespan, kInt32),
    T(max_future, kInt32),         T(min_future, kInt32),         T(default_future, kInt32),
    T(max_past, kInt32),           T(min_past, kInt32),           T(default_past, kInt32),
    T(max_cache, kInt32),          T(min_cache, kInt32),          T(default_cache, kInt32),
    T(max_insert_size, kInt32),    T(min_insert_size, kInt32),    T(default_insert_size, kInt32),
    T(max_empty_filesets, kInt32), T(min_empty_filesets, kInt32), T(default_empty_filesets, kInt32),
};
#undef T
#undef QUILL_FIELD

// Every byte of each record is either named above or the store's own.
constexpr size_t covered(std::span<const Field> fields) {
  size_t n = 0;
  for (const Field &f : fields) n += f.width;
  return n;
}
static_assert(covered(kRepository) + 6 + 2 + 4 + 2 + 2 == sizeof(RepositoryHeader));
static_assert(covered(kFileSet) + 4 + 6 == sizeof(FileSetEntry));
static_assert(covered(kTuning) == sizeof(TuningData));

}  // namespace

std::span<const Field> repository_fields() { return kRepository; }
std::span<const Field> fileset_fields() { return kFileSet; }
std::span<const Field> tuning_fields() { return kTuning; }

bool canonicalise_text(void *record, std::span<const Field> fields) {
  auto *bytes = static_cast<unsigned char *>(record);
  for (const Field &f : fields) {
    if (f.kind == FieldKind::kText && std::memchr(bytes + f.offset, 0, f.width) == nullptr) {
      return false;
    }
  }
  for (const Field &f : fields) {
    if (f.kind != FieldKind::kText) continue;
    unsigned char *text = bytes + f.offset;
    size_t length = std::strlen(reinterpret_cast<char *>(text));
    std::memset(text + length, 0, f.width - length);
  }
  return true;
}

}  // namespace quill::viz
