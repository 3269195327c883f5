// fileset_fields.h - one description of the fields of a file set: where
// each lies in the admin store's FileSetEntry and in the record database's
// FileSetOccurrence, its limits, its unit kind, and how a person names it.
//
// Every file set export (all versions), the database halves and quillctl's
// fs options are driven by these descriptors.  Adding a field means adding
// one descriptor here (and the entry's member in admin_records.h).
#ifndef QUILL_RECORDS_FILESET_FIELDS_H
#define QUILL_RECORDS_FILESET_FIELDS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "quillapi/status.h"
#include "records/admin_records.h"
#include "records/field_tags.h"
#include "records/limits.h"

namespace quill::records {

// How a value is held and converted.
enum class FileSetKind : uint8_t {
  word,   // a 16-bit value at the interface; 32-bit entry fields are stored
          // sign-extended and handed out as their low 16 bits
  size,   // internal size format in the entry, decoded in the record; the
          // caller's form depends on the version
  real,   // a 32-bit real, never converted
  time,   // store unit in the entry, tenths in the record; the caller's unit
          // depends on the version
  path,   // a directory of at most 255 characters
  stamp,  // 8 bytes in the admin-store time form, copied as they are
};

inline constexpr size_t kNoLimit = SIZE_MAX;

struct FileSetField {
  const char *name;    // a person's name for it (quillctl, messages)
  const char *unit;    // a person's unit, "" when it has none
  const char *option;  // quillctl option that sets it, nullptr when none
  FileSetKind kind;
  size_t width;       // bytes of each entry field
  size_t configured;  // offset in FileSetEntry of the configured copy
  size_t current;     // offset of the copy in effect; == configured when single
  size_t min;         // offsets in TuningData of the limits, kNoLimit when none
  size_t max;
  int32_t out_of_range;    // status of a value outside the limits (adding)
  uint16_t db_configured;  // occurrence field of the configured copy, 0: none
  uint16_t db_current;     // occurrence field of the copy in effect
  int16_t db_type;         // type code of both occurrence fields
  int32_t change_flag;     // change flag of its one-field setter

  constexpr bool paired() const { return configured != current; }
  constexpr bool limited() const { return min != kNoLimit; }
};

#define QUILL_FS_OFF(member) offsetof(FileSetEntry, member)
#define QUILL_TUNING_OFF(member) offsetof(TuningData, member)

inline constexpr FileSetField kFsStatus{"status",
                                        "",
                                        "--status",
                                        FileSetKind::word,
                                        sizeof(FileSetEntry::fs_status),
                                        QUILL_FS_OFF(fs_status),
                                        QUILL_FS_OFF(fs_status),
                                        kNoLimit,
                                        kNoLimit,
                                        0,
                                        field::kFsStatus,
                                        field::kFsStatus,
                                        type::kInt16,
                                        kChangeNew};
inline constexpr FileSetField kFsRecordStatus{"record status",
                                              "",
                                              "--record-status",
                                              FileSetKind::word,
                                              sizeof(FileSetEntry::fs_record_status),
                                              QUILL_FS_OFF(fs_record_status),
                                              QUILL_FS_OFF(fs_record_status),
                                              kNoLimit,
                                              kNoLimit,
                                              0,
                                              field::kFsRecordStatus,
                                              field::kFsRecordStatus,
                                              type::kInt16,
                                              kChangeConfigured};
inline constexpr FileSetField kFsPath{"path",
                                      "",
                                      "--path",
                                      FileSetKind::path,
                                      sizeof(FileSetEntry::fs_path),
                                      QUILL_FS_OFF(fs_path),
                                      QUILL_FS_OFF(current_fs_path),
                                      kNoLimit,
                                      kNoLimit,
                                      TEV_E_ARGUMENT,
                                      field::kFsPath,
                                      field::kCurrentFsPath,
                                      type::kText,
                                      kChangeConfigured};
inline constexpr FileSetField kFsUseGlobalFlag{"use-global flag",
                                               "",
                                               "--use-global-flag",
                                               FileSetKind::word,
                                               sizeof(FileSetEntry::fs_use_global_flag),
                                               QUILL_FS_OFF(fs_use_global_flag),
                                               QUILL_FS_OFF(fs_use_global_flag),
                                               kNoLimit,
                                               kNoLimit,
                                               0,
                                               field::kFsUseGlobalFlag,
                                               field::kFsUseGlobalFlag,
                                               type::kInt16,
                                               kChangeConfigured};
inline constexpr FileSetField kFsSize{"size",
                                      "MiB",
                                      "--size",
                                      FileSetKind::size,
                                      sizeof(FileSetEntry::fs_size),
                                      QUILL_FS_OFF(fs_size),
                                      QUILL_FS_OFF(current_fs_size),
                                      QUILL_TUNING_OFF(min_filesize),
                                      QUILL_TUNING_OFF(max_filesize),
                                      TEV_E_FILESIZE_RANGE,
                                      field::kFsSize,
                                      field::kCurrentFsSize,
                                      type::kInt32,
                                      kChangeConfigured};
inline constexpr FileSetField kFsThreshold{"threshold",
                                           "",
                                           "--threshold",
                                           FileSetKind::real,
                                           sizeof(FileSetEntry::fs_threshold),
                                           QUILL_FS_OFF(fs_threshold),
                                           QUILL_FS_OFF(current_fs_threshold),
                                           QUILL_TUNING_OFF(min_threshold),
                                           QUILL_TUNING_OFF(max_threshold),
                                           TEV_E_THRESHOLD_RANGE,
                                           field::kFsThreshold,
                                           field::kCurrentFsThreshold,
                                           type::kReal,
                                           kChangeConfigured};
inline constexpr FileSetField kFsTimespan{"timespan",
                                          "store unit",
                                          "--timespan",
                                          FileSetKind::time,
                                          sizeof(FileSetEntry::fs_timespan),
                                          QUILL_FS_OFF(fs_timespan),
                                          QUILL_FS_OFF(current_fs_timespan),
                                          QUILL_TUNING_OFF(min_timespan),
                                          QUILL_TUNING_OFF(max_timespan),
                                          TEV_E_TIMESPAN_RANGE,
                                          field::kFsTimespan,
                                          field::kCurrentFsTimespan,
                                          type::kInt32,
                                          kChangeConfigured};
inline constexpr FileSetField kFsStatusValue{"status value",
                                             "",
                                             nullptr,
                                             FileSetKind::real,
                                             sizeof(FileSetEntry::fs_status_value),
                                             QUILL_FS_OFF(fs_status_value),
                                             QUILL_FS_OFF(fs_status_value),
                                             kNoLimit,
                                             kNoLimit,
                                             0,
                                             field::kFsStatusValue,
                                             field::kFsStatusValue,
                                             type::kReal,
                                             kChangeNew};
inline constexpr FileSetField kFsStartTime{"start time",
                                           "",
                                           nullptr,
                                           FileSetKind::stamp,
                                           sizeof(FileSetEntry::fs_start_time),
                                           QUILL_FS_OFF(fs_start_time),
                                           QUILL_FS_OFF(fs_start_time),
                                           kNoLimit,
                                           kNoLimit,
                                           0,
                                           field::kFsStartTime,
                                           field::kFsStartTime,
                                           type::kTimeStamp,
                                           kChangeNew};
inline constexpr FileSetField kFsEndTime{"end time",
                                         "",
                                         nullptr,
                                         FileSetKind::stamp,
                                         sizeof(FileSetEntry::fs_end_time),
                                         QUILL_FS_OFF(fs_end_time),
                                         QUILL_FS_OFF(fs_end_time),
                                         kNoLimit,
                                         kNoLimit,
                                         0,
                                         field::kFsEndTime,
                                         field::kFsEndTime,
                                         type::kTimeStamp,
                                         kChangeNew};

#undef QUILL_FS_OFF
#undef QUILL_TUNING_OFF

// Every field of a file set, in the argument order of the all-parameters
// exports (the times last).
inline constexpr std::array<const FileSetField *, 10> kFileSetFields{
    &kFsStatus,    &kFsRecordStatus, &kFsPath,        &kFsUseGlobalFlag, &kFsSize,
    &kFsThreshold, &kFsTimespan,     &kFsStatusValue, &kFsStartTime,     &kFsEndTime};

// The fields a caller configures, in argument order of the set exports.
inline constexpr std::array<const FileSetField *, 6> kConfiguredFileSetFields{
    &kFsRecordStatus, &kFsPath, &kFsUseGlobalFlag, &kFsSize, &kFsThreshold, &kFsTimespan};

// Values of a field in an entry, by its descriptor.
template <class T>
T entry_value(const FileSetEntry &e, size_t offset) {
  T v{};
  std::memcpy(&v, reinterpret_cast<const unsigned char *>(&e) + offset, sizeof v);
  return v;
}
template <class T>
void set_entry_value(FileSetEntry &e, size_t offset, const T &v) {
  std::memcpy(reinterpret_cast<unsigned char *>(&e) + offset, &v, sizeof v);
}
inline char *entry_text(FileSetEntry &e, size_t offset) { return reinterpret_cast<char *>(&e) + offset; }
template <class T>
T tuning_value(const TuningData &t, size_t offset) {
  T v{};
  std::memcpy(&v, reinterpret_cast<const unsigned char *>(&t) + offset, sizeof v);
  return v;
}

// A 16-bit word field as the interface sees it: the low 16 bits of the
// stored value.
inline int16_t entry_word(const FileSetEntry &e, const FileSetField &f, size_t offset) {
  if (f.width == sizeof(int16_t)) return entry_value<int16_t>(e, offset);
  return static_cast<int16_t>(static_cast<uint16_t>(entry_value<int32_t>(e, offset) & 0xFFFF));
}
// Stores a 16-bit value into a word field, sign-extended where it is wider.
inline void set_entry_word(FileSetEntry &e, const FileSetField &f, int16_t v) {
  if (f.width == sizeof(int16_t))
    set_entry_value<int16_t>(e, f.configured, v);
  else
    set_entry_value<int32_t>(e, f.configured, int32_t{v});
}

static_assert(kFsPath.width == static_cast<size_t>(kPathField));
static_assert(kFsSize.paired() && !kFsStatus.paired());
static_assert(kFsRecordStatus.width == 4 && kFsStatus.width == 2);

}  // namespace quill::records

#endif  // QUILL_RECORDS_FILESET_FIELDS_H
