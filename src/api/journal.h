// journal.h - running a change that reaches both stores so that a crash or
// a refused record-database write never leaves them apart for good.
//
// A change takes the admin store's journal lock, stages an intent that the
// admin store commits with the change itself, writes the mirror, and
// clears the intent once the record database holds the change.  An intent
// that stays (the process died, or the record database refused) is
// finished by the next change or attach of any process: the mirror is
// made to match the admin store again (replay_intents, recovery.cc).
#ifndef QUILL_API_JOURNAL_H
#define QUILL_API_JOURNAL_H

#include <cstdint>

#include "ports/viravizodoze.h"

namespace quill::api {

class JournaledChange {
 public:
  // Takes the journal lock (status() says whether it was taken) and
  // finishes the intents other changes left behind.
  JournaledChange();
  // Finishes the intents that other changes left behind (not this one's
  // when its mirror failed), then releases the lock.
  ~JournaledChange();
  JournaledChange(const JournaledChange &) = delete;
  JournaledChange &operator=(const JournaledChange &) = delete;

  int32_t status() const { return status_; }
  // Stages the intent that the next admin-store write commits with it.
  void stage(int32_t kind, int32_t repository_number = 0, int32_t fileset_number = 0);
  // Commits the intent at once, for a change whose first step is in the
  // record database; returns the admin store's status.
  int32_t record_now(int32_t kind, int32_t repository_number);
  // The intent of a creation, which the admin store records itself.
  void created(int32_t repository_number);
  // The record database holds the change: the intent is cleared (a
  // durable commit).
  void mirrored();

 private:
  int32_t status_;
  VizIntent intent_{};
  bool staged_ = false;
  bool cleared_ = false;
};

// Finishes every pending intent but the one under `skip`'s key (null: none)
// by making the mirror match the admin store; the caller holds the journal
// lock.  An intent whose mirror is refused again stays.  Returns the number
// of intents still pending.
int32_t replay_intents(const VizIntent *skip);

// Takes the journal lock and finishes every pending intent (at attach).
// Returns 0 or the admin store's status.
int32_t recover_at_attach();

}  // namespace quill::api

#endif  // QUILL_API_JOURNAL_H
