// write_plan.cc - recording and carrying out the record-database writes
// of a change (write_plan.h).
#include "mirror/write_plan.h"

#include <cstring>
#include <type_traits>

#include "ports/mirtal.h"
#include "ports/formats/packing.h"

namespace quill::mirror {
namespace {

enum Op : uint8_t {
  kValues = 1,
  kCreate = 2,
  kHistory = 3,
  kUsable = 4,
  kUnusable = 5,
  kDelete = 6,
  kDeleteOccurrences = 7,
  kOccurrences = 8,
  kAudit = 9
};
constexpr char kVersion = 1;

struct Recorder {
  int depth = 0;
  std::vector<char> plan;
};
thread_local Recorder t_recorder;

void put_bytes(const void *data, size_t size) {
  const auto *p = static_cast<const char *>(data);
  t_recorder.plan.insert(t_recorder.plan.end(), p, p + size);
}
template <class T>
void put(T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  put_bytes(&value, sizeof value);
}
bool recording() { return t_recorder.depth > 0; }

// Reads a plan front to back; every read fails once the bytes run out.
class Reader {
 public:
  Reader(const char *data, size_t size) : at_(data), end_(data + size) {}
  bool done() const { return at_ == end_; }
  template <class T>
  bool get(T *out) {
    return get_bytes(out, sizeof *out);
  }
  bool get_bytes(void *out, size_t size) {
    if (static_cast<size_t>(end_ - at_) < size) return false;
    std::memcpy(out, at_, size);
    at_ += size;
    return true;
  }

 private:
  const char *at_;
  const char *end_;
};

int32_t apply_values(Reader &r) {
  int32_t record = 0;
  int16_t count = 0;
  if (!r.get(&record) || !r.get(&count) || count <= 0 || count > 4096) return kPlanUndecodable;
  std::vector<int32_t> tags(static_cast<size_t>(count));
  std::vector<int16_t> types(static_cast<size_t>(count));
  if (!r.get_bytes(tags.data(), tags.size() * sizeof(int32_t)) ||
      !r.get_bytes(types.data(), types.size() * sizeof(int16_t)))
    return kPlanUndecodable;
  for (int16_t type : types)
    if (records::type_width(type) == 0) return kPlanUndecodable;
  const size_t size = records::packed_size(types.data(), types.size());
  std::vector<uint32_t> values((size + 3) / 4 + 1);  // aligned as the caller's buffers
  if (!r.get_bytes(values.data(), size)) return kPlanUndecodable;
  std::vector<int16_t> errors(tags.size());
  int16_t status = -3;
  WDBVALS(record, count, tags.data(), types.data(), values.data(), errors.data(), &status);
  return status;
}

int32_t apply_create(Reader &r) {
  int32_t record = 0, definition = 0;
  int16_t length = 0;
  if (!r.get(&record) || !r.get(&definition) || !r.get(&length) || length < 0 || length > 255)
    return kPlanUndecodable;
  char name[256];
  if (!r.get_bytes(name, static_cast<size_t>(length))) return kPlanUndecodable;
  int16_t status = -3;
  CREATEREC(record, definition, name, length, &status);
  return status;
}

int32_t apply_one(uint8_t op, Reader &r) {
  int32_t record = 0;
  int16_t status = -3;
  switch (op) {
    case kValues: return apply_values(r);
    case kCreate: return apply_create(r);
    case kHistory: return r.get(&record) ? SetHistoryParamID(record) : kPlanUndecodable;
    case kUsable:
    case kUnusable:
    case kDelete:
      if (!r.get(&record)) return kPlanUndecodable;
      if (op == kUsable) MAKUSABL(record, &status);
      if (op == kUnusable) MAKUNUSA(record, &status);
      if (op == kDelete) DELETREC(record, &status);
      return status;
    case kDeleteOccurrences: {
      int32_t tag = 0;
      int16_t count = 0, occurrence = 0, error = 0;
      if (!r.get(&record) || !r.get(&tag) || !r.get(&count) || !r.get(&occurrence)) return kPlanUndecodable;
      DELOCCS(record, tag, count, occurrence, &error, &status);
      return status;
    }
    case kOccurrences: {
      int16_t count = 0;
      if (!r.get(&record) || !r.get(&count)) return kPlanUndecodable;
      return setNumFilesets(record, count);
    }
    case kAudit: {
      MirtalAuditEntry entry{};
      if (!r.get(&entry)) return kPlanUndecodable;
      return AppendMirtalAuditEntry(&entry);
    }
    default: return kPlanUndecodable;
  }
}

}  // namespace

void begin_plan() {
  if (t_recorder.depth++ == 0) {
    t_recorder.plan.clear();
    t_recorder.plan.push_back(kVersion);
  }
}

std::vector<char> end_plan() {
  if (t_recorder.depth == 0 || --t_recorder.depth > 0) return {};
  std::vector<char> plan;
  plan.swap(t_recorder.plan);
  if (plan.size() <= 1) plan.clear();  // the version byte alone: nothing written
  return plan;
}

int32_t apply_plan(const char *plan, size_t size) {
  if (size == 0) return 0;
  if (plan == nullptr || plan[0] != kVersion) return kPlanUndecodable;
  Reader r(plan + 1, size - 1);
  while (!r.done()) {
    uint8_t op = 0;
    if (!r.get(&op)) return kPlanUndecodable;
    if (int32_t s = apply_one(op, r); s != 0) return s;
  }
  return 0;
}

namespace db {

void write_values(int32_t record_id, int16_t count, const int32_t *tags, const int16_t *types,
                  const void *values, int16_t *errors, int16_t *status) {
  WDBVALS(record_id, count, tags, types, values, errors, status);
  if (*status != 0 || !recording() || count <= 0) return;
  put(kValues);
  put(record_id);
  put(count);
  const auto n = static_cast<size_t>(count);
  put_bytes(tags, n * sizeof(int32_t));
  put_bytes(types, n * sizeof(int16_t));
  put_bytes(values, records::packed_size(types, n));
}

void create_record(int32_t record_id, int32_t definition_id, const char *name, int16_t length,
                   int16_t *status) {
  CREATEREC(record_id, definition_id, name, length, status);
  if (*status != 0 || !recording()) return;
  put(kCreate);
  put(record_id);
  put(definition_id);
  put(length);
  put_bytes(name, static_cast<size_t>(length));
}

int16_t link_history_parameters(int32_t record_id) {
  const int16_t status = SetHistoryParamID(record_id);
  if (status == 0 && recording()) {
    put(kHistory);
    put(record_id);
  }
  return status;
}

namespace {
void record_op(Op op, int32_t record_id, const int16_t *status) {
  if (*status != 0 || !recording()) return;
  put(op);
  put(record_id);
}
}  // namespace

void make_usable(int32_t record_id, int16_t *status) {
  MAKUSABL(record_id, status);
  record_op(kUsable, record_id, status);
}

void make_unusable(int32_t record_id, int16_t *status) {
  MAKUNUSA(record_id, status);
  record_op(kUnusable, record_id, status);
}

void delete_record(int32_t record_id, int16_t *status) {
  DELETREC(record_id, status);
  record_op(kDelete, record_id, status);
}

void delete_occurrences(int32_t record_id, int32_t tag, int16_t count, int16_t occurrence, int16_t *error,
                        int16_t *status) {
  DELOCCS(record_id, tag, count, occurrence, error, status);
  if (*status != 0 || !recording()) return;
  put(kDeleteOccurrences);
  put(record_id);
  put(tag);
  put(count);
  put(occurrence);
}

int16_t set_occurrences(int32_t record_id, int16_t count) {
  const int16_t status = setNumFilesets(record_id, count);
  if (status == 0 && recording()) {
    put(kOccurrences);
    put(record_id);
    put(count);
  }
  return status;
}

int16_t append_audit(const MirtalAuditEntry &entry) {
  const int16_t status = AppendMirtalAuditEntry(&entry);
  if (status == 0 && recording()) {
    put(kAudit);
    put(entry);
  }
  return status;
}

}  // namespace db
}  // namespace quill::mirror
