/*
 * example_host - the smallest host of libquillapi: attaches the library to
 * the admin store, reports the library version and the record database's
 * status word, and detaches again.
 *
 * Exit status: 0 when the library could be initialised, else 1.
 */
#include <stdio.h>

#include <quillapi/quillapi.h>

int main(void) {
  int32_t status = tev_initialize();
  int16_t db_status = 0;

  if (status != TEV_OK) {
    fprintf(stderr, "quill_example_host: tev_initialize failed with status %ld%s\n", (long)status,
            status == TEV_E_PERMISSION ? " (permission denied)" : "");
    return 1;
  }
  printf("quillapi initialised\n");
  printf("library version: %s (headers %s)\n", tev_library_version(), QUILLAPI_VERSION_STRING);
  printf("history version: %ld\n", (long)tev_history_version());
  (void)tev_history_status(&db_status);
  printf("database status word: %d\n", (int)db_status);
  (void)tev_uninitialize();
  printf("quillapi uninitialised\n");
  return 0;
}
