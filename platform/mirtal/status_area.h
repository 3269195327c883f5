// status_area.h - the area MIRTAL_DB_PNTR points to.
//
// Layout (48 bytes):
//   0   char[8]  "MIRTAL" and two NULs
//   8   int32    format of the open database (0 before the first open)
//   12  int32    process id that opened it (0 before the first open)
//   16  28 bytes reserved, zero
//   44  int16    status word: 0 while the database is open and healthy;
//                MIRTAL_S_NOT_OPEN (1) before this process first used it;
//                MIRTAL_E_OPEN or MIRTAL_E_FORMAT when the last open failed;
//                MIRTAL_E_DATABASE when the last call met a database fault
//                (I/O error, corruption, full disk).  A later call that works
//                sets it back to 0.
//   46  2 bytes  reserved, zero
#ifndef QUILL_PLATFORM_MIRTAL_STATUS_AREA_H
#define QUILL_PLATFORM_MIRTAL_STATUS_AREA_H

#include <cstddef>
#include <cstdint>

#include "ports/mirtal.h"

namespace quill::mirtal {

struct StatusArea {
  char magic[8];
  int32_t format;
  int32_t pid;
  char reserved[28];
  int16_t status;
  int16_t reserved_2;
};

static_assert(offsetof(StatusArea, status) == MIRTAL_STATUS_WORD_OFFSET);
static_assert(sizeof(StatusArea) == 48);

// Records that the database of format `format` was opened by this process.
void note_opened(int32_t format);

}  // namespace quill::mirtal

#endif  // QUILL_PLATFORM_MIRTAL_STATUS_AREA_H
