/*
 * os_process.h - starting a program as a process of its own, for the
 * archive launch functions.
 *
 * The program is run from an argument vector (no shell, no command line to
 * split), with the environment given.  Before it runs, in the new process:
 * the processor affinity is applied when a mask is given, the standard
 * streams are put on /dev/null, every other file descriptor of the caller
 * is closed, the signal mask is emptied and every signal is back at its
 * default action.  A program that cannot be run is reported to the caller
 * with the errno of the failed exec, not lost in the new process.
 *
 * Every function returns QUILL_OS_OK (0) or a negative status below.
 */
#ifndef QUILL_PORTS_OS_PROCESS_H
#define QUILL_PORTS_OS_PROCESS_H

#include "ports/os.h"

#define QUILL_OS_E_START (-6007) /* the new process could not be made (pipe, fork) */
#define QUILL_OS_E_EXEC (-6008)  /* the program could not be run; *error holds errno */
#define QUILL_OS_E_EXIT (-6009)  /* a waited program ended with a non-zero status or a signal */

/* How the caller stays related to the started program. */
#define QUILL_OS_RUN_WAIT 0 /* a child of the caller; the call waits for it to end */
#define QUILL_OS_RUN_DETACHED                              \
  1 /* the grandchild of the caller, in a new session: the \
       caller is left no process to reap */

QUILL_PORT_BEGIN

typedef struct QuillProcessStart {
  const char *path;  /* the program file, run as it stands (no search of PATH) */
  char *const *argv; /* its arguments, argv[0] first, ending with a null pointer */
  char *const *envp; /* its environment, ending with a null pointer; null: the caller's */
  uint32_t affinity; /* bit p: processor p; 0 leaves the inherited affinity.  A mask the
                        system refuses also leaves it. */
  int32_t mode;      /* QUILL_OS_RUN_WAIT or QUILL_OS_RUN_DETACHED */
} QuillProcessStart;

/* Starts start->path.  Returns once the program runs (QUILL_OS_RUN_DETACHED)
 * or, with QUILL_OS_RUN_WAIT, once it has ended.
 * Returns QUILL_OS_OK; QUILL_OS_E_ARGUMENT (start, path or argv null, or an
 * unknown mode); QUILL_OS_E_START; QUILL_OS_E_EXEC with *error (when error
 * is not null) the errno of the exec; QUILL_OS_E_EXIT with *error the exit
 * status, or 128 plus the signal number when a signal ended the program.
 * *error is 0 otherwise.  A caller that ignores SIGCHLD has its children
 * reaped by the system, so the exit status of a waited program cannot be
 * learnt: the call then succeeds once the program runs. */
QUILL_PORT_API int32_t quill_os_start_process(const QuillProcessStart *start, int32_t *error);

QUILL_PORT_END

#endif /* QUILL_PORTS_OS_PROCESS_H */
