// config_file_json.cc - the fields of the store's records as JSON values
// and back.
//
// Text is a JSON string, or {"hex": "..."} for bytes that are not UTF-8;
// time stamps are 16 hex digits; a float that is not finite is "0x" and its
// 8 hex digits of bits.  Reading refuses anything that would not read back
// as the same bytes (Invalid).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config_file.h"

namespace quill::viz::config {
namespace {

// ---- writing ----------------------------------------------------------

std::string to_hex(const unsigned char *bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    // High half first, so the byte 0x3f becomes "3f".
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

Json text_value(const char *text) {
  // The length is found by scanning, so the field must hold a terminating zero. Bytes behind it
  // are not written to the file.
  std::string s(text);
  try {
    (void)Json(s).dump();  // throws for bytes that are not UTF-8
    return Json(s);
  } catch (const Json::type_error &) {
    // The bytes 0x61 0xff, for example, become {"hex": "61ff"}.
    return Json{{"hex", to_hex(reinterpret_cast<const unsigned char *>(text), s.size())}};
  }
}

// A finite float as the shortest decimal that reads back as the same
// float (0.1f is written 0.1, not 0.10000000149011612); the reader turns
// the number into a double and the double into a float, as here.
Json float_value(float f) {
  if (std::isfinite(f)) {
    // Nine digits are enough to tell any two floats apart. 0.1f already matches at six; 16777216
    // gives 16777200 at six, 16777220 at seven and matches at eight.
    for (int digits = 6; digits <= 9; ++digits) {
      char text[32];
      std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(f));
      const double d = std::strtod(text, nullptr);
      // -0.0 == 0.0 is true, so the sign is compared separately to keep a negative zero.
      if (static_cast<float>(d) == f && std::signbit(d) == std::signbit(f)) return Json(d);
    }
    return Json(static_cast<double>(f));
  }
  // JSON has no number for infinity or NaN. Writing the bits keeps the sign and the NaN payload as
  // well: positive infinity is "0x7f800000".
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", bits);
  return Json(text);
}

// Values are copied out with memcpy because the record is seen as plain bytes, and p need not be
// aligned for the type.
Json field_value(const unsigned char *record, const Field &f) {
  const unsigned char *p = record + f.offset;
  switch (f.kind) {
    case FieldKind::kText: return text_value(reinterpret_cast<const char *>(p));
    // The bytes are written in memory order, not as a number, so read_field can copy them straight
    // back.
    case FieldKind::kTime: return Json(to_hex(p, f.width));
    case FieldKind::kFloat: {
      float v;
      std::memcpy(&v, p, sizeof v);
      return float_value(v);
    }
    case FieldKind::kInt16: {
      int16_t v;
      std::memcpy(&v, p, sizeof v);
      return Json(v);
    }
    case FieldKind::kInt32: {
      int32_t v;
      std::memcpy(&v, p, sizeof v);
      return Json(v);
    }
    case FieldKind::kInt32x6: {
      Json values = Json::array();
      for (size_t i = 0; i < 6; ++i) {
        int32_t v;
        std::memcpy(&v, p + 4 * i, sizeof v);
        values.push_back(v);
      }
      return values;
    }
  }
  // Reached only for a kind outside the cases above; the value is then JSON null.
  return Json();
}

// ---- reading ----------------------------------------------------------

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes upper and lower case digits. An odd length or any other character throws, and an empty
// string gives no bytes.
std::string from_hex(const std::string &hex) {
  if (hex.size() % 2 != 0) throw Invalid{};
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) throw Invalid{};
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

void read_text(const Json &value, unsigned char *out, size_t width) {
  std::string text;
  if (value.is_string()) {
    text = value.get<std::string>();
  } else if (value.is_object() && value.size() == 1 && value.contains("hex") && value["hex"].is_string()) {
    text = from_hex(value["hex"].get<std::string>());
  } else {
    throw Invalid{};
  }
  // One byte stays free for the terminating zero: a field of width 16 takes at most 15 bytes. A
  // zero inside the text would cut it short when read back, so it is refused too.
  if (text.size() >= width || text.find('\0') != std::string::npos) throw Invalid{};
  // Clears the full width, so the bytes behind the text are zero.
  std::memset(out, 0, width);
  std::memcpy(out, text.data(), text.size());
}

float read_float(const Json &value) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    // Exactly "0x" and eight digits, the form float_value writes.
    if (text.size() != 10 || text[0] != '0' || text[1] != 'x') throw Invalid{};
    const std::string bits = from_hex(text.substr(2));
    uint32_t word = 0;
    // The first pair of digits is the most significant, as "%08x" prints it, whatever the byte
    // order of the machine: "7f800000" gives the word 0x7f800000.
    for (unsigned char c : bits) word = word << 8 | c;
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
  }
  if (!value.is_number()) throw Invalid{};
  // Halfway between FLT_MAX and the next power of two: from here on a
  // double rounds to infinity.
  constexpr double kFloatRoundsToInfinity = 0x1.ffffffp+127;
  // Tested while still a double, since converting a value beyond float's range is undefined.
  // Values just above FLT_MAX but below the limit round down to FLT_MAX and are accepted.
  const double d = value.get<double>();
  if (!std::isfinite(d) || std::fabs(d) >= kFloatRoundsToInfinity) throw Invalid{};
  return static_cast<float>(d);
}

void read_field(const Json &value, const Field &f, unsigned char *record) {
  unsigned char *p = record + f.offset;
  switch (f.kind) {
    case FieldKind::kText: return read_text(value, p, f.width);
    case FieldKind::kTime: {
      if (!value.is_string()) throw Invalid{};
      const std::string bytes = from_hex(value.get<std::string>());
      // A width of 8 needs exactly 16 hex digits.
      if (bytes.size() != f.width) throw Invalid{};
      std::memcpy(p, bytes.data(), f.width);
      return;
    }
    case FieldKind::kFloat: {
      float v = read_float(value);
      std::memcpy(p, &v, sizeof v);
      return;
    }
    case FieldKind::kInt16: {
      // The range given to integer() makes this cast lossless; 32768 throws instead of wrapping to
      // -32768.
      auto v = static_cast<int16_t>(integer(value, INT16_MIN, INT16_MAX));
      std::memcpy(p, &v, sizeof v);
      return;
    }
    case FieldKind::kInt32: {
      auto v = static_cast<int32_t>(integer(value, INT32_MIN, INT32_MAX));
      std::memcpy(p, &v, sizeof v);
      return;
    }
    case FieldKind::kInt32x6: {
      if (!value.is_array() || value.size() != 6) throw Invalid{};
      for (size_t i = 0; i < 6; ++i) {
        auto v = static_cast<int32_t>(integer(value[i], INT32_MIN, INT32_MAX));
        std::memcpy(p + 4 * i, &v, sizeof v);
      }
      return;
    }
  }
}

}  // namespace

// Json keeps insertion order, so members new to the object appear in the file in the order of
// `fields`.
void put_fields(Json *object, const void *record, std::span<const Field> fields) {
  for (const Field &f : fields) {
    (*object)[f.name] = field_value(static_cast<const unsigned char *>(record), f);
  }
}

// The reference points into `object` and lives no longer than it does. On a value that is not an
// object, find gives end(), so that throws Invalid as well.
const Json &member(const Json &object, const char *name) {
  auto it = object.find(name);
  if (it == object.end()) throw Invalid{};
  return *it;
}

int64_t integer(const Json &value, int64_t low, int64_t high) {
  // A number written with a fraction or exponent is refused even if it is whole, such as 3.0.
  if (!value.is_number_integer()) throw Invalid{};
  // Compared as unsigned first: 18446744073709551615 would become -1 in the conversion below and
  // could pass the range test. The cast of `high` expects it to be zero or more.
  if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(high)) {
    throw Invalid{};
  }
  int64_t v = value.get<int64_t>();
  if (v < low || v > high) throw Invalid{};
  return v;
}

void read_fields(const Json &object, void *record, size_t size, std::span<const Field> fields) {
  if (!object.is_object()) throw Invalid{};
  // Bytes that no field covers stay zero. Members of the object that no field names are ignored,
  // and a throw part way leaves the record half filled.
  std::memset(record, 0, size);
  for (const Field &f : fields) {
    read_field(member(object, f.name), f, static_cast<unsigned char *>(record));
  }
}

}  // namespace quill::viz::config
