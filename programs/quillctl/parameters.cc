// parameters.cc - the parameter table and the sentences about values.
#include "parameters.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "records/repository_parameters.h"

namespace quillctl {
namespace {

// The offset of a member of TuningParameters, from its member pointer.
template <class F>
std::size_t offset_in_tuning(F TuningParameters::*member) {
  // A real object is needed because the offset is the distance between the member's address and
  // the object's own. It is static, so each member type F builds one probe and reuses it.
  static const TuningParameters probe{};
  return static_cast<std::size_t>(reinterpret_cast<const unsigned char *>(&(probe.*member)) -
                                  reinterpret_cast<const unsigned char *>(&probe));
}

// The numeric parameters of the library's description, in its order.
const std::vector<Parameter> &table() {
  // Built once, on the first call, and never changed afterwards, so the span from parameters() and
  // the pointers from parameter_for_status() stay valid until the program ends.
  static const std::vector<Parameter> kParameters = [] {
    std::vector<Parameter> out;
    quill::records::for_each_of(quill::records::kRepositoryParameters, [&out](const auto &p) {
      using F = quill::records::FieldOf<decltype(p)>;
      // Path entries are skipped at compile time, so a position in this table counts numeric
      // parameters only and can differ from the position in the library's description.
      if constexpr (!std::is_same_v<F, quill::records::PathText>) {
        // The flag is true for float alone; read_at() takes every other type to be a 32-bit
        // integer, so a field of another width would be misread.
        out.push_back({p.name, p.label, p.unit, p.option, p.out_of_range, std::is_same_v<F, float>,
                       offset_in_tuning(p.caller_max), offset_in_tuning(p.caller_min),
                       offset_in_tuning(p.caller_default)});
      }
    });
    return out;
  }();
  return kParameters;
}

Value read_at(const TuningParameters &t, std::size_t offset, bool real) {
  const auto *base = reinterpret_cast<const unsigned char *>(&t);
  Value v;
  v.real = real;
  if (real) {
    std::memcpy(&v.f, base + offset, sizeof v.f);
  } else {
    int32_t i = 0;
    std::memcpy(&i, base + offset, sizeof i);
    v.i = i;
  }
  return v;
}

}  // namespace

std::span<const Parameter> parameters() { return table(); }

// An unknown key gives the table's size, so the caller must compare the result with
// parameters().size() before using it as an index.
std::size_t parameter_index(std::string_view key) {
  const auto params = parameters();
  for (std::size_t k = 0; k < params.size(); ++k)
    if (params[k].key == key) return k;
  return params.size();
}

std::string units_list(std::span<const UnitOf> extra) {
  // Parameters of one unit are named together, in the order of their first
  // appearance: "queue_size and cache in entries".
  std::vector<std::pair<std::string_view, std::vector<std::string_view>>> by_unit;
  // The linear search keeps units in order of first appearance, which a sorted map would lose.
  auto add = [&by_unit](std::string_view unit, std::string_view key) {
    auto it =
        std::find_if(by_unit.begin(), by_unit.end(), [&unit](const auto &u) { return u.first == unit; });
    if (it == by_unit.end()) it = by_unit.insert(by_unit.end(), {unit, {}});
    it->second.push_back(key);
  };
  for (const Parameter &p : parameters()) add(p.unit, p.key);
  for (const UnitOf &e : extra) add(e.unit, e.key);
  std::string text = "Units:";
  for (std::size_t u = 0; u < by_unit.size(); ++u) {
    const auto &[unit, keys] = by_unit[u];
    text += u == 0 ? " " : "; ";
    // Three keys a, b, c come out as "a, b and c", two as "a and b".
    for (std::size_t k = 0; k < keys.size(); ++k)
      text += (k == 0 ? "" : k + 1 == keys.size() ? " and " : ", ") + std::string(keys[k]);
    text += unit == "real" ? " a real" : " in " + std::string(unit);
  }
  return text;
}

std::string units_sentence() {
  return units_list() + ". Each value must lie within its tuning limits (quillctl tuning show).";
}

// Returns null for a status that is no parameter's range error.
const Parameter *parameter_for_status(int32_t status) {
  for (const Parameter &p : parameters())
    if (p.range_status == status) return &p;
  return nullptr;
}

// Both vectors are indexed by table position, not by a count within their own kind: if entry 2 is
// real, reals[2] is read and ints[2] is ignored.
Value value_at(std::size_t k, const std::vector<int32_t> &ints, const std::vector<float> &reals) {
  Value v;
  v.real = parameters()[k].real;
  if (v.real)
    v.f = reals[k];
  else
    v.i = ints[k];
  return v;
}

Value tuning_max(const TuningParameters &t, const Parameter &p) { return read_at(t, p.max_offset, p.real); }
Value tuning_min(const TuningParameters &t, const Parameter &p) { return read_at(t, p.min_offset, p.real); }
Value tuning_default(const TuningParameters &t, const Parameter &p) {
  return read_at(t, p.default_offset, p.real);
}

std::string format_value(const Value &v) {
  if (!v.real) return std::to_string(v.i);
  char text[32];
  // Without a precision, to_chars gives the shortest text that reads back as the same float, so
  // 0.1f becomes "0.1". It writes no terminating zero, hence the string from two pointers.
  auto [end, ec] = std::to_chars(text, text + sizeof text, v.f);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

// Going through the text keeps 0.1f as 0.1; a plain cast to double would give 0.10000000149011612.
double real_for_json(float f) {
  const std::string text = format_value(Value{true, 0, f});
  return std::strtod(text.c_str(), nullptr);
}

// A mixed pair is compared as double, which holds every 32-bit integer and float exactly; as
// float, 16777217 would round to 16777216.
bool value_less(const Value &a, const Value &b) {
  if (a.real || b.real) {
    double x = a.real ? a.f : static_cast<double>(a.i);
    double y = b.real ? b.f : static_cast<double>(b.i);
    return x < y;
  }
  return a.i < b.i;
}

// NaN is less than nothing in either direction, so without the isnan tests it would equal every
// value.
bool value_equal(const Value &a, const Value &b) {
  return !value_less(a, b) && !value_less(b, a) && !(a.real && std::isnan(a.f)) &&
         !(b.real && std::isnan(b.f));
}

std::string range_sentence(const Parameter &p, const Value &given, const TuningParameters &t) {
  const Value min = tuning_min(t, p), max = tuning_max(t, p);
  std::string unit;
  if (!p.real) unit.append(" ").append(p.unit);
  const std::string head = std::string(p.label) + " " + format_value(given);
  // Must come before the range tests: both are false for NaN, which would otherwise reach the last
  // sentence.
  if (given.real && std::isnan(given.f)) return head + " is not a number";
  if (value_less(given, min)) return head + " is below the minimum " + format_value(min) + unit;
  if (value_less(max, given)) return head + " is above the maximum " + format_value(max) + unit;
  // Reached when the value lies within the limits of `t`, the limits themselves included, since
  // both tests above are strict.
  return head + " is refused; the limits are " + format_value(min) + " to " + format_value(max) + unit;
}

std::string repository_status_text(int32_t status) {
  switch (status) {
    case REPOSITORY_NOT_IN_USE: return "free";
    case REPOSITORY_IN_USE: return "in use";
    case REPOSITORY_DELETED: return "deleted";
    case REPOSITORY_CREATED: return "created";
    default: return "status " + std::to_string(status);
  }
}

}  // namespace quillctl
