/*
 * header_c99.c - the public header as a C99 host sees it.
 *
 * Compiled only, never run: it proves that <quillapi/quillapi.h> is valid
 * strict C99, that every export has a C prototype, and that the caller-owned
 * records have the same layout in C as in the library.
 */
#include <stddef.h>
#include <stdint.h>

#include <quillapi/quillapi.h>

#define QUILL_C_ASSERT(name, cond) typedef char quill_c_assert_##name[(cond) ? 1 : -1]

QUILL_C_ASSERT(tuning_size, sizeof(TuningParameters) == TEV_TUNING_PARAMETERS_V4_SIZE);
QUILL_C_ASSERT(tuning_v4_tail,
               offsetof(TuningParameters, max_empty_filesets) == TEV_TUNING_PARAMETERS_V1_SIZE);
QUILL_C_ASSERT(tuning_max_filesets, offsetof(TuningParameters, max_filesets) == 572);
QUILL_C_ASSERT(list_entry_size, sizeof(RepositoryListEntry) == 20);
QUILL_C_ASSERT(summary_size, sizeof(FileSetSummary) == 348);
QUILL_C_ASSERT(summary_record_status, offsetof(FileSetSummary, fs_record_status) == 344);
QUILL_C_ASSERT(status_codes, TEV_OK == 0 && TEV_E_PERMISSION == -81 && TEV_E_FILE_SIZE == -2999);

typedef int32_t (*quill_no_argument_fn)(void);

/* Every lifecycle export, by its prototype. */
const quill_no_argument_fn quill_c99_lifecycle[] = {
    tev_initialize,      tev_initialize_new,     tev_uninitialize,        tev_uninitialize_new,
    tev_history_version, tev_save_configuration, tev_reload_configuration};
int32_t (*const quill_c99_status)(int16_t *) = tev_history_status;

/* The archive launch exports, by their prototypes. */
int32_t (*const quill_c99_start)(int32_t) = tev_start;
int32_t (*const quill_c99_check)(int32_t, int32_t, int32_t) = tev_check;

/* The file set exports whose types a C host must see exactly. */
QUILL_C_ASSERT(check_time_text, TEV_CHECK_TIME_TEXT_SIZE == 24);
int16_t (*const quill_c99_current_fileset)(int16_t) = tev_get_current_fileset;
int32_t (*const quill_c99_file_sizes)(int16_t, int16_t, int64_t *, int64_t *, int64_t *) =
    tev_get_actual_file_sizes;
int32_t (*const quill_c99_addfs)(int16_t, int16_t *, char *, int16_t, int32_t, float, int32_t) = tev_addfs_V3;
int32_t (*const quill_c99_start_end)(int16_t, int16_t, unsigned char *, unsigned char *) =
    tev_get_fs_start_end_time;

/* The status exports, and the status table expanded as a C host would. */
const char *(*const quill_c99_status_name)(int32_t) = tev_status_name;
const char *(*const quill_c99_status_text)(int32_t) = tev_status_text;
#define QUILL_C99_STATUS_TEXT(name, value, text) text,
const char *const quill_c99_status_texts[] = {TEV_STATUS_TABLE(QUILL_C99_STATUS_TEXT)};

QUILL_C_ASSERT(archive_summary_size, sizeof(TevSummaryRecord) == TEV_SUMMARY_RECORD_SIZE);
QUILL_C_ASSERT(archive_summary_more, offsetof(TevSummaryRecord, more) == 208);
QUILL_C_ASSERT(archive_backup_info_size, sizeof(TevBackupInfo) == TEV_BACKUP_INFO_SIZE);
QUILL_C_ASSERT(archive_queue_size, sizeof(TevQueueSummary) == 48);

/* The archive requests of one repository argument, by their prototype. */
typedef int32_t (*quill_repository_fn)(int32_t);
const quill_repository_fn quill_c99_archive[] = {
    tev_stop,   tev_pause,        tev_process,     tev_shift,
    tev_bclear, tev_start_backup, tev_stop_backup, tev_clear_change_flags};
int32_t (*const quill_c99_mount)(int32_t, int32_t, intptr_t, intptr_t) = tev_mount;
int32_t (*const quill_c99_summary)(int32_t, int32_t, int32_t, TevSummaryRecord *) = tev_get_summary;

/* The history family. */
QUILL_C_ASSERT(history_value_size, sizeof(TevHistoryValue) == 24);
QUILL_C_ASSERT(history_backup_set_size, sizeof(TevBackupSet) == 56);
int32_t (*const quill_c99_history_read)(int32_t, const TevHistoryRange *, TevHistoryCursor *, TevHistoryValue *,
                                        int32_t, int32_t *) = tev_history_read;
int32_t (*const quill_c99_history_feed)(int32_t, const TevHistoryValue *, int32_t, int32_t, int32_t *,
                                        uint8_t *) = tev_history_feed;
int32_t (*const quill_c99_history_list)(int32_t, TevBackupSet *, int32_t, int32_t *) = tev_history_list_backups;
int32_t (*const quill_c99_history_restore)(int32_t, const char *, TevRestoredFileset *, int32_t, int32_t *) =
    tev_history_restore;

const char *(*const quill_c99_version)(void) = tev_library_version;
QUILL_C_ASSERT(version_macros, QUILLAPI_VERSION_MAJOR >= 0 && QUILLAPI_VERSION_MINOR >= 0 &&
                                   QUILLAPI_VERSION_PATCH >= 0 && sizeof QUILLAPI_VERSION_STRING > 5);
