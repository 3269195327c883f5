// repository_record_lifecycle.h - the record-database steps of deleting,
// restoring and renaming a repository.
//
// Delete, restore and rename find the repository's RepositoryDefinitionRecord
// afresh with RepositoryRecid (repository number: low 16 bits, unsigned)
// and return a status that the exported functions do not report.
// take_named_record_out_of_use finds its record by name, and its refusal
// stops the deletion.
#ifndef QUILL_MIRROR_REPOSITORY_RECORD_LIFECYCLE_H
#define QUILL_MIRROR_REPOSITORY_RECORD_LIFECYCLE_H

#include <cstdint>
#include <string>

#include "ports/formats/packing.h"

namespace quill::mirror {

// The field lists of the one-field reads and writes below.
inline constexpr records::FieldList<1> kRepositoryStatusField{{records::field::kRepositoryStatus},
                                                              {records::type::kInt16}};
inline constexpr records::FieldList<1> kConfiguredNameField{{records::field::kName}, {records::type::kName}};

// Takes the record named by the first `length` characters of `name` out
// of use when it exists and is usable.  No permission gate: the caller has
// passed it.  Returns 0 (also when there is no such record), or -80 when
// the database refuses to make it unusable.
int32_t take_named_record_out_of_use(const char *name, int16_t length);

// Takes the repository's record out of use (when it is usable) and deletes
// it.  Returns 0, -81 (permission; event 17 logged), -3 (no record), -80
// (the record could not be made unusable; not deleted) or DELETREC's status.
int32_t delete_repository_record(int32_t repository);

// Whether RepositoryRecid finds a record for the repository.
bool repository_has_record(int32_t repository);

// Sets the record's repository_status from 2 (deleted) to 1 (in use) in one
// read and one write; any other value is left alone.  Returns 0, -81, -3
// (no record) or the record database's status of the read or the write.
int32_t restore_repository_record(int32_t repository);

// Records `name` as the configured name (field `name`) of the repository's
// record, blank-padded; the record's own name is not changed.  Returns 0,
// -3 (name null, or no record), -81 (permission; event 17 logged), -10
// (more than 15 characters), -7 (a record of that name exists; nothing
// written) or the record database's status of the write.  `before` (may
// be null) receives the name the record went by: its configured name, or
// its own name before a first rename.
int32_t rename_repository_record(int32_t repository, const char *name, std::string *before = nullptr);

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_REPOSITORY_RECORD_LIFECYCLE_H
