// journal.cc - the intents of changes that reach both stores, and the
// lock that orders those changes.
//
// An intent lives in the "intent" database under its key: the repository
// number (1..32767) for CHANGE and CREATION, 0 for TUNING, kAllKey for
// ALL.  Its value is the VizIntent followed by the plan the library gave
// (the record-database writes of the change, opaque here), sealed as one
// record.  It is written inside the transaction of the admin-store change
// it belongs to (staged by the thread, committed by write_txn or by the
// end of the thread's change transaction), so a change never becomes
// durable without its intent.  An intent that fails its seal is set aside
// under kAsideBit | n with its key, not read as an intent again.
//
// The lock is an open-file-description lock on one byte of
// "admin_store.mdb-journal": the kernel releases it when the process dies,
// so an intent seen while holding the lock belongs to a change that can no
// longer finish by itself.  Threads of one process queue on a mutex first,
// since they share the process's lock file descriptor.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "intent_records.h"
#include "ports/viravizodoze.h"
#include "record_seal.h"
#include "store_layout.h"

namespace quill::viz {
namespace {

constexpr const char *kLockFile = "/admin_store.mdb-journal";

struct StagedIntent {
  VizIntent intent;
  std::vector<char> plan;
};
thread_local std::optional<StagedIntent> t_staged;
thread_local std::vector<VizIntent> t_clears;  // removed by the next write that commits
thread_local std::optional<VizIntent> t_put;   // put by the write in progress
thread_local VizIntent t_last{};               // put by the thread's last committed write
thread_local std::optional<VizAuditAnchor> t_anchor;  // stored by the next write that commits

struct JournalLock {
  std::recursive_mutex mutex;
  int depth = 0;  // nesting of the holding thread
  int fd = -1;
  pid_t pid = 0;
  std::string path;  // of the store attached when fd was opened
};

JournalLock *g_lock = new JournalLock;  // never destroyed: usable at exit
std::once_flag g_atfork_once;

// A forked child starts without the lock (its parent may hold it) and
// opens the lock file for itself.
void reset_in_child() {
  if (g_lock->fd >= 0) (void)close(g_lock->fd);  // the parent's lock stays
  g_lock = new JournalLock;
}

// Opens the lock file of the attached store when this process has not
// yet, without following a symbolic link.  A file this process creates,
// or owns with other modes, gets exactly 0660 whatever the umask, so that
// every member of the home's group can take the lock.  A process that
// attached another store since opens that store's file.  Called with the
// process mutex held.
int32_t open_lock_file() {
  std::string path;
  {
    std::shared_lock gate_lock(gate());
    const Attached *a = attached();
    if (a == nullptr) return VIZ_E_NOT_ATTACHED;
    path = a->dir + kLockFile;
  }
  if (g_lock->fd >= 0 && g_lock->pid == getpid() && g_lock->path == path) return VIZ_OK;
  constexpr mode_t kLockFileMode = 0660;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLockFileMode);
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return VIZ_E_OPEN;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return VIZ_E_OPEN;
  }
  if (st.st_uid == geteuid() && (st.st_mode & 07777) != kLockFileMode) (void)fchmod(fd, kLockFileMode);
  if (g_lock->fd >= 0 && g_lock->pid == getpid()) (void)close(g_lock->fd);
  g_lock->fd = fd;
  g_lock->pid = getpid();
  g_lock->path = path;
  return VIZ_OK;
}

// A writer killed after writing its meta page but before publishing its
// transaction id leaves a commit that readers do not see until the next
// writer takes LMDB's write mutex, finds its owner dead and publishes it.
// Beginning (and dropping) a write transaction makes that happen now, so
// that what the holder of the journal lock reads next is the latest
// commit, and cannot be overtaken by it later.
void publish_dead_writers_commit() {
  std::shared_lock gate_lock(gate());
  const Attached *a = attached();
  if (a == nullptr) return;
  MDB_txn *txn = nullptr;
  if (mdb_txn_begin(a->env, nullptr, 0, &txn) == 0) mdb_txn_abort(txn);
}

int set_lock(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  int rc;
  do {
    rc = fcntl(fd, F_OFD_SETLK, &fl);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// How long the journal lock is waited for: QUILL_LOCK_WAIT_MS when it is a
// whole number of milliseconds from 1 on, else 10 s.  The lock file is
// open to the home's group, so any member can hold the lock; the wait is
// bounded so that no member can stop the owner's changes for ever.
int64_t lock_wait_ms() {
  constexpr int64_t kDefault = 10000;
  const char *text = std::getenv("QUILL_LOCK_WAIT_MS");
  if (text == nullptr || *text == '\0') return kDefault;
  char *end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  return *end == '\0' && v > 0 ? static_cast<int64_t>(v) : kDefault;
}

int64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Takes the write lock, polling while another holds it, for at most the
// bound: VIZ_OK, VIZ_E_LOCK_TIMEOUT, or VIZ_E_STORE for another failure.
int32_t take_write_lock(int fd) {
  const int64_t deadline = monotonic_ms() + lock_wait_ms();
  useconds_t pause_us = 200;
  for (;;) {
    if (set_lock(fd, F_WRLCK) == 0) return VIZ_OK;
    if (errno != EAGAIN && errno != EACCES) return VIZ_E_STORE;
    if (monotonic_ms() >= deadline) return VIZ_E_LOCK_TIMEOUT;
    usleep(pause_us);
    pause_us = std::min<useconds_t>(pause_us * 2, 20000);
  }
}

}  // namespace

namespace {
int32_t put_intent(const Txn &t, VizIntent intent, const std::vector<char> &plan) {
  const uint32_t key = key_of(intent);
  MDB_val k{sizeof key, const_cast<uint32_t *>(&key)}, v;
  VizIntent pending;
  if (intent.kind == VIZ_INTENT_CHANGE && mdb_get(t.txn, t.db.intent, &k, &v) == 0 &&
      read_value(k, v, &pending, nullptr) && pending.kind == VIZ_INTENT_CREATION) {
    intent.kind = VIZ_INTENT_CREATION;
  }
  intent.sequence = next_change_counter(t);
  t_put = intent;
  std::vector<char> value(sizeof intent + plan.size());
  std::memcpy(value.data(), &intent, sizeof intent);
  if (!plan.empty()) std::memcpy(value.data() + sizeof intent, plan.data(), plan.size());
  return lmdb_status(put_sealed(t, t.db.intent, key, value.data(), value.size()));
}
}  // namespace

int32_t put_intent(const Txn &t, VizIntent intent) { return put_intent(t, intent, {}); }

int32_t commit_staged_intent(const Txn &t) {
  for (const VizIntent &c : t_clears) {
    const uint32_t key = key_of(c);
    MDB_val k{sizeof key, const_cast<uint32_t *>(&key)}, v;
    VizIntent stored;
    if (mdb_get(t.txn, t.db.intent, &k, &v) != 0 || !read_value(k, v, &stored, nullptr)) continue;
    if (stored.sequence != c.sequence || stored.kind != c.kind) continue;  // a later one: it stays
    if (int rc = del_u32(t, t.db.intent, key); rc != 0) return lmdb_status(rc);
  }
  if (t_anchor) {
    VizAuditAnchor stored{};
    const int32_t read = get_sealed_meta(t, kAuditAnchorKey, &stored, sizeof stored);
    if (read != VIZ_OK && read != VIZ_E_NOT_FOUND && read != VIZ_E_RECORD_DAMAGED) return read;
    // A damaged anchor is replaced; a higher one stays: the anchor never
    // moves back, whoever staged an older tail.
    if (read != VIZ_OK || t_anchor->id > stored.id) {
      if (int rc = put_sealed_meta(t, kAuditAnchorKey, &*t_anchor, sizeof *t_anchor); rc != 0)
        return lmdb_status(rc);
    }
  }
  if (!t_staged) return VIZ_OK;
  const StagedIntent staged = std::move(*t_staged);
  t_staged.reset();
  return put_intent(t, staged.intent, staged.plan);
}

HeldChange &held_change() {
  thread_local HeldChange held;
  return held;
}

void end_staged(bool committed) {
  t_staged.reset();
  if (committed) {
    t_clears.clear();
    t_anchor.reset();
    if (t_put) t_last = *t_put;
  }
  t_put.reset();
}

}  // namespace quill::viz

using namespace quill::viz;

extern "C" {

/* Takes the journal lock, waiting for the process or thread that holds
 * it, another process for at most QUILL_LOCK_WAIT_MS milliseconds (10 s
 * by default).  Nested calls of the holding thread count.
 * VIZ_E_NOT_ATTACHED before attach, VIZ_E_OPEN when the lock file cannot
 * be opened, VIZ_E_LOCK_TIMEOUT when another process held it for the
 * whole bound, VIZ_E_STORE when the lock cannot be taken. */
int32_t LockVIRAvizOdozeJournal(void) {
  std::call_once(g_atfork_once, [] { pthread_atfork(nullptr, nullptr, reset_in_child); });
  JournalLock &l = *g_lock;
  l.mutex.lock();
  if (l.depth > 0) {
    ++l.depth;
    return VIZ_OK;
  }
  int32_t status = open_lock_file();
  if (status == VIZ_OK) status = take_write_lock(l.fd);
  if (status != VIZ_OK) {
    l.mutex.unlock();
    return status;
  }
  l.depth = 1;
  publish_dead_writers_commit();
  return VIZ_OK;
}

/* Releases one level of the journal lock taken by this thread.
 * VIZ_E_ARGUMENT when the thread does not hold it. */
int32_t UnlockVIRAvizOdozeJournal(void) {
  JournalLock &l = *g_lock;
  if (!l.mutex.try_lock()) return VIZ_E_ARGUMENT;  // held by another thread
  if (l.depth == 0) {
    l.mutex.unlock();
    return VIZ_E_ARGUMENT;
  }
  if (--l.depth == 0) (void)set_lock(l.fd, F_UNLCK);
  l.mutex.unlock();  // the try_lock above
  l.mutex.unlock();  // the level released
  return VIZ_OK;
}

/* Stages `intent` for the calling thread's next write operation.  Its
 * sequence is ignored.  VIZ_E_ARGUMENT for a null intent, an unknown kind,
 * or a CHANGE or CREATION without a repository number 1..32767. */
int32_t StageVIRAvizOdozeIntent(const VizIntent *intent) {
  if (intent == nullptr || !valid(*intent)) return VIZ_E_ARGUMENT;
  t_staged = StagedIntent{*intent, {}};
  return VIZ_OK;
}

/* As StageVIRAvizOdozeIntent, with the `size` bytes of `plan` stored
 * after the intent under the same seal. */
int32_t StageVIRAvizOdozeIntentPlan(const VizIntent *intent, const void *plan, uint32_t size) {
  if (intent == nullptr || !valid(*intent) || (plan == nullptr && size != 0)) return VIZ_E_ARGUMENT;
  const char *bytes = static_cast<const char *>(plan);
  t_staged = StagedIntent{*intent, std::vector<char>(bytes, bytes + size)};
  return VIZ_OK;
}

/* Begins the calling thread's change transaction: its operations until
 * EndVIRAvizOdozeChange run in one write transaction.  Nested calls count.
 * VIZ_E_NOT_ATTACHED before attach, VIZ_E_STORE when it cannot begin. */
int32_t BeginVIRAvizOdozeChange(void) {
  HeldChange &h = held_change();
  if (h.depth > 0) {
    ++h.depth;
    return VIZ_OK;
  }
  std::shared_lock gate_lock(gate());
  const Attached *a = attached();
  if (a == nullptr) return VIZ_E_NOT_ATTACHED;
  MDB_txn *txn = nullptr;
  if (int rc = mdb_txn_begin(a->env, nullptr, 0, &txn); rc != 0) return lmdb_status(rc);
  h.txn = txn;
  h.store = a;
  h.gate = std::move(gate_lock);
  h.depth = 1;
  return VIZ_OK;
}

/* Ends one level of the change transaction.  At the outermost level,
 * commit non-zero commits it with the staged intent and clears (durable
 * before 0 is returned), 0 aborts it (nothing of it stays; the staged
 * intent is dropped).  VIZ_E_ARGUMENT when none is open, VIZ_E_STORE when
 * the commit fails (nothing of it stays). */
int32_t EndVIRAvizOdozeChange(int32_t commit) {
  HeldChange &h = held_change();
  if (h.depth == 0) return VIZ_E_ARGUMENT;
  if (--h.depth > 0) return VIZ_OK;
  MDB_txn *txn = h.txn;
  const Txn t{txn, h.store->dbis, h.store->dir};
  h.txn = nullptr;
  int32_t status = commit != 0 ? commit_staged_intent(t) : VIZ_OK;
  if (commit != 0 && status == VIZ_OK) {
    status = lmdb_status(mdb_txn_commit(txn));
  } else {
    mdb_txn_abort(txn);
  }
  end_staged(commit != 0 && status == VIZ_OK);
  h.store = nullptr;
  h.gate.unlock();
  return status;
}

/* Stages the removal of the pending intent under the key of `intent`: the
 * calling thread's next write that commits removes it in its own
 * transaction, when the store still holds it with intent->sequence (a
 * later change's intent under the same key stays).  VIZ_E_ARGUMENT as
 * StageVIRAvizOdozeIntent. */
int32_t StageVIRAvizOdozeIntentClear(const VizIntent *intent) {
  if (intent == nullptr || !valid(*intent)) return VIZ_E_ARGUMENT;
  for (VizIntent &c : t_clears)
    if (key_of(c) == key_of(*intent)) {
      c = *intent;
      return VIZ_OK;
    }
  t_clears.push_back(*intent);
  return VIZ_OK;
}

/* Gives the intent that the calling thread's last committed write put
 * (kind 0 when it has put none).  VIZ_E_ARGUMENT for a null output. */
int32_t GetVIRAvizOdozeLastIntent(VizIntent *intent) {
  if (intent == nullptr) return VIZ_E_ARGUMENT;
  *intent = t_last;
  return VIZ_OK;
}

/* Commits `intent` in a transaction of its own (flushed before 0 is
 * returned).  VIZ_E_ARGUMENT as StageVIRAvizOdozeIntent, VIZ_E_NOT_ATTACHED
 * before attach, VIZ_E_STORE when it cannot commit. */
int32_t PutVIRAvizOdozeIntent(const VizIntent *intent) {
  if (intent == nullptr || !valid(*intent)) return VIZ_E_ARGUMENT;
  return write_txn([&](const Txn &t) -> int32_t { return put_intent(t, *intent); });
}

/* Removes the pending intent under the key of `intent`, whatever its
 * sequence; the caller holds the journal lock.  No pending intent is no
 * error.  The commit is durable like every other: LMDB's per-transaction
 * MDB_NOSYNC, tried for it, lost committed updates of other processes
 * when writers were killed.  VIZ_E_ARGUMENT as StageVIRAvizOdozeIntent,
 * VIZ_E_NOT_ATTACHED before attach, VIZ_E_STORE when it cannot commit. */
int32_t ClearVIRAvizOdozeIntent(const VizIntent *intent) {
  if (intent == nullptr || !valid(*intent)) return VIZ_E_ARGUMENT;
  return write_txn([&](const Txn &t) -> int32_t {
    const int rc = del_u32(t, t.db.intent, key_of(*intent));
    return rc == MDB_NOTFOUND ? VIZ_OK : lmdb_status(rc);
  });
}

/* Stages the audit trail's tail anchor for the calling thread's next
 * write that commits (see the port header).  VIZ_E_ARGUMENT for a null
 * anchor, a negative id or a hash without its terminator. */
int32_t StageVIRAvizOdozeAuditAnchor(const VizAuditAnchor *anchor) {
  if (anchor == nullptr || anchor->id < 0 || strnlen(anchor->hash, sizeof anchor->hash) == sizeof anchor->hash)
    return VIZ_E_ARGUMENT;
  VizAuditAnchor copy{};
  copy.id = anchor->id;
  std::memcpy(copy.hash, anchor->hash, strnlen(anchor->hash, sizeof copy.hash));
  t_anchor = copy;
  return VIZ_OK;
}

/* The anchor stored: id 0 and "" when none was.  VIZ_E_ARGUMENT for a null
 * output, VIZ_E_NOT_ATTACHED before attach, VIZ_E_RECORD_DAMAGED when the
 * stored anchor fails its seal. */
int32_t GetVIRAvizOdozeAuditAnchor(VizAuditAnchor *anchor) {
  if (anchor == nullptr) return VIZ_E_ARGUMENT;
  *anchor = VizAuditAnchor{};
  return read_txn([&](const Txn &t) -> int32_t {
    const int32_t status = get_sealed_meta(t, kAuditAnchorKey, anchor, sizeof *anchor);
    if (status == VIZ_E_NOT_FOUND) {
      *anchor = VizAuditAnchor{};
      return VIZ_OK;
    }
    return status;
  });
}

}  // extern "C"
