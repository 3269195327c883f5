// record_fields.cc - field tables of RepositoryHeader, FileSetEntry and
// TuningData, derived from the lists their layouts are declared from.
#include "record_fields.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "ports/formats/admin_records.h"

namespace quill::viz {
namespace {

using records::LayoutMember;
using records::MemberKind;

constexpr FieldKind field_kind(MemberKind kind) {
  switch (kind) {
    case MemberKind::text: return FieldKind::kText;
    case MemberKind::int32: return FieldKind::kInt32;
    case MemberKind::int16: return FieldKind::kInt16;
    case MemberKind::real: return FieldKind::kFloat;
    case MemberKind::time: return FieldKind::kTime;
    case MemberKind::int32x6: return FieldKind::kInt32x6;
    case MemberKind::store: break;
  }
  return FieldKind::kText;  // not reached: the store's own bytes have no field
}

// The fields of a record: every member of its layout but the store's own,
// in the layout's order (the order of the configuration file), under the
// member's name.
template <const auto &members>
constexpr auto named_fields() {
  constexpr size_t n = static_cast<size_t>(std::count_if(
      members.begin(), members.end(), [](const LayoutMember &m) { return m.kind != MemberKind::store; }));
  std::array<Field, n> fields{};
  size_t k = 0;
  for (const LayoutMember &m : members)
    if (m.kind != MemberKind::store)
      fields[k++] = Field{m.name.data(), m.offset, field_kind(m.kind), m.width};
  return fields;
}

constexpr auto kRepository = named_fields<records::kRepositoryHeaderMembers>();
constexpr auto kFileSet = named_fields<records::kFileSetEntryMembers>();
constexpr auto kTuning = named_fields<records::kTuningDataMembers>();

}  // namespace

// The span points at a constant with static storage, so callers may keep it for the life of the
// program.
std::span<const Field> repository_fields() { return kRepository; }
std::span<const Field> fileset_fields() { return kFileSet; }
std::span<const Field> tuning_fields() { return kTuning; }

bool canonicalise_text(void *record, std::span<const Field> fields) {
  auto *bytes = static_cast<unsigned char *>(record);
  // All text fields are checked before the first byte is changed; with a single loop, a bad later
  // field would leave earlier ones already rewritten.
  for (const Field &f : fields) {
    if (f.kind == FieldKind::kText && std::memchr(bytes + f.offset, 0, f.width) == nullptr) {
      return false;
    }
  }
  for (const Field &f : fields) {
    if (f.kind != FieldKind::kText) continue;
    unsigned char *text = bytes + f.offset;
    // strlen cannot run past the field, because the first loop found a zero byte within its width.
    size_t length = std::strlen(reinterpret_cast<char *>(text));
    // For "abc" in a 32-byte field, length is 3 and the 29 bytes from offset 3 on are cleared. The
    // count is at least 1, since the terminator itself lies inside the width.
    std::memset(text + length, 0, f.width - length);
  }
  return true;
}

}  // namespace quill::viz
