// tuning_mirror.h - what HistoryParameters must hold for the admin store's
// tuning data.
#ifndef QUILL_API_TUNING_MIRROR_H
#define QUILL_API_TUNING_MIRROR_H

#include "ports/formats/admin_records.h"
#include "records/caller_records.h"

namespace quill::api {

// The version-1 record that the tuning exports write into
// HistoryParameters for `td`: time values in tenths, sizes in the internal
// size format, max_filesets and bounded_fileset_count lowered to what the
// database holds.
TuningParameters tuning_mirror_image(const TuningData &td);

}  // namespace quill::api

#endif  // QUILL_API_TUNING_MIRROR_H
