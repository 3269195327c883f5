// repository_definition.h - reading the header of a repository's record in
// the record database.
#ifndef QUILL_MIRROR_REPOSITORY_DEFINITION_H
#define QUILL_MIRROR_REPOSITORY_DEFINITION_H

#include <cstdint>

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
// copies out the values wanted.  `selector` non-zero reads the configured
// copies (path, numpts, queue_size, threshold, timespan, cache,
// insert_size), zero the current copies; future, past and filesize have a
// single field.
//
// Every output may be null (not wanted):
//   name_out      at least 16 bytes: the record's own name; for a
//                 configured read the configured name instead when it is
//                 not blank and differs from it (a rename not yet in effect)
//   path_out      at least 256 bytes: the path, normalised
//   filesize_out  in the internal size format
//   future_out, past_out, timespan_out  in tenths, as stored
//   the others    as stored
//
// Returns 0; -3 when the record id is 0 or less (no record for that
// repository); or the database's non-zero read status, in which case no
// output is written.
int32_t read_repository_definition(int32_t selector, RepositoryRef repository, char *name_out, char *path_out,
                                   int32_t *numpts_out, int32_t *queue_size_out, int32_t *future_out,
                                   int32_t *past_out, int32_t *filesize_out, float *threshold_out,
                                   int32_t *timespan_out, int32_t *cache_out, int32_t *insert_size_out);

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_REPOSITORY_DEFINITION_H
