// The size conversions of units.h: the admin store's internal size format
// is the helpers library's encoding.
#include "records/units.h"

#include "ports/quillbase.h"

namespace quill::units {

int32_t store_size_to_db(int32_t stored) { return DecodeFileSetSizeFromInternalFormat(stored); }
int32_t db_size_to_store(int32_t db) { return EncodeFileSetSizeToInternalFormat(db); }

}  // namespace quill::units
