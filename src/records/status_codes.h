// status_codes.h - the library's status codes for the layers below the
// exports.
//
// The codes are those of the public status header; the record-database
// halves include this header so that they depend on records only.
#ifndef QUILL_RECORDS_STATUS_CODES_H
#define QUILL_RECORDS_STATUS_CODES_H

#include "quillapi/status.h"

#endif  // QUILL_RECORDS_STATUS_CODES_H
