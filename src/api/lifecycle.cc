// Lifecycle exports: attach and detach, version, database status, and
// saving or reloading the admin store's configuration.
#include <cstring>

#include "mirror/permission_gate.h"
#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"

extern "C" {

int32_t tev_initialize(void) {
  if (int32_t status = quill::mirror::check_configure_permission(); status != TEV_OK) return status;
  return tev_initialize_new();
}

int32_t tev_initialize_new(void) { return AttachToVIRAvizOdozeSharedMemory(); }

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
  if (int32_t status = quill::mirror::check_configure_permission(); status != TEV_OK) return status;
  return SaveVIRAvizOdozeToConfig();
}

int32_t tev_reload_configuration(void) {
  if (int32_t status = quill::mirror::check_configure_permission(); status != TEV_OK) return status;
  if (int32_t status = LoadFromConfigIntoVIRAvizOdoze(); status != TEV_OK) return status;
  (void)load_from_file(0);
  return TEV_OK;
}

}  // extern "C"
