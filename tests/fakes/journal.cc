// journal.cc - the fakes of the admin store's counted tuning data,
// whole-header creation, summaries and journal, built on the fake's other
// functions.  A staged intent is recorded at once (the fake has no
// transactions), so a refused write leaves it pending.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "fakes/fake_state.h"
#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "ports/viravizodoze_status.h"

namespace quill::fakes {
namespace {

using detail::arg;
using detail::enter;

// Models the admin store's journal in one global object: pending intents by key, with their plan
// bytes and damage marks beside them. Intents enter through put_intent, which numbers them from a
// sequence that the tuning counter and the set-aside intents draw on too, so a later change has a
// higher number. pending_intents leaves damaged intents out, and unfinished_intents further
// compares with the sequence the record database has applied. A change transaction copies intents
// and plans at its outermost begin and restores them on abort; tuning data, repositories and the
// audit anchor are not taken back.
struct JournalModel {
  // Takes its value from the shared sequence, so it rises in jumps; 0 until the first counted put.
  uint32_t tuning_counter = 0;
  uint32_t sequence = 0;
  int lock_depth = 0;
  VizIntent last{};  // the last intent put
  std::map<uint32_t, VizIntent> intents;
  std::map<uint32_t, std::vector<char>> plans;  // by key, of the intent there
  std::set<uint32_t> damaged;                   // keys whose intent fails its seal
  std::vector<VizIntent> set_aside;
  int change_depth = 0;
  // The journal as the change transaction found it: an aborted change
  // leaves none of its intents (the fake's other writes stay).
  std::map<uint32_t, VizIntent> intents_before;
  std::map<uint32_t, std::vector<char>> plans_before;
  VizAuditAnchor anchor{};  // stored at once, never moved back
};

JournalModel g_journal;

// The real store's statuses for what the fake refuses here.
constexpr int32_t kStale = VIZ_E_STALE;
constexpr int32_t kRoom = VIZ_E_ROOM;
constexpr int32_t kArgument = VIZ_E_ARGUMENT;
constexpr int32_t kExists = VIZ_E_NAME_EXISTS;

// Repository numbers fill the low 16 bits, so 0x10000 cannot collide with one. Number 0 would fall
// on the tuning key. A creation and a change of the same repository share a key, which is what
// lets put_intent merge them.
uint32_t key_of(const VizIntent &i) {
  if (i.kind == VIZ_INTENT_TUNING) return 0;
  if (i.kind == VIZ_INTENT_ALL) return 0x10000;
  return static_cast<uint16_t>(i.repository_number);
}

// Holds one intent per key: a later one replaces the earlier together with its plan, and a put
// without a plan leaves an empty one.
void put_intent(VizIntent intent, std::vector<char> plan = {}) {
  auto it = g_journal.intents.find(key_of(intent));
  // A change put over a pending creation stays a creation, so the unfinished creation is not
  // forgotten. With a creation of repository 5 pending at sequence 3, a change is stored as a
  // creation at sequence 4.
  if (it != g_journal.intents.end() && intent.kind == VIZ_INTENT_CHANGE &&
      it->second.kind == VIZ_INTENT_CREATION)
    intent.kind = VIZ_INTENT_CREATION;
  intent.sequence = ++g_journal.sequence;
  g_journal.intents[key_of(intent)] = intent;
  g_journal.plans[key_of(intent)] = std::move(plan);
  // The replacement is intact, whatever had happened to the intent it replaces.
  g_journal.damaged.erase(key_of(intent));
  g_journal.last = intent;
}

// The reverse of key_of, as far as a key can tell: a creation comes back as a change, and the
// sequence is not recovered.
VizIntent intent_of_key(uint32_t key) {
  if (key == 0) return VizIntent{VIZ_INTENT_TUNING, 0, 0, 0};
  if (key == 0x10000) return VizIntent{VIZ_INTENT_ALL, 0, 0, 0};
  return VizIntent{VIZ_INTENT_CHANGE, static_cast<int32_t>(key), 0, 0};
}

}  // namespace

namespace detail {
void reset_journal() { g_journal = JournalModel{}; }
}  // namespace detail

std::vector<VizIntent> pending_intents() {
  std::vector<VizIntent> out;
  // The order is that of the keys, not of staging; GetVIRAvizOdozeIntents sorts for callers that
  // need the sequence.
  for (const auto &[key, intent] : g_journal.intents)
    if (g_journal.damaged.count(key) == 0) out.push_back(intent);
  return out;
}

// With 4 applied, pending intents 3 and 5 give just 5.
std::vector<VizIntent> unfinished_intents() {
  std::vector<VizIntent> out;
  for (const VizIntent &intent : pending_intents())
    if (intent.sequence > applied_sequence()) out.push_back(intent);
  return out;
}

// Marks the key, whether or not an intent is there; a new put, a clear or setting aside takes the
// mark off.
void damage_intent(const VizIntent &intent) { g_journal.damaged.insert(key_of(intent)); }

std::vector<VizIntent> set_aside_intents() { return g_journal.set_aside; }

int journal_lock_depth() { return g_journal.lock_depth; }

}  // namespace quill::fakes

using namespace quill::fakes;

extern "C" {

int32_t GetVIRAvizOdozeTuningDataCounted(TuningData *tuning, uint32_t *change_counter) {
  if (auto f = enter("GetVIRAvizOdozeTuningDataCounted", {})) return *f;
  *tuning = quill::fakes::tuning();
  *change_counter = g_journal.tuning_counter;
  return 0;
}

int32_t PutVIRAvizOdozeTuningDataCounted(const TuningData *tuning, uint32_t change_counter) {
  if (auto f = enter("PutVIRAvizOdozeTuningDataCounted", {arg(change_counter)})) return *f;
  // A counter of 0 writes without the check. With the store at 7, passing 7 or 0 writes and
  // passing 5 is stale.
  if (change_counter != 0 && change_counter != g_journal.tuning_counter) return kStale;
  quill::fakes::tuning() = *tuning;
  // Advancing the sequence as well keeps the counter distinct from intent numbers: with the
  // sequence at 6 the new counter is 7.
  g_journal.tuning_counter = ++g_journal.sequence;
  return 0;
}

int32_t CreateVIRAvizOdozeOneRepository(const RepositoryHeader *header, int16_t *index, int16_t *number) {
  *index = 0;
  *number = 0;
  // The outputs are zeroed first, so a refused call leaves index and number 0.
  if (auto f = enter("CreateVIRAvizOdozeOneRepository", {arg(header->name, sizeof header->name)})) return *f;
  // One step, as in the real store: the header goes in whole or not at all.
  for (uint16_t n = 1; n <= repository_count(); ++n) {
    StoredRepository *r = repository(n);
    // Compares the whole name field, so two names that fill it without a NUL are still told apart.
    if (std::strncmp(r->header.name, header->name, sizeof header->name) != 0) continue;
    // A name is taken while its repository has a nonzero status; with status 0 the slot is reused
    // under its old number and index.
    if (r->header.repository_status != 0) return kExists;
    // The file set count belongs to the store: the file sets already there stay, whatever count
    // the caller's header carries.
    const int16_t fileset_count = r->header.fileset_count;
    r->header = *header;
    r->header.repository_number = static_cast<int16_t>(n);
    r->header.fileset_count = fileset_count;
    *index = r->index;
    *number = static_cast<int16_t>(n);
    put_intent({VIZ_INTENT_CREATION, n, 0, 0});
    return 0;
  }
  *number = add_repository(*header);
  *index = repository_index(static_cast<uint16_t>(*number));
  // Put last, because the intent needs the number the store has just given.
  put_intent({VIZ_INTENT_CREATION, *number, 0, 0});
  return 0;
}

int32_t GetVIRAvizOdozeRepositorySummaries(int16_t capacity, VizRepositorySummary *summaries,
                                           int16_t *count) {
  if (auto f = enter("GetVIRAvizOdozeRepositorySummaries", {arg(capacity)})) return *f;
  *count = static_cast<int16_t>(repository_count());
  if (*count == 0) return 0;
  // The count is already set, so the caller learns how much room to bring: three repositories and
  // capacity 2 give count 3 and no summaries.
  if (capacity < *count) return kRoom;
  for (int16_t k = 0; k < *count; ++k) {
    const StoredRepository &r = *repository(static_cast<uint16_t>(k + 1));
    VizRepositorySummary &s = summaries[k];
    s = VizRepositorySummary{};
    s.index = r.index;
    s.repository_number = r.header.repository_number;
    s.repository_status = r.header.repository_status;
    std::memcpy(s.name, r.header.name, sizeof s.name);
    // Guarantees a terminated name, at the price of the last byte when the stored name fills the
    // field.
    s.name[sizeof s.name - 1] = '\0';
  }
  return 0;
}

int32_t LockVIRAvizOdozeJournal(void) {
  if (auto f = enter("LockVIRAvizOdozeJournal", {})) return *f;
  // The lock is a depth, not a flag: two locks need two unlocks.
  ++g_journal.lock_depth;
  return 0;
}

int32_t UnlockVIRAvizOdozeJournal(void) {
  if (auto f = enter("UnlockVIRAvizOdozeJournal", {})) return *f;
  if (g_journal.lock_depth == 0) return kArgument;
  --g_journal.lock_depth;
  return 0;
}

int32_t StageVIRAvizOdozeIntent(const VizIntent *intent) {
  if (auto f = enter("StageVIRAvizOdozeIntent", {arg(intent->kind), arg(intent->repository_number)}))
    return *f;
  put_intent(*intent);
  return 0;
}

int32_t PutVIRAvizOdozeIntent(const VizIntent *intent) {
  if (auto f = enter("PutVIRAvizOdozeIntent", {arg(intent->kind), arg(intent->repository_number)})) return *f;
  put_intent(*intent);
  return 0;
}

int32_t StageVIRAvizOdozeAuditAnchor(const VizAuditAnchor *anchor) {
  if (auto f = enter("StageVIRAvizOdozeAuditAnchor", {})) return *f;
  // A hash that fills its field without a NUL is refused, as is a negative id.
  if (anchor == nullptr || anchor->id < 0 || strnlen(anchor->hash, sizeof anchor->hash) == sizeof anchor->hash)
    return kArgument;
  // The anchor moves forward only. With 8 stored, staging 5 still answers 0 but leaves 8 in place.
  if (anchor->id > g_journal.anchor.id) g_journal.anchor = *anchor;
  return 0;
}

int32_t GetVIRAvizOdozeAuditAnchor(VizAuditAnchor *anchor) {
  if (auto f = enter("GetVIRAvizOdozeAuditAnchor", {})) return *f;
  if (anchor == nullptr) return kArgument;
  *anchor = g_journal.anchor;
  return 0;
}

// The fake has no next write to carry the clear: it clears at once.
int32_t StageVIRAvizOdozeIntentClear(const VizIntent *intent) {
  if (auto f = enter("StageVIRAvizOdozeIntentClear", {arg(intent->kind), arg(intent->repository_number)}))
    return *f;
  auto it = g_journal.intents.find(key_of(*intent));
  // Clears only the very intent the caller finished. If a newer one has replaced it under the same
  // key, the newer one stays pending and the call still answers 0.
  if (it != g_journal.intents.end() && it->second.sequence == intent->sequence) {
    g_journal.plans.erase(it->first);
    g_journal.intents.erase(it);
  }
  return 0;
}

int32_t GetVIRAvizOdozeLastIntent(VizIntent *intent) {
  if (auto f = enter("GetVIRAvizOdozeLastIntent", {})) return *f;
  *intent = g_journal.last;
  return 0;
}

int32_t ClearVIRAvizOdozeIntent(const VizIntent *intent) {
  if (auto f = enter("ClearVIRAvizOdozeIntent", {arg(intent->kind), arg(intent->repository_number)}))
    return *f;
  // Unlike the staged clear, this one ignores the sequence and also removes a damaged intent.
  g_journal.intents.erase(key_of(*intent));
  g_journal.plans.erase(key_of(*intent));
  g_journal.damaged.erase(key_of(*intent));
  return 0;
}

// The record database's log settle (ports/mirtal.h): nothing to settle in
// memory.
int16_t SettleWriteAheadLog(void) {
  if (auto f = enter("SettleWriteAheadLog", {})) return static_cast<int16_t>(*f);
  return 0;
}

int32_t StageVIRAvizOdozeIntentPlan(const VizIntent *intent, const void *plan, uint32_t size) {
  if (auto f = enter("StageVIRAvizOdozeIntentPlan", {arg(intent->kind), arg(intent->repository_number)}))
    return *f;
  const char *bytes = static_cast<const char *>(plan);
  // The bytes are copied, so the caller may reuse its buffer.
  put_intent(*intent, std::vector<char>(bytes, bytes + size));
  return 0;
}

// The fake writes at once: a change transaction is counted, and an
// aborted one takes back only the intents put during it.
int32_t BeginVIRAvizOdozeChange(void) {
  // Only the outermost begin takes the copy; a nested one would otherwise overwrite the state to
  // return to.
  if (g_journal.change_depth++ == 0) {
    g_journal.intents_before = g_journal.intents;
    g_journal.plans_before = g_journal.plans;
  }
  return 0;
}

int32_t EndVIRAvizOdozeChange(int32_t commit) {
  if (g_journal.change_depth == 0) return kArgument;
  // The outermost end decides: the commit value of a nested end has no effect.
  if (--g_journal.change_depth == 0 && commit == 0) {
    g_journal.intents = g_journal.intents_before;
    g_journal.plans = g_journal.plans_before;
  }
  return 0;
}

int32_t GetVIRAvizOdozeIntentPlan(const VizIntent *intent, void *plan, uint32_t capacity, uint32_t *size) {
  if (auto f = enter("GetVIRAvizOdozeIntentPlan", {arg(intent->kind), arg(intent->repository_number)}))
    return *f;
  *size = 0;
  auto it = g_journal.intents.find(key_of(*intent));
  if (it == g_journal.intents.end()) return VIZ_E_NOT_FOUND;
  // Damage is reported before the sequence is compared, since a damaged intent cannot vouch for
  // its number.
  if (g_journal.damaged.count(it->first) != 0) return VIZ_E_RECORD_DAMAGED;
  if (it->second.sequence != intent->sequence) return VIZ_E_NOT_FOUND;
  const std::vector<char> &p = g_journal.plans[it->first];
  *size = static_cast<uint32_t>(p.size());
  // The size is given even when the plan does not fit: 100 bytes into capacity 64 report size 100
  // and copy nothing.
  if (p.size() > capacity) return kRoom;
  if (!p.empty()) std::memcpy(plan, p.data(), p.size());
  return 0;
}

int32_t GetVIRAvizOdozeDamagedIntents(int32_t aside, int16_t capacity, VizIntent *intents, int16_t *count) {
  if (auto f = enter("GetVIRAvizOdozeDamagedIntents", {arg(aside)})) return *f;
  std::vector<VizIntent> found;
  if (aside != 0)
    found = g_journal.set_aside;
  else
    for (uint32_t key : g_journal.damaged) found.push_back(intent_of_key(key));
  *count = static_cast<int16_t>(found.size());
  // With nothing to report, even capacity 0 succeeds.
  if (found.empty()) return 0;
  if (capacity < *count) return kRoom;
  std::copy(found.begin(), found.end(), intents);
  return 0;
}

int32_t SetAsideVIRAvizOdozeIntent(const VizIntent *intent) {
  if (auto f = enter("SetAsideVIRAvizOdozeIntent", {arg(intent->kind), arg(intent->repository_number)}))
    return *f;
  const uint32_t key = key_of(*intent);
  // Setting aside what is not pending succeeds without a trace, so repeating the call adds no
  // second entry.
  if (g_journal.intents.erase(key) == 0) return 0;
  g_journal.plans.erase(key);
  g_journal.damaged.erase(key);
  // What is kept is rebuilt from the key, not from the intent's content, and gets a sequence of
  // its own.
  VizIntent aside = intent_of_key(key);
  aside.sequence = ++g_journal.sequence;
  g_journal.set_aside.push_back(aside);
  return 0;
}

int32_t GetVIRAvizOdozeIntents(int16_t capacity, VizIntent *intents, int16_t *count) {
  if (auto f = enter("GetVIRAvizOdozeIntents", {arg(capacity)})) return *f;
  std::vector<VizIntent> all = pending_intents();
  // The map yields key order: repository 2 staged before repository 1 would come second without
  // this sort.
  std::sort(all.begin(), all.end(),
            [](const VizIntent &a, const VizIntent &b) { return a.sequence < b.sequence; });
  *count = static_cast<int16_t>(all.size());
  if (all.empty()) return 0;
  if (capacity < *count) return kRoom;
  std::copy(all.begin(), all.end(), intents);
  return 0;
}

}  // extern "C"
