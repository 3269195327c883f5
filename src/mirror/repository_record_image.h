// repository_record_image.h - what a repository's record must hold for a
// given admin-store header, and bringing the record there.
//
// The image is the repository's number and status and both copies of
// every parameter with a record field, converted to the record's units
// (time values in tenths, sizes decoded, paths normalised and
// blank-padded).  Reading, comparing and writing go through one field
// list, so a record written from an image compares equal to it.
#ifndef QUILL_MIRROR_REPOSITORY_RECORD_IMAGE_H
#define QUILL_MIRROR_REPOSITORY_RECORD_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "ports/formats/admin_records.h"

namespace quill::mirror {

// One field on which a record differs from its header.
struct FieldDifference {
  uint16_t field;      // the record's field number
  std::string label;   // "numpts", "current numpts", "name", "file sets", ...
  std::string admin;   // the value the header gives, in the record's units
  std::string record;  // the value the record holds
};

// The record of repository `repository_number` (0 or less: none).
int32_t record_of_repository(uint16_t repository_number);

// The record's own name and its configured name (empty until a rename),
// without their blanks.  A read: no gate.
int32_t record_names(int32_t record_id, std::string *name, std::string *configured);

// Compares the record `record_id` with `header`: the image fields, each
// under its parameter's rule of agreement; the name (its first 15
// characters) under names_agree; the usable flag and the number of file
// set occurrences (`fileset_count`, at most 113).  Differences are
// appended.  A read: no gate.  Returns 0 or the database's status of a
// read.
int32_t compare_record(int32_t record_id, const RepositoryHeader &header, int16_t fileset_count,
                       std::vector<FieldDifference> *differences);

// Writes the image of `header` into record `record_id` in one write,
// makes it usable and sets its occurrences to `fileset_count` (at most 113).
// Values are not range-checked: the admin store is the authority.  A
// value the record holds that already agrees with the header (under its
// parameter's rule) is kept.  The record's own name cannot be changed.
// Returns 0 or the database's status.
int32_t write_record_image(int32_t record_id, const RepositoryHeader &header, int16_t fileset_count);

// Releases a record whose repository no longer exists: repository_status
// and repository_number 0, so that no lookup by number finds it and a new
// repository of its name takes it over.  Returns 0 or the database's
// status.
int32_t release_record(int32_t record_id);

// The repository records: (record id, repository number) of every record
// the database lists as one.  Returns 0 or the database's status.
struct RecordEntry {
  int32_t record_id;
  int16_t repository_number;
  int16_t repository_status;
};
int32_t list_repository_records(std::vector<RecordEntry> *records);

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_REPOSITORY_RECORD_IMAGE_H
