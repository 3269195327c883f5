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

// The clear is a durable commit of its own.  Leaving it to ride on the
// next write would leave every finished change's intent pending until then,
// and whoever checked such an intent would have to settle the record
// database's log first (see replay_intents) on every change.
void JournaledChange::mirrored() {
  if (!staged_) return;
  VizIntent last{};
  if (intent_.kind != VIZ_INTENT_ALL &&
      (GetVIRAvizOdozeLastIntent(&last) != TEV_OK || last.repository_number != intent_.repository_number ||
       (last.kind != intent_.kind && last.kind != VIZ_INTENT_CREATION)))
    return;
  cleared_ = ClearVIRAvizOdozeIntent(intent_.kind == VIZ_INTENT_ALL ? &intent_ : &last) == TEV_OK;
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
