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
  int32_t mirrored = TEV_OK;
  {
    // One change: the new content in the admin store's transaction; its
    // audit entries and the records brought in line with it (records of
    // repositories the configuration no longer holds released, so their
    // names are free again) in the record database's, recorded as the
    // change's plan.  A crash between the two commits is finished by
    // carrying out the plan, entries included; before the first, nothing
    // happened.
    quill::api::JournaledChange change(__func__);
    if (change.status() != TEV_OK) return change.status();
    change.stage(VIZ_INTENT_ALL);
    quill::api::audit::note_everything(__func__);
    if (int32_t status = LoadFromConfigIntoVIRAvizOdoze(); status != TEV_OK) {
      change.abort();
      return status;
    }
    if (int32_t status = quill::api::audit::record_everything(); status != TEV_OK) {
      change.abort();  // no change without its entries
      return status;
    }
    std::vector<TevStoreDifference> differences;
    mirrored = quill::api::compare_stores(true, true, &differences);
    if (int32_t status = change.commit(); status != TEV_OK) return status;
  }
  // A record that could not be brought in line is reconciled again by the
  // next change or attach.
  if (mirrored != TEV_OK) {
    const VizIntent again{VIZ_INTENT_ALL, 0, 0, 0};
    (void)PutVIRAvizOdozeIntent(&again);
  }
  (void)load_from_file(0);
  return TEV_OK;
}

}  // extern "C"
