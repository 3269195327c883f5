// repository_values.h - one repository parameter's value between the
// caller, the admin store's header and the record database, by its
// description (records/repository_parameters.h) and the version's units.
// Creation, the set-all and get-all exports and the single accessors all
// convert and check through these functions.
#ifndef QUILL_API_REPOSITORY_VALUES_H
#define QUILL_API_REPOSITORY_VALUES_H

#include <array>
#include <cstdint>
#include <type_traits>

#include "api/admin_paths.h"
#include "api/version_units.h"
#include "ports/formats/admin_records.h"
#include "records/repository_parameters.h"
#include "records/units.h"

namespace quill::api {

using records::PathText;
using records::RepositoryParameter;
using records::Unit;
using units::within;

// The header copies a given value goes into: the configured copy (a
// change), or both (a new repository).
enum class Copies { configured, both };

// A caller's number in the store's form, into *stored, when it lies within
// the limits: a time value is converted to the store unit and then
// compared; a size is compared in the caller's form and then encoded
// (TEV_E_SIZE_ENCODING when it cannot be).  Returns 0 or the parameter's
// range status.
inline int32_t checked(const RepositoryParameter<int32_t> &p, const VersionUnits &units, const TuningData &t,
                       int32_t value, int32_t *stored) {
  if (p.kind == Unit::size) {
    if (!within(value, size_limit_for_caller(units, t.*p.min), size_limit_for_caller(units, t.*p.max)))
      return p.out_of_range;
    return encode_caller_size(units, value, stored);
  }
  const int32_t in_store = p.kind == Unit::time ? caller_time_to_store(units, value) : value;
  if (!within(in_store, t.*p.min, t.*p.max)) return p.out_of_range;
  *stored = in_store;
  return TEV_OK;
}

// A caller's number in the store's form, into *stored, unchecked: a time
// value in the store unit, a size encoded.  Returns 0, or
// TEV_E_SIZE_ENCODING when a decoded size cannot be encoded (*stored is
// then not written).
inline int32_t to_store(const RepositoryParameter<int32_t> &p, const VersionUnits &units, int32_t value,
                        int32_t *stored) {
  if (p.kind == Unit::size) return encode_caller_size(units, value, stored);
  *stored = p.kind == Unit::time ? caller_time_to_store(units, value) : value;
  return TEV_OK;
}
inline int32_t to_store(const RepositoryParameter<float> &, const VersionUnits &, float value,
                        float *stored) {
  *stored = value;
  return TEV_OK;
}

// Checks a given value and stores it into the header's copies; a null
// value is skipped.  Returns 0 or the parameter's refusal, and then the
// header is not changed.
inline int32_t take(const RepositoryParameter<int32_t> &p, const VersionUnits &units, const TuningData &t,
                    const int32_t *given, RepositoryHeader &h, Copies copies) {
  if (given == nullptr) return TEV_OK;
  int32_t stored = 0;
  if (int32_t status = checked(p, units, t, *given, &stored); status != TEV_OK) return status;
  h.*p.configured = stored;
  if (copies == Copies::both) h.*p.current = stored;
  return TEV_OK;
}

// A real is compared as given; a NaN is outside every range.
inline int32_t take(const RepositoryParameter<float> &p, const VersionUnits &, const TuningData &t,
                    const float *given, RepositoryHeader &h, Copies copies) {
  if (given == nullptr) return TEV_OK;
  if (!within(*given, t.*p.min, t.*p.max)) return p.out_of_range;
  h.*p.configured = *given;
  if (copies == Copies::both) h.*p.current = *given;
  return TEV_OK;
}

// A path of 256 characters or more is refused; otherwise it is normalised
// in the caller's buffer and stored.
inline int32_t take(const RepositoryParameter<PathText> &p, const VersionUnits &, const TuningData &,
                    char *given, RepositoryHeader &h, Copies copies) {
  if (given == nullptr) return TEV_OK;
  if (normalise_caller_path(given) != TEV_OK) return p.out_of_range;
  store_path(h.*p.configured, given);
  if (copies == Copies::both) store_path(h.*p.current, given);
  return TEV_OK;
}

// A stored value in the caller's units.
inline int32_t to_caller(const RepositoryParameter<int32_t> &p, const VersionUnits &units, int32_t stored) {
  switch (p.kind) {
    case Unit::time: return store_time_to_caller(units, stored);
    case Unit::size: return store_size_to_caller(units, stored);
    default: return stored;
  }
}
inline float to_caller(const RepositoryParameter<float> &, const VersionUnits &, float stored) {
  return stored;
}

// A given number in the record database's units, once the header holds
// it: a time value from the caller's value (version 1 passes its tenths
// undivided), a size decoded from the header's copy, a count as given.
inline int32_t to_database(const RepositoryParameter<int32_t> &p, const VersionUnits &units, int32_t given,
                           const RepositoryHeader &h) {
  switch (p.kind) {
    case Unit::time: return caller_time_to_db(units, given);
    case Unit::size: return units::store_size_to_db(h.*p.configured);
    default: return given;
  }
}

// The values given, in the record database's units, for a record-database
// half; members without a record field are null.  It holds the converted
// numbers that the record points to, so it is neither copied nor moved.
class DatabaseValues {
 public:
  DatabaseValues(const VersionUnits &units, const records::RepositoryValues &given,
                 const RepositoryHeader &h) {
    values_.name = given.name;
    size_t slot = 0;
    records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
      int32_t &number = numbers_[slot++];
      const auto value = given.*p.given;
      if (!p.has_record_field() || value == nullptr) return;
      if constexpr (std::is_same_v<records::FieldOf<decltype(p)>, int32_t>) {
        number = to_database(p, units, *value, h);
        values_.*p.given = &number;
      } else {
        values_.*p.given = value;
      }
    });
  }
  DatabaseValues(const DatabaseValues &) = delete;
  DatabaseValues &operator=(const DatabaseValues &) = delete;

  const records::RepositoryValues &values() const { return values_; }

 private:
  records::RepositoryValues values_;
  std::array<int32_t, records::kRepositoryParameterCount> numbers_{};
};

// One copy of a header's values in the record database's units (time
// values in tenths, sizes decoded), for a record made from the header:
// the configured copy, or (current) the copy in effect.  The name and the paths point
// into `h`, which must outlive it.  Neither copied nor moved.
class HeaderValues {
 public:
  HeaderValues(RepositoryHeader &h, bool current) {
    values_.name = h.name;
    size_t slot = 0;
    records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
      int32_t &number = numbers_[slot++];
      if (!p.has_record_field()) return;
      auto &stored = h.*(current ? p.current : p.configured);
      using F = records::FieldOf<decltype(p)>;
      if constexpr (std::is_same_v<F, int32_t>) {
        number = p.kind == Unit::time   ? units::store_to_tenths(stored)
                 : p.kind == Unit::size ? units::store_size_to_db(stored)
                                        : stored;
        values_.*p.given = &number;
      } else if constexpr (std::is_same_v<F, float>) {
        values_.*p.given = &stored;
      } else {
        values_.*p.given = stored;
      }
    });
  }
  HeaderValues(const HeaderValues &) = delete;
  HeaderValues &operator=(const HeaderValues &) = delete;

  const records::RepositoryValues &values() const { return values_; }

 private:
  records::RepositoryValues values_;
  std::array<int32_t, records::kRepositoryParameterCount> numbers_{};
};

}  // namespace quill::api

#endif  // QUILL_API_REPOSITORY_VALUES_H
