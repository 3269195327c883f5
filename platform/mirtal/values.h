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
#include <string>

namespace quill::mirtal {

// Width of the record_name field (0x1002); names are blank-padded to it.
inline constexpr int kNameWidth = 15;
// Longest name CREATEREC accepts.
inline constexpr size_t kMaxCreatedName = 15;
// Longest name a lookup considers; the built-in HistoryParameters has 17.
inline constexpr size_t kMaxLookupName = 255;

// A record name in its stored form (see make_record_name).
using RecordName = std::string;
// The record_name field of a record: the name's first 15 characters.
using NameField = std::array<char, kNameWidth>;

// Binds the value of type `type` that lies at `src` to parameter `index`.
// Returns the SQLite result code.
int bind_value(sqlite3_stmt *stmt, int index, int16_t type, const unsigned char *src);

// Writes the value of column `col` of the current row, in type `type`, to
// `dst` (type_width(type) bytes).
void column_value(sqlite3_stmt *stmt, int col, int16_t type, unsigned char *dst);

// Writes the default value of type `type` to `dst`.
void default_value(int16_t type, unsigned char *dst);

// The stored form of a record name: the characters of `name` up to
// `length` or a NUL, without trailing blanks, blank-padded to 15 when
// shorter.  false for a null name, a negative length, an empty name or one
// longer than `max_length`.
bool make_record_name(const char *name, int16_t length, size_t max_length, RecordName *out);

// The stored form of a built-in record's name.
RecordName record_name(const char *text);

}  // namespace quill::mirtal

#endif  // QUILL_PLATFORM_MIRTAL_VALUES_H
