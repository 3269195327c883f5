// Lifecycle exports: attach and detach, version, database status, and
// saving or reloading the admin store's configuration.
#include <cstring>
#include <vector>

#include "api/audit_trail.h"
#include "api/journal.h"
#include "api/reconcile.h"

#include "mirror/permission_gate.h"
#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"

extern "C" {

int32_t tev_initialize(void) {
  const quill::mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t status = quill::mirror::check_configure_permission(); status != TEV_OK) return status;
  return tev_initialize_new();
}

int32_t tev_initialize_new(void) {
  if (int32_t status = AttachToVIRAvizOdozeSharedMemory(); status != TEV_OK) return status;
  // Changes that a process left unfinished are finished before anything
  // else; one that the record database refuses again stays for later.
  (void)quill::api::recover_at_attach();
  return TEV_OK;
}

int32_t tev_uninitialize(void) { return tev_uninitialize_new(); }

int32_t tev_uninitialize_new(void) {
  (void)DetachFromVIRAvizOdozeSharedMemory();
  return TEV_OK;
}

int32_t tev_history_version(void) { return 0; }

int32_t tev_history_status(int16_t *status) {
  if (status != nullptr) {
    const auto *area = static_cast<const unsigned char *>(MIRTAL_DB_PNTR);
    std::memcpy(status, area + MIRTAL_STATUS_WORD_OFFSET, sizeof *status);
  }
  return TEV_OK;
}

// Saving rewrites the file that a reload reads back, and a reload replaces
// the whole admin store: both change the configuration and pass the gate.
int32_t tev_save_configuration(void) {
  const quill::mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t status = quill::mirror::check_configure_permission(); status != TEV_OK) return status;
  const int32_t status = SaveVIRAvizOdozeToConfig();
  if (status == TEV_OK) (void)quill::api::audit::record_event(__func__, "configuration file", "saved");
  return status;
}

int32_t tev_reload_configuration(void) {
  const quill::mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t status = quill::mirror::check_configure_permission(); status != TEV_OK) return status;
  // The content is replaced whole: its intent is finished by bringing
  // every record in line with it.
  quill::api::JournaledChange change(quill::api::JournaledChange::Mode::direct);
  if (change.status() != TEV_OK) return change.status();
  change.stage(VIZ_INTENT_ALL);
  quill::api::audit::note_everything(__func__);
  if (int32_t status = LoadFromConfigIntoVIRAvizOdoze(); status != TEV_OK) {
    quill::api::audit::forget();
    return status;
  }
  // The store was replaced outside a plan: its entries are appended now.
  (void)quill::api::audit::record_everything();
  (void)load_from_file(0);
  // The content was replaced: every record is brought in line with it, and
  // records of repositories the configuration no longer holds are
  // released, so their names are free again.
  std::vector<TevStoreDifference> differences;
  if (quill::api::compare_stores(true, true, &differences) == TEV_OK) change.mirrored();
  return TEV_OK;
}

}  // extern "C"
