#include "mirror/repository_record_field.h"

#include <array>
#include <cstring>

#include "records/units.h"
#include "mirror/permission_gate.h"
#include "mirror/record_fields.h"
#include "mirror/record_path.h"
#include "ports/mirtal.h"
#include "records/status_codes.h"
#include "records/packing.h"
#include "records/units.h"

namespace quill::mirror {
namespace {

namespace type = records::type;
using OneField = records::FieldList<1>;

constexpr int16_t type_of(RecordParameter parameter) {
  switch (parameter) {
    case RecordParameter::path: return type::kText;
    case RecordParameter::threshold: return type::kReal;
    default: return type::kInt32;
  }
}

constexpr OneField field_list(RecordParameter parameter) {
  return OneField{{static_cast<uint16_t>(parameter)}, {type_of(parameter)}};
}

// The value buffer of a one-field write: room for the widest field.
using Buffer = std::array<unsigned char, field_list(RecordParameter::path).size>;
static_assert(field_list(RecordParameter::numpts).size == 4);
static_assert(field_list(RecordParameter::path).size == 255);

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

// Packs the value in the record's form: sizes decoded, the rest as given.
int32_t pack(RecordParameter parameter, const void *value, Buffer &buffer) {
  if (parameter == RecordParameter::path) return pack_path(static_cast<const char *>(value), buffer);
  if (parameter == RecordParameter::filesize) {
    int32_t encoded = 0;
    std::memcpy(&encoded, value, sizeof encoded);
    int32_t decoded = units::store_size_to_db(encoded);
    std::memcpy(buffer.data(), &decoded, sizeof decoded);
    return TEV_OK;
  }
  std::memcpy(buffer.data(), value, field_list(parameter).size);
  return TEV_OK;
}

}  // namespace

int32_t write_repository_parameter(int32_t repository, RecordParameter parameter, const void *value) {
  if (value == nullptr) return TEV_E_NOT_FOUND;
  if (int32_t status = check_configure_permission(); status != TEV_OK) return status;
  int32_t record = RepositoryRecid(units::repository_key(repository));
  if (record <= 0) return TEV_E_NOT_FOUND;

  Buffer buffer{};
  if (int32_t refused = pack(parameter, value, buffer); refused != TEV_OK) return refused;
  return write_fields(record, field_list(parameter), buffer.data());
}

}  // namespace quill::mirror
