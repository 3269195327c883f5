/*
 * admin_records.h - the binary records exchanged with the admin store.
 *
 * These layouts are a binary interface shared with the admin-store library:
 * every offset, width and reserved byte is fixed.  Integers are
 * little-endian, reals IEEE 32-bit, character fields NUL-terminated.
 * Time stamps are 8 bytes in the admin-store time form.
 *
 * The reserved stretches belong to the store: the library zeroes them in a
 * record it builds new and otherwise passes them back exactly as read.
 */
#ifndef QUILL_PORTS_FORMATS_ADMIN_RECORDS_H
#define QUILL_PORTS_FORMATS_ADMIN_RECORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Repository status values (RepositoryHeader.repository_status and the
 * database field of the same name). */
enum {
  REPOSITORY_NOT_IN_USE = 0, /* a new repository of the same name takes it over */
  REPOSITORY_IN_USE = 1,
  REPOSITORY_DELETED = 2, /* can be restored */
  REPOSITORY_CREATED = 3
};

/* Each record is one list of its members in the order of their offsets,
 * X(type, name, array bound, kind): the struct is declared from it, and
 * the store's field tables (the names and the order of the configuration
 * file) are derived from it.  The kind says how the configuration file
 * holds a member: text (NUL-terminated), int32, int16, real (IEEE 32-bit),
 * time (8 bytes, admin-store time form), int32x6 (six int32), or store:
 * the store's own bytes, which the file does not name. */
#define QUILL_DECLARE_MEMBER(type, name, bound, kind) type name bound;

/* One repository.  The current copy (value in effect) of a paired
 * parameter lies before its configured copy. */
#define QUILL_REPOSITORY_HEADER_MEMBERS(X)                                     \
  X(char, name, [32], text)                   /*    0 at most 31 characters */ \
  X(int32_t, repository_status, , int32)      /*   32 */                       \
  X(char, current_path, [256], text)          /*   36 */                       \
  X(char, path, [256], text)                  /*  292 */                       \
  X(char, current_backup_path, [256], text)   /*  548 */                       \
  X(char, backup_path, [256], text)           /*  804 */                       \
  X(int32_t, current_numpts, , int32)         /* 1060 */                       \
  X(int32_t, numpts, , int32)                 /* 1064 */                       \
  X(int32_t, current_queue_size, , int32)     /* 1068 */                       \
  X(int32_t, queue_size, , int32)             /* 1072 */                       \
  X(int32_t, filesize, , int32)               /* 1076 internal size format */  \
  X(float, current_threshold, , real)         /* 1080 */                       \
  X(float, threshold, , real)                 /* 1084 */                       \
  X(int32_t, current_timespan, , int32)       /* 1088 store unit */            \
  X(int32_t, timespan, , int32)               /* 1092 store unit */            \
  X(int32_t, future, , int32)                 /* 1096 store unit */            \
  X(int32_t, past, , int32)                   /* 1100 store unit */            \
  X(int32_t, current_cache, , int32)          /* 1104 */                       \
  X(int32_t, cache, , int32)                  /* 1108 */                       \
  X(int32_t, current_insert_size, , int32)    /* 1112 */                       \
  X(int32_t, insert_size, , int32)            /* 1116 */                       \
  X(int32_t, current_empty_filesets, , int32) /* 1120 */                       \
  X(int32_t, empty_filesets, , int32)         /* 1124 */                       \
  X(uint8_t, reserved_1, [6], store)          /* 1128 the store's */           \
  X(int16_t, fileset_count, , store)          /* 1134 kept by the store */     \
  X(uint8_t, reserved_2, [4], store)          /* 1136 the store's */           \
  X(int16_t, repository_number, , store)      /* 1140 kept by the store */     \
  X(uint8_t, reserved_3, [2], store)          /* 1142 the store's */
typedef struct RepositoryHeader {
  QUILL_REPOSITORY_HEADER_MEMBERS(QUILL_DECLARE_MEMBER)
} RepositoryHeader;

/* The global tuning limits and defaults, one per store. */
#define QUILL_TUNING_DATA_MEMBERS(X)                                          \
  X(char, hp_text_1, [256], text)             /*   0 */                       \
  X(uint8_t, hp_time_1, [8], time)            /* 256 admin-store time form */ \
  X(char, hp_text_2, [256], text)             /* 264 */                       \
  X(uint8_t, hp_time_2, [8], time)            /* 520 */                       \
  X(int16_t, hp_word_1, , int16)              /* 528 */                       \
  X(int16_t, hp_word_2, , int16)              /* 530 */                       \
  X(int32_t, hp_value, [6], int32x6)          /* 532 */                       \
  X(int32_t, max_numpts, , int32)             /* 556 */                       \
  X(int32_t, min_numpts, , int32)             /* 560 */                       \
  X(int32_t, default_numpts, , int32)         /* 564 */                       \
  X(int16_t, max_filesets, , int16)           /* 568 */                       \
  X(int16_t, bounded_fileset_count, , int16)  /* 570 */                       \
  X(int32_t, max_queue_size, , int32)         /* 572 */                       \
  X(int32_t, min_queue_size, , int32)         /* 576 */                       \
  X(int32_t, default_queue_size, , int32)     /* 580 */                       \
  X(int32_t, max_filesize, , int32)           /* 584 internal size format */  \
  X(int32_t, min_filesize, , int32)           /* 588 */                       \
  X(int32_t, default_filesize, , int32)       /* 592 */                       \
  X(float, max_threshold, , real)             /* 596 */                       \
  X(float, min_threshold, , real)             /* 600 */                       \
  X(float, default_threshold, , real)         /* 604 */                       \
  X(int32_t, max_timespan, , int32)           /* 608 store unit */            \
  X(int32_t, min_timespan, , int32)           /* 612 */                       \
  X(int32_t, default_timespan, , int32)       /* 616 */                       \
  X(int32_t, max_future, , int32)             /* 620 */                       \
  X(int32_t, min_future, , int32)             /* 624 */                       \
  X(int32_t, default_future, , int32)         /* 628 */                       \
  X(int32_t, max_past, , int32)               /* 632 */                       \
  X(int32_t, min_past, , int32)               /* 636 */                       \
  X(int32_t, default_past, , int32)           /* 640 */                       \
  X(int32_t, max_cache, , int32)              /* 644 */                       \
  X(int32_t, min_cache, , int32)              /* 648 */                       \
  X(int32_t, default_cache, , int32)          /* 652 */                       \
  X(int32_t, max_insert_size, , int32)        /* 656 */                       \
  X(int32_t, min_insert_size, , int32)        /* 660 */                       \
  X(int32_t, default_insert_size, , int32)    /* 664 */                       \
  X(int32_t, max_empty_filesets, , int32)     /* 668 admin store only */      \
  X(int32_t, min_empty_filesets, , int32)     /* 672 */                       \
  X(int32_t, default_empty_filesets, , int32) /* 676 */
typedef struct TuningData {
  QUILL_TUNING_DATA_MEMBERS(QUILL_DECLARE_MEMBER)
} TuningData;

/* One file set.  The current copy lies before the configured copy. */
#define QUILL_FILESET_ENTRY_MEMBERS(X)                                                   \
  X(int32_t, fs_record_status, , int32)       /*   0 1 in use, 2 deleted, 3 as added */  \
  X(char, current_fs_path, [256], text)       /*   4 */                                  \
  X(char, fs_path, [256], text)               /* 260 */                                  \
  X(uint8_t, fs_start_time, [8], time)        /* 516 admin-store time form */            \
  X(uint8_t, fs_end_time, [8], time)          /* 524 */                                  \
  X(int32_t, fs_use_global_flag, , int32)     /* 532 */                                  \
  X(int32_t, current_fs_size, , int32)        /* 536 internal size format */             \
  X(int32_t, fs_size, , int32)                /* 540 */                                  \
  X(float, current_fs_threshold, , real)      /* 544 */                                  \
  X(float, fs_threshold, , real)              /* 548 */                                  \
  X(int32_t, current_fs_timespan, , int32)    /* 552 store unit */                       \
  X(int32_t, fs_timespan, , int32)            /* 556 */                                  \
  X(float, fs_status_value, , real)           /* 560 */                                  \
  X(int32_t, fs_archive_ck_status_1, , int32) /* 564 */                                  \
  X(int32_t, fs_archive_ck_status_2, , int32) /* 568 */                                  \
  X(uint8_t, fs_archive_ck_time_1, [8], time) /* 572 first word: a time for rul_ctime */ \
  X(uint8_t, fs_archive_ck_time_2, [8], time) /* 580 */                                  \
  X(uint8_t, reserved_1, [4], store)          /* 588 the store's */                      \
  X(int16_t, fs_status, , int16)              /* 592 */                                  \
  X(uint8_t, reserved_2, [6], store)          /* 594 the store's */
typedef struct FileSetEntry {
  QUILL_FILESET_ENTRY_MEMBERS(QUILL_DECLARE_MEMBER)
} FileSetEntry;

#ifdef __cplusplus
} /* extern "C" */

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace quill::records {

// How the configuration file holds a member (see the lists above).
enum class MemberKind : uint8_t { text, int32, int16, real, time, int32x6, store };

// One member of a record: its name, where it lies and how wide it is.
struct LayoutMember {
  std::string_view name;
  size_t offset;
  size_t width;  // bytes
  MemberKind kind;
};

#define QUILL_LAYOUT_MEMBER_(T, type, name, bound, kind) \
  LayoutMember{#name, offsetof(T, name), sizeof(T::name), MemberKind::kind},
#define QUILL_REPOSITORY_HEADER_MEMBER_(...) QUILL_LAYOUT_MEMBER_(RepositoryHeader, __VA_ARGS__)
#define QUILL_TUNING_DATA_MEMBER_(...) QUILL_LAYOUT_MEMBER_(TuningData, __VA_ARGS__)
#define QUILL_FILESET_ENTRY_MEMBER_(...) QUILL_LAYOUT_MEMBER_(FileSetEntry, __VA_ARGS__)
// Every member of each record, in the order of its list.
inline constexpr std::array kRepositoryHeaderMembers{
    QUILL_REPOSITORY_HEADER_MEMBERS(QUILL_REPOSITORY_HEADER_MEMBER_)};
inline constexpr std::array kTuningDataMembers{QUILL_TUNING_DATA_MEMBERS(QUILL_TUNING_DATA_MEMBER_)};
inline constexpr std::array kFileSetEntryMembers{QUILL_FILESET_ENTRY_MEMBERS(QUILL_FILESET_ENTRY_MEMBER_)};
#undef QUILL_REPOSITORY_HEADER_MEMBER_
#undef QUILL_TUNING_DATA_MEMBER_
#undef QUILL_FILESET_ENTRY_MEMBER_
#undef QUILL_LAYOUT_MEMBER_

// member_of(&Record::member): the entry of that member in its record's
// list; an entry with an empty name for a null pointer.  A description
// that names members by pointer is checked against the lists with it at
// compile time.
#define QUILL_MEMBER_AT_(type, name, bound, kind) \
  if constexpr (std::is_same_v<F, type bound>) {  \
    if (m == &Record::name) return list[at];      \
  }                                               \
  ++at;
#define QUILL_MEMBER_OF_(T, MEMBERS, members)    \
  template <class F>                             \
  constexpr LayoutMember member_of(F T::*m) {    \
    using Record = T;                            \
    [[maybe_unused]] const auto &list = members; \
    [[maybe_unused]] size_t at = 0;              \
    MEMBERS(QUILL_MEMBER_AT_)                    \
    return {};                                   \
  }
QUILL_MEMBER_OF_(RepositoryHeader, QUILL_REPOSITORY_HEADER_MEMBERS, kRepositoryHeaderMembers)
QUILL_MEMBER_OF_(TuningData, QUILL_TUNING_DATA_MEMBERS, kTuningDataMembers)
QUILL_MEMBER_OF_(FileSetEntry, QUILL_FILESET_ENTRY_MEMBERS, kFileSetEntryMembers)
#undef QUILL_MEMBER_OF_
#undef QUILL_MEMBER_AT_

// Whether `list` names every byte of a record of `size` bytes once, in the
// order of the offsets: each member starts where the one before it ends.
template <size_t N>
constexpr bool covers(const std::array<LayoutMember, N> &list, size_t size) {
  size_t at = 0;
  for (const LayoutMember &m : list) {
    if (m.offset != at) return false;
    at += m.width;
  }
  return at == size;
}
static_assert(covers(kRepositoryHeaderMembers, sizeof(RepositoryHeader)));
static_assert(covers(kTuningDataMembers, sizeof(TuningData)));
static_assert(covers(kFileSetEntryMembers, sizeof(FileSetEntry)));

}  // namespace quill::records

#define QUILL_CHECK_OFFSET(T, f, off) static_assert(offsetof(T, f) == (off), #T "." #f)
static_assert(sizeof(RepositoryHeader) == 1144);
QUILL_CHECK_OFFSET(RepositoryHeader, repository_status, 32);
QUILL_CHECK_OFFSET(RepositoryHeader, current_path, 36);
QUILL_CHECK_OFFSET(RepositoryHeader, path, 292);
QUILL_CHECK_OFFSET(RepositoryHeader, current_backup_path, 548);
QUILL_CHECK_OFFSET(RepositoryHeader, backup_path, 804);
QUILL_CHECK_OFFSET(RepositoryHeader, current_numpts, 1060);
QUILL_CHECK_OFFSET(RepositoryHeader, numpts, 1064);
QUILL_CHECK_OFFSET(RepositoryHeader, current_queue_size, 1068);
QUILL_CHECK_OFFSET(RepositoryHeader, queue_size, 1072);
QUILL_CHECK_OFFSET(RepositoryHeader, filesize, 1076);
QUILL_CHECK_OFFSET(RepositoryHeader, current_threshold, 1080);
QUILL_CHECK_OFFSET(RepositoryHeader, threshold, 1084);
QUILL_CHECK_OFFSET(RepositoryHeader, current_timespan, 1088);
QUILL_CHECK_OFFSET(RepositoryHeader, timespan, 1092);
QUILL_CHECK_OFFSET(RepositoryHeader, future, 1096);
QUILL_CHECK_OFFSET(RepositoryHeader, past, 1100);
QUILL_CHECK_OFFSET(RepositoryHeader, current_cache, 1104);
QUILL_CHECK_OFFSET(RepositoryHeader, cache, 1108);
QUILL_CHECK_OFFSET(RepositoryHeader, current_insert_size, 1112);
QUILL_CHECK_OFFSET(RepositoryHeader, insert_size, 1116);
QUILL_CHECK_OFFSET(RepositoryHeader, current_empty_filesets, 1120);
QUILL_CHECK_OFFSET(RepositoryHeader, empty_filesets, 1124);
QUILL_CHECK_OFFSET(RepositoryHeader, reserved_1, 1128);
QUILL_CHECK_OFFSET(RepositoryHeader, fileset_count, 1134);
QUILL_CHECK_OFFSET(RepositoryHeader, reserved_2, 1136);
QUILL_CHECK_OFFSET(RepositoryHeader, repository_number, 1140);
QUILL_CHECK_OFFSET(RepositoryHeader, reserved_3, 1142);

static_assert(sizeof(TuningData) == 680);
QUILL_CHECK_OFFSET(TuningData, hp_time_1, 256);
QUILL_CHECK_OFFSET(TuningData, hp_text_2, 264);
QUILL_CHECK_OFFSET(TuningData, hp_time_2, 520);
QUILL_CHECK_OFFSET(TuningData, hp_word_1, 528);
QUILL_CHECK_OFFSET(TuningData, hp_word_2, 530);
QUILL_CHECK_OFFSET(TuningData, hp_value, 532);
QUILL_CHECK_OFFSET(TuningData, max_numpts, 556);
QUILL_CHECK_OFFSET(TuningData, min_numpts, 560);
QUILL_CHECK_OFFSET(TuningData, default_numpts, 564);
QUILL_CHECK_OFFSET(TuningData, max_filesets, 568);
QUILL_CHECK_OFFSET(TuningData, bounded_fileset_count, 570);
QUILL_CHECK_OFFSET(TuningData, max_queue_size, 572);
QUILL_CHECK_OFFSET(TuningData, min_queue_size, 576);
QUILL_CHECK_OFFSET(TuningData, default_queue_size, 580);
QUILL_CHECK_OFFSET(TuningData, max_filesize, 584);
QUILL_CHECK_OFFSET(TuningData, min_filesize, 588);
QUILL_CHECK_OFFSET(TuningData, default_filesize, 592);
QUILL_CHECK_OFFSET(TuningData, max_threshold, 596);
QUILL_CHECK_OFFSET(TuningData, min_threshold, 600);
QUILL_CHECK_OFFSET(TuningData, default_threshold, 604);
QUILL_CHECK_OFFSET(TuningData, max_timespan, 608);
QUILL_CHECK_OFFSET(TuningData, min_timespan, 612);
QUILL_CHECK_OFFSET(TuningData, default_timespan, 616);
QUILL_CHECK_OFFSET(TuningData, max_future, 620);
QUILL_CHECK_OFFSET(TuningData, min_future, 624);
QUILL_CHECK_OFFSET(TuningData, default_future, 628);
QUILL_CHECK_OFFSET(TuningData, max_past, 632);
QUILL_CHECK_OFFSET(TuningData, min_past, 636);
QUILL_CHECK_OFFSET(TuningData, default_past, 640);
QUILL_CHECK_OFFSET(TuningData, max_cache, 644);
QUILL_CHECK_OFFSET(TuningData, min_cache, 648);
QUILL_CHECK_OFFSET(TuningData, default_cache, 652);
QUILL_CHECK_OFFSET(TuningData, max_insert_size, 656);
QUILL_CHECK_OFFSET(TuningData, min_insert_size, 660);
QUILL_CHECK_OFFSET(TuningData, default_insert_size, 664);
QUILL_CHECK_OFFSET(TuningData, max_empty_filesets, 668);
QUILL_CHECK_OFFSET(TuningData, min_empty_filesets, 672);
QUILL_CHECK_OFFSET(TuningData, default_empty_filesets, 676);

static_assert(sizeof(FileSetEntry) == 600);
QUILL_CHECK_OFFSET(FileSetEntry, current_fs_path, 4);
QUILL_CHECK_OFFSET(FileSetEntry, fs_path, 260);
QUILL_CHECK_OFFSET(FileSetEntry, fs_start_time, 516);
QUILL_CHECK_OFFSET(FileSetEntry, fs_end_time, 524);
QUILL_CHECK_OFFSET(FileSetEntry, fs_use_global_flag, 532);
QUILL_CHECK_OFFSET(FileSetEntry, current_fs_size, 536);
QUILL_CHECK_OFFSET(FileSetEntry, fs_size, 540);
QUILL_CHECK_OFFSET(FileSetEntry, current_fs_threshold, 544);
QUILL_CHECK_OFFSET(FileSetEntry, fs_threshold, 548);
QUILL_CHECK_OFFSET(FileSetEntry, current_fs_timespan, 552);
QUILL_CHECK_OFFSET(FileSetEntry, fs_timespan, 556);
QUILL_CHECK_OFFSET(FileSetEntry, fs_status_value, 560);
QUILL_CHECK_OFFSET(FileSetEntry, fs_archive_ck_status_1, 564);
QUILL_CHECK_OFFSET(FileSetEntry, fs_archive_ck_status_2, 568);
QUILL_CHECK_OFFSET(FileSetEntry, fs_archive_ck_time_1, 572);
QUILL_CHECK_OFFSET(FileSetEntry, fs_archive_ck_time_2, 580);
QUILL_CHECK_OFFSET(FileSetEntry, reserved_1, 588);
QUILL_CHECK_OFFSET(FileSetEntry, fs_status, 592);
QUILL_CHECK_OFFSET(FileSetEntry, reserved_2, 594);
#endif /* __cplusplus */

#endif /* QUILL_PORTS_FORMATS_ADMIN_RECORDS_H */
