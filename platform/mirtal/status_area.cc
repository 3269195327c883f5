// The status area, its status word and the status texts.
#include "status_area.h"

#include <unistd.h>

#include "connection.h"
#include "mirtal_status.h"

namespace quill::mirtal {
namespace {

StatusArea g_area = {{'M', 'I', 'R', 'T', 'A', 'L', '\0', '\0'}, 0, 0, {}, MIRTAL_S_NOT_OPEN, 0};

}  // namespace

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
    case MIRTAL_OK: return "success";
    case MIRTAL_S_NOT_OPEN: return "this process has not opened the database yet";
    case MIRTAL_E_NOT_FOUND: return "no such record, definition, name or repository record";
    case MIRTAL_E_RECORD_EXISTS: return "record not created: the record id or name is already in use";
    case MIRTAL_E_ARGUMENT: return "argument error: null pointer, negative count, bad name, id or mode";
    case MIRTAL_E_FIELD: return "a field was refused; the per-field error says why";
    case MIRTAL_E_FIELD_UNDECLARED: return "the record's definition does not declare the field";
    case MIRTAL_E_FIELD_TYPE: return "the type code differs from the field's declared type";
    case MIRTAL_E_FIELD_OCCURRENCE: return "occurrence outside the repeat area in use";
    case MIRTAL_E_FIELD_READ_ONLY: return "the field cannot be written";
    case MIRTAL_E_NO_REPEAT_AREA: return "the record has no repeat area";
    case MIRTAL_E_RANGE: return "count or occurrence number out of range";
    case MIRTAL_E_IN_USE: return "record not deleted: it is usable or a definition with instances";
    case MIRTAL_E_PERMISSION: return "the caller may not grant or revoke permissions";
    case MIRTAL_E_TIME: return "the time stamp cannot be converted";
    case MIRTAL_E_OPEN: return "the database directory or file cannot be created or opened";
    case MIRTAL_E_FORMAT: return "the file is not a record database of a known format";
    case MIRTAL_E_BUSY: return "the database stayed locked beyond the busy timeout";
    case MIRTAL_E_DATABASE: return "database error: I/O, corruption, full disk or read-only file";
    case MIRTAL_E_NO_MEMORY: return "out of memory";
    default: return "unknown record database status";
  }
}

}  // extern "C"
