/*
 * Converts field values between the caller's raw bytes and SQLite's storage classes, and brings
 * record names to one padded form. The type code picks the conversion on both sides, so bind_value
 * and column_value must change together: what one stores the other must recognise. Every copy goes
 * through memcpy, since the caller's buffer need not be aligned for the type.
 */
#include "values.h"

#include <cmath>
#include <cstring>

#include "ports/formats/field_tags.h"
#include "ports/formats/packing.h"

namespace quill::mirtal {

namespace type = quill::records::type;

int bind_value(sqlite3_stmt *stmt, int index, int16_t t, const unsigned char *src) {
  switch (t) {
    case type::kInt16: {
      int16_t v;
      std::memcpy(&v, src, sizeof v);
      return sqlite3_bind_int64(stmt, index, v);
    }
    case type::kInt32: {
      int32_t v;
      std::memcpy(&v, src, sizeof v);
      return sqlite3_bind_int64(stmt, index, v);
    }
    case type::kReal: {
      float v;
      std::memcpy(&v, src, sizeof v);
      // SQLite turns a bound NaN into NULL, which column_value would read back as the default 0.
      // The 4 raw bytes keep it a NaN.
      if (std::isnan(v)) return sqlite3_bind_blob(stmt, index, src, 4, SQLITE_TRANSIENT);
      return sqlite3_bind_double(stmt, index, static_cast<double>(v));
    }
    default:
      return sqlite3_bind_blob(stmt, index, src, static_cast<int>(records::type_width(t)), SQLITE_TRANSIENT);
  }
}

void default_value(int16_t t, unsigned char *dst) {
  if (t == type::kTimeStamp) {
    const int32_t unset[2] = {-1, 0};
    std::memcpy(dst, unset, sizeof unset);
  } else if (t > 0) {
    std::memset(dst, ' ', static_cast<size_t>(t));
  } else {
    std::memset(dst, 0, records::type_width(t));
  }
}

void column_value(sqlite3_stmt *stmt, int col, int16_t t, unsigned char *dst) {
  const int kind = sqlite3_column_type(stmt, col);
  if (kind == SQLITE_NULL) return default_value(t, dst);
  switch (t) {
    case type::kInt16: {
      const auto v = static_cast<int16_t>(sqlite3_column_int64(stmt, col));
      std::memcpy(dst, &v, sizeof v);
      return;
    }
    case type::kInt32: {
      const auto v = static_cast<int32_t>(sqlite3_column_int64(stmt, col));
      std::memcpy(dst, &v, sizeof v);
      return;
    }
    case type::kReal: {
      // Only a NaN is stored as a 4-byte blob, so it is copied back bit for bit.
      if (kind == SQLITE_BLOB && sqlite3_column_bytes(stmt, col) == 4) {
        std::memcpy(dst, sqlite3_column_blob(stmt, col), 4);
        return;
      }
      const auto v = static_cast<float>(sqlite3_column_double(stmt, col));
      std::memcpy(dst, &v, sizeof v);
      return;
    }
    default: {
      // Blob of the field's width; a shorter blob is completed by the
      // default so that the caller never sees stale buffer bytes.
      default_value(t, dst);
      const auto width = static_cast<int>(records::type_width(t));
      const void *blob = sqlite3_column_blob(stmt, col);
      const int size = sqlite3_column_bytes(stmt, col);
      if (blob != nullptr) std::memcpy(dst, blob, static_cast<size_t>(size < width ? size : width));
      return;
    }
  }
}

bool make_record_name(const char *name, int16_t length, size_t max_length, RecordName *out) {
  if (name == nullptr || length < 0) return false;
  size_t n = 0;
  while (n < static_cast<size_t>(length) && name[n] != '\0') ++n;
  while (n > 0 && name[n - 1] == ' ') --n;
  if (n == 0 || n > max_length) return false;
  out->assign(name, n);
  // Padding only lengthens: "AB" grows to 15 characters, while the 17 of HistoryParameters stay
  // whole. The name compared in SQL must therefore have passed through here.
  if (n < static_cast<size_t>(kNameWidth)) out->resize(kNameWidth, ' ');
  return true;
}

RecordName record_name(const char *text) {
  RecordName out;
  // A text that make_record_name refuses, such as an empty one, leaves the result empty.
  make_record_name(text, static_cast<int16_t>(std::strlen(text)), kMaxLookupName, &out);
  return out;
}

}  // namespace quill::mirtal
