#include "mirror/repository_record_create.h"

#include <array>
#include <cstring>

#include "records/units.h"
#include "mirror/history_parameters.h"
#include "mirror/permission_gate.h"
#include "mirror/record_fields.h"
#include "mirror/record_path.h"
#include "ports/mirtal.h"
#include "records/status_codes.h"
#include "records/admin_records.h"
#include "records/field_lists.h"

namespace quill::mirror {
namespace {

namespace field = records::field;
namespace type = records::type;
using records::FieldList;

// The longest name the record database holds.
constexpr size_t kNameWidth = records::type_width(type::kName);

// The 20 header fields written when a repository's record is created, in
// the order of the one write.
inline constexpr FieldList<20> kCreationImageFields{
    {field::kName,
     field::kRepositoryNumber,
     field::kRepositoryStatus,
     field::kPath,
     field::kCurrentPath,
     field::kNumpts,
     field::kCurrentNumpts,
     field::kQueueSize,
     field::kCurrentQueueSize,
     field::kFuture,
     field::kPast,
     field::kFilesize,
     field::kThreshold,
     field::kCurrentThreshold,
     field::kTimespan,
     field::kCurrentTimespan,
     field::kCache,
     field::kCurrentCache,
     field::kInsertSize,
     field::kCurrentInsertSize},
    {type::kName,  type::kInt16, type::kInt16, type::kText,  type::kText,  type::kInt32, type::kInt32,
     type::kInt32, type::kInt32, type::kInt32, type::kInt32, type::kInt32, type::kReal,  type::kReal,
     type::kInt32, type::kInt32, type::kInt32, type::kInt32, type::kInt32, type::kInt32}};

// The nine HistoryParameters defaults of a new record, read in one call.
inline constexpr FieldList<9> kCreationDefaultFields{
    {field::kDefaultNumpts, field::kDefaultQueueSize, field::kDefaultFilesize, field::kDefaultThreshold,
     field::kDefaultTimespan, field::kDefaultFuture, field::kDefaultPast, field::kDefaultCache,
     field::kDefaultInsertSize},
    {type::kInt32, type::kInt32, type::kInt32, type::kReal, type::kInt32, type::kInt32, type::kInt32,
     type::kInt32, type::kInt32}};

static_assert(kCreationImageFields.size == 592);
static_assert(kCreationImageFields.offset_of_field(field::kPath) == 20);
static_assert(kCreationImageFields.offset_of_field(field::kNumpts) == 532);
static_assert(kCreationDefaultFields.size == 36);

template <size_t N>
constexpr size_t index_of(const FieldList<N> &list, uint16_t f) {
  for (size_t i = 0; i < N; ++i)
    if (records::field_of(list.tags[i]) == f) return i;
  return N;
}

// The value buffer of one fixed field list.  Fields are named at compile
// time, so a field that is not in the list or a value of the wrong width
// does not compile.
template <const auto &List>
class ValueBuffer {
 public:
  template <uint16_t Field, class T>
  void put(T value) {
    static_assert(sizeof(T) == width<Field>());
    std::memcpy(bytes_.data() + offset<Field>(), &value, sizeof value);
  }
  template <uint16_t Field, class T>
  T get() const {
    static_assert(sizeof(T) == width<Field>());
    T value;
    std::memcpy(&value, bytes_.data() + offset<Field>(), sizeof value);
    return value;
  }
  // A character field, blank-padded to its width from text (null: blanks).
  template <uint16_t Field>
  void put_chars(const char *text) {
    constexpr size_t w = width<Field>();
    static_assert(List.types[index<Field>()] > 0);
    MOVESPFILL(text, text == nullptr ? 0 : static_cast<int16_t>(strnlen(text, w)),
               reinterpret_cast<char *>(bytes_.data() + offset<Field>()), static_cast<int16_t>(w));
  }
  void *data() { return bytes_.data(); }
  const void *data() const { return bytes_.data(); }

 private:
  template <uint16_t Field>
  static constexpr size_t index() {
    constexpr size_t i = index_of(List, Field);
    static_assert(i < List.count(), "field not in the list");
    return i;
  }
  template <uint16_t Field>
  static constexpr size_t offset() {
    return List.offsets[index<Field>()];
  }
  template <uint16_t Field>
  static constexpr size_t width() {
    return records::type_width(List.types[index<Field>()]);
  }

  std::array<unsigned char, List.size> bytes_{};
};

using CreationImage = ValueBuffer<kCreationImageFields>;
using CreationDefaults = ValueBuffer<kCreationDefaultFields>;

// The image of a new record from the HistoryParameters defaults: blank
// names and paths, status 3, both copies of every value at its default.
int32_t default_image(CreationImage *image) {
  const int32_t id = history_parameters_record_id();
  if (id <= 0) return TEV_E_NOT_FOUND;
  CreationDefaults d;
  if (int32_t s = read_fields(id, kCreationDefaultFields, d.data()); s != TEV_OK) return s;

  image->put_chars<field::kName>(nullptr);
  image->put<field::kRepositoryNumber>(int16_t{0});
  image->put<field::kRepositoryStatus>(static_cast<int16_t>(REPOSITORY_CREATED));
  image->put_chars<field::kPath>(nullptr);
  image->put_chars<field::kCurrentPath>(nullptr);
  const auto numpts = d.get<field::kDefaultNumpts, int32_t>();
  image->put<field::kNumpts>(numpts);
  image->put<field::kCurrentNumpts>(numpts);
  const auto queue_size = d.get<field::kDefaultQueueSize, int32_t>();
  image->put<field::kQueueSize>(queue_size);
  image->put<field::kCurrentQueueSize>(queue_size);
  image->put<field::kFuture>(d.get<field::kDefaultFuture, int32_t>());
  image->put<field::kPast>(d.get<field::kDefaultPast, int32_t>());
  image->put<field::kFilesize>(d.get<field::kDefaultFilesize, int32_t>());
  const auto threshold = d.get<field::kDefaultThreshold, float>();
  image->put<field::kThreshold>(threshold);
  image->put<field::kCurrentThreshold>(threshold);
  const auto timespan = d.get<field::kDefaultTimespan, int32_t>();
  image->put<field::kTimespan>(timespan);
  image->put<field::kCurrentTimespan>(timespan);
  const auto cache = d.get<field::kDefaultCache, int32_t>();
  image->put<field::kCache>(cache);
  image->put<field::kCurrentCache>(cache);
  const auto insert_size = d.get<field::kDefaultInsertSize, int32_t>();
  image->put<field::kInsertSize>(insert_size);
  image->put<field::kCurrentInsertSize>(insert_size);
  return TEV_OK;
}

// The caller's path, terminated after at most 255 characters and
// normalised, into both path fields.  The caller's buffer is not changed.
void put_path(const char *path, CreationImage *image) {
  char normalised[kRecordPathWidth + 1];
  record_path(path, strnlen(path, kRecordPathWidth), normalised);
  image->put_chars<field::kPath>(normalised);
  image->put_chars<field::kCurrentPath>(normalised);
}

// Puts a given value into the image's fields when min <= value <= max;
// else returns `refusal` (a NaN real is refused).  A null value is 0.
template <uint16_t... Fields, class T>
int32_t put_checked(const T *given, T value, T min, T max, int32_t refusal, CreationImage *image) {
  if (given == nullptr) return TEV_OK;
  if (!units::within(value, min, max)) return refusal;
  (image->put<Fields>(value), ...);
  return TEV_OK;
}

template <class T>
T value_or_zero(const T *given) {
  return given != nullptr ? *given : T{};
}

// The caller's values, checked against the database limits (time values
// in tenths; the file size decoded and compared with decoded limits).
int32_t put_values(const RepositoryRecordValues &v, const TuningParameters &lim, CreationImage *image) {
  int32_t s = put_checked<field::kNumpts, field::kCurrentNumpts>(
      v.numpts, value_or_zero(v.numpts), lim.min_numpts, lim.max_numpts, TEV_E_NUMPTS_RANGE, image);
  if (s == TEV_OK)
    s = put_checked<field::kQueueSize, field::kCurrentQueueSize>(v.queue_size, value_or_zero(v.queue_size),
                                                                 lim.min_queue_size, lim.max_queue_size,
                                                                 TEV_E_QUEUE_SIZE_RANGE, image);
  if (s == TEV_OK)
    s = put_checked<field::kFuture>(v.future, value_or_zero(v.future), lim.min_future, lim.max_future,
                                    TEV_E_FUTURE_RANGE, image);
  if (s == TEV_OK)
    s = put_checked<field::kPast>(v.past, value_or_zero(v.past), lim.min_past, lim.max_past, TEV_E_PAST_RANGE,
                                  image);
  if (s == TEV_OK)
    s = put_checked<field::kFilesize>(v.filesize, units::store_size_to_db(value_or_zero(v.filesize)),
                                      units::store_size_to_db(lim.min_filesize),
                                      units::store_size_to_db(lim.max_filesize), TEV_E_FILESIZE_RANGE, image);
  if (s == TEV_OK)
    s = put_checked<field::kThreshold, field::kCurrentThreshold>(v.threshold, value_or_zero(v.threshold),
                                                                 lim.min_threshold, lim.max_threshold,
                                                                 TEV_E_THRESHOLD_RANGE, image);
  if (s == TEV_OK)
    s = put_checked<field::kTimespan, field::kCurrentTimespan>(v.timespan, value_or_zero(v.timespan),
                                                               lim.min_timespan, lim.max_timespan,
                                                               TEV_E_TIMESPAN_RANGE, image);
  if (s == TEV_OK)
    s = put_checked<field::kCache, field::kCurrentCache>(v.cache, value_or_zero(v.cache), lim.min_cache,
                                                         lim.max_cache, TEV_E_CACHE_RANGE, image);
  if (s == TEV_OK)
    s = put_checked<field::kInsertSize, field::kCurrentInsertSize>(
        v.insert_size, value_or_zero(v.insert_size), lim.min_insert_size, lim.max_insert_size,
        TEV_E_INSERT_SIZE_RANGE, image);
  return s;
}

// Writes the 20 creation fields in one write.  A record id of 0 or less
// writes nothing and gives -3.
int32_t write_image(int32_t record_id, const CreationImage &image) {
  if (record_id <= 0) return TEV_E_NOT_FOUND;
  return write_fields(record_id, kCreationImageFields, image.data());
}

// The definition record of repository records: DiskHistoryDef by name,
// else the first definition record the database lists; 0 when none.
int32_t repository_definition_id() {
  constexpr char kName[] = "DiskHistoryDef";
  if (int32_t id = NAME2RECID(kName, static_cast<int16_t>(sizeof kName - 1)); id > 0) return id;
  int32_t ids[1] = {0};
  int16_t unused_1 = 0, unused_2 = 0, status = 0, found = 0;
  GETRECORDLIST(1, -18, 0, 1, 0, 0, 1, 0, ids, &unused_1, &unused_2, &status, &found);
  return found > 0 ? ids[0] : 0;
}

// Creates a new usable record named `name`, linked to HistoryParameters.
// Gives its id; returns 0, -3 or the database's status.
int32_t create_record(const char *name, int32_t *record_id) {
  const int32_t definition = repository_definition_id();
  if (definition <= 0) return TEV_E_NOT_FOUND;
  int32_t id = 1;
  NXTFREE(0, &id);
  if (id == 0) return TEV_E_NOT_FOUND;
  char padded[kNameWidth];
  MOVESPFILL(name, static_cast<int16_t>(std::strlen(name)), padded, sizeof padded);
  int16_t status = TEV_E_NOT_FOUND;
  CREATEREC(id, definition, padded, sizeof padded, &status);
  if (status != TEV_OK) return status;
  if (int16_t s = SetHistoryParamID(id); s != TEV_OK) return s;
  status = TEV_E_NOT_FOUND;
  MAKUSABL(id, &status);
  if (status != TEV_OK) return status;
  *record_id = id;
  return TEV_OK;
}

// The record the image goes into: a new one when no record has the name,
// else the existing record when it is a repository record not in use.  A
// record of that name that the database does not confirm as a free
// repository record (in use, or not a repository record at all) is never
// overwritten: -7.
int32_t record_for(const char *name, int32_t *record_id) {
  int32_t found = 0;
  int16_t status = TEV_E_NOT_FOUND;
  DECODNAM(name, static_cast<int16_t>(std::strlen(name)), &found, &status);
  if (status == TEV_E_NOT_FOUND) return create_record(name, record_id);
  if (status != TEV_OK) return status;
  if (found <= 0) return TEV_E_NOT_FOUND;
  int16_t in_use = 0;
  if (getReposStatus(found, &in_use) != TEV_OK || in_use != 0) return TEV_E_EXISTS;
  *record_id = found;
  return TEV_OK;
}

}  // namespace

int32_t create_repository_record(uint16_t repository_number, const RepositoryRecordValues &values) {
  if (int32_t s = check_configure_permission(); s != TEV_OK) return s;
  CreationImage image;
  if (int32_t s = default_image(&image); s != TEV_OK) return s;
  TuningParameters limits{};
  if (int32_t s = read_history_parameters(&limits); s != TEV_OK) return s;
  if (values.path != nullptr) put_path(values.path, &image);
  if (int32_t s = put_values(values, limits, &image); s != TEV_OK) return s;
  if (values.name == nullptr || strnlen(values.name, kNameWidth + 1) > kNameWidth) return TEV_E_ARGUMENT;

  int32_t record_id = 0;
  if (int32_t s = record_for(values.name, &record_id); s != TEV_OK) return s;
  image.put<field::kRepositoryNumber>(static_cast<int16_t>(repository_number));
  return write_image(record_id, image);
}

}  // namespace quill::mirror
