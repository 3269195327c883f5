// The library's own version text, from the header it was built with.
#include "quillapi/quillapi.h"

extern "C" {

const char *tev_library_version(void) { return QUILLAPI_VERSION_STRING; }

}  // extern "C"
