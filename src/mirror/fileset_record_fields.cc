/*
 * Mirrors changes to a file set into its occurrence of the repository's record, and compares the
 * two. Writers resolve the record through gated_record, comparisons through record_to_compare;
 * both then stamp a field list's tags with the file set number. For the configured fields,
 * read_and_apply builds two images of one layout, the bytes held and the bytes wanted:
 * mirror_fileset_parameters writes the wanted image, compare_fileset_parameters lists where the
 * two disagree. The copies in effect have a field list and a write and compare pair of their own.
 */
#include "mirror/fileset_record_fields.h"

#include <array>
#include <cstring>
#include <string>
#include <type_traits>

#include "mirror/fileset_occurrences.h"
#include "mirror/permission_gate.h"
#include "mirror/record_fields.h"
#include "mirror/record_path.h"
#include "ports/mirtal.h"
#include "records/status_codes.h"
#include "ports/formats/limits.h"
#include "ports/formats/packing.h"
#include "records/units.h"

namespace quill::mirror {
namespace {

namespace t = records::type;

// The record of `repository` after the gate, or a status.
int32_t gated_record(int32_t repository, int32_t *record) {
  // The gate comes before the lookup, so a caller without permission gets that refusal whether or
  // not the record exists.
  if (int32_t status = check_configure_permission(); status != TEV_OK) return status;
  *record = RepositoryRecid(units::repository_key(repository));
  return *record > 0 ? TEV_OK : TEV_E_NOT_FOUND;
}

// The record of `repository` for a comparison, which is a read: no gate.
int32_t record_to_compare(int32_t repository, int32_t *record) {
  *record = RepositoryRecid(units::repository_key(repository));
  return *record > 0 ? TEV_OK : TEV_E_NOT_FOUND;
}

// Returns a stamped copy, because the lists are shared by calls for different file sets.
template <size_t N>
std::array<int32_t, N> tags_of(const records::FieldList<N> &list, int16_t fileset) {
  std::array<int32_t, N> tags = list.tags;
  for (int32_t &tag : tags) tag = records::with_occurrence(tag, static_cast<uint16_t>(fileset));
  return tags;
}

// A caller's path as the record holds it, checked against the other
// occurrences; blank-padded into `field`.
int32_t prepared_path(int32_t repository, int16_t fileset, const char *given, char *field) {
  const size_t length = strnlen(given, records::kPathField);
  if (length >= static_cast<size_t>(records::kPathField)) return TEV_E_ARGUMENT;
  char path[kRecordPathWidth + 1];
  record_path(given, length, path);
  int16_t unused = 0;
  // The file set's own occurrence is excluded, so giving it the path it already has is no
  // conflict. With a nonzero exclude the search serves only to report a clash or a failure; its
  // output stays 0.
  if (int32_t status = find_fileset_occurrence(repository, fileset, path, &unused); status != TEV_OK)
    return status;
  // Fills the whole field width and leaves no NUL in it, which is why write_fileset_path can hand
  // in an uninitialised array.
  MOVESPFILL(path, static_cast<int16_t>(strnlen(path, kRecordPathWidth)), field, t::kText);
  return TEV_OK;
}

namespace f = records::field;
constexpr size_t kCarried = records::kConfiguredFileSetFieldCount;

// The configured fields of the file set fields that the set exports carry,
// in their order.
constexpr records::FieldList<kCarried> parameter_fields() {
  // Selects fields by the same test on given as read_and_apply and compare_fileset_parameters, so
  // the offsets they ask for are in this list.
  std::array<uint16_t, kCarried> fields{};
  std::array<int16_t, kCarried> types{};
  size_t n = 0;
  records::for_each_of(records::kFileSetFields, [&](const auto &field) {
    if (field.given == nullptr) return;
    fields[n] = field.db_configured.field;
    types[n++] = field.db_configured.type;
  });
  return {fields, types};
}
inline constexpr records::FieldList<kCarried> kParameterFields = parameter_fields();
// A status of 2 bytes, a path of 255, a flag of 2 and three 4-byte values, plus one padding byte
// after the odd-length path, make 272.
static_assert(kParameterFields.size == 272);

}  // namespace

int32_t write_fileset_field(int32_t repository, int16_t fileset, records::DatabaseField field,
                            const void *value) {
  if (value == nullptr) return TEV_E_NOT_FOUND;
  int32_t record = 0;
  if (int32_t status = gated_record(repository, &record); status != TEV_OK) return status;
  if (fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  const records::FieldList<1> list{{field.field}, {field.type}};
  // Four bytes hold the widest type accepted here, an int32_t or a float. The copy takes the size
  // of the field's type, 2 bytes for a 16-bit word, so value must point to at least that many; a
  // text field would not fit.
  std::array<unsigned char, 4> buffer{};
  std::memcpy(buffer.data(), value, list.size);
  return write_fields(record, tags_of(list, fileset), list, buffer.data());
}

int32_t write_fileset_path(int32_t repository, int16_t fileset, const char *path) {
  if (path == nullptr) return TEV_E_NOT_FOUND;
  int32_t record = 0;
  if (int32_t status = gated_record(repository, &record); status != TEV_OK) return status;
  if (fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  // Only the configured path is in this list; current_fs_path keeps its value until
  // write_fileset_currents.
  const records::FieldList<1> list{{f::kFsPath}, {t::kText}};
  char field[kRecordPathWidth];
  if (int32_t status = prepared_path(repository, fileset, path, field); status != TEV_OK) return status;
  return write_fields(record, tags_of(list, fileset), list, field);
}

namespace {

// The carried fields of an occurrence as the record holds them (`held`)
// and as they are once `change` is applied (`wanted`).
struct Occurrence {
  int32_t record = 0;
  std::array<int32_t, kCarried> tags{};
  // Both images use the offsets of kParameterFields, so one offset addresses the same field in
  // either.
  unsigned char held[kParameterFields.size] = {};
  unsigned char wanted[kParameterFields.size] = {};
};

int32_t read_and_apply(int32_t repository, int16_t fileset, const records::FileSetValues &change,
                       Occurrence *o, bool gated = true) {
  // Only compare_fileset_parameters passes gated as false, since it writes nothing.
  if (int32_t status =
          gated ? gated_record(repository, &o->record) : record_to_compare(repository, &o->record);
      status != TEV_OK)
    return status;
  if (fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  o->tags = tags_of(kParameterFields, fileset);
  std::array<int16_t, kCarried> errors{};
  int16_t read = TEV_E_NOT_FOUND;
  RDBVALS(o->record, static_cast<int16_t>(kCarried), o->tags.data(), kParameterFields.types.data(), o->held,
          errors.data(), &read);
  if (read != TEV_OK) return read;
  // Starting from the bytes held is what preserves fields whose member is null. If change gives
  // only a size, the other fields of wanted stay byte for byte as read and are written back or
  // compared like that.
  std::memcpy(o->wanted, o->held, sizeof o->wanted);
  return records::first_refusal_of(records::kFileSetFields, [&](const auto &field) -> int32_t {
    if (field.given == nullptr || change.*field.given == nullptr) return TEV_OK;
    unsigned char *at = o->wanted + kParameterFields.offset_of_field(field.db_configured.field);
    // A path member is itself the pointer to the text and has to be checked and padded; the other
    // members point to a value that is copied as it is. A refused path returns its status from
    // here, before the caller writes anything.
    if constexpr (std::is_same_v<records::FieldOf<decltype(field)>, records::PathText>) {
      return prepared_path(repository, fileset, change.*field.given, reinterpret_cast<char *>(at));
    } else {
      std::memcpy(at, change.*field.given, sizeof *(change.*field.given));
      return TEV_OK;
    }
  });
}

// Whether the record's bytes `held` of a field of type `type` agree with
// `wanted` under rule `a`.
bool int32_agrees(records::Agreement a, int16_t type, const unsigned char *wanted,
                  const unsigned char *held) {
  // Equal bytes agree under every rule. Failing that, only 32-bit integers get a second test under
  // the field's own rule; 16-bit words, reals and paths must match byte for byte, which works for
  // paths because both sides are blank-padded to the full width.
  if (std::memcmp(held, wanted, records::type_width(type)) == 0) return true;
  if (type != t::kInt32) return false;
  int32_t w = 0, h = 0;
  std::memcpy(&w, wanted, sizeof w);
  std::memcpy(&h, held, sizeof h);
  return records::values_agree(a, w, h);
}

// A field's bytes as a person reads them.
std::string shown(const unsigned char *at, int16_t type) {
  if (type == records::type::kInt16) {
    int16_t v;
    std::memcpy(&v, at, sizeof v);
    return std::to_string(v);
  }
  if (type == records::type::kInt32) {
    int32_t v;
    std::memcpy(&v, at, sizeof v);
    return std::to_string(v);
  }
  if (type == records::type::kReal) {
    float v;
    std::memcpy(&v, at, sizeof v);
    // Prints six decimals, so 80 is shown as 80.000000.
    return std::to_string(v);
  }
  const auto *text = reinterpret_cast<const char *>(at);
  // The text may fill its field without a NUL, so the scan is bounded. The padding blanks are then
  // cut off, and a wholly blank field is shown as an empty string.
  size_t n = strnlen(text, kRecordPathWidth);
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text, n);
}

}  // namespace

int32_t mirror_fileset_parameters(int32_t repository, int16_t fileset, const records::FileSetValues &change) {
  Occurrence o;
  if (int32_t status = read_and_apply(repository, fileset, change, &o); status != TEV_OK) return status;
  return write_fields(o.record, o.tags, kParameterFields, o.wanted);
}

int32_t compare_fileset_parameters(int32_t repository, int16_t fileset, const records::FileSetValues &wanted,
                                   std::vector<FieldDifference> *differences) {
  Occurrence o;
  // A null member of wanted was filled from the record and so does not show up as a difference.
  // The path is still checked against the other occurrences, which can end the comparison with
  // -76.
  if (int32_t status = read_and_apply(repository, fileset, wanted, &o, false); status != TEV_OK)
    return status;
  records::for_each_of(records::kFileSetFields, [&](const auto &field) {
    if (field.given == nullptr) return;
    const size_t at = kParameterFields.offset_of_field(field.db_configured.field);
    if (int32_agrees(field.agreement, field.db_configured.type, o.wanted + at, o.held + at)) return;
    differences->push_back(
        {field.db_configured.field, "file set " + std::to_string(fileset) + " " + std::string(field.name),
         shown(o.wanted + at, field.db_configured.type), shown(o.held + at, field.db_configured.type)});
  });
  return TEV_OK;
}

namespace {

// The copies in effect of an occurrence's path, size, threshold and time
// span.
constexpr records::FieldList<4> kCurrentFields{
    {f::kCurrentFsPath, f::kCurrentFsSize, f::kCurrentFsThreshold, f::kCurrentFsTimespan},
    {t::kText, t::kInt32, t::kReal, t::kInt32}};

// `c` as the current fields of the record hold it.
void fill_currents(const FileSetCurrents &c, unsigned char *buffer) {
  char path[kRecordPathWidth + 1];
  // Takes at most 255 characters; unlike prepared_path it neither refuses a longer path nor
  // searches the other occurrences. c.path must not be null.
  record_path(c.path, strnlen(c.path, records::kPathField - 1), path);
  MOVESPFILL(path, static_cast<int16_t>(strnlen(path, kRecordPathWidth)),
             reinterpret_cast<char *>(buffer + kCurrentFields.offset_of_field(f::kCurrentFsPath)), t::kText);
  std::memcpy(buffer + kCurrentFields.offset_of_field(f::kCurrentFsSize), &c.size, sizeof c.size);
  std::memcpy(buffer + kCurrentFields.offset_of_field(f::kCurrentFsThreshold), &c.threshold,
              sizeof c.threshold);
  std::memcpy(buffer + kCurrentFields.offset_of_field(f::kCurrentFsTimespan), &c.timespan, sizeof c.timespan);
}

}  // namespace

int32_t write_fileset_currents(int32_t repository, int16_t fileset, const FileSetCurrents &c) {
  int32_t record = 0;
  if (int32_t status = gated_record(repository, &record); status != TEV_OK) return status;
  if (fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  // The path is 255 bytes long and the size after it starts at 256, so zeroing the buffer also
  // gives the padding byte between them a defined value.
  unsigned char buffer[kCurrentFields.size] = {};
  fill_currents(c, buffer);
  return write_fields(record, tags_of(kCurrentFields, fileset), kCurrentFields, buffer);
}

int32_t compare_fileset_currents(int32_t repository, int16_t fileset, const FileSetCurrents &c,
                                 const FileSetCurrents &seeded, std::vector<FieldDifference> *differences) {
  int32_t record = 0;
  if (int32_t status = record_to_compare(repository, &record); status != TEV_OK) return status;
  if (fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  const auto tags = tags_of(kCurrentFields, fileset);
  // Three images in one layout: what the record holds, the entry's copies in effect and its
  // configured copies. One offset therefore serves all three.
  unsigned char held[kCurrentFields.size] = {}, wanted[kCurrentFields.size] = {},
                configured[kCurrentFields.size] = {};
  std::array<int16_t, 4> errors{};
  int16_t read = TEV_E_NOT_FOUND;
  RDBVALS(record, 4, tags.data(), kCurrentFields.types.data(), held, errors.data(), &read);
  if (read != TEV_OK) return read;
  fill_currents(c, wanted);
  fill_currents(seeded, configured);
  records::for_each_of(records::kFileSetFields, [&](const auto &field) {
    // The offset lookup below needs a field that kCurrentFields lists, so fields without a pair
    // leave first.
    if (!field.paired()) return;
    const size_t at = kCurrentFields.offset_of_field(field.db_current.field);
    const int16_t type = field.db_current.type;
    if (int32_agrees(field.agreement, type, wanted + at, held + at)) return;
    // With 500 in effect and 800 configured, a held 800 passes here if the field's rule is
    // current_or_seeded; under another rule it is reported, unless 500 and 800 already agreed
    // above. The report gives the value in effect as the one wanted, not the configured one.
    if (field.current_agreement == records::CurrentAgreement::current_or_seeded &&
        int32_agrees(field.agreement, type, configured + at, held + at))
      return;
    differences->push_back({field.db_current.field,
                            "file set " + std::to_string(fileset) + " current " + std::string(field.name),
                            shown(wanted + at, type), shown(held + at, type)});
  });
  return TEV_OK;
}

}  // namespace quill::mirror
