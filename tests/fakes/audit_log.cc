// audit_log.cc - the in-memory audit trail (ports/mirtal.h), numbered and
// chained as the record database does, and rolled back with its batch.
#include <cstring>
#include <string>
#include <vector>

#include "fakes/fake_state.h"
#include "fakes/fakes.h"
#include "ports/mirtal_status.h"
#include "ports/mirtal.h"
#include "ports/formats/audit_entry.h"

namespace quill::fakes {
namespace {
// Keeps the audit trail as a vector in append order. Appending gives an entry the next id and a
// hash taken over the entry and the hash before it, so verification can replay the chain from
// kAuditChainStart and stop where it no longer fits. The batch functions copy the whole trail when
// a batch begins and put it back on rollback. Ids come from the vector's size, so removing an
// entry from the middle would break both numbering and chain.
std::vector<MirtalAuditEntry> g_entries;
std::vector<MirtalAuditEntry> g_batch_entries;

// An empty filter text matches every user; size is that of the filter's field, which bounds the
// comparison if the field is full.
bool text_is(const char *given, size_t size, const char *held) {
  return given[0] == '\0' || std::strncmp(given, held, size) == 0;
}

// The time window is half open: since 100 and until 200 pass 100 and 199 but not 200, and until 0
// leaves the end open.
bool passes(const MirtalAuditFilter &f, const MirtalAuditEntry &e) {
  return e.time_us >= f.since_us && (f.until_us == 0 || e.time_us < f.until_us) &&
         (f.repository_number == 0 || e.repository_number == f.repository_number) &&
         (f.uid_given == 0 || e.uid == f.uid) && text_is(f.user, sizeof f.user, e.user);
}
}  // namespace

namespace detail {
void audit_batch_begin() { g_batch_entries = g_entries; }
void audit_batch_rollback() { g_entries = g_batch_entries; }
void reset_audit_log() {
  g_entries.clear();
  g_batch_entries.clear();
}
}  // namespace detail

const std::vector<MirtalAuditEntry> &audit_entries() { return g_entries; }

}  // namespace quill::fakes

using quill::fakes::g_entries;

extern "C" {

int16_t AppendMirtalAuditEntry(const MirtalAuditEntry *entry) {
  if (auto f = quill::fakes::detail::enter("AppendMirtalAuditEntry", {})) return static_cast<int16_t>(*f);
  if (entry == nullptr) return MIRTAL_E_ARGUMENT;
  MirtalAuditEntry e = *entry;
  // Must be set before hashing, because VerifyMirtalAuditLog recomputes the hash over the stored
  // entry.
  e.id = static_cast<int64_t>(g_entries.size()) + 1;
  const std::string previous =
      g_entries.empty() ? std::string(quill::records::kAuditChainStart) : std::string(g_entries.back().hash);
  const std::string hash = quill::records::audit_entry_hash(e, previous);
  // Clears what the caller left in the field, so that none of it trails the new hash.
  std::memset(e.hash, 0, sizeof e.hash);
  std::memcpy(e.hash, hash.data(), hash.size());
  g_entries.push_back(e);
  return MIRTAL_OK;
}

int16_t ReadMirtalAuditLog(const MirtalAuditFilter *filter, int64_t after_id, int32_t capacity,
                           MirtalAuditEntry *entries, int32_t *count) {
  if (filter == nullptr || count == nullptr || capacity < 0 || (capacity > 0 && entries == nullptr))
    return MIRTAL_E_ARGUMENT;
  *count = 0;
  // A caller pages by passing the last id it got: with five matching entries, after_id 2 and
  // capacity 2 give 3 and 4.
  for (const MirtalAuditEntry &e : g_entries)
    if (e.id > after_id && *count < capacity && quill::fakes::passes(*filter, e)) entries[(*count)++] = e;
  return MIRTAL_OK;
}

int16_t VerifyMirtalAuditLog(int64_t *checked, int64_t *first_bad) {
  if (checked == nullptr || first_bad == nullptr) return MIRTAL_E_ARGUMENT;
  *checked = 0;
  *first_bad = 0;
  std::string previous(quill::records::kAuditChainStart);
  for (const MirtalAuditEntry &e : g_entries) {
    ++*checked;
    // The id must equal the position in the trail. A bad entry is itself counted: if the second of
    // three fails, checked and first_bad are both 2.
    if (e.id != *checked || quill::records::audit_entry_hash(e, previous) != e.hash) {
      *first_bad = e.id;
      break;
    }
    previous = e.hash;
  }
  // A broken chain shows in first_bad, not in the status.
  return MIRTAL_OK;
}

int16_t GetMirtalAuditTail(int64_t *id, char *hash) {
  if (auto f = quill::fakes::detail::enter("GetMirtalAuditTail", {})) return static_cast<int16_t>(*f);
  if (id == nullptr || hash == nullptr) return MIRTAL_E_ARGUMENT;
  *id = 0;
  // The caller's buffer must hold 72 bytes; copying at most 71 keeps a NUL at the end.
  std::memset(hash, 0, 72);
  if (!g_entries.empty()) {
    *id = g_entries.back().id;
    std::memcpy(hash, g_entries.back().hash, strnlen(g_entries.back().hash, 71));
  }
  return MIRTAL_OK;
}

}  // extern "C"
