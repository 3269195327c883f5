#include "mirror/repository_record_parameters.h"

#include <array>
#include <cstring>

#include "records/units.h"
#include "mirror/permission_gate.h"
#include "mirror/record_fields.h"
#include "mirror/record_path.h"
#include "ports/mirtal.h"
#include "records/status_codes.h"

namespace quill::mirror {
namespace {

namespace field = records::field;
constexpr const auto &kFields = kConfiguredHeaderFields;
using Buffer = std::array<unsigned char, kFields.size>;

constexpr int16_t kNameWidth = records::kRecordNameWidth;
constexpr int16_t kPathWidth = records::kPathMaxChars;

// The length of `text` when it fits a character field of `width`
// characters, else -1.  Reads at most width + 1 bytes.
int32_t fitting_length(const char *text, int16_t width) {
  size_t n = strnlen(text, static_cast<size_t>(width) + 1);
  return n <= static_cast<size_t>(width) ? static_cast<int32_t>(n) : -1;
}

// Blank-pads `length` characters of `text` into the character field.
void replace_text(Buffer &buffer, uint16_t field, const char *text, int32_t length, int16_t width) {
  MOVESPFILL(text, static_cast<int16_t>(length),
             reinterpret_cast<char *>(buffer.data() + kFields.offset_of_field(field)), width);
}

// Puts the name and the path into the buffer; -10 when either is too long
// for its field, and then nothing is changed.
int32_t replace_texts(Buffer &buffer, const records::RepositoryValues &change) {
  int32_t name_length = change.name != nullptr ? fitting_length(change.name, kNameWidth) : 0;
  int32_t path_length = change.path != nullptr ? fitting_length(change.path, kPathWidth) : 0;
  if (name_length < 0 || path_length < 0) return TEV_E_ARGUMENT;
  if (change.name != nullptr) replace_text(buffer, field::kName, change.name, name_length, kNameWidth);
  if (change.path != nullptr) {
    char path[kRecordPathWidth + 1];
    record_path(change.path, static_cast<size_t>(path_length), path);
    replace_text(buffer, field::kPath, path, fitting_length(path, kPathWidth), kPathWidth);
  }
  return TEV_OK;
}

// Replaces every given number of a parameter that has a record field.
void replace_values(Buffer &buffer, const records::RepositoryValues &change) {
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    const auto value = change.*p.given;
    if (p.kind == records::Unit::text || !p.has_record_field() || value == nullptr) return;
    std::memcpy(buffer.data() + kFields.offset_of_field(p.db_configured.field), value, sizeof *value);
  });
}

}  // namespace

int32_t write_repository_parameters(int32_t repository, const records::RepositoryValues &change) {
  if (int32_t status = check_configure_permission(); status != TEV_OK) return status;
  int32_t record = RepositoryRecid(units::repository_key(repository));
  if (record <= 0) return TEV_E_NOT_FOUND;

  Buffer buffer{};
  if (int32_t status = read_fields(record, kFields, buffer.data()); status != TEV_OK) return status;
  if (int32_t refused = replace_texts(buffer, change); refused != TEV_OK) return refused;
  replace_values(buffer, change);
  return write_fields(record, kFields, buffer.data());
}

}  // namespace quill::mirror
