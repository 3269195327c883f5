// field_tags.h - addressing of record-database fields.
//
// A field tag is 32 bits: the field number in the high half, the occurrence
// in the low half.  Header fields and HistoryParameters fields use
// occurrence 0; a file set occurrence k (1..kMaxFilesetOccurrence) is addressed by OR-ing k
// into the low half.
#ifndef QUILL_PORTS_FORMATS_FIELD_TAGS_H
#define QUILL_PORTS_FORMATS_FIELD_TAGS_H

#include <cstdint>

#include "ports/formats/limits.h"

namespace quill::records {

constexpr int32_t tag(uint16_t field, uint16_t occurrence = 0) {
  return static_cast<int32_t>((static_cast<uint32_t>(field) << 16) | occurrence);
}
constexpr int32_t with_occurrence(int32_t t, uint16_t occurrence) {
  return static_cast<int32_t>((static_cast<uint32_t>(t) & 0xFFFF0000u) | occurrence);
}
constexpr uint16_t field_of(int32_t t) { return static_cast<uint16_t>(static_cast<uint32_t>(t) >> 16); }
constexpr uint16_t occurrence_of(int32_t t) {
  return static_cast<uint16_t>(static_cast<uint32_t>(t) & 0xFFFFu);
}

// Data type codes of a multi-field read or write.  A positive code n is a
// character field of n bytes, blank-padded, without terminator.
namespace type {
constexpr int16_t kInt16 = -3;
constexpr int16_t kInt32 = -4;
constexpr int16_t kReal = -5;
constexpr int16_t kTimeStamp = -8;
constexpr int16_t kName = kRecordNameWidth;
constexpr int16_t kText = kPathMaxChars;
}  // namespace type

// Field numbers of RepositoryDefinitionRecord, FileSetOccurrence and
// HistoryParameters.
namespace field {
// Header fields of a RepositoryDefinitionRecord.
constexpr uint16_t kRecordName = 0x1002;
constexpr uint16_t kName = 0x7438;
constexpr uint16_t kRepositoryStatus = 0x7439;
constexpr uint16_t kPath = 0x743A;
constexpr uint16_t kCurrentPath = 0x743B;
constexpr uint16_t kNumpts = 0x743C;
constexpr uint16_t kCurrentNumpts = 0x743D;
constexpr uint16_t kQueueSize = 0x743E;
constexpr uint16_t kCurrentQueueSize = 0x743F;
constexpr uint16_t kFilesize = 0x7440;
constexpr uint16_t kThreshold = 0x7441;
constexpr uint16_t kCurrentThreshold = 0x7442;
constexpr uint16_t kTimespan = 0x7443;
constexpr uint16_t kCurrentTimespan = 0x7444;
constexpr uint16_t kFuture = 0x7445;
constexpr uint16_t kPast = 0x7446;
constexpr uint16_t kCache = 0x7447;
constexpr uint16_t kCurrentCache = 0x7448;
constexpr uint16_t kInsertSize = 0x7449;
constexpr uint16_t kCurrentInsertSize = 0x744A;
constexpr uint16_t kFilesetCount = 0x7458;
constexpr uint16_t kRepositoryNumber = 0x7459;

// Fields of a FileSetOccurrence (repeat area).
constexpr uint16_t kFsStatus = 0x744B;
constexpr uint16_t kFsRecordStatus = 0x744C;
constexpr uint16_t kFsPath = 0x744D;
constexpr uint16_t kCurrentFsPath = 0x744E;
constexpr uint16_t kFsStartTime = 0x744F;
constexpr uint16_t kFsEndTime = 0x7450;
constexpr uint16_t kFsSize = 0x7451;
constexpr uint16_t kCurrentFsSize = 0x7452;
constexpr uint16_t kFsThreshold = 0x7453;
constexpr uint16_t kCurrentFsThreshold = 0x7454;
constexpr uint16_t kFsTimespan = 0x7455;
constexpr uint16_t kCurrentFsTimespan = 0x7456;
constexpr uint16_t kFsStatusValue = 0x7457;
constexpr uint16_t kFsUseGlobalFlag = 0x7461;
constexpr uint16_t kFsAuxStatus1 = 0x7462;
constexpr uint16_t kFsAuxTime1 = 0x7463;
constexpr uint16_t kFsAuxStatus2 = 0x7464;
constexpr uint16_t kFsAuxTime2 = 0x7465;

// Fields of HistoryParameters.
constexpr uint16_t kHpText1 = 0x745A;
constexpr uint16_t kHpText2 = 0x745B;
constexpr uint16_t kHpTime1 = 0x745C;
constexpr uint16_t kHpTime2 = 0x745D;
constexpr uint16_t kHpWord1 = 0x7410;
constexpr uint16_t kHpWord2 = 0x7411;
constexpr uint16_t kHpValue1 = 0x7413;  // .. 0x7418
constexpr uint16_t kMaxNumpts = 0x7419;
constexpr uint16_t kMinNumpts = 0x741A;
constexpr uint16_t kDefaultNumpts = 0x741B;
constexpr uint16_t kMaxFilesets = 0x741C;
constexpr uint16_t kBoundedFilesetCount = 0x741D;
constexpr uint16_t kMaxQueueSize = 0x741E;
constexpr uint16_t kMinQueueSize = 0x741F;
constexpr uint16_t kDefaultQueueSize = 0x7420;
constexpr uint16_t kMaxFilesize = 0x7421;
constexpr uint16_t kMinFilesize = 0x7422;
constexpr uint16_t kDefaultFilesize = 0x7423;
constexpr uint16_t kMaxThreshold = 0x7424;
constexpr uint16_t kMinThreshold = 0x7425;
constexpr uint16_t kDefaultThreshold = 0x7426;
constexpr uint16_t kMaxTimespan = 0x7427;
constexpr uint16_t kMinTimespan = 0x7428;
constexpr uint16_t kDefaultTimespan = 0x7429;
constexpr uint16_t kMaxFuture = 0x742A;
constexpr uint16_t kMinFuture = 0x742B;
constexpr uint16_t kDefaultFuture = 0x742C;
constexpr uint16_t kMaxPast = 0x742D;
constexpr uint16_t kMinPast = 0x742E;
constexpr uint16_t kDefaultPast = 0x742F;
constexpr uint16_t kMaxCache = 0x7430;
constexpr uint16_t kMinCache = 0x7431;
constexpr uint16_t kDefaultCache = 0x7432;
constexpr uint16_t kMaxInsertSize = 0x7433;
constexpr uint16_t kMinInsertSize = 0x7434;
constexpr uint16_t kDefaultInsertSize = 0x7435;
}  // namespace field

}  // namespace quill::records

#endif  // QUILL_PORTS_FORMATS_FIELD_TAGS_H
