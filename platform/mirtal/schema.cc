/*
 * Brings an opened SQLite database to the layout the library expects, creating the content when it
 * is empty and adding later tables and columns when they are missing. Control starts in
 * ensure_schema: a count of schema objects decides on creation, then the format is checked, then
 * each addition runs. The format check comes before the additions, so a database with another
 * format is refused before they alter it. Creation and the free-id and repeat-count additions each
 * run in a write transaction that repeats its test under the lock, so several processes may open
 * the same file at once. Helpers pass SQLite result codes upward, and ensure_schema turns them
 * into MIRTAL statuses.
 */
#include "schema.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <array>
#include <vector>

#include "connection.h"
#include "mirtal_admin.h"
#include "ports/formats/field_lists.h"
#include "ports/formats/field_tags.h"
#include "values.h"

namespace quill::mirtal {
namespace {

namespace field = quill::records::field;
namespace type = quill::records::type;

// The partial index repository_numbers spells the field as a decimal literal: 29785 is 0x7459, the
// repository_number field. SQLite uses such an index only for queries whose WHERE clause implies
// field = 29785 AND occurrence = 0, so the literal and those queries must change together. The
// free_ids table and the columns repeat_count and last_us are absent here because the ensure_
// steps add them to new databases too.
constexpr const char *kCreateTables =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
    "CREATE TABLE records("
    "  id INTEGER PRIMARY KEY CHECK (id > 0),"
    "  name BLOB NOT NULL UNIQUE,"
    "  definition_id INTEGER NOT NULL,"
    "  usable INTEGER NOT NULL DEFAULT 0,"
    "  occurrences INTEGER NOT NULL DEFAULT 0,"
    "  history_params_id INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX records_by_definition ON records(definition_id, id);"
    "CREATE TABLE fields("
    "  definition_id INTEGER NOT NULL, field INTEGER NOT NULL,"
    "  type INTEGER NOT NULL, repeat INTEGER NOT NULL,"
    "  PRIMARY KEY (definition_id, field)) WITHOUT ROWID;"
    "CREATE TABLE field_values("
    "  record_id INTEGER NOT NULL, field INTEGER NOT NULL, occurrence INTEGER NOT NULL, value,"
    "  PRIMARY KEY (record_id, field, occurrence)) WITHOUT ROWID;"
    "CREATE INDEX repository_numbers ON field_values(value, record_id)"
    "  WHERE field = 29785 AND occurrence = 0;"
    "CREATE TABLE permissions(uid INTEGER PRIMARY KEY, bits INTEGER NOT NULL);"
    "CREATE TABLE events("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT, time_us INTEGER NOT NULL,"
    "  uid INTEGER NOT NULL, pid INTEGER NOT NULL, process TEXT NOT NULL,"
    "  source INTEGER NOT NULL, severity INTEGER NOT NULL, event INTEGER NOT NULL,"
    "  arg_1 INTEGER NOT NULL, arg_2 INTEGER NOT NULL, arg_3 INTEGER NOT NULL,"
    "  arg_4 INTEGER NOT NULL, arg_5 INTEGER NOT NULL);";

// Wall-clock time in microseconds since the epoch: 2 seconds and 5 microseconds give 2000005. The
// seconds are widened before the multiplication so that the product is computed in 64 bits.
int64_t now_us() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

// Runs one statement with integer and blob parameters to completion.
class Exec {
 public:
  // A failed prepare leaves stmt_ null and its code in rc_. Callers may still bind, since SQLite
  // answers a bind on a null statement with SQLITE_MISUSE, and run() then reports the original
  // error.
  Exec(sqlite3 *db, const char *sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Exec() { sqlite3_finalize(stmt_); }
  // Each object owns its statement; a copy would finalize the same one twice.
  Exec(const Exec &) = delete;
  Exec &operator=(const Exec &) = delete;
  sqlite3_stmt *get() const { return stmt_; }
  // Steps once, resets, and returns the first error (SQLITE_OK if none).
  int run() {
    if (rc_ != SQLITE_OK) return rc_;
    int rc = sqlite3_step(stmt_);
    // The reset lets a loop bind new values and run the same statement again. Bindings survive a
    // reset, so every parameter that changes must be bound again. The result was taken from the
    // step beforehand.
    sqlite3_reset(stmt_);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
  }

 private:
  sqlite3_stmt *stmt_ = nullptr;
  int rc_;
};

// Built-in records start usable, unlike those from CREATEREC, so DELETREC refuses them until they
// are taken out of use. The columns not listed take their default of 0.
int insert_record(sqlite3 *db, int32_t id, const char *name, int32_t definition_id) {
  Exec q(db, "INSERT INTO records(id, name, definition_id, usable) VALUES(?1, ?2, ?3, 1)");
  const RecordName n = record_name(name);
  sqlite3_bind_int64(q.get(), 1, id);
  sqlite3_bind_blob(q.get(), 2, n.data(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(q.get(), 3, definition_id);
  return q.run();
}

// Binds all four parameters on each call because q is shared by the whole series of declarations.
// Declaring a field twice for one definition breaks the primary key and returns an error.
int declare(Exec &q, int32_t definition_id, uint16_t f, int16_t t, bool repeat) {
  sqlite3_bind_int64(q.get(), 1, definition_id);
  sqlite3_bind_int64(q.get(), 2, f);
  sqlite3_bind_int64(q.get(), 3, t);
  sqlite3_bind_int64(q.get(), 4, repeat ? 1 : 0);
  return q.run();
}

// Header fields are declared as single values and occurrence fields as repeating ones, both under
// DiskHistoryDef. Each loop condition tests rc, so the first error skips all later declarations
// and is returned.
int declare_definitions(sqlite3 *db) {
  Exec q(db, "INSERT INTO fields(definition_id, field, type, repeat) VALUES(?1, ?2, ?3, ?4)");
  int rc = SQLITE_OK;
  const auto &header = records::kRepositoryRecordHeaderFields;
  for (size_t i = 0; i < header.count() && rc == SQLITE_OK; ++i)
    rc = declare(q, kDiskHistoryDefId, records::field_of(header.tags[i]), header.types[i], false);
  const auto &occ = records::kOccurrenceFields;
  for (size_t i = 0; i < occ.count() && rc == SQLITE_OK; ++i)
    rc = declare(q, kDiskHistoryDefId, records::field_of(occ.tags[i]), occ.types[i], true);
  // The record name is declared on its own because kHistoryParameterFields supplies only the other
  // fields; seed_history_parameters stores no value for it.
  if (rc == SQLITE_OK) rc = declare(q, kHistoryParamDefId, field::kRecordName, type::kName, false);
  const auto &hp = records::kHistoryParameterFields;
  for (size_t i = 0; i < hp.count() && rc == SQLITE_OK; ++i)
    rc = declare(q, kHistoryParamDefId, records::field_of(hp.tags[i]), hp.types[i], false);
  return rc;
}

// The 41 HistoryParameters values, every byte zero.
int seed_history_parameters(sqlite3 *db) {
  Exec q(db, "INSERT INTO field_values(record_id, field, occurrence, value) VALUES(?1, ?2, 0, ?3)");
  const auto &hp = records::kHistoryParameterFields;
  // One zeroed buffer laid out like the parameter structure: offsets[i] locates field i in it, and
  // bind_value reads it there according to its type.
  const std::vector<unsigned char> zeros(hp.size, 0);
  int rc = SQLITE_OK;
  for (size_t i = 0; i < hp.count() && rc == SQLITE_OK; ++i) {
    sqlite3_bind_int64(q.get(), 1, kHistoryParametersId);
    sqlite3_bind_int64(q.get(), 2, records::field_of(hp.tags[i]));
    rc = bind_value(q.get(), 3, hp.types[i], zeros.data() + hp.offsets[i]);
    if (rc == SQLITE_OK) rc = q.run();
  }
  return rc;
}

// The owner of the database file, recorded as its creator (for the
// record only: it gives no right).  SQLITE_CANTOPEN when the file cannot be
// examined.
int creator_uid(sqlite3 *db, int64_t *uid) {
  // A database without a file behind it, such as an in-memory one, also ends in SQLITE_CANTOPEN,
  // and creation then fails.
  const char *path = sqlite3_db_filename(db, "main");
  struct stat st {};
  if (path == nullptr || stat(path, &st) != 0) return SQLITE_CANTOPEN;
  *uid = static_cast<int64_t>(st.st_uid);
  return SQLITE_OK;
}

int seed_meta_and_creator(sqlite3 *db) {
  int64_t creator = 0;
  if (int rc = creator_uid(db, &creator); rc != SQLITE_OK) return rc;
  Exec meta(db, "INSERT INTO meta(key, value) VALUES(?1, ?2)");
  const std::pair<const char *, int64_t> rows[] = {
      {"format", kFormat}, {"creator_uid", creator}, {"created_us", now_us()}};
  for (const auto &[key, value] : rows) {
    // SQLITE_STATIC makes SQLite keep the pointer without copying, which suits these keys because
    // string literals outlive the statement.
    sqlite3_bind_text(meta.get(), 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_int64(meta.get(), 2, value);
    if (int rc = meta.run(); rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// Must run inside the caller's transaction, since a failure midway leaves the earlier steps for
// the caller to roll back. The tables come first because every later step inserts into them.
int create_content(sqlite3 *db) {
  int rc = sqlite3_exec(db, kCreateTables, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = seed_meta_and_creator(db);
  if (rc == SQLITE_OK) rc = insert_record(db, kDiskHistoryDefId, kDiskHistoryDefName, 0);
  if (rc == SQLITE_OK) rc = insert_record(db, kHistoryParamDefId, kHistoryParamDefName, 0);
  if (rc == SQLITE_OK)
    rc = insert_record(db, kHistoryParametersId, kHistoryParametersName, kHistoryParamDefId);
  if (rc == SQLITE_OK) rc = declare_definitions(db);
  if (rc == SQLITE_OK) rc = seed_history_parameters(db);
  return rc;
}

// Number of schema objects; -1 on error with *rc set.
int64_t schema_objects(sqlite3 *db, int *rc) {
  Exec q(db, "SELECT count(*) FROM sqlite_master");
  *rc = q.get() == nullptr ? sqlite3_errcode(db) : sqlite3_step(q.get());
  // A count always yields one row, even when it is 0, so any other result is an error. The -1
  // keeps a failure from looking like an empty database.
  if (*rc != SQLITE_ROW) return -1;
  *rc = SQLITE_OK;
  return sqlite3_column_int64(q.get(), 0);
}

// Creates the content inside one write transaction unless another process
// has created it in the meantime.
int create_if_empty(sqlite3 *db) {
  // IMMEDIATE takes the write lock before the count. A process that waited here while another
  // created the content then counts more than 0 objects, skips creation and commits an empty
  // transaction.
  int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  int64_t objects = schema_objects(db, &rc);
  if (rc == SQLITE_OK && objects == 0) rc = create_content(db);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  // The result of the rollback is ignored so that rc keeps the first error. With everything
  // undone, the next open finds an empty database and starts again.
  if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return rc;
}

int16_t check_format(sqlite3 *db) {
  sqlite3_stmt *stmt = nullptr;
  // A database that has tables but no meta table fails already at the prepare and is reported as a
  // wrong format.
  if (sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE key = 'format'", -1, &stmt, nullptr) != SQLITE_OK)
    return MIRTAL_E_FORMAT;
  const int rc = sqlite3_step(stmt);
  // Read before the finalize, which discards the row. A missing format row gives SQLITE_DONE and
  // ends as MIRTAL_E_FORMAT, while a failing step keeps its own status.
  const bool ok = rc == SQLITE_ROW && sqlite3_column_int64(stmt, 0) == kFormat;
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return status_from_sqlite(rc);
  return ok ? MIRTAL_OK : MIRTAL_E_FORMAT;
}

// The free ids: ranges [lo, hi] of ids no record has, the last one up to
// the highest 32-bit id.  Triggers keep them as records come and go, so
// that NXTFREE finds the lowest free id in O(log n) instead of walking the
// records from its start.  A database made before the table existed gets
// it, filled from its records, the first time it is opened.
constexpr const char *kFreeIdsTable =
    "CREATE TABLE free_ids(lo INTEGER PRIMARY KEY, hi INTEGER NOT NULL);"
    "INSERT INTO free_ids(lo, hi) SELECT lo, hi FROM ("
    "  SELECT 1 AS lo, COALESCE((SELECT min(id) FROM records), 2147483648) - 1 AS hi"
    "  UNION ALL"
    "  SELECT id + 1, COALESCE(lead(id) OVER (ORDER BY id), 2147483648) - 1 FROM records"
    ") WHERE lo <= hi;"
    "CREATE TRIGGER free_ids_take AFTER INSERT ON records BEGIN"
    "  INSERT INTO free_ids(lo, hi) SELECT NEW.id + 1, f.hi FROM free_ids f"
    "    WHERE f.lo = (SELECT lo FROM free_ids WHERE lo <= NEW.id ORDER BY lo DESC LIMIT 1)"
    "    AND f.hi > NEW.id;"
    "  UPDATE free_ids SET hi = NEW.id - 1"
    "    WHERE lo = (SELECT lo FROM free_ids WHERE lo <= NEW.id ORDER BY lo DESC LIMIT 1)"
    "    AND hi >= NEW.id;"
    "  DELETE FROM free_ids WHERE lo = NEW.id AND hi < lo;"
    "END;"
    "CREATE TRIGGER free_ids_give AFTER DELETE ON records BEGIN"
    "  INSERT OR IGNORE INTO free_ids(lo, hi) VALUES(OLD.id, OLD.id);"
    "  UPDATE free_ids SET hi = (SELECT hi FROM free_ids WHERE lo = OLD.id + 1)"
    "    WHERE lo = OLD.id AND EXISTS (SELECT 1 FROM free_ids WHERE lo = OLD.id + 1);"
    "  DELETE FROM free_ids WHERE lo = OLD.id + 1;"
    "  UPDATE free_ids SET hi = (SELECT hi FROM free_ids WHERE lo = OLD.id)"
    "    WHERE lo = (SELECT lo FROM free_ids WHERE lo < OLD.id ORDER BY lo DESC LIMIT 1)"
    "    AND hi = OLD.id - 1;"
    "  DELETE FROM free_ids WHERE lo = OLD.id"
    "    AND (SELECT hi FROM free_ids WHERE lo < OLD.id ORDER BY lo DESC LIMIT 1) >= OLD.id;"
    "END;";

bool has_free_ids(sqlite3 *db, int *rc) {
  Exec q(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'free_ids'");
  *rc = q.get() == nullptr ? sqlite3_errcode(db) : sqlite3_step(q.get());
  const bool found = *rc == SQLITE_ROW;
  // Both outcomes of the search become SQLITE_OK. On an error the function returns false too, so
  // callers must look at *rc before taking false as missing.
  if (*rc == SQLITE_ROW || *rc == SQLITE_DONE) *rc = SQLITE_OK;
  return found;
}

// Filling the table and creating its triggers in one transaction lets no record slip in between.
// With records 1, 2 and 3 the fill gives [4, 2147483647]; inserting id 10 splits that into [4, 9]
// and [11, 2147483647], and deleting it joins them again.
int ensure_free_ids(sqlite3 *db) {
  int rc = SQLITE_OK;
  // This first look needs no write lock, so opening an up-to-date database does not wait for
  // writers here.
  if (has_free_ids(db, &rc) || rc != SQLITE_OK) return rc;
  rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  if (!has_free_ids(db, &rc) && rc == SQLITE_OK)
    rc = sqlite3_exec(db, kFreeIdsTable, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return rc;
}

// How often an event was folded into its row, and when the last of them
// came: repeated refusals are one row, not one each.  A database made
// before the columns existed gets them the first time it is opened.
bool has_repeat_count(sqlite3 *db) {
  // Preparing is enough for the test, because SQLite resolves column names then and fails on an
  // unknown one. The statement is never stepped.
  sqlite3_stmt *q = nullptr;
  const bool found =
      sqlite3_prepare_v2(db, "SELECT repeat_count FROM events LIMIT 0", -1, &q, nullptr) == SQLITE_OK;
  sqlite3_finalize(q);
  return found;
}

int ensure_repeat_count(sqlite3 *db) {
  if (has_repeat_count(db)) return SQLITE_OK;
  int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  // Both columns arrive in one transaction, so testing for repeat_count covers last_us as well.
  // Existing rows read as 1 and 0, and SQLite requires such non-null defaults when it adds NOT
  // NULL columns.
  if (!has_repeat_count(db))
    rc = sqlite3_exec(db,
                      "ALTER TABLE events ADD COLUMN repeat_count INTEGER NOT NULL DEFAULT 1;"
                      "ALTER TABLE events ADD COLUMN last_us INTEGER NOT NULL DEFAULT 0;",
                      nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return rc;
}

}  // namespace

int16_t ensure_schema(sqlite3 *db) {
  int rc = SQLITE_OK;
  const int64_t objects = schema_objects(db, &rc);
  if (rc != SQLITE_OK) return status_from_sqlite(rc);
  if (objects == 0) {
    rc = create_if_empty(db);
    if (rc != SQLITE_OK) return status_from_sqlite(rc);
  }
  // Runs after a creation too, since the content may have come from another process.
  if (int16_t status = check_format(db); status != MIRTAL_OK) return status;
  if (int rc2 = ensure_free_ids(db); rc2 != SQLITE_OK) return status_from_sqlite(rc2);
  if (int rc3 = ensure_audit_log(db); rc3 != SQLITE_OK) return status_from_sqlite(rc3);
  return status_from_sqlite(ensure_repeat_count(db));
}

}  // namespace quill::mirtal
