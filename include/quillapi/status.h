/*
 * quillapi/status.h - the status codes returned by every export.
 *
 * A status is a signed 32-bit integer: 0 is success, negative values are
 * errors.  Statuses of the admin store, the record database and the archive
 * user library are passed through unchanged unless a function's contract
 * names a translation; record-database statuses are 16-bit and arrive
 * sign-extended.  The codes below are the library's own.
 */
#ifndef QUILLAPI_STATUS_H
#define QUILLAPI_STATUS_H

#define TEV_OK 0
#define TEV_E_NOT_FOUND (-3)         /* repository, file set or record not found */
#define TEV_E_EXISTS (-7)            /* name already in use */
#define TEV_E_ARGUMENT (-10)         /* string too long, or required pointer null */
#define TEV_E_FILESET_RANGE (-16)    /* file set number above 113 */
#define TEV_E_ARCHIVE_FLAG (-68)     /* archive library failed (shift flag, backup info) */
#define TEV_E_ARCHIVE (-70)          /* archive library failed, or process not started */
#define TEV_E_PATH_IN_USE (-76)      /* path used by another file set */
#define TEV_E_RECORD_UNUSABLE (-80)  /* database record could not be taken out of use */
#define TEV_E_PERMISSION (-81)       /* permission denied; event 17 logged */
#define TEV_E_RECORD_CREATE (-100)   /* creating the database record failed (-9) */
#define TEV_E_SIZE_ENCODING (-101)   /* file size cannot be encoded */
#define TEV_E_NO_MEMORY (-2005)      /* listing memory could not be allocated */
#define TEV_E_ARCHIVE_COUNT (-2018)  /* archive repository count unreadable */
#define TEV_E_PATH_NULL (-2037)      /* required path pointer null */
#define TEV_E_NO_NEW_FILESET (-2040) /* admin store gave no new file set */
#define TEV_E_CAPACITY (-2041)       /* caller's array too small */
#define TEV_E_PROBE (-2042)          /* directory probe, template or data file failed */
#define TEV_E_MKDIR (-2043)          /* directory could not be created */
#define TEV_E_MAX_FILESETS (-2044)   /* repository has max_filesets file sets */
#define TEV_E_NUMPTS_RANGE (-2045)
#define TEV_E_QUEUE_SIZE_RANGE (-2046)
#define TEV_E_FUTURE_RANGE (-2047)
#define TEV_E_PAST_RANGE (-2048)
#define TEV_E_FILESIZE_RANGE (-2049)
#define TEV_E_THRESHOLD_RANGE (-2050)
#define TEV_E_TIMESPAN_RANGE (-2051)
#define TEV_E_CACHE_RANGE (-2052)
#define TEV_E_INSERT_SIZE_RANGE (-2053)
#define TEV_E_EMPTY_FILESETS_RANGE (-2054)
#define TEV_E_TEMPLATE_DIGITS (-2055) /* path template number over 15 digits */
#define TEV_E_SHIFT_FLAG_NULL (-2113) /* required shift-flag output null */
#define TEV_E_FILE_SIZE (-2999)       /* data file size unreadable */

#endif /* QUILLAPI_STATUS_H */
