/*
 * host - a host program outside the source tree: it compiles against the
 * installed header, links libquillapi and prints the versions of both and
 * the number of repositories of the home named by QUILL_HOME.
 */
#include <stdio.h>
#include <string.h>

#include <quillapi/quillapi.h>

int main(void) {
  int32_t count = -1;
  int32_t status = tev_initialize_new();
  if (status != TEV_OK) {
    fprintf(stderr, "host: tev_initialize_new failed with status %ld\n", (long)status);
    return 1;
  }
  status = tev_numrep(&count);
  (void)tev_uninitialize_new();
  printf("header %s library %s repositories %ld status %ld\n", QUILLAPI_VERSION_STRING, tev_library_version(),
         (long)count, (long)status);
  return strcmp(QUILLAPI_VERSION_STRING, tev_library_version()) == 0 && status == TEV_OK ? 0 : 1;
}
