/*
 * quillapi/fileset_create.h - adding file sets to a repository: one whose
 * directory exists, one whose directory is created, and numbered runs.
 *
 * A file set is a directory of a repository's history, described by an
 * entry in the admin store and mirrored by the occurrence of the same
 * number in the repository's database record (file sets 1 to 113 only).
 * The admin store is the authority: the status reports only its half.  The
 * database half follows and is not reported; it checks the values again
 * against the database's limits, refuses a path that another occurrence
 * in use holds, and writes occurrence k for file set k.
 *
 * Arguments shared by every function:
 *  - repository: the 16-bit repository number.
 *  - fileset_out: required; receives the new file set's number, and 0
 *    whenever the call fails.
 *  - path: the file set's directory, NUL-terminated, at most 255
 *    characters; normalised in the caller's buffer ('/' separators, '\'
 *    taken as one, no doubled ones, a trailing '/'), which must therefore
 *    be writable and 256 bytes long.  Paths are compared byte for byte:
 *    letter case counts.
 *  - use_global: 1 gives the file set the repository's file size,
 *    threshold and time span and ignores the next three arguments (no
 *    range check; the stored use-global flag is then 0); any other value
 *    gives it the three values that follow, each checked against the
 *    tuning limits, both bounds inclusive (the stored flag is then 1).
 *  - size: internal size format (plain and _V2) or a decoded size in MiB
 *    (_V3, stored encoded; a size that cannot be encoded gives -101 once
 *    the other checks passed).
 *  - threshold: a real; NaN lies outside every range.
 *  - timespan: tenths of the store unit (plain: divided by 10, truncating
 *    toward zero, before it is checked and stored) or the store unit (_V2,
 *    _V3).
 *
 * With use_global 1 the plain version seeds both copies of the threshold
 * and time span from the repository's configured values, _V2 and _V3 seed
 * each copy from the repository's copy of the same kind.
 *
 * Statuses: 0; -10 fileset_out null, or a path or template of 256
 * characters or more; -81 permission (event 17 logged); -2037 path null;
 * -3 no such repository; -2044 the repository has max_filesets file sets
 * (checked before the path is examined; for a run, would have more);
 * -2049, -2050, -2051 size, threshold, time span outside the limits;
 * -101 (_V3) size not encodable; -2040 the admin store gave no new file
 * set; the admin store's status of a read, of its path check (a path that
 * another file set of the repository uses), of the add or of the write.
 * When the write of a new entry fails, the entry the store allocated for
 * it is removed again.
 */
#ifndef QUILLAPI_FILESET_CREATE_H
#define QUILLAPI_FILESET_CREATE_H

#include "common.h"

QUILLAPI_BEGIN_DECLS

/* Adds one file set whose directory is `path`; the directory is not
 * looked at.  An entry of the repository that the admin store offers for
 * that path (a free or deleted file set of the same directory) is taken
 * over and keeps its number.  Returns the statuses above. */
QUILLAPI_EXPORT int32_t tev_addfs(int16_t repository, int16_t *fileset_out, char *path, int16_t use_global,
                                  int32_t size, float threshold, int32_t timespan);
QUILLAPI_EXPORT int32_t tev_addfs_V2(int16_t repository, int16_t *fileset_out, char *path, int16_t use_global,
                                     int32_t size, float threshold, int32_t timespan);
QUILLAPI_EXPORT int32_t tev_addfs_V3(int16_t repository, int16_t *fileset_out, char *path, int16_t use_global,
                                     int32_t size, float threshold, int32_t timespan);

/* As tev_addfs, creating the directory first when it does not exist.
 * Order: fileset_out, the permission gate, the path (null -2037, too long
 * -10, then normalised), then the disk: a directory that cannot be probed
 * gives -2042; a missing one is created (only its last component: a
 * missing parent directory, or a file of that name, gives -2043; a
 * directory another process created first counts as created).  Nothing is
 * created through a symbolic link owned by neither root nor the caller
 * anywhere on the path, nor where the last component is a link: -2043.  Then the
 * checks and the add of tev_addfs.  A directory created for a file set
 * that a later check refuses remains. */
QUILLAPI_EXPORT int32_t tev_addfs_with_auto_create_dir(int16_t repository, int16_t *fileset_out, char *path,
                                                       int16_t use_global, int32_t size, float threshold,
                                                       int32_t timespan);
QUILLAPI_EXPORT int32_t tev_addfs_with_auto_create_dir_V2(int16_t repository, int16_t *fileset_out,
                                                          char *path, int16_t use_global, int32_t size,
                                                          float threshold, int32_t timespan);
QUILLAPI_EXPORT int32_t tev_addfs_with_auto_create_dir_V3(int16_t repository, int16_t *fileset_out,
                                                          char *path, int16_t use_global, int32_t size,
                                                          float threshold, int32_t timespan);

/* Adds `count` file sets whose directories are numbered consecutively
 * from `template_path`, which ends in a decimal number of 1 to 15 digits,
 * optionally followed by '/' (after normalisation in the caller's
 * buffer).  The directories are the characters before the number, then
 * the number, start, start + 1, ..., with at least as many digits as the
 * template's (zeros on the left: fs007 gives fs007/, fs008/; fs9 gives
 * fs9/, fs10/), then '/'.  Each is probed and, when missing, created when
 * create_dirs is 1 and refused with -2042 otherwise; then added as by
 * tev_addfs, tev_addfs_V2, tev_addfs_V3 with use_global, size, threshold
 * and timespan.  The numbers of the file sets are not reported.
 * Statuses besides those above: -2055 a number of 16 digits or more;
 * -2042 a template without a number, a directory that cannot be probed,
 * or a missing one without create_dirs 1; -2043 a directory that cannot
 * be created; -10 a run whose last number would pass 32767 or whose
 * directory would have 256 characters or more, refused before anything
 * is added.  A count of 0 or less adds nothing and returns 0.  A run that
 * fails part-way keeps the file sets and directories made before. */
QUILLAPI_EXPORT int32_t tev_addfs_multiple(int16_t repository, char *template_path, int16_t count,
                                           int16_t create_dirs, int16_t use_global, int32_t size,
                                           float threshold, int32_t timespan);
QUILLAPI_EXPORT int32_t tev_addfs_multiple_V2(int16_t repository, char *template_path, int16_t count,
                                              int16_t create_dirs, int16_t use_global, int32_t size,
                                              float threshold, int32_t timespan);
QUILLAPI_EXPORT int32_t tev_addfs_multiple_V3(int16_t repository, char *template_path, int16_t count,
                                              int16_t create_dirs, int16_t use_global, int32_t size,
                                              float threshold, int32_t timespan);

QUILLAPI_END_DECLS

#endif /* QUILLAPI_FILESET_CREATE_H */
