// permission_file.cc - the permission table's own file.
#include "permission_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "connection.h"
#include "ports/mirtal_status.h"

namespace quill::mirtal {
namespace {

constexpr mode_t kPermissionFileMode = 0640;

int exec(sqlite3 *db, const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// The rows of an earlier version's table in the record database, when the
// home's owner owns that file (else nobody knows who wrote them).
std::vector<MirtalPermission> earlier_rows(sqlite3 *records, uid_t home_owner) {
  std::vector<MirtalPermission> rows;
  const char *path = sqlite3_db_filename(records, "main");
  struct stat st {};
  // Each obstacle, from a database without a file to a foreign owner, returns no rows, and
  // fill_new then falls back to the home's owner alone.
  if (path == nullptr || stat(path, &st) != 0 || st.st_uid != home_owner) return rows;
  sqlite3_stmt *q = nullptr;
  // Preparing fails when the record database has no such table; q then stays null, which
  // sqlite3_finalize accepts, and the result is empty.
  if (sqlite3_prepare_v2(records, "SELECT uid, bits FROM permissions ORDER BY uid", -1, &q, nullptr) ==
      SQLITE_OK)
    while (sqlite3_step(q) == SQLITE_ROW)
      rows.push_back({static_cast<uint32_t>(sqlite3_column_int64(q, 0)),
                      static_cast<int32_t>(sqlite3_column_int64(q, 1))});
  sqlite3_finalize(q);
  return rows;
}

// Fills a new table: the earlier rows, else every bit for the home's owner.
bool fill_new(sqlite3 *db, sqlite3 *records, uid_t home_owner) {
  // The write lock is taken at once. No transaction is open when this fails, so there is nothing
  // to roll back.
  if (exec(db, "BEGIN IMMEDIATE") != SQLITE_OK) return false;
  bool ok =
      exec(db, "CREATE TABLE IF NOT EXISTS permissions(uid INTEGER PRIMARY KEY, bits INTEGER NOT NULL)") ==
      SQLITE_OK;
  std::vector<MirtalPermission> rows = earlier_rows(records, home_owner);
  // With no earlier rows and a home owned by uid 1000, the table gets the single row (1000,
  // MIRTAL_PERM_ALL).
  if (rows.empty()) rows.push_back({static_cast<uint32_t>(home_owner), MIRTAL_PERM_ALL});
  sqlite3_stmt *q = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO permissions(uid, bits) VALUES(?1, ?2)", -1, &q,
                                nullptr) == SQLITE_OK;
  for (const MirtalPermission &r : rows) {
    if (!ok) break;
    sqlite3_bind_int64(q, 1, r.uid);
    sqlite3_bind_int64(q, 2, r.bits);
    ok = sqlite3_step(q) == SQLITE_DONE;
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
    // second row would fail without this.
    sqlite3_reset(q);
  }
  sqlite3_finalize(q);
  if (ok) ok = exec(db, "COMMIT") == SQLITE_OK;
  // Also reached when COMMIT itself failed, since that can leave the transaction open.
  if (!ok) exec(db, "ROLLBACK");
  return ok;
}

// Makes the table file at `path` whole before it appears there: filled
// under a name of this process's own, then linked into place, so that
// another process never opens a file still being filled.  False when it
// cannot be made; true also when another process made it first.
bool make_table(const std::string &path, sqlite3 *records, uid_t owner, gid_t group) {
  const std::string draft = path + ".new." + std::to_string(getpid());
  // A leftover draft of a dead process that had the same pid would make O_EXCL below fail.
  unlink(draft.c_str());
  const int fd =
      ::open(draft.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPermissionFileMode);
  if (fd < 0) return false;
  // Root may be the creator, but the constructor accepts only a file of the home's owner, so the
  // file is handed over. The mode is set again because the umask may have cleared bits of the one
  // given to open.
  bool ok = fchown(fd, owner, group) == 0 && fchmod(fd, kPermissionFileMode) == 0;
  ::close(fd);
  sqlite3 *db = nullptr;
  // SQLite takes the empty file just created as an empty database, so no create flag is needed.
  if (ok)
    ok = sqlite3_open_v2(draft.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) ==
         SQLITE_OK;
  if (ok) ok = fill_new(db, records, owner);
  // Closed before the link, so that SQLite has finished with the draft under its own name before
  // the file appears at `path`. A null handle is accepted.
  sqlite3_close_v2(db);
  // Unlike a rename, link never replaces an existing file: when two processes get here together,
  // the first table stays and the other sees EEXIST, which counts as success.
  if (ok) ok = link(draft.c_str(), path.c_str()) == 0 || errno == EEXIST;
  // Removes only the draft name; after a successful link the file lives on under `path`.
  unlink(draft.c_str());
  return ok;
}

}  // namespace

// Every early return leaves db_ null and writable_ false, the state in which bits_of answers 0,
// list adds nothing and set_bits refuses.
PermissionFile::PermissionFile(const std::string &directory, sqlite3 *records) {
  struct stat home {};
  if (stat(directory.c_str(), &home) != 0) return;
  home_owner_ = home.st_uid;
  const std::string path = directory + "/" + kPermissionFileName;
  const bool may_create = geteuid() == home_owner_ || geteuid() == 0;
  struct stat st {};
  // lstat does not follow a symbolic link, so a link at `path` shows up as one and fails the
  // regular-file test below.
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT || !may_create || !make_table(path, records, home_owner_, home.st_gid)) return;
    // The file may come from another process that won the race in make_table, so whatever is there
    // now is examined again.
    if (lstat(path.c_str(), &st) != 0) return;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != home_owner_) return;  // not the owner's: nobody holds bits
  const bool can_write = access(path.c_str(), W_OK) == 0;
  // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use this
  // object at the same time.
  const int flags =
      (can_write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it must still be closed.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Set last, so that a true writable_ implies an open db_.
  writable_ = can_write;
}

PermissionFile::~PermissionFile() {
  // Statements go before their connection; those never prepared are null, which finalize ignores.
  for (sqlite3_stmt *q : {select_bits_, upsert_bits_, delete_bits_, list_rows_}) sqlite3_finalize(q);
  sqlite3_close_v2(db_);
}

sqlite3_stmt *PermissionFile::statement(sqlite3_stmt *&slot, const char *sql) {
  // `slot` is a reference to the member, so the prepared statement stays there for the next call.
  // After a failure it is null again and the next call retries.
  if (slot == nullptr &&
      sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) {
    sqlite3_finalize(slot);
    slot = nullptr;
  }
  return slot;
}

namespace {

// Makes a kept statement ready for its next use whatever this one did.
struct Used {
  sqlite3_stmt *q;
  ~Used() {
    if (q == nullptr) return;
    // A SELECT left unreset after its row would keep its read lock on the file and hold up
    // writers.
    sqlite3_reset(q);
    sqlite3_clear_bindings(q);
  }
};

}  // namespace

// The output is zeroed first, so an error leaves no bits as well. A uid without a row ends in
// SQLITE_DONE and counts as success with 0.
int16_t PermissionFile::bits_of(uint32_t uid, int32_t *bits) {
  *bits = 0;
  if (db_ == nullptr) return MIRTAL_OK;
  sqlite3_stmt *q = statement(select_bits_, "SELECT bits FROM permissions WHERE uid = ?1");
  if (q == nullptr) return status_from_sqlite(sqlite3_errcode(db_));
  const Used used{q};
  sqlite3_bind_int64(q, 1, uid);
  const int rc = sqlite3_step(q);
  if (rc == SQLITE_ROW) *bits = static_cast<int32_t>(sqlite3_column_int64(q, 0));
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? MIRTAL_OK : status_from_sqlite(rc);
}

// `bits` replaces the whole value; merging is up to the caller. When change_bits revokes 0x1 from
// 0x5, 0x4 arrives here and is upserted; revoking 0x5 gives 0 and deletes the row. Deleting a row
// that does not exist succeeds too.
int16_t PermissionFile::set_bits(uint32_t uid, int32_t bits) {
  if (db_ == nullptr || !writable_) return MIRTAL_E_PERMISSION;
  sqlite3_stmt *q = bits != 0 ? statement(upsert_bits_,
                                          "INSERT INTO permissions(uid, bits) VALUES(?1, ?2) "
                                          "ON CONFLICT(uid) DO UPDATE SET bits = excluded.bits")
                              : statement(delete_bits_, "DELETE FROM permissions WHERE uid = ?1");
  if (q == nullptr) return status_from_sqlite(sqlite3_errcode(db_));
  const Used used{q};
  sqlite3_bind_int64(q, 1, uid);
  // The DELETE has no second parameter to bind.
  if (bits != 0) sqlite3_bind_int64(q, 2, bits);
  const int rc = sqlite3_step(q);
  if (rc == SQLITE_READONLY) return MIRTAL_E_PERMISSION;
  return rc == SQLITE_DONE ? MIRTAL_OK : status_from_sqlite(rc);
}

// Rows are appended without clearing the vector, and those read before an error remain in it, so
// the caller must look at the status first.
int16_t PermissionFile::list(std::vector<MirtalPermission> *rows) {
  if (db_ == nullptr) return MIRTAL_OK;
  sqlite3_stmt *q = statement(list_rows_, "SELECT uid, bits FROM permissions ORDER BY uid");
  if (q == nullptr) return status_from_sqlite(sqlite3_errcode(db_));
  const Used used{q};
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(q)) == SQLITE_ROW)
    rows->push_back({static_cast<uint32_t>(sqlite3_column_int64(q, 0)),
                     static_cast<int32_t>(sqlite3_column_int64(q, 1))});
  return rc == SQLITE_DONE ? MIRTAL_OK : status_from_sqlite(rc);
}

}  // namespace quill::mirtal
