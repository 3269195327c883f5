// status.cc - names and meanings of the store's statuses.
#include "ports/viravizodoze_status.h"

extern "C" {

const char *VIRAvizOdozeStatusName(int32_t status) {
  switch (status) {
// Each table row becomes one case label, so two rows with the same value fail to compile here.
#define VIZ_STATUS_NAME_(name, value, text) \
  case (value): return #name;
    VIRAVIZODOZE_STATUS_TABLE(VIZ_STATUS_NAME_)
#undef VIZ_STATUS_NAME_
  }
  // Reached only for a value with no table row; callers must handle null.
  return nullptr;
}

const char *VIRAvizOdozeStatusText(int32_t status) {
  switch (status) {
#define VIZ_STATUS_TEXT_(name, value, text) \
  case (value): return text;
    VIRAVIZODOZE_STATUS_TABLE(VIZ_STATUS_TEXT_)
#undef VIZ_STATUS_TEXT_
  }
  // An unlisted status gives null, not a fallback text.
  return nullptr;
}

}  // extern "C"
