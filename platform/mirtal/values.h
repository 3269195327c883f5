// values.h - how field values and record names are kept in the database.
//
// Storage by type code: 16- and 32-bit integers as SQLite integers; reals
// as SQLite reals (a NaN, which SQLite cannot hold as a real, as its 4 raw
// bytes); time stamps and character fields as blobs of their 8 / n bytes,
// exactly as written.  A field never written reads as its default: 0 for
// numbers, blanks for character fields, the unset stamp for time stamps.
#ifndef QUILL_PLATFORM_MIRTAL_VALUES_H
#define QUILL_PLATFORM_MIRTAL_VALUES_H

#include <sqlite3.h>

#include <array>
#include <cstdint>

namespace quill::mirtal {

inline constexpr int kNameWidth = 15;
using RecordName = std::array<char, kNameWidth>;

// Binds the value of type `type` that lies at `src` to parameter `index`.
// Returns the SQLite result code.
int bind_value(sqlite3_stmt *stmt, int index, int16_t type, const unsigned char *src);

// Writes the value of column `col` of the current row, in type `type`, to
// `dst` (type_width(type) bytes).
void column_value(sqlite3_stmt *stmt, int col, int16_t type, unsigned char *dst);

// Writes the default value of type `type` to `dst`.
void default_value(int16_t type, unsigned char *dst);

// The blank-padded form of a record name: the characters of `name` up to
// `length` or a NUL, without trailing blanks, padded to 15.  false for a
// null name, a negative length, an empty name or more than 15 characters.
bool make_record_name(const char *name, int16_t length, RecordName *out);

// A record name padded to 15 characters from a C string (for built-ins).
RecordName record_name(const char *text);

}  // namespace quill::mirtal

#endif  // QUILL_PLATFORM_MIRTAL_VALUES_H
