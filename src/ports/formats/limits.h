// limits.h - the bounds and fixed values that records and exports share.
//
// Each constant is defined here once; code that needs one of them includes
// this header instead of repeating the number.
#ifndef QUILL_PORTS_FORMATS_LIMITS_H
#define QUILL_PORTS_FORMATS_LIMITS_H

#include <cstdint>

namespace quill::records {

// A repository name field holds at most 31 characters and its terminator.
inline constexpr int32_t kNameField = 32;
inline constexpr int32_t kNameMaxChars = kNameField - 1;

// A path field holds at most 255 characters and its terminator.
inline constexpr int32_t kPathField = 256;
inline constexpr int32_t kPathMaxChars = kPathField - 1;
using PathText = char[kPathField];

// A record name in the record database is at most 15 characters wide.
inline constexpr int32_t kRecordNameWidth = 15;

// File sets 1 to kMaxFilesetOccurrence have an occurrence in the record database.
inline constexpr int32_t kMaxFilesetOccurrence = 113;

// The change flag an update hands to the admin store: 0 for a record that
// was built new, 1 for a change of configured values.
inline constexpr int32_t kChangeNew = 0;
inline constexpr int32_t kChangeConfigured = 1;

}  // namespace quill::records

#endif  // QUILL_PORTS_FORMATS_LIMITS_H
