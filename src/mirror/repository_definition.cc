/*
 * Reads the header of a repository's record in one database call and hands out only the values the
 * caller supplied a buffer for. Two compile-time field lists, for configured and current copies,
 * share one layout, so the selector merely picks the list and a single set of offsets unpacks
 * either. The two names come first and decide which name is reported. The parameters follow in the
 * description's order, which the read must walk exactly as header_fields did.
 */
#include "mirror/repository_definition.h"

#include <array>
#include <cstring>
#include <type_traits>

#include "records/units.h"
#include "mirror/record_fields.h"
#include "ports/mirtal.h"
#include "ports/quillbase.h"
#include "records/status_codes.h"
#include "ports/formats/field_lists.h"
#include "records/repository_parameters.h"

namespace quill::mirror {
namespace {

namespace f = records::field;
namespace t = records::type;

// The header fields of one read: the record's own name, the configured
// name, then one copy of each parameter that has a record field, in the
// description's order.  Both lists share one layout, so one set of offsets
// serves either.
template <bool Configured>
constexpr auto header_fields() {
  // Two places for the names plus one per parameter with a record field: 2 + 10 = 12, as asserted
  // below.
  constexpr size_t n = 2 + records::count_of(records::kRepositoryParameters,
                                             [](const auto &p) { return p.has_record_field(); });
  std::array<uint16_t, n> fields{f::kRecordName, f::kName};
  std::array<int16_t, n> types{t::kName, t::kName};
  size_t k = 2;
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    if (!p.has_record_field()) return;
    const records::DatabaseField copy = Configured ? p.db_configured : p.db_current;
    fields[k] = copy.field;
    types[k++] = copy.type;
  });
  return records::FieldList<n>{fields, types};
}
inline constexpr auto kConfiguredHeader = header_fields<true>();
inline constexpr auto kCurrentHeader = header_fields<false>();
static_assert(kConfiguredHeader.count() == 12);
static_assert(kConfiguredHeader.size == 324);
// Unpacking uses the offsets of kConfiguredHeader even after a read of the current copies; if the
// layouts differed, those values would be taken from the wrong bytes.
static_assert(kConfiguredHeader.offsets == kCurrentHeader.offsets);
static_assert(kConfiguredHeader.types == kCurrentHeader.types);

// Positions of the names in the lists above.
enum : size_t { kRecordName, kName };

int32_t record_of(RepositoryRef repository) {
  return repository.by_record_id ? repository.value
                                 : RepositoryRecid(units::repository_key(repository.value));
}

// A character field of the buffer as a C string without its padding.
void field_string(const unsigned char *buffer, size_t position, char *out, int16_t width) {
  // The field carries no terminator, so `out` needs width + 1 bytes, as the callers' arrays have.
  std::memcpy(out, buffer + kConfiguredHeader.offsets[position], static_cast<size_t>(width));
  makeStringTerminated(out, width);
}

}  // namespace

int32_t read_repository_definition(int32_t selector, RepositoryRef repository,
                                   const records::RepositoryOutputs &out) {
  const int32_t record_id = record_of(repository);
  if (record_id <= 0) return TEV_E_NOT_FOUND;

  const auto &fields = selector != 0 ? kConfiguredHeader : kCurrentHeader;
  unsigned char buffer[kConfiguredHeader.size];
  // Returning here, before any output is touched, is what leaves the caller's buffers unchanged
  // after a failed read.
  if (int32_t status = read_fields(record_id, fields, buffer); status != 0) return status;

  char record_name[t::kName + 1], name[t::kName + 1];
  field_string(buffer, kRecordName, record_name, t::kName);
  field_string(buffer, kName, name, t::kName);
  // Both names have lost their padding by now, so the comparison sees only the characters. With
  // record name A and configured name B, a configured read reports B; with a blank configured
  // name, or on a current read, it reports A.
  const bool rename_pending = selector != 0 && name[0] != '\0' && std::strcmp(name, record_name) != 0;
  if (out.name != nullptr) std::strcpy(out.name, rename_pending ? name : record_name);

  size_t position = kName + 1;
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    if (!p.has_record_field()) return;
    // The position advances before the null test, so an unwanted parameter still uses up its
    // place. If the one at position 2 is not wanted, the next is still read from position 3.
    const size_t at = position++;
    auto *wanted = out.*p.out;
    if (wanted == nullptr) return;
    if constexpr (std::is_same_v<records::FieldOf<decltype(p)>, records::PathText>) {
      // The path is trimmed and normalised in a local buffer, so only the finished string reaches
      // the caller.
      char text[t::kText + 1];
      field_string(buffer, at, text, t::kText);
      fixHistoryFilePath(text, static_cast<int32_t>(std::strlen(text)), 1);
      std::strcpy(wanted, text);
    } else {
      std::memcpy(wanted, buffer + kConfiguredHeader.offsets[at], sizeof *wanted);
      // The size conversion is compiled only for 32-bit integer outputs; the unit then separates
      // sizes from other integers, such as time values, which stay as stored.
      if constexpr (std::is_same_v<std::remove_pointer_t<decltype(wanted)>, int32_t>) {
        if (p.kind == records::Unit::size) *wanted = units::db_size_to_store(*wanted);
      }
    }
  });
  return 0;
}

}  // namespace quill::mirror
