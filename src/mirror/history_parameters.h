// history_parameters.h - the HistoryParameters record of the record
// database, the mirror of the admin store's tuning data.
//
// Both operations exchange the first 672 bytes of a TuningParameters
// record (TEV_TUNING_PARAMETERS_V1_SIZE) in the version-1 form: the nine
// time values (timespan, future and past triples) at ten times the store
// unit, the three file set sizes in the internal size format, time stamps
// in the database form.  Those 672 bytes are byte for byte the packed value
// buffer of the 41 HistoryParameters fields (records::kHistoryParameterFields).
// The empty_filesets triple of a version-4 record has no database field
// and is neither read nor written.
#ifndef QUILL_MIRROR_HISTORY_PARAMETERS_H
#define QUILL_MIRROR_HISTORY_PARAMETERS_H

#include <cstdint>

#include "records/caller_records.h"

namespace quill::mirror {

// The record id of HistoryParameters (found by its name); 0 or less when
// the database has none.
int32_t history_parameters_record_id();

// Writes `record` whole into HistoryParameters in one write of the 41
// fields, with the three file set sizes decoded on the way.  The texts go
// in as the first 255 bytes of their fields, exactly as they lie in the
// record.  The record is not range-checked and not changed.
//
// Returns 0 on success;
//   -81 when the caller lacks the configuration rights (event 17 logged);
//   -3  when record is null or the database has no HistoryParameters;
//   the database's status of the write otherwise.
int32_t write_history_parameters(const TuningParameters *record);

// Fills the first 672 bytes of `record` from HistoryParameters in one read
// of the 41 fields, then re-encodes the three file set sizes into the
// internal size format, so that the limits compare directly with values
// in the units of the repository and file set creation.  Each text is
// terminated after at most 255 characters (byte 255 is set to 0); the
// texts are not otherwise cleaned.  No permission gate: reading the limits
// is not a change.
//
// Returns 0 on success;
//   -3 when record is null or the database has no HistoryParameters;
//   the database's status of the read otherwise, with `record` holding
//   whatever the failed read left (callers then stop and use nothing of it).
int32_t read_history_parameters(TuningParameters *record);

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_HISTORY_PARAMETERS_H
