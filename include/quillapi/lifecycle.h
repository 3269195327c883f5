/*
 * quillapi/lifecycle.h - attaching to the stores, version, status, and
 * saving or reloading the admin store's configuration.
 *
 * A host calls tev_initialize (or tev_initialize_new) once before any
 * function that reaches the admin store and tev_uninitialize (or
 * tev_uninitialize_new) when done.  There is no handle and no other set-up.
 */
#ifndef QUILLAPI_LIFECYCLE_H
#define QUILLAPI_LIFECYCLE_H

#include "common.h"

QUILLAPI_BEGIN_DECLS

/* Passes the permission gate, then attaches the admin store.
 * Returns 0, -81 when the caller lacks the configuration rights (event 17
 * is logged), or the admin store's attach status. */
QUILLAPI_EXPORT int32_t tev_initialize(void);

/* Attaches the admin store without the permission gate.  Changes that a
 * process left unfinished (it died, or the record database refused them)
 * are then finished from the admin store when the caller may change the
 * configuration; their outcome is not reported.
 * Returns 0 or the admin store's attach status. */
QUILLAPI_EXPORT int32_t tev_initialize_new(void);

/* Detaches the admin store.  Always returns 0, also when nothing was
 * attached or the detach failed. */
QUILLAPI_EXPORT int32_t tev_uninitialize(void);
QUILLAPI_EXPORT int32_t tev_uninitialize_new(void);

/* Returns 0. */
QUILLAPI_EXPORT int32_t tev_history_version(void);

/* Stores the record database's 16-bit status word into *status when status
 * is not null.  Returns 0. */
QUILLAPI_EXPORT int32_t tev_history_status(int16_t *status);

/* Passes the permission gate, then writes the admin store's whole
 * configuration to its configuration file.  Returns 0, -81 when the caller
 * lacks the configuration rights (event 17 is logged, nothing is written),
 * or the admin store's status. */
QUILLAPI_EXPORT int32_t tev_save_configuration(void);

/* Passes the permission gate, then, as one journaled change, replaces the
 * admin store's content with its configuration file and brings every
 * record in line with the new content (as tev_compare_stores with repair,
 * an empty configuration included: records of repositories the file no
 * longer holds are released, so their names can be added again), writing
 * the audit entries of every field the reload changed in the same
 * record-database transaction; then asks the record database to reload.
 * A process that dies between the two stores' commits leaves the change to
 * the next change or attach, which carries out its record-database writes
 * and entries once.  Returns -81 when the caller lacks the configuration
 * rights (event 17 is logged, nothing is reloaded), the admin store's
 * status when its reload fails (the database is then not asked), the
 * status of the journal lock, or the record database's status when the
 * entries cannot be written (nothing is reloaded), else 0; the records'
 * results are not reported (what the database refused is reconciled by
 * the next change). */
QUILLAPI_EXPORT int32_t tev_reload_configuration(void);

QUILLAPI_END_DECLS

#endif /* QUILLAPI_LIFECYCLE_H */
