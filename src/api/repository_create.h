// repository_create.h - the creation of a repository that every version
// of the creation export runs.
#ifndef QUILL_API_REPOSITORY_CREATE_H
#define QUILL_API_REPOSITORY_CREATE_H

#include <cstdint>

#include "api/version_units.h"
#include "records/repository_parameters.h"

namespace quill::api {

// Creates repository `a.name` from the values of `a`, in the units of
// version `v` (a null member takes its default), in both stores as one
// change, after passing the permission gate and every check.  Returns
// what the creation exports of version `v` return; *number_out is the new
// repository's number, or 0.  `exported` names the export in the audit
// trail.
int32_t add_repository(const VersionUnits &v, int32_t *number_out, const records::RepositoryValues &a,
                       const char *exported = __builtin_FUNCTION());

}  // namespace quill::api

#endif  // QUILL_API_REPOSITORY_CREATE_H
