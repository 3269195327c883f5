/*
 * quillapi/repository_create.h
 */
#ifndef QUILLAPI_REPOSITORY_CREATE_H
#define QUILLAPI_REPOSITORY_CREATE_H

#include "common.h"
#include "records.h"

QUILLAPI_BEGIN_DECLS

QUILLAPI_END_DECLS

#endif /* QUILLAPI_REPOSITORY_CREATE_H */
