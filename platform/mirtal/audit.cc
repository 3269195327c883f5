// The audit trail (ports/mirtal.h): table audit_log, one row per entry,
// appended inside the caller's batch and chained by hash
// (records/audit_entry.h).
#include <cstring>
#include <string>

#include "connection.h"
#include "ports/mirtal.h"
#include "records/audit_entry.h"
#include "audit_log.h"
#include "schema.h"

namespace quill::mirtal {
namespace {

constexpr const char *kColumns =
    "id, time_us, uid, pid, repository_number, fileset_number, user, program, export, repository_name, "
    "fileset_name, field, before, after, hash";

// A prepared statement of this file's own, finalized when it goes out of
// scope (the audit trail is written once per changed field, read rarely).
class Sql {
 public:
  Sql(sqlite3 *db, const std::string &sql) { rc_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr); }
  ~Sql() { sqlite3_finalize(stmt_); }
  Sql(const Sql &) = delete;
  Sql &operator=(const Sql &) = delete;
  bool ok() const { return rc_ == SQLITE_OK; }
  sqlite3_stmt *get() const { return stmt_; }
  void text(int i, const char *s, size_t size) {
    sqlite3_bind_text(stmt_, i, s, static_cast<int>(strnlen(s, size)), SQLITE_TRANSIENT);
  }
  void number(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }

 private:
  sqlite3_stmt *stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

void copy_column(sqlite3_stmt *s, int col, char *to, size_t size) {
  const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
  const size_t n = text == nullptr ? 0 : strnlen(text, size - 1);
  if (n > 0) std::memcpy(to, text, n);
  std::memset(to + n, 0, size - n);
}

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

int16_t append_audit_entry(Connection &c, const MirtalAuditEntry &given) {
  MirtalAuditEntry e = given;
  std::string previous(records::kAuditChainStart);
  {
    Sql last(c.handle(), "SELECT id, hash FROM audit_log ORDER BY id DESC LIMIT 1");
    if (!last.ok()) return MIRTAL_E_DATABASE;
    const int rc = sqlite3_step(last.get());
    e.id = 1;
    if (rc == SQLITE_ROW) {
      e.id = sqlite3_column_int64(last.get(), 0) + 1;
      const auto *h = reinterpret_cast<const char *>(sqlite3_column_text(last.get(), 1));
      previous = h != nullptr ? h : "";
    } else if (rc != SQLITE_DONE) {
      return status_from_sqlite(rc);
    }
  }
  const std::string hash = records::audit_entry_hash(e, previous);
  if (hash.empty()) return MIRTAL_E_DATABASE;
  Sql insert(c.handle(), std::string("INSERT INTO audit_log(") + kColumns +
                             ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
  if (!insert.ok()) return MIRTAL_E_DATABASE;
  insert.number(1, e.id);
  insert.number(2, e.time_us);
  insert.number(3, e.uid);
  insert.number(4, e.pid);
  insert.number(5, e.repository_number);
  insert.number(6, e.fileset_number);
  insert.text(7, e.user, sizeof e.user);
  insert.text(8, e.program, sizeof e.program);
  insert.text(9, e.export_name, sizeof e.export_name);
  insert.text(10, e.repository_name, sizeof e.repository_name);
  insert.text(11, e.fileset_name, sizeof e.fileset_name);
  insert.text(12, e.field, sizeof e.field);
  insert.text(13, e.before, sizeof e.before);
  insert.text(14, e.after, sizeof e.after);
  insert.text(15, hash.c_str(), hash.size() + 1);
  if (const int rc = sqlite3_step(insert.get()); rc != SQLITE_DONE) return status_from_sqlite(rc);
  return MIRTAL_OK;
}

namespace {

int16_t append(Connection &c, const MirtalAuditEntry &given) {
  Transaction t(c, true);
  if (t.status() != MIRTAL_OK) return t.status();
  if (int16_t status = append_audit_entry(c, given); status != MIRTAL_OK) return status;
  return t.commit();
}

int16_t read(Connection &c, const MirtalAuditFilter &f, int64_t after_id, int32_t capacity,
             MirtalAuditEntry *entries, int32_t *count) {
  Transaction t(c, false);
  if (t.status() != MIRTAL_OK) return t.status();
  Sql q(c.handle(), std::string("SELECT ") + kColumns +
                        " FROM audit_log WHERE id > ?1 AND time_us >= ?2 AND (?3 = 0 OR time_us < ?3)"
                        " AND (?4 = 0 OR repository_number = ?4) AND (?5 = 0 OR uid = ?6)"
                        " AND (?7 = '' OR user = ?7) ORDER BY id LIMIT ?8");
  if (!q.ok()) return MIRTAL_E_DATABASE;
  q.number(1, after_id);
  q.number(2, f.since_us);
  q.number(3, f.until_us);
  q.number(4, f.repository_number);
  q.number(5, f.uid_given);
  q.number(6, f.uid);
  q.text(7, f.user, sizeof f.user);
  q.number(8, capacity);
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) read_row(q.get(), &entries[(*count)++]);
  return rc == SQLITE_DONE ? MIRTAL_OK : status_from_sqlite(rc);
}

int16_t verify(Connection &c, int64_t *checked, int64_t *first_bad) {
  Transaction t(c, false);
  if (t.status() != MIRTAL_OK) return t.status();
  Sql q(c.handle(), std::string("SELECT ") + kColumns + " FROM audit_log ORDER BY id");
  if (!q.ok()) return MIRTAL_E_DATABASE;
  std::string previous(records::kAuditChainStart);
  int64_t expected = 1;
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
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
  return rc == SQLITE_DONE ? MIRTAL_OK : status_from_sqlite(rc);
}

}  // namespace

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

}  // extern "C"
