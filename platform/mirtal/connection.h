// connection.h - the process's one connection to the record database.
//
// Every port function runs inside with_database(): it takes the process
// lock, opens the database of the current data directory on first use (or
// when QUILL_HOME now names another directory, or in a child after fork),
// and hands the connection to the function.  Statements are prepared once
// per connection; the field declarations of a definition are read once per
// connection (definitions never change once created).
#ifndef QUILL_PLATFORM_MIRTAL_CONNECTION_H
#define QUILL_PLATFORM_MIRTAL_CONNECTION_H

#include <sqlite3.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "ports/mirtal_status.h"
#include "permission_file.h"
#include "statements.h"

namespace quill::mirtal {

// The declaration of one field in a definition.
struct Declaration {
  int16_t type = 0;
  bool repeat = false;  // true: a field of the repeat area (occurrences 1..n)
};

// The fields a definition declares.
struct Definition {
  std::unordered_map<uint16_t, Declaration> fields;
  bool has_repeat_area = false;
};

// Maps an SQLite result code to a record-database status.
int16_t status_from_sqlite(int rc);

class Connection {
 public:
  // Opens (creating when missing) the database in `directory`.  Returns 0,
  // MIRTAL_E_OPEN, MIRTAL_E_FORMAT, MIRTAL_E_BUSY or MIRTAL_E_DATABASE.
  static int16_t open(const std::string &directory, std::unique_ptr<Connection> *out);
  ~Connection();
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;

  // Forgets the handles without closing them: used in a child process,
  // where closing the parent's connection would disturb the parent's locks.
  void abandon();

  sqlite3 *handle() const { return db_; }
  const std::string &directory() const { return directory_; }
  const std::string &path() const { return path_; }
  pid_t owner_pid() const { return pid_; }

  // The prepared statement `id`, prepared on first use; null with *status
  // set when it cannot be prepared.
  sqlite3_stmt *statement(Stmt id, int16_t *status);

  // The declarations of definition `definition_id`, read on first use.
  // Null with *status set on a database error.
  const Definition *definition(int64_t definition_id, int16_t *status);

  // The permission table of the data directory (permission_file.h).
  PermissionFile &permissions() { return *permissions_; }

  // Whether a batch (BeginMirtalBatch) is open: each call's write
  // transaction is then a savepoint inside it.
  bool in_batch() const { return batch_; }
  void set_batch(bool open) { batch_ = open; }

 private:
  Connection(sqlite3 *db, std::string directory, std::string path);

  sqlite3 *db_;
  std::string directory_;
  std::string path_;
  pid_t pid_;
  std::array<sqlite3_stmt *, static_cast<int>(Stmt::kCount)> statements_{};
  std::unordered_map<int64_t, Definition> definitions_;
  std::unique_ptr<PermissionFile> permissions_;
  bool batch_ = false;
};

// One statement execution: binds, steps, and resets the cached statement
// when it goes out of scope.
class Query {
 public:
  Query(Connection &c, Stmt id);
  ~Query();
  Query(const Query &) = delete;
  Query &operator=(const Query &) = delete;

  int16_t status() const { return status_; }
  sqlite3_stmt *get() const { return stmt_; }
  Query &bind(int index, int64_t value);
  Query &bind_blob(int index, const void *data, int size);
  // Text of at most `size` bytes, up to its first NUL.
  Query &bind_text(int index, const char *text, size_t size);
  // Steps once.  true: a row is ready.  false: done, or an error whose
  // status is then in status().
  bool next();
  // Steps a statement that returns no rows; returns the status.
  int16_t run();
  int64_t column_int(int col) const { return sqlite3_column_int64(stmt_, col); }

 private:
  sqlite3_stmt *stmt_ = nullptr;
  int16_t status_ = MIRTAL_OK;
};

// A transaction for one call: BEGIN (read) or BEGIN IMMEDIATE (write, so
// that concurrent writers wait in the busy handler rather than fail on a
// lock upgrade).  Rolled back unless committed.
class Transaction {
 public:
  Transaction(Connection &c, bool write);
  ~Transaction();
  Transaction(const Transaction &) = delete;
  Transaction &operator=(const Transaction &) = delete;

  int16_t status() const { return status_; }
  int16_t commit();

 private:
  Connection &c_;
  bool active_ = false;
  bool savepoint_ = false;
  int16_t status_ = MIRTAL_OK;
};

// The lock and the open connection for one port call.
class Session {
 public:
  Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  int16_t status() const { return status_; }
  Connection &connection() { return *connection_; }
  // Records the outcome of the call in the status word; returns `status`.
  int16_t finish(int16_t status);

 private:
  std::unique_lock<std::mutex> lock_;
  int16_t status_ = MIRTAL_OK;
  Connection *connection_ = nullptr;
};

// Closes the process's connection, then opens the database of the current
// data directory again.  Returns the open status.
int16_t reopen_database();

// The batch of the calling thread: begun, then committed with the
// sequence of the intent it applies (kept in meta "applied_intent") or
// rolled back.  The thread keeps the process's database to itself
// meanwhile.  Nested begins count; only the outermost end acts.
int16_t begin_batch();
int16_t end_batch(bool commit, uint32_t sequence);
int16_t applied_sequence(uint32_t *sequence);

// Sets the status word of the status area.
void set_status_word(int16_t status);

// Runs fn(Connection&) -> int16_t inside a session; an exception becomes
// MIRTAL_E_NO_MEMORY or MIRTAL_E_DATABASE, so none crosses the C interface.
template <class F>
int16_t with_database(F &&fn) {
  try {
    Session session;
    if (session.status() != MIRTAL_OK) return session.status();
    return session.finish(fn(session.connection()));
  } catch (const std::bad_alloc &) {
    return MIRTAL_E_NO_MEMORY;
  } catch (...) {
    return MIRTAL_E_DATABASE;
  }
}

}  // namespace quill::mirtal

#endif  // QUILL_PLATFORM_MIRTAL_CONNECTION_H
