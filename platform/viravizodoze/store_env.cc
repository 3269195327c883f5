// store_env.cc - attach, detach and the process's store handle.
#include "store_env.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ports/quillbase.h"
#include "ports/viravizodoze.h"
#include "store_file.h"
#include "store_layout.h"

namespace quill::viz {
namespace {

constexpr const char *kStoreFile = "/admin_store.mdb";
constexpr const char *kLockSuffix = "-lock";
// Address space reserved for the store file; the file itself grows only as
// far as it is used.  Far above what 32767 repositories and 32767 file sets
// need, with room for a whole-store load (old and new pages side by side).
constexpr size_t kMapSize = size_t{1} << 30;
constexpr unsigned kMaxDbs = 10;
// Reader slots of the lock file.  Every thread of an attached process that
// has read holds one until it ends or the process detaches, whether it
// reads now or not; LMDB's default of 126 would refuse reads once some
// hundred processes (one archive process per repository, the tools) stay
// attached.  A slot is 64 bytes of the lock file: 4096 of them take 256 KiB.
constexpr unsigned kMaxReaders = 4096;
constexpr mode_t kFileMode = 0660;
// Owner and group only; set-group-ID, so that every file made in it has the
// home's group; sticky, so that a member of the group cannot delete or
// replace another member's files.
constexpr mode_t kDirMode = 03770;

std::shared_mutex *g_gate = new std::shared_mutex;
Attached *g_attached = nullptr;
std::once_flag g_atfork_once;

// A forked child must neither use nor close the parent's environment: its
// locks and reader slots are the parent's.  The child forgets it (the
// memory is left alone on purpose) and gets a fresh gate, since another
// thread of the parent may have held the old one at the fork.
void forget_in_child() {
  g_attached = nullptr;
  g_gate = new std::shared_mutex;
}

// Creates `dir` and any missing parent.  A directory this creates for the
// store itself gets exactly kDirMode whatever the umask; parents get the
// umask's say.  Returns false when `dir` cannot be made a directory.
bool ensure_directory(const std::string &dir, bool is_store_dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (errno != ENOENT) return false;
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !ensure_directory(dir.substr(0, slash), false)) {
    return false;
  }
  if (mkdir(dir.c_str(), kDirMode) != 0)
    return errno == EEXIST && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (is_store_dir) (void)chmod(dir.c_str(), kDirMode);
  return true;
}

// The data directory named by the environment, without a trailing '/'.
bool data_directory(std::string *dir) {
  char buffer[4096];
  int32_t length = quill_data_home(buffer, sizeof buffer);
  if (length <= 0) return false;
  dir->assign(buffer, static_cast<size_t>(length));
  while (dir->size() > 1 && dir->back() == '/') dir->pop_back();
  return true;
}

// Opens every named database, creating missing ones, and checks the
// layout version; a new store gets its version and zeroed tuning data.
int32_t open_databases(MDB_env *env, Dbis *dbis) {
  MDB_txn *txn = nullptr;
  if (int rc = mdb_txn_begin(env, nullptr, 0, &txn); rc != 0) return lmdb_status(rc);
  const unsigned text = MDB_CREATE, number = MDB_CREATE | MDB_INTEGERKEY;
  int rc = mdb_dbi_open(txn, "meta", text, &dbis->meta);
  if (rc == 0) rc = mdb_dbi_open(txn, "repo", number, &dbis->repo);
  if (rc == 0) rc = mdb_dbi_open(txn, "repo_by_number", number, &dbis->repo_by_number);
  if (rc == 0) rc = mdb_dbi_open(txn, "repo_by_name", text, &dbis->repo_by_name);
  if (rc == 0) rc = mdb_dbi_open(txn, "fileset", number, &dbis->fileset);
  if (rc == 0) rc = mdb_dbi_open(txn, "fileset_by_key", number, &dbis->fileset_by_key);
  if (rc == 0) rc = mdb_dbi_open(txn, "fileset_free", number, &dbis->fileset_free);
  if (rc == 0) rc = mdb_dbi_open(txn, "intent", number, &dbis->intent);
  if (rc == 0) rc = mdb_dbi_open(txn, "repo_summary", number, &dbis->repo_summary);
  if (rc != 0) {
    mdb_txn_abort(txn);
    return rc == MDB_INCOMPATIBLE ? VIZ_E_FORMAT : lmdb_status(rc);
  }
  const std::string no_dir;
  Txn t{txn, *dbis, no_dir};
  int32_t status = initialise_meta(t);
  if (status != VIZ_OK) {
    mdb_txn_abort(txn);
    return status;
  }
  return lmdb_status(mdb_txn_commit(txn));
}

// Opens one store file of `dir` for the checks, creating it (exactly
// kFileMode) when missing, without following a symbolic link.  The file
// must be a regular file owned by the owner of `dir` or by this process's
// user: a file that another member of the home's group put there (or a
// link to a file of someone else's) is refused with VIZ_E_UNSAFE, so that
// nothing of this process is written through it.  *fd receives the open
// descriptor (read-only).
int32_t open_checked(const std::string &dir, const std::string &path, int *fd) {
  struct stat home {};
  if (stat(dir.c_str(), &home) != 0) return VIZ_E_DATA_HOME;
  int f = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (f >= 0) {
    (void)fchmod(f, kFileMode);
  } else if (errno == EEXIST) {
    f = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (f < 0) return errno == ELOOP ? VIZ_E_UNSAFE : VIZ_E_OPEN;
  } else {
    return VIZ_E_OPEN;
  }
  struct stat st {};
  if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_uid != home.st_uid && st.st_uid != geteuid())) {
    ::close(f);
    return VIZ_E_UNSAFE;
  }
  *fd = f;
  return VIZ_OK;
}

// Closes the environment, then the descriptors the files were checked
// through (see Attached).
void close_store(MDB_env *env, Attached *store) {
  mdb_env_close(env);
  if (store->store_fd >= 0) ::close(store->store_fd);
  if (store->lock_fd >= 0) ::close(store->lock_fd);
  store->store_fd = store->lock_fd = -1;
}

// True when `a` and `b` are open on the same file.
bool same_file(int a, int b) {
  struct stat x {
  }, y{};
  return fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Opens (or creates) the store file in `dir` into *out.  Both files are
// checked (open_checked) before LMDB opens them, and the store file against
// its own metadata (check_store_file) before LMDB maps it.
int32_t open_store(const std::string &dir, Attached *out) {
  const std::string path = dir + kStoreFile;
  const std::string lock = path + kLockSuffix;
  int store_fd = -1, lock_fd = -1;
  if (int32_t status = open_checked(dir, path, &store_fd); status != VIZ_OK) return status;
  int32_t status = open_checked(dir, lock, &lock_fd);
  if (status == VIZ_OK) status = check_store_file(store_fd);
  if (status != VIZ_OK) {
    ::close(store_fd);
    if (lock_fd >= 0) ::close(lock_fd);
    return status;
  }
  MDB_env *env = nullptr;
  if (mdb_env_create(&env) != 0) {
    ::close(store_fd);
    ::close(lock_fd);
    return VIZ_E_STORE;
  }
  int rc = mdb_env_set_maxdbs(env, kMaxDbs);
  if (rc == 0) rc = mdb_env_set_maxreaders(env, kMaxReaders);
  if (rc == 0) rc = mdb_env_set_mapsize(env, kMapSize);
  if (rc == 0) rc = mdb_env_open(env, path.c_str(), MDB_NOSUBDIR, kFileMode);
  // What LMDB opened by name must be the file checked above.
  mdb_filehandle_t env_fd = -1;
  const bool same = rc == 0 && mdb_env_get_fd(env, &env_fd) == 0 && same_file(env_fd, store_fd);
  if (rc != 0 || !same) {
    mdb_env_close(env);
    ::close(store_fd);
    ::close(lock_fd);
    if (rc == MDB_INVALID || rc == MDB_VERSION_MISMATCH) return VIZ_E_FORMAT;
    return rc == 0 ? VIZ_E_UNSAFE : VIZ_E_OPEN;
  }
  out->store_fd = store_fd;
  out->lock_fd = lock_fd;
  int dead = 0;
  (void)mdb_reader_check(env, &dead);  // frees slots of readers killed mid-read
  status = open_databases(env, &out->dbis);
  if (status != VIZ_OK) {
    close_store(env, out);
    return status == VIZ_E_STORE ? VIZ_E_OPEN : status;
  }
  out->env = env;
  out->dir = dir;
  return VIZ_OK;
}

}  // namespace

std::shared_mutex &gate() { return *g_gate; }

const Attached *attached() { return g_attached; }

int32_t lmdb_status(int rc) {
  if (rc == 0) return VIZ_OK;
  if (rc == MDB_NOTFOUND) return VIZ_E_NOT_FOUND;
  return VIZ_E_STORE;
}

}  // namespace quill::viz

using quill::viz::Attached;

extern "C" {

/* Opens the store in the data directory, creating the directory (mode 03770)
 * and an empty store (files mode 0660, zeroed tuning data) when missing.
 * Attaching again in the same process does nothing and returns 0 (also
 * inside the thread's change transaction, which holds the store open).
 * Returns VIZ_E_DATA_HOME when the data directory cannot be named or
 * created, VIZ_E_OPEN when the store file cannot be opened or created,
 * VIZ_E_FORMAT when it has a layout this version does not know. */
int32_t AttachToVIRAvizOdozeSharedMemory(void) {
  std::call_once(quill::viz::g_atfork_once,
                 [] { pthread_atfork(nullptr, nullptr, quill::viz::forget_in_child); });
  if (quill::viz::held_change().txn != nullptr) return VIZ_OK;
  std::unique_lock lock(quill::viz::gate());
  if (quill::viz::g_attached != nullptr) return VIZ_OK;
  std::string dir;
  if (!quill::viz::data_directory(&dir) || !quill::viz::ensure_directory(dir, true)) {
    return VIZ_E_DATA_HOME;
  }
  auto *store = new Attached{};
  int32_t status = quill::viz::open_store(dir, store);
  if (status != VIZ_OK) {
    delete store;
    return status;
  }
  quill::viz::g_attached = store;
  return VIZ_OK;
}

/* Closes the store; waits for operations running in other threads.
 * Harmless when nothing is attached, and does nothing inside the thread's
 * change transaction.  Always returns 0. */
int32_t DetachFromVIRAvizOdozeSharedMemory(void) {
  if (quill::viz::held_change().txn != nullptr) return VIZ_OK;
  std::unique_lock lock(quill::viz::gate());
  Attached *store = quill::viz::g_attached;
  if (store == nullptr) return VIZ_OK;
  quill::viz::g_attached = nullptr;
  quill::viz::close_store(store->env, store);
  delete store;
  return VIZ_OK;
}

}  // extern "C"
