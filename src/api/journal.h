// journal.h - running a change that reaches both stores so that a crash or
// a refused record-database write never leaves them apart for good.
//
// A change takes the admin store's journal lock and runs as one
// transaction in each store: its admin-store writes in the thread's change
// transaction, its record-database writes in a batch, recorded as a plan
// (mirror/write_plan.h).  At the end the admin store commits the change
// with an intent that carries the plan (first flush), then the record
// database commits the batch with the intent's sequence (second flush).
// The intent stays until the next admin-store commit, which clears it once
// the record database shows its sequence applied.  A process that dies
// between the two commits leaves an intent the record database has not
// applied: the next change or attach carries out its plan again, and
// nothing else (redo.cc).  A process that dies before the first commit
// leaves nothing: the change did not happen.  The admin store decides a
// change: a record-database write the database refuses is not in the plan
// and not the change's status; the stores differ there until a repair
// (tev_compare_stores with repair, quillctl doctor --repair).
#ifndef QUILL_API_JOURNAL_H
#define QUILL_API_JOURNAL_H

#include <cstdint>

#include "ports/viravizodoze.h"

namespace quill::api {

class JournaledChange {
 public:
  // Takes the journal lock (status() says whether it was taken), carries
  // out what other changes left behind, and opens both transactions.
  // `where` names the change in the audit trail (api/audit_trail.h): the
  // export that opens it, by default the function that does.
  explicit JournaledChange(const char *where = __builtin_FUNCTION());
  // Commits what is still open (commit()).
  ~JournaledChange();
  JournaledChange(const JournaledChange &) = delete;
  JournaledChange &operator=(const JournaledChange &) = delete;

  int32_t status() const { return status_; }
  // Names what the intent is about: the repository (and file set), the
  // tuning data or the whole store.  Changes that name more than one thing
  // get the whole store's key.
  void stage(int32_t kind, int32_t repository_number = 0, int32_t fileset_number = 0);
  // The intent of a creation.
  void created(int32_t repository_number) { stage(VIZ_INTENT_CREATION, repository_number); }
  // Commits both transactions (admin store first); returns 0 or the admin
  // store's failure, after which nothing of the change stays.  Once only.
  int32_t commit();
  // `status` when the change commits, else the commit's failure.
  int32_t finish(int32_t status) {
    const int32_t committed = commit();
    return committed != 0 ? committed : status;
  }
  // Drops both transactions: nothing of the change stays.
  void abort();

 private:
  void end(bool keep);

  int32_t status_;
  bool open_ = false;
  bool outermost_ = false;
  uint32_t applied_before_ = 0;
};

// Carries out every pending intent that the record database has not
// applied, in sequence order, and stages the clear of every intent it has
// applied, for the next admin-store commit.  A damaged intent, or one whose
// plan the record database refuses, is set aside and what it names is
// reconciled from the admin store.  The caller holds the journal lock and
// no change transaction.  Returns the number of intents left unfinished.
// `skip` is ignored (kept for callers of the earlier form).
int32_t replay_intents(const VizIntent *skip);

// Takes the journal lock and finishes every pending intent, clearing those
// applied in one commit (at attach).  Returns 0 or the admin store's status.
int32_t recover_at_attach();

// The number of pending intents the record database has not applied (an
// applied one stays listed until the next commit clears it).  Returns 0 or
// the failing store's status.
int32_t unapplied_intents(int32_t *count);

}  // namespace quill::api

#endif  // QUILL_API_JOURNAL_H
