// The status area, its status word and the status texts.
#include "status_area.h"

#include <unistd.h>

#include "connection.h"
#include "ports/mirtal_status.h"

namespace quill::mirtal {
namespace {

// The status starts at MIRTAL_S_NOT_OPEN rather than 0, because 0 would tell a reader that a
// healthy database is already open.
StatusArea g_area = {{'M', 'I', 'R', 'T', 'A', 'L', '\0', '\0'}, 0, 0, {}, MIRTAL_S_NOT_OPEN, 0};

}  // namespace

// The release store publishes the relaxed stores of note_opened made before it on the same thread:
// an acquire reader that sees this status also sees that format and pid.
void set_status_word(int16_t status) { __atomic_store_n(&g_area.status, status, __ATOMIC_RELEASE); }

void note_opened(int32_t format) {
  __atomic_store_n(&g_area.format, format, __ATOMIC_RELAXED);
  __atomic_store_n(&g_area.pid, static_cast<int32_t>(getpid()), __ATOMIC_RELAXED);
}

}  // namespace quill::mirtal

extern "C" {

void *MIRTAL_DB_PNTR = &quill::mirtal::g_area;

const char *mirtal_status_text(int16_t status) {
  switch (status) {
#define MIRTAL_STATUS_TEXT_(name, value, text) \
  case (value): return text;
    MIRTAL_STATUS_TABLE(MIRTAL_STATUS_TEXT_)
#undef MIRTAL_STATUS_TEXT_
  }
  return "unknown record database status";
}

}  // extern "C"
