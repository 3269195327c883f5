/*
 * quillapi/tuning.h
 */
#ifndef QUILLAPI_TUNING_H
#define QUILLAPI_TUNING_H

#include "common.h"
#include "records.h"

QUILLAPI_BEGIN_DECLS

QUILLAPI_END_DECLS

#endif /* QUILLAPI_TUNING_H */
