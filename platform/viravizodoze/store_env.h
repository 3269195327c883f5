// store_env.h - the process's handle on the store file and its transactions.
//
// One LMDB environment per process, opened by attach and closed by detach.
// Every operation runs inside exactly one LMDB transaction: a read-only one
// for readers, a write transaction for writers.  LMDB serialises writers of
// all processes on the store file, so every read-check-write done inside
// one write transaction is atomic with respect to every other writer.
//
// The handle is guarded by a reader/writer gate: operations hold it shared,
// attach and detach exclusively, so detaching never pulls the environment
// from under a running operation.
#ifndef QUILL_VIRAVIZODOZE_STORE_ENV_H
#define QUILL_VIRAVIZODOZE_STORE_ENV_H

#include <lmdb.h>

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "ports/viravizodoze_status.h"

namespace quill::viz {

// The named databases of the store file.
struct Dbis {
  MDB_dbi meta;            // text key -> store-wide values (format, tuning, counters)
  MDB_dbi repo;            // repository index -> RepositoryHeader
  MDB_dbi repo_by_number;  // repository number -> repository index
  MDB_dbi repo_by_name;    // name bytes (no terminator) -> repository index
  MDB_dbi fileset;         // file set index -> FileSetValue
  MDB_dbi fileset_by_key;  // fileset_key(repository number, file set number) -> file set index
  MDB_dbi fileset_free;    // file set indexes given back, reused lowest first
  MDB_dbi intent;          // intent key -> VizIntent (journal.cc)
  MDB_dbi repo_summary;    // repository index -> Summary (store_layout.h)
};

// An open transaction and the databases it may use.
struct Txn {
  MDB_txn *txn;
  const Dbis &db;
  const std::string &dir;  // the data directory the store lives in
};

// The attached store; null when this process has not attached (or is a
// child forked from a process that had).
struct Attached {
  MDB_env *env;
  Dbis dbis;
  std::string dir;  // the data directory the store lives in
  // The descriptors the files were checked through.  They stay open until
  // the environment is closed: closing any descriptor of the lock file
  // would drop the process's record locks on it, which LMDB relies on.
  int store_fd = -1, lock_fd = -1;
};

// The gate and the attached store.  Read attached() only with the gate held.
std::shared_mutex &gate();
const Attached *attached();

// Turns an LMDB result into a store status: 0 stays 0, MDB_NOTFOUND gives
// VIZ_E_NOT_FOUND, anything else VIZ_E_STORE.
int32_t lmdb_status(int rc);

// The calling thread's change transaction (BeginVIRAvizOdozeChange): while
// it is open, every operation of the thread runs inside it (a write in a
// nested transaction of its own, so a refused write still changes
// nothing) and nothing is durable before EndVIRAvizOdozeChange commits it.
struct HeldChange {
  MDB_txn *txn = nullptr;
  int depth = 0;
  const Attached *store = nullptr;
  std::shared_lock<std::shared_mutex> gate;  // held for the whole change
};
HeldChange &held_change();

// Runs fn(Txn&) in a read-only transaction of the attached store and
// returns its status.  VIZ_E_NOT_ATTACHED before attach; VIZ_E_STORE when no
// transaction can be begun.
template <class Fn>
int32_t read_txn(Fn &&fn) {
  if (HeldChange &h = held_change(); h.txn != nullptr) {
    Txn t{h.txn, h.store->dbis, h.store->dir};
    return fn(t);
  }
  std::shared_lock lock(gate());
  const Attached *a = attached();
  if (a == nullptr) return VIZ_E_NOT_ATTACHED;
  MDB_txn *txn = nullptr;
  if (int rc = mdb_txn_begin(a->env, nullptr, MDB_RDONLY, &txn); rc != 0) return lmdb_status(rc);
  Txn t{txn, a->dbis, a->dir};
  int32_t status = fn(t);
  mdb_txn_abort(txn);
  return status;
}

// Puts the intent the calling thread staged (StageVIRAvizOdozeIntent) into
// the transaction and removes the intents it staged for clearing
// (StageVIRAvizOdozeIntentClear); 0 when there was nothing to do.
int32_t commit_staged_intent(const Txn &t);
// Ends a write transaction for the journal: the staged intent is forgotten
// either way; the staged clears only when the transaction committed.
void end_staged(bool committed);

// Runs fn(Txn&) in a write transaction and commits it when fn returns 0;
// any other status aborts it, so a refused operation changes nothing.  An
// intent the thread staged is committed with it (dropped on failure), and
// so are the clears it staged (kept for the next write on failure).
// The commit is durable (see README.md, "Sync policy") before 0 is
// returned.  VIZ_E_NOT_ATTACHED before attach; VIZ_E_STORE when the
// transaction cannot be begun or committed.
template <class Fn>
int32_t write_txn(Fn &&fn) {
  if (HeldChange &h = held_change(); h.txn != nullptr) {
    MDB_txn *nested = nullptr;
    if (int rc = mdb_txn_begin(h.store->env, h.txn, 0, &nested); rc != 0) return lmdb_status(rc);
    Txn t{nested, h.store->dbis, h.store->dir};
    if (int32_t status = fn(t); status != VIZ_OK) {
      mdb_txn_abort(nested);
      return status;
    }
    return lmdb_status(mdb_txn_commit(nested));
  }
  std::shared_lock lock(gate());
  const Attached *a = attached();
  if (a == nullptr) {
    end_staged(false);
    return VIZ_E_NOT_ATTACHED;
  }
  MDB_txn *txn = nullptr;
  if (int rc = mdb_txn_begin(a->env, nullptr, 0, &txn); rc != 0) {
    end_staged(false);
    return lmdb_status(rc);
  }
  Txn t{txn, a->dbis, a->dir};
  int32_t status = fn(t);
  if (status == VIZ_OK) status = commit_staged_intent(t);
  if (status != VIZ_OK) {
    mdb_txn_abort(txn);
    end_staged(false);
    return status;
  }
  status = lmdb_status(mdb_txn_commit(txn));
  end_staged(status == VIZ_OK);
  return status;
}

}  // namespace quill::viz

#endif  // QUILL_VIRAVIZODOZE_STORE_ENV_H
