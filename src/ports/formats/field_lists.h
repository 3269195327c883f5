// field_lists.h - the fixed field lists that are always read or written
// together, with their packed layouts checked at compile time.
#ifndef QUILL_PORTS_FORMATS_FIELD_LISTS_H
#define QUILL_PORTS_FORMATS_FIELD_LISTS_H

#include "ports/formats/packing.h"

namespace quill::records {

// The 22 header fields of a repository's record, as its definition
// declares them: the record's own name, the configured name and the
// status, both copies of every parameter the record holds (its configured
// field, then its current field when it has one of its own), the file set
// count and the repository number.
inline constexpr FieldList<22> kRepositoryRecordHeaderFields{
    {field::kRecordName,
     field::kName,
     field::kRepositoryStatus,
     field::kPath,
     field::kCurrentPath,
     field::kNumpts,
     field::kCurrentNumpts,
     field::kQueueSize,
     field::kCurrentQueueSize,
     field::kFuture,
     field::kPast,
     field::kFilesize,
     field::kThreshold,
     field::kCurrentThreshold,
     field::kTimespan,
     field::kCurrentTimespan,
     field::kCache,
     field::kCurrentCache,
     field::kInsertSize,
     field::kCurrentInsertSize,
     field::kFilesetCount,
     field::kRepositoryNumber},
    {type::kName,  type::kName,  type::kInt16, type::kText,  type::kText,  type::kInt32,
     type::kInt32, type::kInt32, type::kInt32, type::kInt32, type::kInt32, type::kInt32,
     type::kReal,  type::kReal,  type::kInt32, type::kInt32, type::kInt32, type::kInt32,
     type::kInt32, type::kInt32, type::kInt16, type::kInt16}};

// The 41 fields of HistoryParameters, in value-buffer order.  The packed
// buffer is byte for byte the first 672 bytes of TuningParameters.
inline constexpr FieldList<41> kHistoryParameterFields{
    {field::kHpText1,
     field::kHpTime1,
     field::kHpText2,
     field::kHpTime2,
     field::kHpWord1,
     field::kHpWord2,
     0x7413,
     0x7414,
     0x7415,
     0x7416,
     0x7417,
     0x7418,
     field::kMaxNumpts,
     field::kMinNumpts,
     field::kDefaultNumpts,
     field::kMaxFilesets,
     field::kBoundedFilesetCount,
     field::kMaxQueueSize,
     field::kMinQueueSize,
     field::kDefaultQueueSize,
     field::kMaxFilesize,
     field::kMinFilesize,
     field::kDefaultFilesize,
     field::kMaxThreshold,
     field::kMinThreshold,
     field::kDefaultThreshold,
     field::kMaxTimespan,
     field::kMinTimespan,
     field::kDefaultTimespan,
     field::kMaxFuture,
     field::kMinFuture,
     field::kDefaultFuture,
     field::kMaxPast,
     field::kMinPast,
     field::kDefaultPast,
     field::kMaxCache,
     field::kMinCache,
     field::kDefaultCache,
     field::kMaxInsertSize,
     field::kMinInsertSize,
     field::kDefaultInsertSize},
    {type::kText,  type::kTimeStamp, type::kText,  type::kTimeStamp, type::kInt32, type::kInt32, type::kInt32,
     type::kInt32, type::kInt32,     type::kInt32, type::kInt32,     type::kInt32, type::kInt32, type::kInt32,
     type::kInt32, type::kInt16,     type::kInt16, type::kInt32,     type::kInt32, type::kInt32, type::kInt32,
     type::kInt32, type::kInt32,     type::kReal,  type::kReal,      type::kReal,  type::kInt32, type::kInt32,
     type::kInt32, type::kInt32,     type::kInt32, type::kInt32,     type::kInt32, type::kInt32, type::kInt32,
     type::kInt32, type::kInt32,     type::kInt32, type::kInt32,     type::kInt32, type::kInt32}};

static_assert(kHistoryParameterFields.size == 672);
static_assert(kHistoryParameterFields.offset_of_field(field::kMaxFilesets) == 572);
static_assert(kHistoryParameterFields.offset_of_field(field::kBoundedFilesetCount) == 574);
static_assert(kHistoryParameterFields.offset_of_field(field::kMaxFilesize) == 588);
static_assert(kHistoryParameterFields.offset_of_field(field::kDefaultInsertSize) == 668);

// The 18 fields of one whole FileSetOccurrence, in value-buffer order
// (occurrence 0: OR the file set number into each tag before use).
inline constexpr FieldList<18> kOccurrenceFields{
    {field::kFsStatus, field::kFsRecordStatus, field::kFsPath, field::kCurrentFsPath, field::kFsStartTime,
     field::kFsEndTime, field::kFsUseGlobalFlag, field::kFsSize, field::kCurrentFsSize, field::kFsThreshold,
     field::kCurrentFsThreshold, field::kFsTimespan, field::kCurrentFsTimespan, field::kFsStatusValue,
     field::kFsAuxStatus1, field::kFsAuxTime1, field::kFsAuxStatus2, field::kFsAuxTime2},
    {type::kInt16, type::kInt16, type::kText, type::kText, type::kTimeStamp, type::kTimeStamp, type::kInt16,
     type::kInt32, type::kInt32, type::kReal, type::kReal, type::kInt32, type::kInt32, type::kReal,
     type::kInt16, type::kTimeStamp, type::kInt16, type::kTimeStamp}};

static_assert(kOccurrenceFields.size == 588);
static_assert(kOccurrenceFields.offset_of_field(field::kFsUseGlobalFlag) == 532);
static_assert(kOccurrenceFields.offset_of_field(field::kFsSize) == 536);

}  // namespace quill::records

#endif  // QUILL_PORTS_FORMATS_FIELD_LISTS_H
