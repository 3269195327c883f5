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
/* As QUILL_OS_RUN_DETACHED, but the call returns only once the program has
 * told it is ready (quill_os_report_ready), has ended, or
 * QUILL_OS_READY_WAIT_MS have passed. */
#define QUILL_OS_RUN_UNTIL_READY 2
#define QUILL_OS_READY_WAIT_MS 10000

/* The descriptor number at which a program finds the descriptor its
 * starter handed over (QuillProcessStart.pass_fd), and the variable that
 * names the descriptor of a program started with QUILL_OS_RUN_UNTIL_READY
 * on which it tells it is ready. */
#define QUILL_OS_PASSED_FD 3
#define QUILL_OS_READY_ENV "QUILL_OS_READY_FD"

QUILL_PORT_BEGIN

typedef struct QuillProcessStart {
  const char *path;  /* the program file, run as it stands (no search of PATH) */
  char *const *argv; /* its arguments, argv[0] first, ending with a null pointer */
  char *const *envp; /* its environment, ending with a null pointer; null: the caller's */
  uint32_t affinity; /* bit p: processor p; 0 leaves the inherited affinity.  A mask the
                        system refuses also leaves it. */
  int32_t mode;      /* QUILL_OS_RUN_WAIT, QUILL_OS_RUN_DETACHED or QUILL_OS_RUN_UNTIL_READY */
  int32_t pass_fd;   /* above 2: a descriptor of the caller that the program gets, open, as
                        descriptor QUILL_OS_PASSED_FD (not with QUILL_OS_RUN_UNTIL_READY,
                        which uses that number itself); 0: none */
} QuillProcessStart;

/* Starts start->path.  Returns once the program runs (QUILL_OS_RUN_DETACHED)
 * or, with QUILL_OS_RUN_WAIT, once it has ended.  With
 * QUILL_OS_RUN_UNTIL_READY the program finds QUILL_OS_READY_ENV set to
 * the number of a descriptor (QUILL_OS_PASSED_FD) in its environment; the
 * call returns QUILL_OS_OK once the program has called
 * quill_os_report_ready, once it has ended with status 0, or when it
 * still runs after QUILL_OS_READY_WAIT_MS; QUILL_OS_E_EXIT when it ended
 * with another status before it was ready.
 * Returns QUILL_OS_OK; QUILL_OS_E_ARGUMENT (start, path or argv null, an
 * unknown mode, or pass_fd with QUILL_OS_RUN_UNTIL_READY); QUILL_OS_E_START;
 * QUILL_OS_E_EXEC with *error (when error is not null) the errno of the
 * exec; QUILL_OS_E_EXIT with *error the exit status, or 128 plus the
 * signal number when a signal ended the program.
 * *error is 0 otherwise.  A caller that ignores SIGCHLD has its children
 * reaped by the system, so the exit status of a waited program cannot be
 * learnt: the call then succeeds once the program runs.  A caller that
 * needs the result whatever its SIGCHLD hands the program the write end
 * of a pipe (pass_fd) and reads the result the program writes there, as
 * tev_start does with "rul_detach --report". */
QUILL_PORT_API int32_t quill_os_start_process(const QuillProcessStart *start, int32_t *error);

/* In a program started with QUILL_OS_RUN_UNTIL_READY: tells the starter it
 * is ready (once; later calls and calls in a program started otherwise do
 * nothing), closes that descriptor and removes QUILL_OS_READY_ENV from the
 * environment so that no program it starts inherits it. */
QUILL_PORT_API void quill_os_report_ready(void);

QUILL_PORT_END

#endif /* QUILL_PORTS_OS_PROCESS_H */
