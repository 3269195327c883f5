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

constexpr int16_t kNameWidth = records::type::kName;
constexpr int16_t kPathWidth = records::type::kText;

// Replaces the value of field F in the buffer when one is given.
template <uint16_t F, class T>
void replace(Buffer &buffer, const T *value) {
  constexpr size_t at = kFields.offset_of_field(F);
  static_assert(at + sizeof(T) <= kFields.size);
  if (value != nullptr) std::memcpy(buffer.data() + at, value, sizeof(T));
}

// The length of `text` when it fits a character field of `width`
// characters, else -1.  Reads at most width + 1 bytes.
int32_t fitting_length(const char *text, int16_t width) {
  size_t n = strnlen(text, static_cast<size_t>(width) + 1);
  return n <= static_cast<size_t>(width) ? static_cast<int32_t>(n) : -1;
}

// Blank-pads `length` characters of `text` into character field F.
template <uint16_t F>
void replace_text(Buffer &buffer, const char *text, int32_t length, int16_t width) {
  constexpr size_t at = kFields.offset_of_field(F);
  MOVESPFILL(text, static_cast<int16_t>(length), reinterpret_cast<char *>(buffer.data() + at), width);
}

// Puts the name and the path into the buffer; -10 when either is too long
// for its field, and then nothing is changed.
int32_t replace_texts(Buffer &buffer, const RepositoryRecordChange &change) {
  int32_t name_length = change.name != nullptr ? fitting_length(change.name, kNameWidth) : 0;
  int32_t path_length = change.path != nullptr ? fitting_length(change.path, kPathWidth) : 0;
  if (name_length < 0 || path_length < 0) return TEV_E_ARGUMENT;
  if (change.name != nullptr) replace_text<field::kName>(buffer, change.name, name_length, kNameWidth);
  if (change.path != nullptr) {
    char path[kRecordPathWidth + 1];
    record_path(change.path, static_cast<size_t>(path_length), path);
    replace_text<field::kPath>(buffer, path, fitting_length(path, kPathWidth), kPathWidth);
  }
  return TEV_OK;
}

void replace_values(Buffer &buffer, const RepositoryRecordChange &change) {
  replace<field::kNumpts>(buffer, change.numpts);
  replace<field::kQueueSize>(buffer, change.queue_size);
  replace<field::kFuture>(buffer, change.future);
  replace<field::kPast>(buffer, change.past);
  if (change.filesize != nullptr) {
    int32_t decoded = units::store_size_to_db(*change.filesize);
    replace<field::kFilesize>(buffer, &decoded);
  }
  replace<field::kThreshold>(buffer, change.threshold);
  replace<field::kTimespan>(buffer, change.timespan);
  replace<field::kCache>(buffer, change.cache);
  replace<field::kInsertSize>(buffer, change.insert_size);
}

}  // namespace

int32_t write_repository_parameters(int32_t repository, const RepositoryRecordChange &change) {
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
