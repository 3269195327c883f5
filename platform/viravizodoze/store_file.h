// store_file.h - the store file checked against its own metadata before
// it is mapped.
//
// LMDB maps the whole file and trusts that every page its metadata puts
// in use lies inside it: a page beyond the end of a truncated file is
// touched through the map and the process dies of SIGBUS.  The check reads
// the two meta pages with plain reads (never through a map) and refuses a
// file that cannot hold what they describe.
#ifndef QUILL_VIRAVIZODOZE_STORE_FILE_H
#define QUILL_VIRAVIZODOZE_STORE_FILE_H

#include <cstdint>

namespace quill::viz {

// Checks the open store file `fd`.  An empty file is a store to be made
// and passes.  Returns VIZ_OK; VIZ_E_FORMAT when the file is not an LMDB
// file of the data version this build reads (a foreign file); VIZ_E_DAMAGED
// when it is shorter than its newest meta page says (truncated) or neither
// meta page is intact; VIZ_E_OPEN when it cannot be read.
int32_t check_store_file(int fd);

}  // namespace quill::viz

#endif  // QUILL_VIRAVIZODOZE_STORE_FILE_H
