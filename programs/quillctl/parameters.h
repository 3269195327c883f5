// parameters.h - the numeric repository parameters as quillctl presents
// them: their names, units, tuning limits and range statuses.
//
// Units are those of the _V4 exports, which quillctl uses throughout:
// future, past and timespan in the store's time unit (the record database
// holds tenths of it), file sizes decoded in MiB, thresholds as reals.
#ifndef QUILLCTL_PARAMETERS_H
#define QUILLCTL_PARAMETERS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillapi/quillapi.h"
#include "ports/formats/admin_records.h"

namespace quillctl {

struct Parameter {
  std::string_view key;     // "queue_size": JSON key, tuning field suffix
  std::string_view label;   // "queue size": used in sentences
  std::string_view unit;    // "entries"
  std::string_view option;  // "--queue-size"
  int32_t range_status;     // the status when a value is outside the limits
  bool real;                // a 32-bit real (threshold) rather than an int32
  // Offsets of max_, min_ and default_ in TuningParameters.
  std::size_t max_offset, min_offset, default_offset;
};

// The numeric parameters in the order the library checks them, as the
// library's description of the repository parameters names them.
std::span<const Parameter> parameters();

// The index in parameters() of the parameter `key`; parameters().size()
// when there is none.
std::size_t parameter_index(std::string_view key);

// The units of every parameter, the parameters of one unit named
// together: "Units: numpts in points; queue_size and cache in entries;
// ..." (no full stop).  `extra` names further fields with
// their units, each after the parameters of its unit.
struct UnitOf {
  std::string_view key, unit;
};
std::string units_list(std::span<const UnitOf> extra = {});
// That, and that each value lies within its tuning limits, for a command's
// help.
std::string units_sentence();

// The parameter whose range status is `status`, or null.
const Parameter *parameter_for_status(int32_t status);

// A number held as a parameter value: int32 or real.
struct Value {
  bool real = false;
  int64_t i = 0;
  float f = 0;
};

// The value of parameters()[k] among values kept by parameter index:
// integers in ints, reals in reals.
Value value_at(std::size_t k, const std::vector<int32_t> &ints, const std::vector<float> &reals);

// Reads the max_, min_ or default_ field of `p` from `t`.
Value tuning_max(const TuningParameters &t, const Parameter &p);
Value tuning_min(const TuningParameters &t, const Parameter &p);
Value tuning_default(const TuningParameters &t, const Parameter &p);

// A value as text: integers in decimal, reals in the shortest form that
// reads back as the same 32-bit real ("0.1", "50.123456", "1e+30").
std::string format_value(const Value &v);

// The double whose shortest decimal form is that of `f`: 0.1f gives 0.1,
// not 0.10000000149011612, so that JSON shows the value as it was given.
double real_for_json(float f);
// a < b, a > b and equality, by value; NaN compares unequal to everything.
bool value_less(const Value &a, const Value &b);
bool value_equal(const Value &a, const Value &b);

// A sentence naming what is wrong with `given` against the tuning limits of
// `p`: "queue size 50 is below the minimum 100".
std::string range_sentence(const Parameter &p, const Value &given, const TuningParameters &t);

// The text of a repository_status value (REPOSITORY_*): "free", "in use", "deleted",
// "created" or "status N".
std::string repository_status_text(int32_t status);

}  // namespace quillctl

#endif  // QUILLCTL_PARAMETERS_H
