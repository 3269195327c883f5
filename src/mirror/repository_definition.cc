#include "mirror/repository_definition.h"

#include <cstring>

#include "records/units.h"
#include "mirror/record_fields.h"
#include "ports/mirtal.h"
#include "ports/quillbase.h"
#include "records/status_codes.h"
#include "records/field_lists.h"

namespace quill::mirror {
namespace {

namespace f = records::field;
namespace t = records::type;

// The 12 header fields of one read, configured or current copies.  Both
// lists share one layout, so one set of offsets serves either.
constexpr std::array<int16_t, 12> kTypes{t::kName,  t::kName,  t::kText, t::kInt32, t::kInt32, t::kInt32,
                                         t::kInt32, t::kInt32, t::kReal, t::kInt32, t::kInt32, t::kInt32};
inline constexpr records::FieldList<12> kConfiguredHeader{
    {f::kRecordName, f::kName, f::kPath, f::kNumpts, f::kQueueSize, f::kFuture, f::kPast, f::kFilesize,
     f::kThreshold, f::kTimespan, f::kCache, f::kInsertSize},
    kTypes};
inline constexpr records::FieldList<12> kCurrentHeader{
    {f::kRecordName, f::kName, f::kCurrentPath, f::kCurrentNumpts, f::kCurrentQueueSize, f::kFuture, f::kPast,
     f::kFilesize, f::kCurrentThreshold, f::kCurrentTimespan, f::kCurrentCache, f::kCurrentInsertSize},
    kTypes};
static_assert(kConfiguredHeader.size == 324);
static_assert(kConfiguredHeader.offsets == kCurrentHeader.offsets);

// Positions in the lists above.
enum : size_t {
  kRecordName,
  kName,
  kPath,
  kNumpts,
  kQueueSize,
  kFuture,
  kPast,
  kFilesize,
  kThreshold,
  kTimespan,
  kCache,
  kInsertSize
};

int32_t record_of(RepositoryRef repository) {
  return repository.by_record_id ? repository.value
                                 : RepositoryRecid(units::repository_key(repository.value));
}

template <class T>
void copy_out(const unsigned char *buffer, size_t position, T *out) {
  if (out != nullptr) std::memcpy(out, buffer + kConfiguredHeader.offsets[position], sizeof *out);
}

// A character field of the buffer as a C string without its padding.
void field_string(const unsigned char *buffer, size_t position, char *out, int16_t width) {
  std::memcpy(out, buffer + kConfiguredHeader.offsets[position], static_cast<size_t>(width));
  makeStringTerminated(out, width);
}

}  // namespace

int32_t read_repository_definition(int32_t selector, RepositoryRef repository, char *name_out, char *path_out,
                                   int32_t *numpts_out, int32_t *queue_size_out, int32_t *future_out,
                                   int32_t *past_out, int32_t *filesize_out, float *threshold_out,
                                   int32_t *timespan_out, int32_t *cache_out, int32_t *insert_size_out) {
  const int32_t record_id = record_of(repository);
  if (record_id <= 0) return TEV_E_NOT_FOUND;

  const auto &fields = selector != 0 ? kConfiguredHeader : kCurrentHeader;
  unsigned char buffer[kConfiguredHeader.size];
  if (int32_t status = read_fields(record_id, fields, buffer); status != 0) return status;

  char record_name[t::kName + 1], name[t::kName + 1];
  field_string(buffer, kRecordName, record_name, t::kName);
  field_string(buffer, kName, name, t::kName);
  const bool rename_pending = selector != 0 && name[0] != '\0' && std::strcmp(name, record_name) != 0;
  if (name_out != nullptr) std::strcpy(name_out, rename_pending ? name : record_name);

  if (path_out != nullptr) {
    char path[t::kText + 1];
    field_string(buffer, kPath, path, t::kText);
    fixHistoryFilePath(path, static_cast<int32_t>(std::strlen(path)), 1);
    std::strcpy(path_out, path);
  }

  copy_out(buffer, kNumpts, numpts_out);
  copy_out(buffer, kQueueSize, queue_size_out);
  copy_out(buffer, kFuture, future_out);
  copy_out(buffer, kPast, past_out);
  if (filesize_out != nullptr) {
    int32_t decoded = 0;
    copy_out(buffer, kFilesize, &decoded);
    *filesize_out = units::db_size_to_store(decoded);
  }
  copy_out(buffer, kThreshold, threshold_out);
  copy_out(buffer, kTimespan, timespan_out);
  copy_out(buffer, kCache, cache_out);
  copy_out(buffer, kInsertSize, insert_size_out);
  return 0;
}

}  // namespace quill::mirror
