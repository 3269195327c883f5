#include "connection.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "ports/quillbase.h"
#include "schema.h"
#include "status_area.h"

namespace quill::mirtal {
namespace {

constexpr mode_t kFileMode = 0660;
// Owner and group only; set-group-ID, so that every file made in it has
// the home's group; sticky, so that a member of the group cannot delete or
// replace another's files (the database, its permission table).
constexpr mode_t kDirectoryMode = 03770;

struct ProcessState {
  std::mutex mutex;  // a batch's thread holds it from begin to end
  int batch_depth = 0;
  std::unique_ptr<Connection> connection;
  bool fork_handlers = false;
};

thread_local bool t_holds_batch = false;  // this thread holds the mutex for its batch

ProcessState &state() {
  static ProcessState *s = new ProcessState;  // never destroyed: usable at exit
  return *s;
}

// Before fork the connection is closed, so that the child starts without
// SQLite's per-process lock bookkeeping of an open file; both sides open
// again on their next call.
void before_fork() {
  state().mutex.lock();
  state().connection.reset();
}
void after_fork() { state().mutex.unlock(); }

// Creates `dir` and missing parents; the data directory itself (the last
// component) gets mode 0770 whatever the umask.
bool ensure_directory(const std::string &dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  for (size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1)) {
    const std::string parent = dir.substr(0, at);
    if (stat(parent.c_str(), &st) != 0 && mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  if (mkdir(dir.c_str(), kDirectoryMode) != 0) return errno == EEXIST;
  return chmod(dir.c_str(), kDirectoryMode) == 0;
}

// Creates the database file with mode 0660 whatever the umask; SQLite
// gives its -wal and -shm files the mode of the database file.  The file
// must be a regular file (a link is not followed) owned by the home's owner
// or by this process's user: a database another member of the group made
// is not used.  Its -wal and -shm files, where they exist, must be regular
// files; whoever opens the database first makes them, so any member may
// own them (and a member can write the database itself anyway).
bool ensure_file(const std::string &directory, const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd >= 0) {
    const bool ok = fchmod(fd, kFileMode) == 0;
    ::close(fd);
    if (!ok) return false;
  } else if (errno != EEXIST) {
    return false;
  }
  struct stat home {};
  if (stat(directory.c_str(), &home) != 0) return false;
  for (const char *suffix : {"", "-wal", "-shm"}) {
    struct stat st {};
    if (lstat((path + suffix).c_str(), &st) != 0) {
      if (errno == ENOENT && *suffix != '\0') continue;
      return false;
    }
    if (!S_ISREG(st.st_mode)) return false;
    if (*suffix == '\0' && st.st_uid != home.st_uid && st.st_uid != geteuid()) return false;
  }
  return true;
}

// Runs a pragma, retrying while another process holds the lock that a
// change of journal mode needs.  *value receives the first column.
int pragma(sqlite3 *db, const char *sql, std::string *value) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW && value != nullptr)
      *value = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return SQLITE_OK;
    if (rc != SQLITE_BUSY || std::chrono::steady_clock::now() > deadline) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int16_t configure(sqlite3 *db) {
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // No checkpoint when a connection closes: closing stays cheap (it also
  // happens before every fork); writers checkpoint automatically.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  std::string mode;
  if (int rc = pragma(db, "PRAGMA journal_mode=WAL", &mode); rc != SQLITE_OK) return status_from_sqlite(rc);
  if (mode != "wal") return MIRTAL_E_OPEN;
  // FULL: every commit syncs the WAL file before it returns, so a change
  // that returned 0 survives a machine crash as the admin store's does;
  // the journal clears an intent only once its mirror write returned.
  if (int rc = pragma(db, "PRAGMA synchronous=FULL", nullptr); rc != SQLITE_OK) return status_from_sqlite(rc);
  // Checkpoint every 256 pages (1 MiB) and keep the WAL file at most that
  // long afterwards, so that a process opening the database reads little
  // of it.
  if (int rc = pragma(db, "PRAGMA wal_autocheckpoint=256", nullptr); rc != SQLITE_OK)
    return status_from_sqlite(rc);
  if (int rc = pragma(db, "PRAGMA journal_size_limit=1048576", nullptr); rc != SQLITE_OK)
    return status_from_sqlite(rc);
  return ensure_schema(db);
}

// The connection of the current data directory, opened when needed.
int16_t current_connection(Connection **out) {
  ProcessState &s = state();
  if (!s.fork_handlers) {
    pthread_atfork(before_fork, after_fork, after_fork);
    s.fork_handlers = true;
  }
  char dir[4096];
  if (quill_data_home(dir, sizeof dir) < 0) {
    set_status_word(MIRTAL_E_OPEN);
    return MIRTAL_E_OPEN;
  }
  if (s.connection != nullptr && s.connection->owner_pid() != getpid()) {
    s.connection->abandon();  // inherited through a fork without handlers
    s.connection.reset();
  }
  if (s.connection == nullptr || s.connection->directory() != dir) {
    s.connection.reset();
    const int16_t status = Connection::open(dir, &s.connection);
    set_status_word(status);
    if (status != MIRTAL_OK) return status;
    note_opened(static_cast<int32_t>(kFormat));
  }
  *out = s.connection.get();
  return MIRTAL_OK;
}

}  // namespace

int16_t status_from_sqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return MIRTAL_OK;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return MIRTAL_E_BUSY;
    case SQLITE_NOMEM: return MIRTAL_E_NO_MEMORY;
    case SQLITE_NOTADB: return MIRTAL_E_FORMAT;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH: return MIRTAL_E_OPEN;
    default: return MIRTAL_E_DATABASE;
  }
}

int16_t Connection::open(const std::string &directory, std::unique_ptr<Connection> *out) {
  const std::string path = directory + "/" + kDatabaseFileName;
  if (!ensure_directory(directory) || !ensure_file(directory, path)) return MIRTAL_E_OPEN;
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return MIRTAL_E_OPEN;
  }
  std::unique_ptr<Connection> c(new Connection(db, directory, path));
  if (int16_t status = configure(db); status != MIRTAL_OK) return status;
  c->permissions_ = std::make_unique<PermissionFile>(directory, db);
  *out = std::move(c);
  return MIRTAL_OK;
}

Connection::Connection(sqlite3 *db, std::string directory, std::string path)
    : db_(db), directory_(std::move(directory)), path_(std::move(path)), pid_(getpid()) {}

Connection::~Connection() {
  permissions_.reset();
  if (db_ == nullptr) return;
  for (sqlite3_stmt *stmt : statements_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

void Connection::abandon() {
  statements_.fill(nullptr);
  db_ = nullptr;
  (void)permissions_.release();  // the parent's handle: left alone, as db_
}

sqlite3_stmt *Connection::statement(Stmt id, int16_t *status) {
  sqlite3_stmt *&slot = statements_[static_cast<size_t>(id)];
  if (slot == nullptr) {
    const int rc = sqlite3_prepare_v3(db_, kStatementSql[static_cast<size_t>(id)], -1,
                                      SQLITE_PREPARE_PERSISTENT, &slot, nullptr);
    if (rc != SQLITE_OK) {
      *status = status_from_sqlite(rc);
      return nullptr;
    }
  }
  return slot;
}

const Definition *Connection::definition(int64_t definition_id, int16_t *status) {
  if (auto it = definitions_.find(definition_id); it != definitions_.end()) return &it->second;
  Definition d;
  Query q(*this, Stmt::kSelectDeclarations);
  q.bind(1, definition_id);
  while (q.next()) {
    const Declaration decl{static_cast<int16_t>(q.column_int(1)), q.column_int(2) != 0};
    d.fields.emplace(static_cast<uint16_t>(q.column_int(0)), decl);
    d.has_repeat_area = d.has_repeat_area || decl.repeat;
  }
  if (q.status() != MIRTAL_OK) {
    *status = q.status();
    return nullptr;
  }
  return &definitions_.emplace(definition_id, std::move(d)).first->second;
}

Query::Query(Connection &c, Stmt id) { stmt_ = c.statement(id, &status_); }

Query::~Query() {
  if (stmt_ != nullptr) sqlite3_reset(stmt_);
}

Query &Query::bind(int index, int64_t value) {
  if (stmt_ != nullptr && status_ == MIRTAL_OK)
    status_ = status_from_sqlite(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Query &Query::bind_blob(int index, const void *data, int size) {
  if (stmt_ != nullptr && status_ == MIRTAL_OK)
    status_ = status_from_sqlite(sqlite3_bind_blob(stmt_, index, data, size, SQLITE_TRANSIENT));
  return *this;
}

Query &Query::bind_text(int index, const char *text, size_t size) {
  if (stmt_ != nullptr && status_ == MIRTAL_OK)
    status_ = status_from_sqlite(
        sqlite3_bind_text(stmt_, index, text, static_cast<int>(strnlen(text, size)), SQLITE_TRANSIENT));
  return *this;
}

bool Query::next() {
  if (stmt_ == nullptr || status_ != MIRTAL_OK) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) status_ = status_from_sqlite(rc);
  return false;
}

int16_t Query::run() {
  while (next()) {
  }
  return status_;
}

Transaction::Transaction(Connection &c, bool write) : c_(c) {
  if (c_.in_batch()) {
    if (!write) return;  // the batch's transaction reads
    savepoint_ = true;
  }
  Query q(c_, savepoint_ ? Stmt::kSavepoint : write ? Stmt::kBeginWrite : Stmt::kBeginRead);
  status_ = q.run();
  active_ = status_ == MIRTAL_OK;
}

Transaction::~Transaction() {
  if (!active_) return;
  if (!savepoint_) {
    Query(c_, Stmt::kRollback).run();
    return;
  }
  Query(c_, Stmt::kRollbackToSavepoint).run();
  Query(c_, Stmt::kReleaseSavepoint).run();
}

int16_t Transaction::commit() {
  if (!active_) return status_;
  Query q(c_, savepoint_ ? Stmt::kReleaseSavepoint : Stmt::kCommit);
  status_ = q.run();
  // A failed COMMIT leaves the transaction open; the destructor rolls back.
  active_ = status_ != MIRTAL_OK;
  return status_;
}

Session::Session() : lock_(state().mutex, std::defer_lock) {
  if (!t_holds_batch) lock_.lock();  // a batch's thread holds it already
  status_ = current_connection(&connection_);
}

int16_t Session::finish(int16_t status) {
  if (status == MIRTAL_E_DATABASE || status == MIRTAL_E_FORMAT)
    set_status_word(status);
  else
    set_status_word(MIRTAL_OK);
  return status;
}

int16_t begin_batch() {
  ProcessState &s = state();
  if (t_holds_batch) {
    ++s.batch_depth;
    return MIRTAL_OK;
  }
  std::unique_lock<std::mutex> lock(s.mutex);
  Connection *c = nullptr;
  int16_t status = current_connection(&c);
  if (status == MIRTAL_OK) status = Query(*c, Stmt::kBeginWrite).run();
  if (status != MIRTAL_OK) return status;
  c->set_batch(true);
  s.batch_depth = 1;
  t_holds_batch = true;
  lock.release();  // held until end_batch
  return MIRTAL_OK;
}

int16_t end_batch(bool commit, uint32_t sequence) {
  ProcessState &s = state();
  if (!t_holds_batch) return MIRTAL_E_ARGUMENT;
  if (--s.batch_depth > 0) return MIRTAL_OK;
  std::unique_lock<std::mutex> lock(s.mutex, std::adopt_lock);
  t_holds_batch = false;
  Connection *c = s.connection.get();
  if (c == nullptr) return MIRTAL_E_DATABASE;
  c->set_batch(false);
  int16_t status = MIRTAL_OK;
  if (commit) {
    status = Query(*c, Stmt::kUpsertApplied).bind(1, static_cast<int64_t>(sequence)).run();
    if (status == MIRTAL_OK) status = Query(*c, Stmt::kCommit).run();
  }
  if (!commit || status != MIRTAL_OK) Query(*c, Stmt::kRollback).run();
  set_status_word(status == MIRTAL_E_DATABASE ? status : MIRTAL_OK);
  return status;
}

int16_t applied_sequence(uint32_t *sequence) {
  *sequence = 0;
  std::unique_lock<std::mutex> lock(state().mutex, std::defer_lock);
  if (!t_holds_batch) lock.lock();
  Connection *c = nullptr;
  if (int16_t status = current_connection(&c); status != MIRTAL_OK) return status;
  Query q(*c, Stmt::kSelectApplied);
  if (q.next()) *sequence = static_cast<uint32_t>(q.column_int(0));
  return q.status();
}

int16_t reopen_database() {
  // The batch holds the mutex and its transaction lives on the connection:
  // reopening inside it would wait for ever and lose the batch.
  if (t_holds_batch) return MIRTAL_E_ARGUMENT;
  std::lock_guard<std::mutex> lock(state().mutex);
  state().connection.reset();
  Connection *c = nullptr;
  return current_connection(&c);
}

}  // namespace quill::mirtal
