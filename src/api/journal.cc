#include "api/journal.h"

#include "quillapi/status.h"

namespace quill::api {

JournaledChange::JournaledChange() : status_(LockVIRAvizOdozeJournal()) {}

JournaledChange::~JournaledChange() {
  if (status_ != TEV_OK) return;
  (void)replay_intents(staged_ && !cleared_ ? &intent_ : nullptr);
  (void)UnlockVIRAvizOdozeJournal();
}

void JournaledChange::stage(int32_t kind, int32_t repository_number, int32_t fileset_number) {
  intent_ = VizIntent{kind, repository_number, fileset_number, 0};
  staged_ = StageVIRAvizOdozeIntent(&intent_) == TEV_OK;
}

void JournaledChange::created(int32_t repository_number) {
  intent_ = VizIntent{VIZ_INTENT_CREATION, repository_number, 0, 0};
  staged_ = true;
}

void JournaledChange::mirrored() {
  if (!staged_) return;
  cleared_ = ClearVIRAvizOdozeIntent(&intent_) == TEV_OK;
}

int32_t recover_at_attach() {
  int16_t pending = 0;
  // With no room the store answers with the number pending.
  (void)GetVIRAvizOdozeIntents(0, nullptr, &pending);
  if (pending <= 0) return TEV_OK;
  if (int32_t s = LockVIRAvizOdozeJournal(); s != TEV_OK) return s;
  (void)replay_intents(nullptr);
  return UnlockVIRAvizOdozeJournal();
}

}  // namespace quill::api
