/*
 * rul.h - the common runtime library, as the library calls it.
 */
#ifndef QUILL_PORTS_RUL_H
#define QUILL_PORTS_RUL_H

#include "ports/port.h"

/* The length of every text rul_ctime gives, and the buffer that holds it
 * with its terminator. */
#define RUL_CTIME_LENGTH 23
#define RUL_CTIME_SIZE (RUL_CTIME_LENGTH + 1)

/* Statuses of the settings functions below. */
#define RUL_OK 0
#define RUL_E_NOT_SET (-7001)  /* neither the processor nor the priority is set */
#define RUL_E_FORMAT (-7002)   /* a setting is not a whole number in 32 bits */
#define RUL_E_ARGUMENT (-7003) /* a required pointer is null */
#define RUL_E_READ (-7004)     /* the settings file exists but cannot be read */
#define RUL_E_UNTRUSTED (-7005) /* the settings file is not used: not a regular file of root or the
                                   home's owner, writable by others, or too large */

/* The name of the settings file in the data directory, and the variables
 * that stand above its entries.  Since the file names programs that root
 * and the home's owner run, it is used only when it is a regular file (a
 * link is not followed, a FIFO or device never read), owned by root, the
 * home's owner or the calling user, writable by neither group nor others,
 * and at most 64 KiB; otherwise every entry has its default, the refusal
 * is written to standard error once per process, and the lookups that
 * report a status give RUL_E_UNTRUSTED. */
#define RUL_SETTINGS_FILE "rul.conf"
#define RUL_PROCESSOR_ENV "QUILL_ARCHIVE_PROCESSOR"
#define RUL_PRIORITY_ENV "QUILL_ARCHIVE_PRIORITY"
#define RUL_SYNC_INTERVAL_ENV "QUILL_ARCHIVE_SYNC_INTERVAL_MS"
/* The longest sync interval an archive takes, in milliseconds (one hour). */
#define RUL_SYNC_INTERVAL_MAX_MS 3600000
/* The prefix of the variable that names the root directory of a logical
 * name: "$tev/..." is rooted at $QUILL_ROOT_TEV. */
#define RUL_ROOT_ENV_PREFIX "QUILL_ROOT_"
/* The variable through which the starter hands the archive its priority. */
#define RUL_PRIORITY_VARIABLE "OBX_PROCESS_PRIORITY_ENV"

QUILL_PORT_BEGIN

/* The time `*seconds` (seconds since 1970-01-01 00:00:00 UTC, negative
 * before it) as text in UTC: "YYYY-MM-DD hh:mm:ss UTC", always exactly
 * RUL_CTIME_LENGTH characters and a terminator.  A null pointer gives 23
 * '?'.  Never returns null.  The text lies in a buffer of the calling
 * thread that the next call from that thread overwrites. */
QUILL_PORT_API const char *rul_ctime(const int32_t *seconds);

/* Resolves a logical name such as "$tev\bin\tevarcmanlck" into a path.
 * '\' and '/' both separate components; the result uses '/' only.  A name
 * of the form "$prefix<separator>rest" (prefix: letters, digits, '_') is
 * rooted at the prefix's root directory:
 *   1. the variable QUILL_ROOT_<PREFIX> (prefix upper-cased), when set and
 *      not empty;
 *   2. else the entry "root.<prefix>" of the settings file;
 *   3. else the installation root: the prefix this library lies under,
 *      found from the directory that holds it (build/lib/librul.so gives
 *      build, /usr/lib/<multiarch>/librul.so gives /usr), so that
 *      "$tev/bin/x" is the program x installed beside the library.
 * Any other text is returned with its separators turned into '/'.
 * Never returns null; a null text gives "".  The text lies in a buffer of
 * the calling thread that its next call overwrites; it has no length
 * limit. */
QUILL_PORT_API const char *rul_get_logical(const char *text);

/* The processor and the priority configured for archive processes, from
 * the settings: the variables QUILL_ARCHIVE_PROCESSOR and
 * QUILL_ARCHIVE_PRIORITY, else the entries "archive.processor" and
 * "archive.priority" of the settings file RUL_SETTINGS_FILE in the data
 * directory.  Each value is a whole decimal number (processor -1: none).
 * A value that is set is stored into its output; one that is not set
 * leaves its output as the caller preset it.
 * Returns RUL_OK when at least one of the two is set; RUL_E_NOT_SET when
 * neither is; RUL_E_FORMAT when a value set is not a 32-bit number;
 * RUL_E_READ when the settings file exists but cannot be read;
 * RUL_E_UNTRUSTED when it is not used (see RUL_SETTINGS_FILE);
 * RUL_E_ARGUMENT for a null pointer.  On failure neither output changes. */
QUILL_PORT_API int32_t GetTEVPrimeAffinityPriority(int32_t *processor, int32_t *priority);

/* The nice value (-20 .. 19) that archive priority `priority` stands for:
 * 5 * (1 - priority), kept within -20 .. 19.  Priority 1, the default,
 * is nice 0; each step up is 5 nice values more urgent, each step down 5
 * less: 2 gives -5, 3 gives -10, 0 gives 5, -1 gives 10. */
QUILL_PORT_API int32_t rul_priority_nice(int32_t priority);

/* Applies the priority handed over in RUL_PRIORITY_VARIABLE to the calling
 * process (setpriority).  Returns RUL_OK when the variable is absent (the
 * nice value is left as inherited) or was applied; RUL_E_FORMAT when it is
 * not a 32-bit number; or -errno when the system refused (raising the
 * priority needs CAP_SYS_NICE).  *nice_out, when not null, receives the
 * nice value asked for (0 when the variable is absent). */
QUILL_PORT_API int32_t rul_apply_priority(int32_t *nice_out);

/* The archives' sync interval in milliseconds, from the variable
 * RUL_SYNC_INTERVAL_ENV, else the entry "archive.sync_interval_ms" of the
 * settings file: the longest time a value an archive accepted stays
 * written but not synced.  0 syncs after every batch.  Returns RUL_OK with
 * *milliseconds set; RUL_E_NOT_SET when neither gives one; RUL_E_FORMAT
 * when the value is not a whole number from 0 to RUL_SYNC_INTERVAL_MAX_MS;
 * RUL_E_READ; RUL_E_ARGUMENT for a null pointer.  On failure
 * *milliseconds does not change. */
QUILL_PORT_API int32_t rul_archive_sync_interval(int32_t *milliseconds);

QUILL_PORT_END

#endif /* QUILL_PORTS_RUL_H */
