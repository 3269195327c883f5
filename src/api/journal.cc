#include "api/journal.h"

#include "mirror/permission_gate.h"
#include "quillapi/status.h"

namespace quill::api {

JournaledChange::JournaledChange() : status_(LockVIRAvizOdozeJournal()) {
  // What others left unfinished is finished first, so that this change
  // reads a record database that matches the admin store.
  if (status_ == TEV_OK) (void)replay_intents(nullptr);
}

JournaledChange::~JournaledChange() {
  if (status_ != TEV_OK) return;
  (void)replay_intents(staged_ && !cleared_ ? &intent_ : nullptr);
  (void)UnlockVIRAvizOdozeJournal();
}

void JournaledChange::stage(int32_t kind, int32_t repository_number, int32_t fileset_number) {
  intent_ = VizIntent{kind, repository_number, fileset_number, 0};
  staged_ = StageVIRAvizOdozeIntent(&intent_) == TEV_OK;
}

int32_t JournaledChange::record_now(int32_t kind, int32_t repository_number) {
  intent_ = VizIntent{kind, repository_number, 0, 0};
  const int32_t status = PutVIRAvizOdozeIntent(&intent_);
  staged_ = status == TEV_OK;
  return status;
}

void JournaledChange::created(int32_t repository_number) {
  intent_ = VizIntent{VIZ_INTENT_CREATION, repository_number, 0, 0};
  staged_ = true;
}

// The clear rides on the next admin-store write of this thread (this
// process's next change, or none: the next change of any process finds
// the record agreeing and clears it then), so a change costs one durable
// admin-store commit.
void JournaledChange::mirrored() {
  if (!staged_) return;
  if (intent_.kind == VIZ_INTENT_ALL) {  // rare: cleared at once
    cleared_ = ClearVIRAvizOdozeIntent(&intent_) == TEV_OK;
    return;
  }
  VizIntent last{};
  if (GetVIRAvizOdozeLastIntent(&last) != TEV_OK || last.repository_number != intent_.repository_number ||
      (last.kind != intent_.kind && last.kind != VIZ_INTENT_CREATION))
    return;
  cleared_ = StageVIRAvizOdozeIntentClear(&last) == TEV_OK;
}

int32_t recover_at_attach() {
  int16_t pending = 0;
  // With no room the store answers with the number pending.
  (void)GetVIRAvizOdozeIntents(0, nullptr, &pending);
  if (pending <= 0) return TEV_OK;
  // Recovery changes the record database: only a caller who may change the
  // configuration does it (a reader's attach leaves it to the next one).
  if (!mirror::may_configure()) return TEV_OK;
  if (int32_t s = LockVIRAvizOdozeJournal(); s != TEV_OK) return s;
  (void)replay_intents(nullptr);
  return UnlockVIRAvizOdozeJournal();
}

}  // namespace quill::api
