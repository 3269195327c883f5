// repository_lookup.h - finding a repository in the admin store.
#ifndef QUILL_API_REPOSITORY_LOOKUP_H
#define QUILL_API_REPOSITORY_LOOKUP_H

#include <cstdint>

#include "ports/formats/admin_records.h"

namespace quill::api {

// Finds repository `repository` (low 16 bits, unsigned) and, when header is
// not null, reads its header.  Returns 0, the admin store's status of the
// search or the read, or -3 when the search gives an index of 0 or less.
// On success *index is set when index is not null.
int32_t find_repository(int32_t repository, int16_t *index, RepositoryHeader *header);

// The length of s when it is shorter than `limit` characters, else -1.
// Reads at most `limit` bytes of s: a caller's buffer of `limit` bytes
// without a terminator is refused without a read past its end.
int32_t length_below(const char *s, int32_t limit);

}  // namespace quill::api

#endif  // QUILL_API_REPOSITORY_LOOKUP_H
