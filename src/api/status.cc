// Status exports: the name and the sentence of every status an export can
// return, the library's own and those it passes through from the stores.
#include <cinttypes>
#include <cstdio>
#include <span>

#include "ports/mirtal_status.h"
#include "api/archive_statuses.h"
#include "quillapi/quillapi.h"
#include "ports/viravizodoze_status.h"

namespace {

struct Status {
  int32_t code;
  const char *name;
  const char *text;
};

#define QUILL_LIBRARY_STATUS_(name, value, text) {value, #name, text},
constexpr Status kLibrary[] = {TEV_STATUS_TABLE(QUILL_LIBRARY_STATUS_)};
#undef QUILL_LIBRARY_STATUS_

#define QUILL_ADMIN_STORE_STATUS_(name, value, text) {value, #name, "admin store: " text},
constexpr Status kAdminStore[] = {VIRAVIZODOZE_STATUS_TABLE(QUILL_ADMIN_STORE_STATUS_)};
#undef QUILL_ADMIN_STORE_STATUS_

#define QUILL_RECORD_DATABASE_STATUS_(name, value, text) {value, #name, "record database: " text},
constexpr Status kRecordDatabase[] = {MIRTAL_STATUS_TABLE(QUILL_RECORD_DATABASE_STATUS_)};
#undef QUILL_RECORD_DATABASE_STATUS_

#define QUILL_ARCHIVE_LIBRARY_STATUS_(name, value, text) {value, #name, "archive library: " text},
constexpr Status kArchiveLibrary[] = {QUILL_ARCHIVE_STATUS_TABLE(QUILL_ARCHIVE_LIBRARY_STATUS_)};
#undef QUILL_ARCHIVE_LIBRARY_STATUS_

// Searched in this order: a code that a store shares with the library is
// named and explained as the library's.
constexpr std::span<const Status> kTables[] = {kLibrary, kAdminStore, kRecordDatabase, kArchiveLibrary};

// A status passed through unchanged must still say which component gave
// it, so no two entries share a code, except success and the record
// database's "not found", which means what the library's -3 means.
constexpr bool codes_are_distinct() {
  for (std::span<const Status> table : kTables) {
    for (const Status &a : table) {
      int same = 0;
      for (std::span<const Status> other : kTables)
        for (const Status &b : other) same += a.code == b.code ? 1 : 0;
      if (same > 1 && a.code != TEV_OK && a.code != TEV_E_NOT_FOUND) return false;
    }
  }
  return true;
}
static_assert(codes_are_distinct(), "a status code of the library or a store is used twice");
static_assert(TEV_E_NOT_FOUND == MIRTAL_E_NOT_FOUND && TEV_OK == VIZ_OK && TEV_OK == MIRTAL_OK);

const Status *find_status(int32_t code) {
  for (std::span<const Status> table : kTables)
    for (const Status &s : table)
      if (s.code == code) return &s;
  return nullptr;
}

}  // namespace

extern "C" {

const char *tev_status_name(int32_t status) {
  const Status *s = find_status(status);
  return s != nullptr ? s->name : "UNKNOWN";
}

const char *tev_status_text(int32_t status) {
  if (const Status *s = find_status(status); s != nullptr) return s->text;
  // One buffer per thread: a caller's text is not overwritten by another
  // thread's call.
  thread_local char unknown[128];
  std::snprintf(unknown, sizeof unknown,
                "unknown status %" PRId32
                " (not a code of the library, the admin store, the record database or the archive library)",
                status);
  return unknown;
}

}  // extern "C"
