// Repository records: the instances of the definition DiskHistoryDef.
// A repository record is found by its repository_number field (0x7459)
// through the partial index repository_numbers, so the lookup cost does not
// grow with the number of records.
#include <cstdlib>
#include <vector>

#include "connection.h"
#include "ports/mirtal.h"
#include "record_access.h"
#include "ports/formats/field_tags.h"
#include "schema.h"

namespace quill::mirtal {
namespace {

namespace records = quill::records;

int32_t by_number(Connection &c, uint16_t number, int16_t *status) {
  Query q(c, Stmt::kRecordByRepositoryNumber);
  q.bind(1, static_cast<int16_t>(number));  // stored as the signed 16-bit field value
  const int32_t id = q.next() ? static_cast<int32_t>(q.column_int(0)) : 0;
  *status = q.status();
  return id;
}

int16_t max_number(Connection &c, int16_t *out) {
  Query q(c, Stmt::kMaxRepositoryNumber);
  const int64_t value = q.next() ? q.column_int(0) : 0;
  *out = value > 0 ? static_cast<int16_t>(value) : 0;
  return q.status();
}

int16_t repository_ids(Connection &c, std::vector<int32_t> *ids) {
  int32_t definition = 0;
  if (int16_t status = find_by_name(c, record_name(kDiskHistoryDefName), &definition);
      status != MIRTAL_OK || definition == 0)
    return status;
  Query q(c, Stmt::kListInstances);
  q.bind(1, definition);
  while (q.next()) ids->push_back(static_cast<int32_t>(q.column_int(0)));
  return q.status();
}

int16_t link_history_parameters(Connection &c, int32_t id) {
  Transaction t(c, true);
  if (t.status() != MIRTAL_OK) return t.status();
  int32_t parameters = 0;
  if (int16_t status = find_by_name(c, record_name(kHistoryParametersName), &parameters); status != MIRTAL_OK)
    return status;
  if (parameters == 0) return MIRTAL_E_NOT_FOUND;
  int16_t status = Query(c, Stmt::kSetHistoryParams).bind(1, id).bind(2, parameters).run();
  if (status == MIRTAL_OK && sqlite3_changes(c.handle()) == 0) status = MIRTAL_E_NOT_FOUND;
  if (status != MIRTAL_OK) return status;
  return t.commit();
}

}  // namespace
}  // namespace quill::mirtal

using namespace quill::mirtal;

extern "C" {

// RepositoryRecid: the lowest id of a record whose repository_number
// equals the number (taken as the 16-bit field value); 0 when none or for
// number 0; a negative database status when the database cannot be used.
int32_t RepositoryRecid(uint16_t repository_number) {
  if (repository_number == 0) return 0;
  int32_t id = 0;
  const int16_t status = with_database([&](Connection &c) {
    int16_t s = MIRTAL_OK;
    id = by_number(c, repository_number, &s);
    return s;
  });
  return status != MIRTAL_OK ? status : id;
}

// GetMaxRepositoryNumber: the highest positive repository_number, 0 when
// none; a negative database status when the database cannot be used.
int16_t GetMaxRepositoryNumber(void) {
  int16_t number = 0;
  const int16_t status = with_database([&](Connection &c) { return max_number(c, &number); });
  return status != MIRTAL_OK ? status : number;
}

// getReposStatus / searchReposListForID: 0 and the record's
// repository_status / repository_number (0 when never written);
// MIRTAL_E_NOT_FOUND when the record does not exist or is no repository
// record; MIRTAL_E_ARGUMENT for a null output; or a database status.
int16_t getReposStatus(int32_t record_id, int16_t *repository_status) {
  if (repository_status == nullptr) return MIRTAL_E_ARGUMENT;
  return with_database([&](Connection &c) {
    return read_declared(c, record_id, quill::records::field::kRepositoryStatus, quill::records::type::kInt16,
                         repository_status);
  });
}

int16_t searchReposListForID(int32_t record_id, int16_t *repository_number) {
  if (repository_number == nullptr) return MIRTAL_E_ARGUMENT;
  return with_database([&](Connection &c) {
    return read_declared(c, record_id, quill::records::field::kRepositoryNumber, quill::records::type::kInt16,
                         repository_number);
  });
}

// getReposList: 0 with *list a malloc'ed array of the *count ids of every
// repository record (usable or not, ascending), or null with *count 0 when
// there is none.  On failure *list is null and *count 0; free(*list) is
// always safe.  MIRTAL_E_ARGUMENT, MIRTAL_E_NO_MEMORY or a database status.
int16_t getReposList(int32_t **list, int32_t *count) {
  if (list != nullptr) *list = nullptr;
  if (count != nullptr) *count = 0;
  if (list == nullptr || count == nullptr) return MIRTAL_E_ARGUMENT;
  std::vector<int32_t> ids;
  const int16_t status = with_database([&](Connection &c) { return repository_ids(c, &ids); });
  if (status != MIRTAL_OK || ids.empty()) return status;
  auto *out = static_cast<int32_t *>(std::malloc(ids.size() * sizeof(int32_t)));
  if (out == nullptr) return MIRTAL_E_NO_MEMORY;
  for (size_t i = 0; i < ids.size(); ++i) out[i] = ids[i];
  *list = out;
  *count = static_cast<int32_t>(ids.size());
  return MIRTAL_OK;
}

// SetHistoryParamID: 0, the record linked to HistoryParameters;
// MIRTAL_E_NOT_FOUND when the record or HistoryParameters does not exist;
// or a database status.
int16_t SetHistoryParamID(int32_t record_id) {
  if (record_id <= 0) return MIRTAL_E_NOT_FOUND;
  return with_database([&](Connection &c) { return link_history_parameters(c, record_id); });
}

}  // extern "C"
