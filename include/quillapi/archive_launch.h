/*
 * quillapi/archive_launch.h - starting the archive process of a repository
 * and the archive check program.
 *
 * Both pass the permission gate first (-81, event 17 logged, nothing
 * started); tev_check returns as soon as the program runs, tev_start once
 * the archive serves (or has ended).  Neither waits for the program to
 * end, and the caller is left no process to reap.  Neither depends on how
 * the caller handles SIGCHLD: a host that ignores it, or reaps its
 * children itself, gets the same results.
 * The programs are found through logical names of the runtime library
 * ("$rul" and "$tev", see platform/rul/README.md).  They are run from an
 * argument vector, with the standard streams on /dev/null and none of the
 * caller's other file descriptors open.  In an installed tree they lie in
 * <prefix>/libexec/quillapi/.
 *
 * An archive started by tev_start is left to nobody: nothing restarts it
 * when it fails or the machine starts.  In production the systemd unit
 * quill-archive@.service keeps one repository's archive running instead
 * (systemctl enable --now quill-archive@NAME.service): it runs
 * <prefix>/libexec/quillapi/tevarchive -r NAME in the foreground.
 */
#ifndef QUILLAPI_ARCHIVE_LAUNCH_H
#define QUILLAPI_ARCHIVE_LAUNCH_H

#include "common.h"

QUILLAPI_BEGIN_DECLS

/* Starts the archive process of repository `repository` (low 16 bits,
 * unsigned, 1-based): the detach program "$rul/bin/rul_detach" runs with
 * the two arguments "$tev/bin/tevarchive" and "-r" followed by the
 * repository's name, the name always one argument whatever it holds.  The
 * detach program leaves the session and runs the archive, which inherits:
 *  - the processor affinity: with processor p (0 to 31) configured, only
 *    processor p; with none configured (-1), with any other number, or
 *    when the system refuses processor p, the caller's mask;
 *  - the environment variable OBX_PROCESS_PRIORITY_ENV, the configured
 *    priority as a decimal number (1 when none is configured), set for the
 *    new process only: the caller's environment is not changed.
 * The call waits (at most about 10 seconds) until the archive serves its
 * socket or has ended: the detach program, started with "--report" before
 * the two arguments, hands its result back through a pipe.
 * Returns 0 once the archive serves (or still starts after the wait);
 * -81; the status of tev_get_name when the repository cannot be named
 * (-3: no such repository), nothing started; -71 (TEV_E_ARCHIVE_RUNS)
 * when an archive serves the repository already (the new one ended, the
 * running one is left as it is); -70 when the detach program or the
 * archive program cannot be run, or the archive ended before it served
 * (its log, log/archive-<number>.log, says why). */
QUILLAPI_EXPORT int32_t tev_start(int32_t repository);

/* Starts the archive check program "$tev/bin/tevarcmanlck" for file set
 * `fileset` of repository `repository` (low 16 bits of each, signed) with
 * the arguments "-r<repository>" and "-a<fileset>" in decimal, and "-o" as
 * a third and last argument when `option` is non-zero.  The program
 * records its results in the file set's entry (tev_get_archive_ck_status).
 * Returns 0 once the program runs; -81; -70 when it cannot be run or its
 * resolved path is longer than 254 characters. */
QUILLAPI_EXPORT int32_t tev_check(int32_t repository, int32_t fileset, int32_t option);

QUILLAPI_END_DECLS

#endif /* QUILLAPI_ARCHIVE_LAUNCH_H */
