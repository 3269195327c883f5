// caller_records.h - compile-time layout checks of the caller-owned records
// declared in the public header.
#ifndef QUILL_RECORDS_CALLER_RECORDS_H
#define QUILL_RECORDS_CALLER_RECORDS_H

#include <cstddef>

#include "quillapi/records.h"
#include "ports/formats/admin_records.h"

// Pins the size and member offsets of three structs, so a member that moves, grows or gains
// padding stops the build and cannot silently shift what a caller reads. Nothing here runs or
// emits data. A member added at the end of TuningParameters fails this line until the size
// constant follows.
static_assert(sizeof(TuningParameters) == TEV_TUNING_PARAMETERS_V4_SIZE);
// The version 1 layout is a prefix ending just before max_empty_filesets, so new members go after
// it, never between older ones.
static_assert(offsetof(TuningParameters, max_empty_filesets) == TEV_TUNING_PARAMETERS_V1_SIZE);
QUILL_CHECK_OFFSET(TuningParameters, hp_time_1, 256);
QUILL_CHECK_OFFSET(TuningParameters, hp_text_2, 264);
QUILL_CHECK_OFFSET(TuningParameters, hp_time_2, 520);
QUILL_CHECK_OFFSET(TuningParameters, hp_word_1, 528);
QUILL_CHECK_OFFSET(TuningParameters, hp_word_2, 532);
QUILL_CHECK_OFFSET(TuningParameters, hp_value, 536);
QUILL_CHECK_OFFSET(TuningParameters, max_numpts, 560);
QUILL_CHECK_OFFSET(TuningParameters, default_numpts, 568);
// Two bytes separate this from bounded_fileset_count, so neither can widen in place.
QUILL_CHECK_OFFSET(TuningParameters, max_filesets, 572);
QUILL_CHECK_OFFSET(TuningParameters, bounded_fileset_count, 574);
QUILL_CHECK_OFFSET(TuningParameters, max_queue_size, 576);
QUILL_CHECK_OFFSET(TuningParameters, max_filesize, 588);
QUILL_CHECK_OFFSET(TuningParameters, max_threshold, 600);
QUILL_CHECK_OFFSET(TuningParameters, max_timespan, 612);
QUILL_CHECK_OFFSET(TuningParameters, max_future, 624);
QUILL_CHECK_OFFSET(TuningParameters, max_past, 636);
QUILL_CHECK_OFFSET(TuningParameters, max_cache, 648);
QUILL_CHECK_OFFSET(TuningParameters, max_insert_size, 660);
QUILL_CHECK_OFFSET(TuningParameters, default_empty_filesets, 680);

static_assert(sizeof(RepositoryListEntry) == 20);
QUILL_CHECK_OFFSET(RepositoryListEntry, repository_status, 2);
// Leaves 16 bytes for the name (20 - 4), against 32 in VizRepositorySummary.
QUILL_CHECK_OFFSET(RepositoryListEntry, name, 4);

// 348 is not a multiple of 8, so no member may need 8-byte alignment; one that did would pad the
// struct to 352.
static_assert(sizeof(FileSetSummary) == 348);
QUILL_CHECK_OFFSET(FileSetSummary, fs_status, 2);
QUILL_CHECK_OFFSET(FileSetSummary, start_time_text, 4);
QUILL_CHECK_OFFSET(FileSetSummary, end_time_text, 36);
QUILL_CHECK_OFFSET(FileSetSummary, fs_status_value, 68);
// The path has 256 bytes (328 - 72): 255 characters and the terminator.
QUILL_CHECK_OFFSET(FileSetSummary, current_fs_path, 72);
QUILL_CHECK_OFFSET(FileSetSummary, fs_start_time, 328);
QUILL_CHECK_OFFSET(FileSetSummary, fs_end_time, 336);
QUILL_CHECK_OFFSET(FileSetSummary, fs_record_status, 344);

#endif  // QUILL_RECORDS_CALLER_RECORDS_H
