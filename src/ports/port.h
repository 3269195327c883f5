/*
 * port.h - linkage of the outside libraries' declarations.
 *
 * Every platform library includes the same port headers as the core, so a
 * declaration and its definition can never drift apart.  Port functions
 * keep default visibility: the core is built with hidden visibility, and the
 * platform libraries export exactly these names.
 */
#ifndef QUILL_PORTS_PORT_H
#define QUILL_PORTS_PORT_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define QUILL_PORT_API __attribute__((visibility("default")))
#else
#define QUILL_PORT_API
#endif

#ifdef __cplusplus
#define QUILL_PORT_BEGIN extern "C" {
#define QUILL_PORT_END }
#else
#define QUILL_PORT_BEGIN
#define QUILL_PORT_END
#endif

#endif /* QUILL_PORTS_PORT_H */
