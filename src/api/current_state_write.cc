// Sending the configured future and past limits to the running archives,
// from the admin store (writeAllReposCurrentNew) or from the repository
// records (writeAllReposCurrent, writeOneReposCurrent).  Each export passes
// the permission gate once: nothing is sent for a refused caller.
#include "api/current_state.h"
#include "api/repository_lookup.h"
#include "mirror/current_state.h"
#include "mirror/permission_gate.h"
#include "ports/tevuser.h"
#include "quillapi/quillapi.h"
#include "records/units.h"

namespace quill::api {
namespace {

using namespace current_state;

// The limits of the repository's header, in the store unit as they are.
int32_t send_from_admin_store(int32_t repository) {
  RepositoryHeader h{};
  if (int32_t s = find_repository(repository, nullptr, &h); s != TEV_OK) return s;
  return tev_put_past_future(units::archive_repository(repository), &h.past, &h.future);
}

// The limits of the record, from tenths into the store unit.
int32_t send_from_record(int32_t record_id, int32_t repository) {
  int32_t past = 0, future = 0;
  if (int32_t s = mirror::read_past_future(record_id, &past, &future); s != TEV_OK) return db_status16(s);
  past = units::tenths_to_store(past);
  future = units::tenths_to_store(future);
  return archive_status16(tev_put_past_future(units::archive_repository(repository), &past, &future));
}

}  // namespace
}  // namespace quill::api

using namespace quill;

extern "C" {

int32_t writeAllReposCurrentNew(void) {
  if (int32_t s = mirror::check_configure_permission(); s != TEV_OK) return s;
  return api::current_state::for_each_archive_repository(
      [](int32_t r) { (void)api::send_from_admin_store(r); });
}

int32_t writeAllReposCurrent(void) {
  if (int32_t s = mirror::check_configure_permission(); s != TEV_OK) return s;
  return api::current_state::for_each_repository_record(
      [](int32_t record_id, int32_t r) { (void)api::send_from_record(record_id, r); });
}

int32_t writeOneReposCurrent(int32_t record_id, int32_t repository) {
  if (int32_t s = mirror::check_configure_permission(); s != TEV_OK) return s;
  return api::send_from_record(record_id, repository);
}

}  // extern "C"
