#include "api/journal.h"

#include <vector>

#include "api/audit_trail.h"
#include "mirror/permission_gate.h"
#include "mirror/write_plan.h"
#include "ports/mirtal.h"
#include "quillapi/status.h"

namespace quill::api {
namespace {

thread_local int t_depth = 0;  // JournaledChange objects open in this thread
thread_local VizIntent t_key{};  // what the outermost change's intent names (kind 0: nothing yet)

bool same_key(const VizIntent &a, const VizIntent &b) {
  if (a.kind == VIZ_INTENT_ALL || b.kind == VIZ_INTENT_ALL) return a.kind == b.kind;
  if (a.kind == VIZ_INTENT_TUNING || b.kind == VIZ_INTENT_TUNING) return a.kind == b.kind;
  return a.repository_number == b.repository_number;
}

}  // namespace

JournaledChange::JournaledChange(const char *where) : status_(LockVIRAvizOdozeJournal()) {
  if (status_ != TEV_OK) return;
  outermost_ = t_depth++ == 0;
  // What others left unfinished is finished first, so that this change
  // reads a record database that matches the admin store.
  if (outermost_) {
    t_key = VizIntent{};
    (void)replay_intents(nullptr);
    audit::begin(where != nullptr ? where : "");
  }
  if (int32_t s = BeginVIRAvizOdozeChange(); s != TEV_OK) {
    status_ = s;
    --t_depth;
    (void)UnlockVIRAvizOdozeJournal();
    return;
  }
  if (int16_t s = BeginMirtalBatch(); s != TEV_OK) {
    (void)EndVIRAvizOdozeChange(0);
    status_ = s;
    --t_depth;
    (void)UnlockVIRAvizOdozeJournal();
    return;
  }
  if (outermost_) (void)GetMirtalAppliedSequence(&applied_before_);
  mirror::begin_plan();
  open_ = true;
}

JournaledChange::~JournaledChange() {
  if (status_ != TEV_OK) return;
  if (open_) (void)commit();
  (void)UnlockVIRAvizOdozeJournal();
}

void JournaledChange::stage(int32_t kind, int32_t repository_number, int32_t fileset_number) {
  const VizIntent intent{kind, repository_number, fileset_number, 0};
  audit::note_before(kind, repository_number);
  if (t_key.kind == 0)
    t_key = intent;
  else if (!same_key(t_key, intent))
    t_key = VizIntent{VIZ_INTENT_ALL, 0, 0, 0};
  else if (kind == VIZ_INTENT_CREATION)
    t_key.kind = VIZ_INTENT_CREATION;
}

int32_t JournaledChange::commit() {
  if (!open_) return TEV_OK;
  open_ = false;
  --t_depth;
  // The trail's entries go into the plan: they commit with the change.
  if (outermost_) {
    if (int32_t s = audit::record_changes(); s != TEV_OK) {
      (void)mirror::end_plan();
      t_key = VizIntent{};
      (void)EndVIRAvizOdozeChange(0);
      (void)EndMirtalBatch(0, 0);
      return s;
    }
  }
  std::vector<char> plan = mirror::end_plan();
  if (!outermost_) {  // the outermost change commits both
    (void)EndVIRAvizOdozeChange(1);
    (void)EndMirtalBatch(1, 0);
    return TEV_OK;
  }
  if (!plan.empty()) {
    VizIntent key = t_key.kind != 0 ? t_key : VizIntent{VIZ_INTENT_ALL, 0, 0, 0};
    if (int32_t s = StageVIRAvizOdozeIntentPlan(&key, plan.data(), static_cast<uint32_t>(plan.size()));
        s != TEV_OK) {
      (void)EndVIRAvizOdozeChange(0);
      (void)EndMirtalBatch(0, 0);
      return s;
    }
  }
  t_key = VizIntent{};
  if (int32_t s = EndVIRAvizOdozeChange(1); s != TEV_OK) {
    (void)EndMirtalBatch(0, 0);  // the change did not happen
    return s;
  }
  VizIntent last{};
  uint32_t sequence = applied_before_;
  if (!plan.empty() && GetVIRAvizOdozeLastIntent(&last) == TEV_OK) sequence = last.sequence;
  // A failure here leaves the intent: the next change or attach redoes it.
  (void)EndMirtalBatch(1, sequence);
  return TEV_OK;
}

void JournaledChange::abort() {
  if (!open_) return;
  open_ = false;
  --t_depth;
  (void)mirror::end_plan();
  if (outermost_) {
    t_key = VizIntent{};
    audit::forget();
  }
  (void)EndVIRAvizOdozeChange(0);
  (void)EndMirtalBatch(0, 0);
}

namespace {

// Whether an intent is damaged or not applied by the record database.  An
// intent it applied is left for the next change's commit to clear.
bool anything_unfinished() {
  int32_t unapplied = 0;
  const bool unknown = unapplied_intents(&unapplied) != TEV_OK;
  int16_t damaged = 0;
  (void)GetVIRAvizOdozeDamagedIntents(0, 0, nullptr, &damaged);
  return damaged > 0 || unknown || unapplied > 0;
}

}  // namespace

int32_t unapplied_intents(int32_t *count) {
  *count = 0;
  int16_t listed = 0;
  // With no room the store answers with the number pending.
  const int32_t status = GetVIRAvizOdozeIntents(0, nullptr, &listed);
  if (status != TEV_OK && listed <= 0) return status;
  if (listed <= 0) return TEV_OK;
  std::vector<VizIntent> intents(static_cast<size_t>(listed));
  if (int32_t s = GetVIRAvizOdozeIntents(listed, intents.data(), &listed); s != TEV_OK) return s;
  uint32_t applied = 0;
  if (int32_t s = GetMirtalAppliedSequence(&applied); s != TEV_OK) return s;
  for (int16_t k = 0; k < listed; ++k)
    if (intents[static_cast<size_t>(k)].sequence > applied) ++*count;
  return TEV_OK;
}

int32_t recover_at_attach() {
  if (!anything_unfinished()) return TEV_OK;
  // Recovery changes the record database: only a caller who may change the
  // configuration does it (a reader's attach leaves it to the next one).
  if (!mirror::may_configure()) return TEV_OK;
  if (int32_t s = LockVIRAvizOdozeJournal(); s != TEV_OK) return s;
  (void)replay_intents(nullptr);
  // The clears of what is applied, in one commit.
  int32_t status = BeginVIRAvizOdozeChange();
  if (status == TEV_OK) status = EndVIRAvizOdozeChange(1);
  (void)UnlockVIRAvizOdozeJournal();
  return status;
}

}  // namespace quill::api
