/*
 * quillapi/records.h - the caller-owned binary records.
 *
 * Every layout is fixed: little-endian integers, IEEE 32-bit reals, natural
 * alignment, the offsets given beside each field.  Time stamps are 8 opaque
 * bytes.
 */
#ifndef QUILLAPI_RECORDS_H
#define QUILLAPI_RECORDS_H

#include <stdint.h>

/* The global tuning limits and defaults.  Versions 1 to 3 of the tuning
 * functions use the first 672 bytes (TEV_TUNING_PARAMETERS_V1_SIZE), version 4
 * all 684.  How the nine time values and the three file sizes are held
 * depends on the version of the function (see quillapi/tuning.h). */
typedef struct TuningParameters {
  char hp_text_1[256];            /*   0 text, NUL-terminated, at most 255 characters */
  unsigned char hp_time_1[8];     /* 256 time stamp, record-database form */
  char hp_text_2[256];            /* 264 */
  unsigned char hp_time_2[8];     /* 520 */
  int32_t hp_word_1;              /* 528 kept as 16 bits by the admin store */
  int32_t hp_word_2;              /* 532 kept as 16 bits by the admin store */
  int32_t hp_value[6];            /* 536 hp_value_1 .. hp_value_6 */
  int32_t max_numpts;             /* 560 */
  int32_t min_numpts;             /* 564 */
  int32_t default_numpts;         /* 568 */
  int16_t max_filesets;           /* 572 */
  int16_t bounded_fileset_count;  /* 574 */
  int32_t max_queue_size;         /* 576 */
  int32_t min_queue_size;         /* 580 */
  int32_t default_queue_size;     /* 584 */
  int32_t max_filesize;           /* 588 file size, form by version */
  int32_t min_filesize;           /* 592 */
  int32_t default_filesize;       /* 596 */
  float max_threshold;            /* 600 */
  float min_threshold;            /* 604 */
  float default_threshold;        /* 608 */
  int32_t max_timespan;           /* 612 time value, unit by version */
  int32_t min_timespan;           /* 616 */
  int32_t default_timespan;       /* 620 */
  int32_t max_future;             /* 624 */
  int32_t min_future;             /* 628 */
  int32_t default_future;         /* 632 */
  int32_t max_past;               /* 636 */
  int32_t min_past;               /* 640 */
  int32_t default_past;           /* 644 */
  int32_t max_cache;              /* 648 */
  int32_t min_cache;              /* 652 */
  int32_t default_cache;          /* 656 */
  int32_t max_insert_size;        /* 660 */
  int32_t min_insert_size;        /* 664 */
  int32_t default_insert_size;    /* 668 */
  int32_t max_empty_filesets;     /* 672 version 4 only */
  int32_t min_empty_filesets;     /* 676 */
  int32_t default_empty_filesets; /* 680 */
} TuningParameters;

#define TEV_TUNING_PARAMETERS_V1_SIZE 672
#define TEV_TUNING_PARAMETERS_V4_SIZE 684

/* One entry of the repository listing (tev_get_all_repositories). */
typedef struct RepositoryListEntry {
  int16_t repository_number; /*  0 */
  int16_t repository_status; /*  2 low 16 bits of the stored status */
  char name[16];             /*  4 at most 15 characters and a NUL */
} RepositoryListEntry;

/* One entry of the file set listing (tev_get_all_filesets). */
typedef struct FileSetSummary {
  int16_t fileset_number;         /*   0 position in the listing plus 1 */
  int16_t fs_status;              /*   2 */
  char start_time_text[32];       /*   4 23 characters and a NUL */
  char end_time_text[32];         /*  36 */
  float fs_status_value;          /*  68 */
  char current_fs_path[256];      /*  72 */
  unsigned char fs_start_time[8]; /* 328 admin-store time form */
  unsigned char fs_end_time[8];   /* 336 */
  int16_t fs_record_status;       /* 344 low 16 bits */
  int16_t padding;                /* 346 not written */
} FileSetSummary;

#endif /* QUILLAPI_RECORDS_H */
