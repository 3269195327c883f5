/*
 * quillapi/common.h - export and linkage macros shared by every family header.
 *
 * Include <quillapi/quillapi.h> rather than this file.
 */
#ifndef QUILLAPI_COMMON_H
#define QUILLAPI_COMMON_H

#include <stdint.h>

#if defined(__GNUC__)
#define QUILLAPI_EXPORT __attribute__((visibility("default")))
#else
#define QUILLAPI_EXPORT
#endif

#ifdef __cplusplus
#define QUILLAPI_BEGIN_DECLS extern "C" {
#define QUILLAPI_END_DECLS }
#else
#define QUILLAPI_BEGIN_DECLS
#define QUILLAPI_END_DECLS
#endif

#endif /* QUILLAPI_COMMON_H */
