// journal.cc - the fakes of the admin store's counted tuning data,
// whole-header creation, summaries and journal, built on the fake's other
// functions.  A staged intent is recorded at once (the fake has no
// transactions), so a refused write leaves it pending.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "fakes/fake_state.h"
#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "viravizodoze/viravizodoze_status.h"

namespace quill::fakes {
namespace {

using detail::arg;
using detail::enter;

// State behind the functions here. The tuning counter and the intents draw their numbers from the
// one `sequence`, so a tuning write also moves the number the next intent gets.
struct JournalModel {
  // Number of the last counted tuning write, 0 before the first. It need not rise by one: with two
  // intents put first (1, 2), the first tuning write makes it 3.
  uint32_t tuning_counter = 0;
  uint32_t sequence = 0;
  int lock_depth = 0;
  VizIntent last{};  // the last intent put
  // At most one pending intent per key of key_of(); a later one replaces the earlier.
  std::map<uint32_t, VizIntent> intents;
};

JournalModel g_journal;

// The real store's statuses for what the fake refuses here.
constexpr int32_t kStale = VIZ_E_STALE;
constexpr int32_t kRoom = VIZ_E_ROOM;
constexpr int32_t kArgument = VIZ_E_ARGUMENT;
constexpr int32_t kExists = VIZ_E_NAME_EXISTS;

// Repository numbers map to 0..0xFFFF through the unsigned cast, so the intent for all
// repositories sits at 0x10000, just outside that range. Slot 0 belongs to the tuning intent;
// repository numbers start at 1.
uint32_t key_of(const VizIntent &i) {
  if (i.kind == VIZ_INTENT_TUNING) return 0;
  if (i.kind == VIZ_INTENT_ALL) return 0x10000;
  return static_cast<uint16_t>(i.repository_number);
}

// Takes a copy because kind and sequence are rewritten; the sequence the caller filled in is
// ignored.
void put_intent(VizIntent intent) {
  auto it = g_journal.intents.find(key_of(intent));
  // A change to a repository whose creation is still pending stays a creation; otherwise replacing
  // the entry would lose the fact that the repository is new.
  if (it != g_journal.intents.end() && intent.kind == VIZ_INTENT_CHANGE &&
      it->second.kind == VIZ_INTENT_CREATION)
    intent.kind = VIZ_INTENT_CREATION;
  intent.sequence = ++g_journal.sequence;
  g_journal.intents[key_of(intent)] = intent;
  // Kept apart from the map, so GetVIRAvizOdozeLastIntent still answers after the intent was
  // cleared.
  g_journal.last = intent;
}

}  // namespace

namespace detail {
void reset_journal() { g_journal = JournalModel{}; }
}  // namespace detail

// Comes out in key order (tuning, repositories by unsigned number, then all), not in the order the
// intents were put. GetVIRAvizOdozeIntents sorts for that.
std::vector<VizIntent> pending_intents() {
  std::vector<VizIntent> out;
  for (const auto &[key, intent] : g_journal.intents) out.push_back(intent);
  return out;
}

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
  // Counter 0 skips the check and writes unconditionally. Otherwise it must equal the current one:
  // after another write moved 3 to 4, a caller still holding 3 gets kStale and the data stays as
  // it was.
  if (change_counter != 0 && change_counter != g_journal.tuning_counter) return kStale;
  quill::fakes::tuning() = *tuning;
  // The new counter is not handed back; a caller that wants to write again reads it first.
  g_journal.tuning_counter = ++g_journal.sequence;
  return 0;
}

int32_t CreateVIRAvizOdozeOneRepository(const RepositoryHeader *header, int16_t *index, int16_t *number) {
  *index = 0;
  *number = 0;
  if (auto f = enter("CreateVIRAvizOdozeOneRepository", {arg(header->name, sizeof header->name)})) return *f;
  // One step, as in the real store: the header goes in whole or not at all.
  for (uint16_t n = 1; n <= repository_count(); ++n) {
    StoredRepository *r = repository(n);
    // Bounded by the field size, so a name that fills the field without a NUL still compares
    // correctly.
    if (std::strncmp(r->header.name, header->name, sizeof header->name) != 0) continue;
    // A non-zero status means the name is taken. An entry with status 0 is reused in place and
    // keeps its number and index.
    if (r->header.repository_status != 0) return kExists;
    // Saved before the whole-header copy overwrites it; the fileset count and number belong to the
    // existing entry, not to the caller's header.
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
  // Comes after the add, since the intent needs the number just assigned.
  put_intent({VIZ_INTENT_CREATION, *number, 0, 0});
  return 0;
}

int32_t GetVIRAvizOdozeRepositorySummaries(int16_t capacity, VizRepositorySummary *summaries,
                                           int16_t *count) {
  if (auto f = enter("GetVIRAvizOdozeRepositorySummaries", {arg(capacity)})) return *f;
  *count = static_cast<int16_t>(repository_count());
  if (*count == 0) return 0;
  // `count` is already set here, so the caller can size its array from it and call again; no
  // summary has been written.
  if (capacity < *count) return kRoom;
  for (int16_t k = 0; k < *count; ++k) {
    const StoredRepository &r = *repository(static_cast<uint16_t>(k + 1));
    VizRepositorySummary &s = summaries[k];
    s = VizRepositorySummary{};
    s.index = r.index;
    s.repository_number = r.header.repository_number;
    s.repository_status = r.header.repository_status;
    std::memcpy(s.name, r.header.name, sizeof s.name);
    // Ends the name even when it fills the field, at the cost of its last character.
    s.name[sizeof s.name - 1] = '\0';
  }
  return 0;
}

int32_t LockVIRAvizOdozeJournal(void) {
  if (auto f = enter("LockVIRAvizOdozeJournal", {})) return *f;
  // Locks nest: two locks need two unlocks before the depth is 0 again.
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

// The fake has no next write to carry the clear: it clears at once.
int32_t StageVIRAvizOdozeIntentClear(const VizIntent *intent) {
  if (auto f = enter("StageVIRAvizOdozeIntentClear", {arg(intent->kind), arg(intent->repository_number)}))
    return *f;
  auto it = g_journal.intents.find(key_of(*intent));
  // Clears only the very intent the caller saw. If it was replaced meanwhile, say sequence 4 by 6,
  // a clear carrying 4 leaves the newer one pending.
  if (it != g_journal.intents.end() && it->second.sequence == intent->sequence) g_journal.intents.erase(it);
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
  // Goes by key alone, whatever the sequence; clearing an intent that is not pending still
  // succeeds.
  g_journal.intents.erase(key_of(*intent));
  return 0;
}

// The record database's log settle (ports/mirtal.h): nothing to settle in
// memory.
int16_t SettleWriteAheadLog(void) {
  if (auto f = enter("SettleWriteAheadLog", {})) return static_cast<int16_t>(*f);
  return 0;
}

int32_t GetVIRAvizOdozeIntents(int16_t capacity, VizIntent *intents, int16_t *count) {
  if (auto f = enter("GetVIRAvizOdozeIntents", {arg(capacity)})) return *f;
  std::vector<VizIntent> all = pending_intents();
  // Oldest first. If repository 5 was put before the tuning data, the map yields tuning first, and
  // the sort restores 5 before tuning.
  std::sort(all.begin(), all.end(),
            [](const VizIntent &a, const VizIntent &b) { return a.sequence < b.sequence; });
  *count = static_cast<int16_t>(all.size());
  if (all.empty()) return 0;
  if (capacity < *count) return kRoom;
  std::copy(all.begin(), all.end(), intents);
  return 0;
}

}  // extern "C"
