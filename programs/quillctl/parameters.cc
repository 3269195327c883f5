// parameters.cc - the parameter table and the sentences about values.
#include "parameters.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstring>

namespace quillctl {
namespace {

#define QUILLCTL_LIMITS(field)                                                      \
  offsetof(TuningParameters, max_##field), offsetof(TuningParameters, min_##field), \
      offsetof(TuningParameters, default_##field)

constexpr const char *kTimeUnit = "time units";

const std::array<Parameter, 10> kParameters{{
    {"numpts", "number of points", "points", "--numpts", TEV_E_NUMPTS_RANGE, false, QUILLCTL_LIMITS(numpts)},
    {"queue_size", "queue size", "entries", "--queue-size", TEV_E_QUEUE_SIZE_RANGE, false,
     QUILLCTL_LIMITS(queue_size)},
    {"future", "future limit", kTimeUnit, "--future", TEV_E_FUTURE_RANGE, false, QUILLCTL_LIMITS(future)},
    {"past", "past limit", kTimeUnit, "--past", TEV_E_PAST_RANGE, false, QUILLCTL_LIMITS(past)},
    {"filesize", "file size", "MiB", "--filesize", TEV_E_FILESIZE_RANGE, false, QUILLCTL_LIMITS(filesize)},
    {"threshold", "threshold", "real", "--threshold", TEV_E_THRESHOLD_RANGE, true,
     QUILLCTL_LIMITS(threshold)},
    {"timespan", "time span", kTimeUnit, "--timespan", TEV_E_TIMESPAN_RANGE, false,
     QUILLCTL_LIMITS(timespan)},
    {"cache", "cache size", "entries", "--cache", TEV_E_CACHE_RANGE, false, QUILLCTL_LIMITS(cache)},
    {"insert_size", "insert size", "entries", "--insert-size", TEV_E_INSERT_SIZE_RANGE, false,
     QUILLCTL_LIMITS(insert_size)},
    {"empty_filesets", "number of empty file sets", "file sets", "--empty-filesets",
     TEV_E_EMPTY_FILESETS_RANGE, false, QUILLCTL_LIMITS(empty_filesets)},
}};

#undef QUILLCTL_LIMITS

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

std::span<const Parameter> parameters() { return kParameters; }

const Parameter *parameter_for_status(int32_t status) {
  for (const Parameter &p : kParameters)
    if (p.range_status == status) return &p;
  return nullptr;
}

Value tuning_max(const TuningParameters &t, const Parameter &p) { return read_at(t, p.max_offset, p.real); }
Value tuning_min(const TuningParameters &t, const Parameter &p) { return read_at(t, p.min_offset, p.real); }
Value tuning_default(const TuningParameters &t, const Parameter &p) {
  return read_at(t, p.default_offset, p.real);
}

std::string format_value(const Value &v) {
  if (!v.real) return std::to_string(v.i);
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, v.f);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

double real_for_json(float f) {
  const std::string text = format_value(Value{true, 0, f});
  return std::strtod(text.c_str(), nullptr);
}

bool value_less(const Value &a, const Value &b) {
  if (a.real || b.real) {
    double x = a.real ? a.f : static_cast<double>(a.i);
    double y = b.real ? b.f : static_cast<double>(b.i);
    return x < y;
  }
  return a.i < b.i;
}

bool value_equal(const Value &a, const Value &b) {
  return !value_less(a, b) && !value_less(b, a) && !(a.real && std::isnan(a.f)) &&
         !(b.real && std::isnan(b.f));
}

std::string range_sentence(const Parameter &p, const Value &given, const TuningParameters &t) {
  const Value min = tuning_min(t, p), max = tuning_max(t, p);
  const std::string unit = p.real ? "" : " " + std::string(p.unit);
  const std::string head = std::string(p.label) + " " + format_value(given);
  if (given.real && std::isnan(given.f)) return head + " is not a number";
  if (value_less(given, min)) return head + " is below the minimum " + format_value(min) + unit;
  if (value_less(max, given)) return head + " is above the maximum " + format_value(max) + unit;
  return head + " is refused; the limits are " + format_value(min) + " to " + format_value(max) + unit;
}

std::string repository_status_text(int32_t status) {
  switch (status) {
    case 0: return "free";
    case 1: return "in use";
    case 2: return "deleted";
    case 3: return "created";
    default: return "status " + std::to_string(status);
  }
}

}  // namespace quillctl
