/*
 * quillapi/archive_records.h - the records and numbers that the archive
 * requests exchange with the caller.
 *
 * The archive control exports (quillapi/archive_control.h) pass some
 * arguments to the archive user library without looking at them.  Their
 * meaning is fixed here: each is either a plain number or the address of
 * one of the records or numbers below, owned by the caller.  Layouts are
 * fixed: little-endian integers, IEEE reals, natural alignment, the offsets
 * given beside each field.  Times are microseconds since 1970-01-01 UTC.
 */
#ifndef QUILLAPI_ARCHIVE_RECORDS_H
#define QUILLAPI_ARCHIVE_RECORDS_H

#include <stdint.h>

/* Running state of an archive (tev_get_archive_running_status). */
#define TEV_ARCHIVE_WRITING 1  /* takes values from its queue into the files */
#define TEV_ARCHIVE_PAUSED 2   /* the queue fills, nothing is written */
#define TEV_ARCHIVE_STOPPING 3 /* a stop was received; the queue is being written */

/* State of the archive's backup (tev_backup_progress, TevBackupInfo). */
#define TEV_BACKUP_IDLE 0    /* none since the start or since bclear */
#define TEV_BACKUP_RUNNING 1 /* copying */
#define TEV_BACKUP_DONE 2    /* the last backup copied everything */
#define TEV_BACKUP_FAILED 3  /* the last backup could not copy a file */
#define TEV_BACKUP_STOPPED 4 /* the last backup was stopped before the end */

/* File set state bits, as the archive holds them (the summary's fs_state
 * and the 16-bit status of the file set's values in effect). */
#define TEV_FS_MOUNTED 0x1   /* the archive uses the file set */
#define TEV_FS_CURRENT 0x2   /* the file set being written */
#define TEV_FS_READ_ONLY 0x4 /* mounted for reading: never written */
#define TEV_FS_CHANGED 0x8   /* written since the change flags were cleared */

/* Flags of tev_mount (arg3), tev_dismount (arg3) and tev_save_cache (arg2). */
#define TEV_MOUNT_READ_ONLY 0x1  /* mount without ever writing to it */
#define TEV_DISMOUNT_FORCE 0x1   /* also the current file set: move on first */
#define TEV_SAVE_CACHE_QUEUE 0x1 /* write the whole queue too, also when paused */

/* The summary record of tev_get_summary: 216 bytes (with the 8-byte
 * pointers of this platform), all written.  Bytes 0
 * to 7 are filled by the configuration library, the rest by the archive.
 * `entries` holds the newest values of the file set, newest first, at
 * most TEV_SUMMARY_RECORD_ENTRIES; a count above that leaves the further
 * entries in a block of the archive user library whose address lies in
 * `more`, which tev_free_summary releases. */
#define TEV_SUMMARY_RECORD_SIZE 216
#define TEV_SUMMARY_RECORD_ENTRIES 10
#define TEV_SUMMARY_MAX_COUNT 1000 /* a larger count is taken as this */

typedef struct TevSummaryEntry {
  int32_t point;   /* 0 point number, 1-based */
  float value;     /* 4 the value, as a 32-bit real */
  int64_t time_us; /* 8 the value's time */
} TevSummaryEntry;

/* The further entries of a summary: `count` entries, newest first, after
 * the ten of the record. */
typedef struct TevSummaryMore {
  int32_t count;
  int32_t reserved;
  TevSummaryEntry entries[1]; /* `count` of them */
} TevSummaryMore;

typedef struct TevSummaryRecord {
  int32_t repository;                                  /*   0 repository number, 1-based, as given */
  int32_t fileset;                                     /*   4 file set number, 1-based, as given */
  int32_t fs_state;                                    /*   8 TEV_FS_ bits */
  int32_t entry_count;                                 /*  12 entries filled in `entries` */
  int64_t value_count;                                 /*  16 values in the file set's data files */
  int64_t first_time_us;                               /*  24 time of the oldest value, 0 when none */
  int64_t last_time_us;                                /*  32 time of the newest value, 0 when none */
  int64_t data_bytes;                                  /*  40 bytes of arc.dat, arc.byte and arc.key */
  TevSummaryEntry entries[TEV_SUMMARY_RECORD_ENTRIES]; /* 48 */
  TevSummaryMore *more;                                /* 208 further entries, or null */
} TevSummaryRecord;

/* The queue of an archive (tev_get_queue_summary). */
typedef struct TevQueueSummary {
  int32_t size;        /*  0 values the queue holds at most (queue size) */
  int32_t count;       /*  4 values waiting now */
  int32_t high_water;  /*  8 most values waiting at once since the start */
  int32_t state;       /* 12 TEV_ARCHIVE_ state */
  int64_t received;    /* 16 values taken into the queue since the start */
  int64_t written;     /* 24 values written into data files since the start */
  int64_t refused;     /* 32 values refused: queue full, point or time out of range */
  int32_t cached;      /* 40 values written but not yet synced to disk */
  int32_t insert_size; /* 44 values written at most per batch */
} TevQueueSummary;

/* The backup of an archive (tev_get_backup_info). */
typedef struct TevBackupInfo {
  int32_t state;          /*   0 TEV_BACKUP_ state */
  int32_t percent;        /*   4 0..100 of bytes_total copied */
  int32_t filesets_total; /*   8 file sets to copy */
  int32_t filesets_done;  /*  12 file sets copied */
  int64_t bytes_total;    /*  16 */
  int64_t bytes_done;     /*  24 */
  int64_t started_us;     /*  32 0 when none */
  int64_t finished_us;    /*  40 0 while running or when none */
  char path[256];         /*  48 the backup path in effect, NUL-terminated */
} TevBackupInfo;

#define TEV_BACKUP_INFO_SIZE 304

#endif /* QUILLAPI_ARCHIVE_RECORDS_H */
