/*
 * Turns an admin-store header into the bytes its record should hold, then either compares a record
 * with them or writes them into it. image_of lays the bytes out by kImageFields, and
 * compare_record and write_record_image read the stored record in the same layout and judge it
 * field by field with field_agrees. A difference the parameter's rule accepts is therefore neither
 * reported nor overwritten. The usable flag and the number of file sets lie outside the image and
 * take calls of their own. Results go to the caller's vectors, which are appended to and not
 * cleared.
 */
#include "mirror/repository_record_image.h"
#include "mirror/write_plan.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "mirror/record_fields.h"
#include "mirror/record_path.h"
#include "ports/mirtal.h"
#include "ports/formats/limits.h"
#include "records/repository_parameters.h"
#include "records/status_codes.h"
#include "records/units.h"

namespace quill::mirror {
namespace {

namespace field = records::field;
namespace type = records::type;
using records::FieldList;

// repository_number, repository_status, then each parameter's configured
// field and, where it has one of its own, its current field.
inline constexpr auto kImageFields = [] {
  // The count must follow the same conditions as the fill below. A slot too few fails to compile,
  // and a slot too many would stay a zero field number. The creation list has 20 fields including
  // the configured name, so this one has 19.
  constexpr size_t n = 2 + records::count_of(records::kRepositoryParameters, [](const auto &p) {
                         return (p.has_record_field() ? 1 : 0) + (p.has_record_current() ? 1 : 0);
                       });
  std::array<uint16_t, n> fields{field::kRepositoryNumber, field::kRepositoryStatus};
  std::array<int16_t, n> types{type::kInt16, type::kInt16};
  size_t k = 2;
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    if (!p.has_record_field()) return;
    fields[k] = p.db_configured.field;
    types[k++] = p.db_configured.type;
    // A parameter without a current field of its own takes one slot, so k advances once for it and
    // twice for the others.
    if (!p.has_record_current()) return;
    fields[k] = p.db_current.field;
    types[k++] = p.db_current.type;
  });
  return FieldList<n>{fields, types};
}();

// record_names picks the two texts by position: the record's own name first, then the configured
// one.
inline constexpr FieldList<2> kNameFields{{field::kRecordName, field::kName}, {type::kName, type::kName}};
// release_record and list_repository_records use a plain array of two int16_t as the buffer for
// this list, so the order and both types must stay as they are.
inline constexpr FieldList<2> kReleaseFields{{field::kRepositoryNumber, field::kRepositoryStatus},
                                             {type::kInt16, type::kInt16}};

using Image = std::array<unsigned char, kImageFields.size>;

// Copies as many bytes as T has, whatever the field's width. A four-byte value put into a two-byte
// field would run into the field after it.
template <class T>
void put(Image &image, uint16_t f, T value) {
  std::memcpy(image.data() + kImageFields.offset_of_field(f), &value, sizeof value);
}

// Normalises in a local copy, so the header's text stays as it is. The blank fill matters because
// text fields are later compared over their whole width.
void put_text(Image &image, uint16_t f, const char *text) {
  char normalised[kRecordPathWidth + 1];
  record_path(text, strnlen(text, kRecordPathWidth), normalised);
  MOVESPFILL(normalised, static_cast<int16_t>(std::strlen(normalised)),
             reinterpret_cast<char *>(image.data() + kImageFields.offset_of_field(f)), type::kText);
}

// A value of the header in the record's units.
template <class P, class F>
F to_record(const P &p, F v) {
  // Only int32_t values carry a scaled unit; reals and other types pass through unchanged.
  if constexpr (std::is_same_v<F, int32_t>) {
    if (p.kind == records::Unit::time) return units::store_to_tenths(v);
    if (p.kind == records::Unit::size) return units::store_size_to_db(v);
  }
  return v;
}

Image image_of(const RepositoryHeader &h) {
  Image image{};
  put(image, field::kRepositoryNumber, h.repository_number);
  // The status field is two bytes wide and put copies the full width of its argument, so the value
  // is narrowed first.
  put(image, field::kRepositoryStatus, units::low16(h.repository_status));
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    if (!p.has_record_field()) return;
    using F = typename std::decay_t<decltype(p)>::Field;
    if constexpr (std::is_same_v<F, records::PathText>) {
      put_text(image, p.db_configured.field, h.*p.configured);
      // Unlike the branch below, this one does not ask has_record_current: a path parameter with a
      // record field must have a current field too.
      put_text(image, p.db_current.field, h.*p.current);
    } else {
      put(image, p.db_configured.field, to_record(p, h.*p.configured));
      if (p.has_record_current()) put(image, p.db_current.field, to_record(p, h.*p.current));
    }
  });
  return image;
}

// Text of a blank-padded field without its trailing blanks.
std::string trimmed(const unsigned char *bytes, size_t width) {
  // The text ends at the first NUL or at the field's width, so an unterminated field is not read
  // past its end. A field of blanks alone gives an empty string.
  std::string s(reinterpret_cast<const char *>(bytes), strnlen(reinterpret_cast<const char *>(bytes), width));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string value_text(int16_t t, const unsigned char *bytes) {
  char text[32];
  if (t == type::kInt16) {
    int16_t v;
    std::memcpy(&v, bytes, sizeof v);
    return std::to_string(v);
  }
  if (t == type::kInt32) {
    int32_t v;
    std::memcpy(&v, bytes, sizeof v);
    return std::to_string(v);
  }
  if (t == type::kReal) {
    float v;
    std::memcpy(&v, bytes, sizeof v);
    // %g keeps six significant digits, so two reals that differ only beyond them are reported with
    // the same text.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
  }
  return trimmed(bytes, records::type_width(t));
}

// The label of field k of the image: the parameter's name, "current " for
// its current copy.
std::string label_of(size_t k) {
  const uint16_t f = records::field_of(kImageFields.tags[k]);
  if (f == field::kRepositoryNumber) return "repository_number";
  if (f == field::kRepositoryStatus) return "repository_status";
  std::string label;
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    if (!p.has_record_field()) return;
    if (p.db_configured.field == f) label = std::string(p.name);
    // The has_record_current test keeps a configured field from being relabelled by a parameter
    // that has no current field of its own.
    if (p.has_record_current() && p.db_current.field == f) label = "current_" + std::string(p.name);
  });
  return label;
}

// The rule of agreement of field k of the image (the number and status
// agree only byte for byte).
records::Agreement agreement_of(size_t k) {
  const uint16_t f = records::field_of(kImageFields.tags[k]);
  records::Agreement rule = records::Agreement::same;
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    if (p.has_record_field() && (p.db_configured.field == f || p.db_current.field == f)) rule = p.agreement;
  });
  return rule;
}

// Whether the record's bytes `stored` of field k agree with `wanted`.
bool field_agrees(size_t k, const unsigned char *wanted, const unsigned char *stored) {
  const size_t width = records::type_width(kImageFields.types[k]);
  // Equal bytes settle every type. Reals and texts have no other way to agree, so 0.0 and -0.0
  // count as different.
  if (std::memcmp(stored, wanted, width) == 0) return true;
  if (kImageFields.types[k] != type::kInt32) return false;
  int32_t w = 0, held = 0;
  std::memcpy(&w, wanted, sizeof w);
  std::memcpy(&held, stored, sizeof held);
  return records::values_agree(agreement_of(k), w, held);
}

// Caps the count at what a record can hold: with a limit of 113, 200 file sets give 113 and 40
// stay 40. Comparing and writing both use the cap, so a larger repository does not differ for
// ever.
int16_t occurrences_for(int16_t fileset_count) {
  return fileset_count > records::kMaxFilesetOccurrence ? static_cast<int16_t>(records::kMaxFilesetOccurrence)
                                                        : fileset_count;
}

}  // namespace

int32_t record_names(int32_t record_id, std::string *name, std::string *configured) {
  std::array<unsigned char, kNameFields.size> names{};
  if (int32_t s = read_fields(record_id, kNameFields, names.data()); s != TEV_OK) return s;
  *name = trimmed(names.data() + kNameFields.offsets[0], records::kRecordNameWidth);
  *configured = trimmed(names.data() + kNameFields.offsets[1], records::kRecordNameWidth);
  return TEV_OK;
}

// 0 is the number release_record leaves behind, so it is answered without a lookup.
int32_t record_of_repository(uint16_t repository_number) {
  return repository_number == 0 ? 0 : RepositoryRecid(repository_number);
}

int32_t compare_record(int32_t record_id, const RepositoryHeader &header, int16_t fileset_count,
                       std::vector<FieldDifference> *differences) {
  Image stored{};
  // A failed read here leaves the vector untouched; a failure further down leaves the differences
  // found so far in it.
  if (int32_t s = read_fields(record_id, kImageFields, stored.data()); s != TEV_OK) return s;
  const Image wanted = image_of(header);
  for (size_t k = 0; k < kImageFields.count(); ++k) {
    const size_t at = kImageFields.offsets[k];
    if (field_agrees(k, wanted.data() + at, stored.data() + at)) continue;
    differences->push_back({records::field_of(kImageFields.tags[k]), label_of(k),
                            value_text(kImageFields.types[k], wanted.data() + at),
                            value_text(kImageFields.types[k], stored.data() + at)});
  }
  std::string name, configured;
  if (int32_t s = record_names(record_id, &name, &configured); s != TEV_OK) return s;
  // The header's name may fill its width without a terminator, hence the bounded length.
  const std::string wanted_name(header.name, strnlen(header.name, records::kRecordNameWidth));
  if (!records::names_agree(wanted_name, name, configured))
    differences->push_back({field::kName, "name", wanted_name, name});
  // The usable flag is not a record field, so its entry carries field number 0.
  if (VALIDUSA(record_id) == 0) differences->push_back({0, "usable", "yes", "no"});
  int16_t occurrences = 0;
  if (int16_t s = getNumFilesets(record_id, &occurrences); s != TEV_OK) return s;
  const int16_t wanted_occurrences = occurrences_for(fileset_count);
  if (occurrences != wanted_occurrences)
    differences->push_back(
        {field::kFilesetCount, "file sets", std::to_string(wanted_occurrences), std::to_string(occurrences)});
  return TEV_OK;
}

// The steps run in order and stop at the first failure; what earlier steps wrote stays in the
// record.
int32_t write_record_image(int32_t record_id, const RepositoryHeader &header, int16_t fileset_count) {
  if (record_id <= 0) return TEV_E_NOT_FOUND;
  Image image = image_of(header);
  // A value the record holds that agrees with the header is kept as it is.
  Image stored{};
  // A failed read is not an error here: the image then goes out entirely as the header gives it.
  if (read_fields(record_id, kImageFields, stored.data()) == TEV_OK)
    for (size_t k = 0; k < kImageFields.count(); ++k) {
      const size_t at = kImageFields.offsets[k];
      if (field_agrees(k, image.data() + at, stored.data() + at))
        std::memcpy(image.data() + at, stored.data() + at, records::type_width(kImageFields.types[k]));
    }
  if (int32_t s = write_fields(record_id, kImageFields, image.data()); s != TEV_OK) return s;
  if (VALIDUSA(record_id) == 0) {
    // Preset to a failure, so that success is reported only if the call sets the status itself.
    int16_t status = TEV_E_NOT_FOUND;
    db::make_usable(record_id, &status);
    if (status != TEV_OK) return status;
  }
  int16_t occurrences = 0;
  if (int16_t s = getNumFilesets(record_id, &occurrences); s != TEV_OK) return s;
  if (occurrences != occurrences_for(fileset_count))
    return db::set_occurrences(record_id, occurrences_for(fileset_count));
  return TEV_OK;
}

// Clears number and status in one write; the name, paths and values stay in the record.
int32_t release_record(int32_t record_id) {
  const std::array<int16_t, 2> zero{0, 0};
  return write_fields(record_id, kReleaseFields, zero.data());
}

int32_t list_repository_records(std::vector<RecordEntry> *records) {
  int32_t *ids = nullptr;
  int32_t count = 0;
  const int16_t status = getReposList(&ids, &count);
  if (status != TEV_OK) {
    // The id list is released on both ways out; free accepts the null pointer left when no list
    // was handed over.
    std::free(ids);
    return status;
  }
  for (int32_t k = 0; k < count; ++k) {
    std::array<int16_t, 2> values{};
    // A record that cannot be read is left out and the listing goes on, so a result of 0 does not
    // promise an entry for every id.
    if (read_fields(ids[k], kReleaseFields, values.data()) != TEV_OK) continue;
    // The number is stored as a signed 16-bit value: 40000 appears as -25536, and a cast to
    // uint16_t restores it.
    records->push_back({ids[k], values[0], values[1]});
  }
  std::free(ids);
  return TEV_OK;
}

}  // namespace quill::mirror
