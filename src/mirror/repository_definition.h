// repository_definition.h - reading the header of a repository's record in
// the record database.
#ifndef QUILL_MIRROR_REPOSITORY_DEFINITION_H
#define QUILL_MIRROR_REPOSITORY_DEFINITION_H

#include <cstdint>

#include "records/repository_parameters.h"

namespace quill::mirror {

// Names the repository whose RepositoryDefinitionRecord is read: by its
// repository number (low 16 bits, unsigned; the record is found with
// RepositoryRecid) or by a record id already known.
struct RepositoryRef {
  bool by_record_id = false;
  int32_t value = 0;

  static constexpr RepositoryRef number(int32_t repository) { return {false, repository}; }
  static constexpr RepositoryRef record(int32_t record_id) { return {true, record_id}; }
};

// Which copies a read reports.
constexpr int32_t kCurrentCopies = 0;
constexpr int32_t kConfiguredCopies = 1;

// Reads the header of a repository's record in one database call and
// copies out the values wanted into the buffers of `out`.  `selector`
// non-zero reads the configured copies, zero the current copies (a
// parameter with a single record field reads it either way); parameters
// the record does not hold are not written.
//
// Every buffer may be null (not wanted):
//   name          at least 16 bytes: the record's own name; for a
//                 configured read the configured name instead when it is
//                 not blank and differs from it (a rename not yet in effect)
//   path          at least 256 bytes: the path, normalised
//   sizes         in the internal size format
//   time values   in tenths, as stored
//   the others    as stored
//
// Returns 0; -3 when the record id is 0 or less (no record for that
// repository); or the database's non-zero read status, in which case no
// output is written.
int32_t read_repository_definition(int32_t selector, RepositoryRef repository,
                                   const records::RepositoryOutputs &out);

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_REPOSITORY_DEFINITION_H
