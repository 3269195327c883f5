// archive_statuses.h - the failures of the archive library that exports
// pass through to their callers, with their names and sentences.
//
// The archive library's codes are small negative numbers, and some of them
// share a value with a code of the library (-3, -7, -10, -16) or of the
// record database (-9).  Passed through, such a code would name the wrong
// component, so those are reported as TEV_E_ARCHIVE instead; the table
// below lists every code that is passed through as it is.
#ifndef QUILL_API_ARCHIVE_STATUSES_H
#define QUILL_API_ARCHIVE_STATUSES_H

#include <cstdint>

#include "ports/tevuser.h"
#include "quillapi/status.h"

#define QUILL_ARCHIVE_STATUS_TABLE(X)                                                                        \
  X(TEVUSER_E_NOT_RUNNING, TEVUSER_E_NOT_RUNNING, "no archive answers for the repository (it does not run)") \
  X(TEVUSER_E_TIMEOUT, TEVUSER_E_TIMEOUT, "the archive did not answer in time")                              \
  X(TEVUSER_E_NUMBER, TEVUSER_E_NUMBER, "the repository or file set number names nothing")                   \
  X(TEVUSER_E_ARGUMENT, TEVUSER_E_ARGUMENT, "a required value is missing or wrong")                          \
  X(TEVUSER_E_VERSION, TEVUSER_E_VERSION, "the archive speaks another protocol version")                     \
  X(TEVUSER_E_MALFORMED, TEVUSER_E_MALFORMED, "the archive could not parse the request")                     \
  X(TEVUSER_E_NO_FILESET, TEVUSER_E_NO_FILESET, "the archive has no such file set")                          \
  X(TEVUSER_E_QUEUE_FULL, TEVUSER_E_QUEUE_FULL, "values refused, the queue is full")                         \
  X(TEVUSER_E_IO, TEVUSER_E_IO, "a data or backup file could not be used")                                   \
  X(TEVUSER_E_STORE, TEVUSER_E_STORE, "the admin store could not be read or written")                        \
  X(TEVUSER_E_NO_MEMORY, TEVUSER_E_NO_MEMORY, "memory could not be allocated")                              \
  X(TEVUSER_E_PEER, TEVUSER_E_PEER,                                                                         \
    "the process at the archive's socket is neither root, the home's owner nor a holder of the "            \
    "configuration rights: it was not trusted; stop it and start the archive again")

namespace quill::api {

// An archive library's status as the caller is told it: 0, the status
// itself when the table above lists it, else TEV_E_ARCHIVE.
constexpr int32_t archive_status(int32_t status) {
  if (status == 0) return TEV_OK;
#define QUILL_PASSED_THROUGH_(name, value, text) \
  if (status == (value)) return status;
  QUILL_ARCHIVE_STATUS_TABLE(QUILL_PASSED_THROUGH_)
#undef QUILL_PASSED_THROUGH_
  return TEV_E_ARCHIVE;
}

static_assert(archive_status(TEVUSER_E_NOT_RUNNING) == TEVUSER_E_NOT_RUNNING);
static_assert(archive_status(TEVUSER_E_PROTOCOL) == TEV_E_ARCHIVE);
static_assert(archive_status(TEVUSER_E_PERMISSION) == TEV_E_ARCHIVE);
static_assert(archive_status(TEVUSER_E_STATE) == TEV_E_ARCHIVE);
static_assert(archive_status(TEVUSER_E_UNKNOWN) == TEV_E_ARCHIVE);
static_assert(archive_status(TEVUSER_E_VALUES) == TEV_E_ARCHIVE);
static_assert(archive_status(12345) == TEV_E_ARCHIVE);

}  // namespace quill::api

#endif  // QUILL_API_ARCHIVE_STATUSES_H
