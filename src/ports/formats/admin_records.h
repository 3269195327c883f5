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

/* One repository.  The current copy (value in effect) of a paired
 * parameter lies before its configured copy. */
typedef struct RepositoryHeader {
  char name[32];                  /*    0 at most 31 characters */
  int32_t repository_status;      /*   32 */
  char current_path[256];         /*   36 */
  char path[256];                 /*  292 */
  char current_backup_path[256];  /*  548 */
  char backup_path[256];          /*  804 */
  int32_t current_numpts;         /* 1060 */
  int32_t numpts;                 /* 1064 */
  int32_t current_queue_size;     /* 1068 */
  int32_t queue_size;             /* 1072 */
  int32_t filesize;               /* 1076 internal size format */
  float current_threshold;        /* 1080 */
  float threshold;                /* 1084 */
  int32_t current_timespan;       /* 1088 store unit */
  int32_t timespan;               /* 1092 store unit */
  int32_t future;                 /* 1096 store unit */
  int32_t past;                   /* 1100 store unit */
  int32_t current_cache;          /* 1104 */
  int32_t cache;                  /* 1108 */
  int32_t current_insert_size;    /* 1112 */
  int32_t insert_size;            /* 1116 */
  int32_t current_empty_filesets; /* 1120 */
  int32_t empty_filesets;         /* 1124 */
  uint8_t reserved_1[6];          /* 1128 the store's */
  int16_t fileset_count;          /* 1134 kept by the store */
  uint8_t reserved_2[4];          /* 1136 the store's */
  int16_t repository_number;      /* 1140 kept by the store */
  uint8_t reserved_3[2];          /* 1142 the store's */
} RepositoryHeader;

/* The global tuning limits and defaults, one per store. */
typedef struct TuningData {
  char hp_text_1[256];            /*   0 */
  uint8_t hp_time_1[8];           /* 256 admin-store time form */
  char hp_text_2[256];            /* 264 */
  uint8_t hp_time_2[8];           /* 520 */
  int16_t hp_word_1;              /* 528 */
  int16_t hp_word_2;              /* 530 */
  int32_t hp_value[6];            /* 532 */
  int32_t max_numpts;             /* 556 */
  int32_t min_numpts;             /* 560 */
  int32_t default_numpts;         /* 564 */
  int16_t max_filesets;           /* 568 */
  int16_t bounded_fileset_count;  /* 570 */
  int32_t max_queue_size;         /* 572 */
  int32_t min_queue_size;         /* 576 */
  int32_t default_queue_size;     /* 580 */
  int32_t max_filesize;           /* 584 internal size format */
  int32_t min_filesize;           /* 588 */
  int32_t default_filesize;       /* 592 */
  float max_threshold;            /* 596 */
  float min_threshold;            /* 600 */
  float default_threshold;        /* 604 */
  int32_t max_timespan;           /* 608 store unit */
  int32_t min_timespan;           /* 612 */
  int32_t default_timespan;       /* 616 */
  int32_t max_future;             /* 620 */
  int32_t min_future;             /* 624 */
  int32_t default_future;         /* 628 */
  int32_t max_past;               /* 632 */
  int32_t min_past;               /* 636 */
  int32_t default_past;           /* 640 */
  int32_t max_cache;              /* 644 */
  int32_t min_cache;              /* 648 */
  int32_t default_cache;          /* 652 */
  int32_t max_insert_size;        /* 656 */
  int32_t min_insert_size;        /* 660 */
  int32_t default_insert_size;    /* 664 */
  int32_t max_empty_filesets;     /* 668 admin store only */
  int32_t min_empty_filesets;     /* 672 */
  int32_t default_empty_filesets; /* 676 */
} TuningData;

/* One file set.  The current copy lies before the configured copy. */
typedef struct FileSetEntry {
  int32_t fs_record_status;        /*   0 1 in use, 2 deleted, 3 as added */
  char current_fs_path[256];       /*   4 */
  char fs_path[256];               /* 260 */
  uint8_t fs_start_time[8];        /* 516 admin-store time form */
  uint8_t fs_end_time[8];          /* 524 */
  int32_t fs_use_global_flag;      /* 532 */
  int32_t current_fs_size;         /* 536 internal size format */
  int32_t fs_size;                 /* 540 */
  float current_fs_threshold;      /* 544 */
  float fs_threshold;              /* 548 */
  int32_t current_fs_timespan;     /* 552 store unit */
  int32_t fs_timespan;             /* 556 */
  float fs_status_value;           /* 560 */
  int32_t fs_archive_ck_status_1;  /* 564 */
  int32_t fs_archive_ck_status_2;  /* 568 */
  uint8_t fs_archive_ck_time_1[8]; /* 572 first word: a time for rul_ctime */
  uint8_t fs_archive_ck_time_2[8]; /* 580 */
  uint8_t reserved_1[4];           /* 588 the store's */
  int16_t fs_status;               /* 592 */
  uint8_t reserved_2[6];           /* 594 the store's */
} FileSetEntry;

#ifdef __cplusplus
} /* extern "C" */

#include <cstddef>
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
QUILL_CHECK_OFFSET(TuningData, default_numpts, 564);
QUILL_CHECK_OFFSET(TuningData, max_filesets, 568);
QUILL_CHECK_OFFSET(TuningData, bounded_fileset_count, 570);
QUILL_CHECK_OFFSET(TuningData, max_queue_size, 572);
QUILL_CHECK_OFFSET(TuningData, max_filesize, 584);
QUILL_CHECK_OFFSET(TuningData, max_threshold, 596);
QUILL_CHECK_OFFSET(TuningData, max_timespan, 608);
QUILL_CHECK_OFFSET(TuningData, max_future, 620);
QUILL_CHECK_OFFSET(TuningData, max_past, 632);
QUILL_CHECK_OFFSET(TuningData, max_cache, 644);
QUILL_CHECK_OFFSET(TuningData, max_insert_size, 656);
QUILL_CHECK_OFFSET(TuningData, max_empty_filesets, 668);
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
