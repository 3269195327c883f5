// redo.cc - finishing the changes that other processes left behind by
// carrying out the record-database writes their intents carry.
#include <vector>

#include "api/journal.h"
#include "api/reconcile.h"
#include "mirror/write_plan.h"
#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/status.h"

namespace quill::api {
namespace {

// The admin store's statuses this file tells apart.
constexpr int32_t kRoom = -5009;           // VIZ_E_ROOM
constexpr int32_t kRecordDamaged = -5020;  // VIZ_E_RECORD_DAMAGED

// The record database could not be used at all (-3120 cannot open, -3121
// not a database, -3122 busy, -3123 database error, -3124 no memory): the
// intent is tried again later rather than set aside.
constexpr bool unavailable(int32_t status) { return status <= -3120 && status >= -3124; }

// Brings what `intent` names in line with the admin store: for an intent
// that carries no plan (the whole store's reload) or whose plan cannot be
// carried out (damaged, or refused by the record database).
int32_t reconcile(const VizIntent &intent) {
  switch (intent.kind) {
    case VIZ_INTENT_CHANGE:
    case VIZ_INTENT_CREATION: return repair_repository(static_cast<uint16_t>(intent.repository_number));
    case VIZ_INTENT_TUNING: return repair_tuning();
    default: {
      std::vector<TevStoreDifference> ignored;
      return compare_stores(true, true, &ignored);
    }
  }
}

// Carries out one intent in a batch that records its sequence.  Returns 0
// when the record database now holds it; a plan that cannot be carried out
// is set aside and its subject reconciled instead.
int32_t redo(const VizIntent &intent) {
  uint32_t size = 0;
  std::vector<char> plan;
  int32_t status = GetVIRAvizOdozeIntentPlan(&intent, nullptr, 0, &size);
  if (status == kRoom) {
    plan.resize(size);
    status = GetVIRAvizOdozeIntentPlan(&intent, plan.data(), size, &size);
  }
  if (status != TEV_OK && status != kRecordDamaged) return status;
  if (status == TEV_OK) {
    if (int16_t s = BeginMirtalBatch(); s != TEV_OK) return s;
    const int32_t applied = plan.empty() ? reconcile(intent) : mirror::apply_plan(plan.data(), plan.size());
    if (applied == TEV_OK) return EndMirtalBatch(1, intent.sequence);
    (void)EndMirtalBatch(0, 0);
    // Nothing is set aside for a database that could not be used, nor for
    // an intent without a plan: both are tried again next time.
    if (plan.empty() || unavailable(applied)) return applied;
  }
  // Damaged or refused: kept apart, out of the way of every later intent.
  if (int32_t s = SetAsideVIRAvizOdozeIntent(&intent); s != TEV_OK) return s;
  (void)reconcile(intent);
  return TEV_E_NOT_FOUND;  // not applied, and no longer pending
}

// Anchors the audit trail's tail (its newest entry's id and hash) in the
// admin store, for the commit that carries the clears: no flush of its
// own.  The record database has committed that entry, so the anchor never
// names one the trail will not hold; entries removed from the end of the
// trail later are then seen by tev_audit_verify.
void stage_audit_anchor() {
  VizAuditAnchor anchor{};
  if (GetMirtalAuditTail(&anchor.id, anchor.hash) == TEV_OK && anchor.id > 0)
    (void)StageVIRAvizOdozeAuditAnchor(&anchor);
}

}  // namespace

int32_t replay_intents(const VizIntent * /*skip*/) {
  int16_t damaged = 0;
  (void)GetVIRAvizOdozeDamagedIntents(0, 0, nullptr, &damaged);
  if (damaged > 0) {
    std::vector<VizIntent> found(static_cast<size_t>(damaged));
    if (GetVIRAvizOdozeDamagedIntents(0, damaged, found.data(), &damaged) == TEV_OK)
      for (const VizIntent &intent : found) {
        if (SetAsideVIRAvizOdozeIntent(&intent) == TEV_OK) (void)reconcile(intent);
      }
  }
  int16_t count = 0;
  (void)GetVIRAvizOdozeIntents(0, nullptr, &count);
  if (count <= 0) return 0;
  std::vector<VizIntent> intents(static_cast<size_t>(count));
  if (GetVIRAvizOdozeIntents(count, intents.data(), &count) != TEV_OK) return count;
  intents.resize(static_cast<size_t>(count));
  uint32_t applied = 0;
  if (GetMirtalAppliedSequence(&applied) != TEV_OK) return count;
  // A record-database commit that a killed process had written to the
  // write-ahead log but not yet published stays invisible until the next
  // write overwrites it or a later first opener publishes it.  Before an
  // intent is taken as not applied, one write settles that either way.
  if (intents.back().sequence > applied) {
    (void)SettleWriteAheadLog();
    if (GetMirtalAppliedSequence(&applied) != TEV_OK) return count;
  }
  int32_t left = 0;
  bool cleared = false;
  for (const VizIntent &intent : intents) {
    const int32_t status = intent.sequence <= applied ? TEV_OK : redo(intent);
    if (status == TEV_OK) {
      cleared = StageVIRAvizOdozeIntentClear(&intent) == TEV_OK || cleared;
      applied = intent.sequence > applied ? intent.sequence : applied;
    } else if (status != TEV_E_NOT_FOUND) {
      ++left;
    }
  }
  if (cleared) stage_audit_anchor();
  return left;
}

}  // namespace quill::api

extern "C" {

int32_t tev_get_set_aside_intents(TevSetAsideIntent *intents, int32_t capacity, int32_t *count) {
  if (count == nullptr) return TEV_E_ARGUMENT;
  *count = 0;
  int16_t found = 0;
  int32_t status = GetVIRAvizOdozeDamagedIntents(1, 0, nullptr, &found);
  if (status != TEV_OK && status != quill::api::kRoom) return status;
  std::vector<VizIntent> aside(static_cast<size_t>(found > 0 ? found : 0));
  if (found > 0) {
    status = GetVIRAvizOdozeDamagedIntents(1, found, aside.data(), &found);
    if (status != TEV_OK) return status;
  }
  *count = found;
  for (int32_t k = 0; k < found && k < capacity && intents != nullptr; ++k) {
    const VizIntent &i = aside[static_cast<size_t>(k)];
    const bool repository = i.kind == VIZ_INTENT_CHANGE || i.kind == VIZ_INTENT_CREATION;
    intents[k] = TevSetAsideIntent{repository ? TEV_INTENT_REPOSITORY : i.kind,
                                   repository ? i.repository_number : 0, i.sequence};
  }
  return TEV_OK;
}

int32_t tev_get_pending_changes(int32_t *count) {
  if (count == nullptr) return TEV_E_ARGUMENT;
  return quill::api::unapplied_intents(count);
}

}  // extern "C"
