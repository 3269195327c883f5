// fileset_lookup.h - finding a file set in the admin store, and the steps
// that every file set export shares.
#ifndef QUILL_API_FILESET_LOOKUP_H
#define QUILL_API_FILESET_LOOKUP_H

#include <cstdint>

#include "ports/formats/admin_records.h"
#include "ports/formats/limits.h"

namespace quill::api {

// A file set found and read: the indexes the admin store addresses it by
// and its entry as read.
struct FoundFileSet {
  int16_t repository_index = 0;  // 0 when only the file set was looked up
  int16_t index = 0;
  FileSetEntry entry{};
};

// Finds file set `fileset` of repository `repository` (low 16 bits,
// unsigned) and reads its entry.  With `with_repository` the repository is
// looked up first (its index is needed to write the entry).
// Returns 0, the admin store's status of a search or the read, or -3 when
// a search gives an index of 0 or less.
int32_t find_fileset(int32_t repository, int16_t fileset, bool with_repository, FoundFileSet *found);

// Hands a stored path out: normalised in the library's copy, then copied
// with its terminator into `out` (256 bytes).
void hand_out_fileset_path(const records::PathText &stored, char *out);

}  // namespace quill::api

#endif  // QUILL_API_FILESET_LOOKUP_H
