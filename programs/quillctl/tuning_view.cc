// tuning_view.cc - presenting and editing the tuning record.
#include "tuning_view.h"

#include <charconv>
#include <deque>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "parameters.h"
#include "table.h"

namespace quillctl {
namespace {

// A deque keeps every name where it is as more are added.
std::deque<std::string> &field_names() {
  // Created on first use and kept until the program ends, as the string_views in the static field
  // table need.
  static std::deque<std::string> names;
  return names;
}

// Flattens the parameter table into three fields per parameter, followed by the single fields;
// help and tables keep this order. It is meant to run once, from tuning_fields(), as a second run
// would append the names again.
std::vector<TuningField> build_fields() {
  std::vector<TuningField> fields;
  // The names must outlive the string_views that point into them.
  std::deque<std::string> &names = field_names();
  auto add = [&](std::string name, FieldType type, std::size_t offset, std::string_view unit) {
    names.push_back(std::move(name));
    // The view is taken from the stored string, not from the argument, which is gone after this
    // call. A short string may keep its characters inside the object itself, so the stored strings
    // must never move.
    fields.push_back({names.back(), type, offset, unit});
  };
  for (const Parameter &p : parameters()) {
    const FieldType type = p.real ? FieldType::kReal : FieldType::kInt32;
    add("max_" + std::string(p.key), type, p.max_offset, p.unit);
    add("min_" + std::string(p.key), type, p.min_offset, p.unit);
    add("default_" + std::string(p.key), type, p.default_offset, p.unit);
  }
  // Begins with max_ without being a parameter's limit, so the table and JSON functions below let
  // it through by name.
  add("max_filesets", FieldType::kInt16, offsetof(TuningParameters, max_filesets), "file sets");
  add("bounded_fileset_count", FieldType::kInt16, offsetof(TuningParameters, bounded_fileset_count),
      "file sets");
  add("hp_text_1", FieldType::kText, offsetof(TuningParameters, hp_text_1), "");
  add("hp_text_2", FieldType::kText, offsetof(TuningParameters, hp_text_2), "");
  add("hp_word_1", FieldType::kWord16, offsetof(TuningParameters, hp_word_1), "");
  add("hp_word_2", FieldType::kWord16, offsetof(TuningParameters, hp_word_2), "");
  // The six values form one array in the record: hp_value_3 has i = 2 and lies 8 bytes after the
  // array's start.
  for (std::size_t i = 0; i < 6; ++i)
    add("hp_value_" + std::to_string(i + 1), FieldType::kInt32,
        offsetof(TuningParameters, hp_value) + i * sizeof(int32_t), "");
  return fields;
}

// Serves for hp_text_2 as well, so both text fields must have the same size.
constexpr std::size_t kTextSize = sizeof(TuningParameters::hp_text_1);

// The offset must come from the field table, as nothing here checks it. Callers copy with memcpy,
// which needs neither alignment nor a matching pointer type.
unsigned char *at(TuningParameters &t, std::size_t offset) {
  return reinterpret_cast<unsigned char *>(&t) + offset;
}
const unsigned char *at(const TuningParameters &t, std::size_t offset) {
  return reinterpret_cast<const unsigned char *>(&t) + offset;
}

template <class T>
std::string parse_integer(std::string_view text, T &out) {
  // Reading into 64 bits first lets a number too large for T be reported with its range: 40000 for
  // a 16-bit field gives "is outside -32768 to 32767" instead of wrapping.
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it cannot use, so the end is compared to turn away
  // "12x". Empty text fails through the error code.
  if (ec != std::errc() || end != text.data() + text.size()) return "is not a whole number";
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
    return "is outside " + std::to_string(std::numeric_limits<T>::min()) + " to " +
           std::to_string(std::numeric_limits<T>::max());
  out = static_cast<T>(v);
  return {};
}

std::string parse_real(std::string_view text, float &out) {
  // strtof needs a terminating zero, which a string_view does not promise.
  std::string copy(text);
  char *end = nullptr;
  float v = std::strtof(copy.c_str(), &end);
  // Empty text needs its own test: strtof then leaves end at the start, which is also the end of
  // the string.
  if (copy.empty() || end != copy.c_str() + copy.size()) return "is not a number";
  // A limit of inf would be stored, and JSON has no way to write it.  An
  // overflow reads as inf; an underflow (ERANGE too) keeps its tiny value.
  if (!std::isfinite(v)) return "is not a finite number a 32-bit real can hold (about -3.4e38 to 3.4e38)";
  out = v;
  return {};
}

std::string text_of(const TuningParameters &t, std::size_t offset) {
  const char *p = reinterpret_cast<const char *>(at(t, offset));
  // The bounded length keeps the read inside the field even when no zero byte ends the text.
  return std::string(p, strnlen(p, kTextSize - 1));
}

Json field_json(const TuningParameters &t, const TuningField &f) {
  switch (f.type) {
    case FieldType::kInt32:
    // A kWord16 field occupies a full int32 in the record, so it is read like one.
    case FieldType::kWord16: {
      int32_t v;
      std::memcpy(&v, at(t, f.offset), sizeof v);
      return v;
    }
    case FieldType::kInt16: {
      int16_t v;
      std::memcpy(&v, at(t, f.offset), sizeof v);
      return v;
    }
    case FieldType::kReal: {
      float v;
      std::memcpy(&v, at(t, f.offset), sizeof v);
      return real_for_json(v);
    }
    case FieldType::kText: return text_of(t, f.offset);
  }
  return nullptr;
}

}  // namespace

std::span<const TuningField> tuning_fields() {
  // Built once, on the first call, and never changed afterwards, so spans and the pointers from
  // find_tuning_field stay valid.
  static const std::vector<TuningField> fields = build_fields();
  return fields;
}

const TuningField *find_tuning_field(std::string_view name) {
  for (const TuningField &f : tuning_fields())
    if (f.name == name) return &f;
  return nullptr;
}

std::string get_field_text(const TuningParameters &t, const TuningField &f) {
  Json v = field_json(t, f);
  // Returned directly because dump() would put the text in quotes.
  if (f.type == FieldType::kText) return v.get<std::string>();
  // Reals skip the JSON value and go through format_value, so a field reads the same here as in
  // the limits table.
  if (f.type == FieldType::kReal) {
    Value value;
    value.real = true;
    std::memcpy(&value.f, at(t, f.offset), sizeof value.f);
    return format_value(value);
  }
  return v.dump();
}

// The text is parsed or measured before anything is copied, so a refused value leaves the record
// as it was.
std::string set_field_text(TuningParameters &t, const TuningField &f, std::string_view text) {
  switch (f.type) {
    case FieldType::kInt32: {
      int32_t v = 0;
      if (auto why = parse_integer(text, v); !why.empty()) return why;
      std::memcpy(at(t, f.offset), &v, sizeof v);
      return {};
    }
    case FieldType::kInt16: {
      int16_t v = 0;
      if (auto why = parse_integer(text, v); !why.empty()) return why;
      std::memcpy(at(t, f.offset), &v, sizeof v);
      return {};
    }
    case FieldType::kWord16: {
      int16_t v = 0;
      if (auto why = parse_integer(text, v); !why.empty()) return why + " (the store keeps 16 bits)";
      // The value is range-checked as 16 bits but widened with its sign before storing, so all
      // four bytes of the field are written and -1 reads back as -1.
      const int32_t word = v;
      std::memcpy(at(t, f.offset), &word, sizeof word);
      return {};
    }
    case FieldType::kReal: {
      float v = 0;
      if (auto why = parse_real(text, v); !why.empty()) return why;
      std::memcpy(at(t, f.offset), &v, sizeof v);
      return {};
    }
    case FieldType::kText: {
      // One byte stays free for the terminating zero, so the longest accepted text is kTextSize -
      // 1 bytes.
      if (text.size() >= kTextSize)
        return "is " + std::to_string(text.size()) + " bytes long; at most " + std::to_string(kTextSize - 1) +
               " fit";
      // Clearing the whole field first ends the text with a zero and leaves no tail of a longer
      // earlier value behind it.
      std::memset(at(t, f.offset), 0, kTextSize);
      std::memcpy(at(t, f.offset), text.data(), text.size());
      return {};
    }
  }
  return "cannot be set";
}

void print_tuning_table(const TuningParameters &t, std::ostream &out) {
  Table limits({"parameter", "unit", "minimum", "maximum", "default"});
  for (const Parameter &p : parameters())
    limits.add({std::string(p.key), std::string(p.unit), format_value(tuning_min(t, p)),
                format_value(tuning_max(t, p)), format_value(tuning_default(t, p))});
  limits.print(out);
  out << '\n';
  Table single({"field", "value"});
  for (const TuningField &f : tuning_fields()) {
    if (f.name.starts_with("max_") || f.name.starts_with("min_") || f.name.starts_with("default_")) {
      // The limits already stand in the first table; max_filesets is the one field with such a
      // prefix that belongs here.
      if (f.name != "max_filesets") continue;
    }
    std::string value = get_field_text(t, f);
    // The quotes make an empty text, or one with blanks at its end, visible in the table.
    if (f.type == FieldType::kText) value = "\"" + value + "\"";
    single.add({std::string(f.name), value});
  }
  single.print(out);
}

Json tuning_json(const TuningParameters &t) {
  Json limits = Json::object();
  for (const Parameter &p : parameters()) {
    // Keeps a real a JSON real and the other values integers, so a reader gets numbers and not
    // formatted text.
    auto number = [&](const Value &v) -> Json {
      if (v.real) return real_for_json(v.f);
      return v.i;
    };
    limits[std::string(p.key)] = Json{{"unit", p.unit},
                                      {"min", number(tuning_min(t, p))},
                                      {"max", number(tuning_max(t, p))},
                                      {"default", number(tuning_default(t, p))}};
  }
  Json doc{{"limits", limits}};
  for (const TuningField &f : tuning_fields()) {
    // The same selection as in print_tuning_table: limits are grouped by parameter under "limits",
    // and the single fields stand beside that object at the top level.
    if (f.name.starts_with("min_") || f.name.starts_with("default_")) continue;
    if (f.name.starts_with("max_") && f.name != "max_filesets") continue;
    doc[std::string(f.name)] = field_json(t, f);
  }
  return doc;
}

}  // namespace quillctl
