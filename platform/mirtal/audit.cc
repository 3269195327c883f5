// The audit trail (ports/mirtal.h): table audit_log, one row per entry,
// appended inside the caller's batch and chained by hash
// (ports/formats/audit_entry.h).
#include <cstring>
#include <string>

#include "connection.h"
#include "ports/mirtal.h"
#include "ports/formats/audit_entry.h"
#include "audit_log.h"
#include "schema.h"
#include "statements.h"

namespace quill::mirtal {
namespace {

// Fills the whole field: at most size - 1 bytes of text, then zeros to the end, so the result is
// terminated and keeps nothing from an earlier use of the buffer. A NULL column gives an empty
// text. With size 72, a 64-character text is followed by 8 zero bytes.
void copy_column(sqlite3_stmt *s, int col, char *to, size_t size) {
  const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
  const size_t n = text == nullptr ? 0 : strnlen(text, size - 1);
  if (n > 0) std::memcpy(to, text, n);
  std::memset(to + n, 0, size - n);
}

// Reads by position, so the statements behind read and verify must both select the fifteen columns
// in the order of the table in ensure_audit_log.
void read_row(sqlite3_stmt *s, MirtalAuditEntry *e) {
  e->id = sqlite3_column_int64(s, 0);
  e->time_us = sqlite3_column_int64(s, 1);
  e->uid = static_cast<int32_t>(sqlite3_column_int64(s, 2));
  e->pid = static_cast<int32_t>(sqlite3_column_int64(s, 3));
  e->repository_number = static_cast<int32_t>(sqlite3_column_int64(s, 4));
  e->fileset_number = static_cast<int32_t>(sqlite3_column_int64(s, 5));
  copy_column(s, 6, e->user, sizeof e->user);
  copy_column(s, 7, e->program, sizeof e->program);
  copy_column(s, 8, e->export_name, sizeof e->export_name);
  copy_column(s, 9, e->repository_name, sizeof e->repository_name);
  copy_column(s, 10, e->fileset_name, sizeof e->fileset_name);
  copy_column(s, 11, e->field, sizeof e->field);
  copy_column(s, 12, e->before, sizeof e->before);
  copy_column(s, 13, e->after, sizeof e->after);
  copy_column(s, 14, e->hash, sizeof e->hash);
}

}  // namespace

// The id in `given` is ignored. The last row is read and the new one inserted in two steps, so the
// caller's write transaction must cover both, or two writers could take the same id and
// predecessor.
int16_t append_audit_entry(Connection &c, const MirtalAuditEntry &given) {
  MirtalAuditEntry e = given;
  std::string previous(records::kAuditChainStart);
  {
    // An empty table gives id 1 and the chain's start value; after a last id of 41 the entry
    // becomes 42. The block ends the query, which resets its statement before the insert.
    Query last(c, Stmt::kAuditLast);
    e.id = 1;
    if (last.next()) {
      e.id = last.column_int(0) + 1;
      const auto *h = reinterpret_cast<const char *>(sqlite3_column_text(last.get(), 1));
      previous = h != nullptr ? h : "";
    }
    // next() also returns false on an error; without this check a failed read would pass for an
    // empty table and restart the numbering at 1.
    if (last.status() != MIRTAL_OK) return last.status();
  }
  // Computed once the id is set, because verify recomputes the hash from the stored row, id
  // included.
  const std::string hash = records::audit_entry_hash(e, previous);
  if (hash.empty()) return MIRTAL_E_DATABASE;
  Query insert(c, Stmt::kAuditInsert);
  insert.bind(1, e.id).bind(2, e.time_us).bind(3, e.uid).bind(4, e.pid);
  insert.bind(5, e.repository_number).bind(6, e.fileset_number);
  insert.bind_text(7, e.user, sizeof e.user).bind_text(8, e.program, sizeof e.program);
  insert.bind_text(9, e.export_name, sizeof e.export_name);
  insert.bind_text(10, e.repository_name, sizeof e.repository_name);
  insert.bind_text(11, e.fileset_name, sizeof e.fileset_name).bind_text(12, e.field, sizeof e.field);
  insert.bind_text(13, e.before, sizeof e.before).bind_text(14, e.after, sizeof e.after);
  insert.bind_text(15, hash.c_str(), hash.size() + 1);
  // A failed bind surfaces here too: the query keeps its first error and is then not stepped.
  return insert.run();
}

namespace {

// Inside a batch the transaction is a savepoint, so a failed entry is undone without losing the
// batch's earlier work. The early returns roll back through the destructor.
int16_t append(Connection &c, const MirtalAuditEntry &given) {
  Transaction t(c, true);
  if (t.status() != MIRTAL_OK) return t.status();
  if (int16_t status = append_audit_entry(c, given); status != MIRTAL_OK) return status;
  return t.commit();
}

// The loop does not check the array's end itself; it relies on the statement returning at most
// `capacity` rows, bound as parameter 8. On an error, *count still tells how many entries were
// filled.
int16_t read(Connection &c, const MirtalAuditFilter &f, int64_t after_id, int32_t capacity,
             MirtalAuditEntry *entries, int32_t *count) {
  Transaction t(c, false);
  if (t.status() != MIRTAL_OK) return t.status();
  Query q(c, Stmt::kAuditRead);
  q.bind(1, after_id).bind(2, f.since_us).bind(3, f.until_us).bind(4, f.repository_number);
  q.bind(5, f.uid_given).bind(6, f.uid).bind_text(7, f.user, sizeof f.user).bind(8, capacity);
  while (q.next()) read_row(q.get(), &entries[(*count)++]);
  return q.status();
}

// Stops at the first row that breaks the numbering or the chain. Ids 1, 2, 4 give *checked 3 and
// *first_bad 4. A broken chain still returns MIRTAL_OK; the status only tells whether the log
// could be read.
int16_t verify(Connection &c, int64_t *checked, int64_t *first_bad) {
  Transaction t(c, false);
  if (t.status() != MIRTAL_OK) return t.status();
  Query q(c, Stmt::kAuditAll);
  std::string previous(records::kAuditChainStart);
  int64_t expected = 1;
  while (q.next()) {
    MirtalAuditEntry e{};
    read_row(q.get(), &e);
    ++*checked;
    if (e.id != expected || records::audit_entry_hash(e, previous) != e.hash) {
      *first_bad = e.id;
      return MIRTAL_OK;
    }
    previous = e.hash;
    ++expected;
  }
  return q.status();
}

// An empty log leaves the outputs as the caller preset them: id 0 and an empty hash.
int16_t tail(Connection &c, int64_t *id, char *hash) {
  Transaction t(c, false);
  if (t.status() != MIRTAL_OK) return t.status();
  Query last(c, Stmt::kAuditLast);
  if (last.next()) {
    *id = last.column_int(0);
    copy_column(last.get(), 1, hash, 72);
  }
  return last.status();
}

}  // namespace

// Returns an SQLite code, not a MIRTAL status. An existing table is left as it is, so a column
// added here does not reach older databases.
int ensure_audit_log(sqlite3 *db) {
  return sqlite3_exec(db,
                      "CREATE TABLE IF NOT EXISTS audit_log(id INTEGER PRIMARY KEY, time_us INTEGER NOT NULL,"
                      " uid INTEGER NOT NULL, pid INTEGER NOT NULL, repository_number INTEGER NOT NULL,"
                      " fileset_number INTEGER NOT NULL, user TEXT NOT NULL, program TEXT NOT NULL,"
                      " export TEXT NOT NULL, repository_name TEXT NOT NULL, fileset_name TEXT NOT NULL,"
                      " field TEXT NOT NULL, before TEXT NOT NULL, after TEXT NOT NULL, hash TEXT NOT NULL)",
                      nullptr, nullptr, nullptr);
}

}  // namespace quill::mirtal

using namespace quill::mirtal;

extern "C" {

int16_t AppendMirtalAuditEntry(const MirtalAuditEntry *entry) {
  if (entry == nullptr) return MIRTAL_E_ARGUMENT;
  return with_database([&](Connection &c) { return append(c, *entry); });
}

int16_t ReadMirtalAuditLog(const MirtalAuditFilter *filter, int64_t after_id, int32_t capacity,
                           MirtalAuditEntry *entries, int32_t *count) {
  // A null `entries` is accepted only with capacity 0.
  if (filter == nullptr || count == nullptr || capacity < 0 || (capacity > 0 && entries == nullptr))
    return MIRTAL_E_ARGUMENT;
  *count = 0;
  return with_database([&](Connection &c) { return read(c, *filter, after_id, capacity, entries, count); });
}

int16_t VerifyMirtalAuditLog(int64_t *checked, int64_t *first_bad) {
  if (checked == nullptr || first_bad == nullptr) return MIRTAL_E_ARGUMENT;
  *checked = 0;
  *first_bad = 0;
  return with_database([&](Connection &c) { return verify(c, checked, first_bad); });
}

int16_t GetMirtalAuditTail(int64_t *id, char *hash) {
  if (id == nullptr || hash == nullptr) return MIRTAL_E_ARGUMENT;
  *id = 0;
  // The caller's buffer must hold 72 bytes, the size tail also fills.
  std::memset(hash, 0, 72);
  return with_database([&](Connection &c) { return tail(c, id, hash); });
}

}  // extern "C"
