#include "mirror/repository_record_field.h"

#include <array>
#include <cstring>

#include "records/units.h"
#include "mirror/permission_gate.h"
#include "mirror/record_fields.h"
#include "mirror/record_path.h"
#include "ports/mirtal.h"
#include "records/status_codes.h"
#include "ports/formats/packing.h"

namespace quill::mirror {
namespace {

namespace type = records::type;
using OneField = records::FieldList<1>;

constexpr OneField field_list(records::DatabaseField field) { return OneField{{field.field}, {field.type}}; }

// The value buffer of a one-field write: room for the widest field.
using Buffer = std::array<unsigned char, records::type_width(type::kText)>;

// Blank-pads the normalised text into the buffer; -10 when the text has 256
// characters or more.
int32_t pack_path(const char *text, Buffer &buffer) {
  constexpr int16_t width = type::kText;
  size_t length = strnlen(text, width + 1);
  if (length > static_cast<size_t>(width)) return TEV_E_ARGUMENT;
  char path[kRecordPathWidth + 1];
  record_path(text, length, path);
  MOVESPFILL(path, static_cast<int16_t>(strnlen(path, width)), reinterpret_cast<char *>(buffer.data()),
             width);
  return TEV_OK;
}

// Packs the value in the record's form: a text normalised and padded, a
// number as given.
int32_t pack(records::DatabaseField field, const void *value, Buffer &buffer) {
  if (field.type == type::kText) return pack_path(static_cast<const char *>(value), buffer);
  std::memcpy(buffer.data(), value, records::type_width(field.type));
  return TEV_OK;
}

}  // namespace

int32_t write_repository_parameter(int32_t repository, records::DatabaseField field, const void *value) {
  if (value == nullptr) return TEV_E_NOT_FOUND;
  if (int32_t status = check_configure_permission(); status != TEV_OK) return status;
  int32_t record = RepositoryRecid(units::repository_key(repository));
  if (record <= 0) return TEV_E_NOT_FOUND;

  Buffer buffer{};
  if (int32_t refused = pack(field, value, buffer); refused != TEV_OK) return refused;
  return write_fields(record, field_list(field), buffer.data());
}

}  // namespace quill::mirror
