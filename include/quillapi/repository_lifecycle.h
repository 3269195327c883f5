/*
 * quillapi/repository_lifecycle.h - counting, listing, naming, deleting and
 * restoring repositories.
 *
 * The admin store is the authority for every reader here; no reader passes
 * the permission gate.  Deleting and restoring act on the admin store
 * first and then on the repository's database record, whose outcome is not
 * reported; renaming acts on the database record only.  repository is the
 * 16-bit repository number, 1-based (low 16 bits of the argument).
 */
#ifndef QUILLAPI_REPOSITORY_LIFECYCLE_H
#define QUILLAPI_REPOSITORY_LIFECYCLE_H

#include "common.h"
#include "records.h"

QUILLAPI_BEGIN_DECLS

/* Stores the number of repositories of the admin store into *count (0 on
 * failure).  Returns 0, -10 (count null) or the admin store's status. */
QUILLAPI_EXPORT int32_t tev_numrep(int32_t *count);

/* Lists the repositories into entries[0 .. *count), in the admin store's
 * order: number, low 16 bits of the status, and the name cut to its first
 * 15 characters with a terminator.  *capacity is the number of entries the
 * caller's array holds.  *count is set to 0 first, then to the number of
 * repositories the store delivered.  A temporary block is used for the
 * store's answer and is freed on every path.
 * Returns 0 (also with no repository, when the list is not asked for),
 * -10 (capacity or count null, or entries null with a capacity above 0),
 * -2005 (the temporary block cannot be allocated; count 0), -2041 (more
 * repositories than *capacity: *count holds the number needed and the
 * array is untouched), or the admin store's status of the count read
 * (count 0) or of the list read (count as delivered). */
QUILLAPI_EXPORT int32_t tev_get_all_repositories(const int16_t *capacity, RepositoryListEntry *entries,
                                                 int16_t *count);

/* Stores the number of the repository named `name` into *number; 0 when
 * the call fails or no repository has that name.  Returns 0, -10 (number
 * or name null, or a name of 32 characters or more) or the admin store's
 * status of the search. */
QUILLAPI_EXPORT int32_t tev_get_num(int32_t *number, const char *name);

/* Copies the repository's name with its terminator into `name`, a buffer
 * of 32 bytes: at most 31 characters and the terminator, never more than
 * 32 bytes.  The buffer holds an empty string when the call fails.
 * Returns 0, -10 (name null), -3 (no such repository) or the admin store's
 * status. */
QUILLAPI_EXPORT int32_t tev_get_name(int32_t repository, char *name);

/* Stores the low 16 bits of the repository's status (0 not in use, 1 in
 * use, 2 deleted, 3 as created) into *status when status is not null.
 * Returns 0, -3 (no such repository) or the admin store's status. */
QUILLAPI_EXPORT int32_t tev_get_repos_status(int32_t repository, int16_t *status);

/* Records `name` as the configured name of the repository's database
 * record; the admin store and the record's own name are not changed.
 * Nothing is written when the name is null or longer than 15 characters,
 * when a record of that name exists, when the caller lacks the rights or
 * when the repository has no record.  A rename is a journaled change of
 * the record alone, with its audit entry (quillapi/audit.h).  Always
 * returns 0. */
QUILLAPI_EXPORT int32_t tev_set_name(int32_t repository, const char *name);

/* Deletes the repository: its database record of the same name is taken
 * out of use, the admin store marks the repository deleted (status 2, it
 * stays findable), and the repository's database record is deleted.
 * Returns 0, -81 (permission; event 17 logged), -3 (no such repository),
 * -80 (the database record could not be taken out of use; nothing else
 * changed) or the admin store's status (the record then stays out of use).
 * The deletion of the database record is not reported. */
QUILLAPI_EXPORT int32_t tev_delrep(int32_t repository);

/* Restores a deleted repository: a header of status 2 is set to 1 (change
 * flag 1), any other status is left alone; then a database record that
 * still exists and holds status 2 is set to 1.  A restored repository
 * whose record is gone (tev_delrep deletes it) gets a new one, made as a
 * creation makes it from the restored header: the header's number and
 * name (at most 15 characters), configured values checked against the
 * database's limits, current copies from the header's, status 1; a record
 * of that name that is in use is never taken over.  Neither database step
 * is reported.
 * Returns 0 (also when the repository was not deleted), -81, -3 or the
 * admin store's status. */
QUILLAPI_EXPORT int32_t tev_undelrep(int32_t repository);

QUILLAPI_END_DECLS

#endif /* QUILLAPI_REPOSITORY_LIFECYCLE_H */
