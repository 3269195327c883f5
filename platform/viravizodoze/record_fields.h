// record_fields.h - the named fields of the three records, for the
// configuration file and for the store's text-field rule.
//
// The tables list every byte of a record that is not the store's own
// (reserved stretches, RepositoryHeader.fileset_count and
// repository_number), each under the record's field name.
#ifndef QUILL_VIRAVIZODOZE_RECORD_FIELDS_H
#define QUILL_VIRAVIZODOZE_RECORD_FIELDS_H

#include <cstddef>
#include <span>

namespace quill::viz {

enum class FieldKind {
  kText,  // NUL-terminated 8-bit string in `width` bytes
  kInt32,
  kInt16,
  kFloat,    // IEEE 32-bit
  kTime,     // 8 opaque bytes (admin-store time form)
  kInt32x6,  // six int32 (TuningData.hp_value)
};

struct Field {
  const char *name;
  size_t offset;
  FieldKind kind;
  size_t width;  // bytes
};

std::span<const Field> repository_fields();
std::span<const Field> fileset_fields();
std::span<const Field> tuning_fields();

// Zero-fills every text field of `record` after its terminator, so that
// equal strings are stored as equal bytes.  Returns false, leaving the
// record as it is, when a text field has no terminator within its width.
bool canonicalise_text(void *record, std::span<const Field> fields);

}  // namespace quill::viz

#endif  // QUILL_VIRAVIZODOZE_RECORD_FIELDS_H
