/*
 * quillapi/repository_lifecycle.h
 */
#ifndef QUILLAPI_REPOSITORY_LIFECYCLE_H
#define QUILLAPI_REPOSITORY_LIFECYCLE_H

#include "common.h"
#include "records.h"

QUILLAPI_BEGIN_DECLS

QUILLAPI_END_DECLS

#endif /* QUILLAPI_REPOSITORY_LIFECYCLE_H */
