// Repository lifecycle and listing: counting, listing, name and number,
// status, renaming, deletion and restoration.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "api/audit_trail.h"
#include "api/journal.h"
#include "api/reconcile.h"
#include "api/repository_lookup.h"
#include "api/repository_values.h"
#include "mirror/permission_gate.h"
#include "mirror/repository_record_create.h"
#include "mirror/repository_record_lifecycle.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/limits.h"
#include "records/units.h"

namespace quill::api {
namespace {

constexpr int32_t kListingSpare = 10;  // room for repositories added between the two reads
constexpr size_t kListedNameLength = sizeof(RepositoryListEntry::name) - 1;

// The admin store's repository_count, or its status.
int32_t repository_count(int16_t *count) {
  *count = 0;
  return GetVIRAvizOdozeHeader(nullptr, nullptr, count, nullptr, nullptr);
}

// Copies at most max_length characters of `from` and a terminator; the
// rest of the `size` bytes of `to` are zeroed.
void copy_name(char *to, size_t size, const char *from, size_t max_length) {
  size_t n = strnlen(from, max_length);
  std::memcpy(to, from, n);
  std::memset(to + n, 0, size - n);
}

void fill_entry(const VizRepositorySummary &h, RepositoryListEntry &entry) {
  entry.repository_number = h.repository_number;
  entry.repository_status = units::low16(h.repository_status);
  copy_name(entry.name, sizeof entry.name, h.name, kListedNameLength);
}

// A new record for a restored repository from its header, through the
// creation's database half: the admin store's number, the configured
// values, the current copies from the header's current copies, status 1.
// A record of the name that is in use is never taken over.
int32_t recreate_record(RepositoryHeader &h) {
  const HeaderValues configured(h, false), current(h, true);
  return mirror::recreate_repository_record(static_cast<uint16_t>(h.repository_number), configured.values(),
                                            current.values());
}

// The room asked of the store: ten more headers than counted, as a 16-bit
// number of records.
int16_t listing_room(int16_t counted) {
  return static_cast<int16_t>(std::min<int32_t>(counted + kListingSpare, INT16_MAX));
}

}  // namespace
}  // namespace quill::api

using namespace quill;

extern "C" {

int32_t tev_numrep(int32_t *count) {
  if (count == nullptr) return TEV_E_ARGUMENT;
  *count = 0;
  int16_t counted = 0;
  if (int32_t status = api::repository_count(&counted); status != TEV_OK) return status;
  *count = units::widen(counted);
  return TEV_OK;
}

int32_t tev_get_all_repositories(const int16_t *capacity, RepositoryListEntry *entries, int16_t *count) {
  if (count == nullptr) return TEV_E_ARGUMENT;
  *count = 0;
  if (capacity == nullptr || (entries == nullptr && *capacity > 0)) return TEV_E_ARGUMENT;
  int16_t counted = 0;
  if (int32_t status = api::repository_count(&counted); status != TEV_OK) return status;
  if (counted <= 0) return TEV_OK;

  // The block is freed when `block` goes out of scope, on every path.
  const int16_t room = api::listing_room(counted);
  // The store fills the few fields listed, not whole headers.
  std::unique_ptr<VizRepositorySummary[]> block(new (std::nothrow)
                                                    VizRepositorySummary[static_cast<size_t>(room)]);
  if (block == nullptr) return TEV_E_NO_MEMORY;
  int16_t delivered = 0;
  int32_t status = GetVIRAvizOdozeRepositorySummaries(room, block.get(), &delivered);
  *count = delivered;
  if (status != TEV_OK) return status;
  if (delivered > *capacity) return TEV_E_CAPACITY;
  for (int16_t i = 0; i < delivered; ++i) api::fill_entry(block[i], entries[i]);
  return TEV_OK;
}

int32_t tev_get_num(int32_t *number, const char *name) {
  if (number == nullptr) return TEV_E_ARGUMENT;
  *number = 0;
  if (name == nullptr || api::length_below(name, records::kNameField) < 0) return TEV_E_ARGUMENT;
  int16_t index = 0, found = 0;
  if (int32_t status = SearchVIRAvizOdozeRepositoryByName(name, &index, &found); status != TEV_OK)
    return status;
  *number = units::widen(found);
  return TEV_OK;
}

// The copy into the caller's buffer is bounded: at most 31 characters and
// the terminator, the 32 bytes the contract gives, whatever the stored
// name holds.  Writing past the caller's buffer therefore cannot happen
// within the contract; this replaces the guarded copy of platforms that
// catch memory faults.
int32_t tev_get_name(int32_t repository, char *name) {
  if (name == nullptr) return TEV_E_ARGUMENT;
  name[0] = '\0';
  RepositoryHeader h;
  if (int32_t status = api::find_repository(repository, nullptr, &h); status != TEV_OK) return status;
  size_t n = strnlen(h.name, records::kNameMaxChars);
  std::memcpy(name, h.name, n);
  name[n] = '\0';
  return TEV_OK;
}

int32_t tev_get_repos_status(int32_t repository, int16_t *status) {
  RepositoryHeader h;
  if (int32_t found = api::find_repository(repository, nullptr, &h); found != TEV_OK) return found;
  if (status != nullptr) *status = units::low16(h.repository_status);
  return TEV_OK;
}

// Only the record changes; the rename is a journaled change all the same,
// so that its audit entry commits with it.  The answer is 0 whatever the
// record database says.
int32_t tev_set_name(int32_t repository, const char *name) {
  const mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (mirror::check_configure_permission() != TEV_OK) return TEV_OK;
  api::JournaledChange change;
  if (change.status() != TEV_OK) return TEV_OK;
  change.stage(VIZ_INTENT_CHANGE, units::repository_key(repository));
  std::string before;
  if (mirror::rename_repository_record(repository, name, &before) == TEV_OK)
    (void)api::audit::record_field(units::repository_key(repository), "name in the record", before, name);
  (void)change.finish(TEV_OK);
  return TEV_OK;
}

int32_t tev_delrep(int32_t repository) {
  const mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  api::JournaledChange change;
  if (change.status() != TEV_OK) return change.status();
  int16_t index = 0;
  RepositoryHeader h;
  if (int32_t status = api::find_repository(repository, &index, &h); status != TEV_OK) return status;

  // The record bearing the repository's name is taken out of use first, so
  // that nothing uses it once the admin store has let the repository go.
  // Its intent goes in first: a process that dies after that step leaves
  // the intent, and the record is made to match the admin store again.
  const auto name_length = static_cast<int16_t>(strnlen(h.name, sizeof h.name - 1));
  change.stage(VIZ_INTENT_CHANGE, units::repository_key(repository));
  if (int32_t status = mirror::take_named_record_out_of_use(h.name, name_length); status != TEV_OK)
    return status;  // refused: the record is as it was
  if (int32_t status = DeleteVIRAvizOdozeOneRepository(index); status != TEV_OK) return status;
  (void)mirror::delete_repository_record(repository);
  return change.finish(TEV_OK);
}

int32_t tev_undelrep(int32_t repository) {
  const mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  api::JournaledChange change;
  if (change.status() != TEV_OK) return change.status();
  int16_t index = 0;
  RepositoryHeader h;
  if (int32_t status = api::find_repository(repository, &index, &h); status != TEV_OK) return status;
  const bool restored = h.repository_status == REPOSITORY_DELETED;
  if (restored) {
    change.stage(VIZ_INTENT_CHANGE, units::repository_key(repository));
    h.repository_status = REPOSITORY_IN_USE;
    if (int32_t status = UpdateVIRAvizOdozeOneRepositoryHeader(records::kChangeConfigured, index, &h);
        status != TEV_OK)
      return status;
  }
  // tev_delrep deleted the record: a restored repository without one gets
  // a new record from its header, so that its later changes reach the
  // record database again.  Either step's status is not reported.
  if (restored && !mirror::repository_has_record(repository)) {
    // The new record holds none of the file sets: they are written from
    // the admin store in the same change, so that its intent carries them.
    if (api::recreate_record(h) == TEV_OK && !api::record_agrees(h))
      (void)api::repair_repository(units::repository_key(repository));
  } else {
    (void)mirror::restore_repository_record(repository);
  }
  return change.finish(TEV_OK);
}

}  // extern "C"
