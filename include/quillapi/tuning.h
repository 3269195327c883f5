/*
 * quillapi/tuning.h - the global tuning parameters: the largest, smallest
 * and default value of every repository parameter, the largest number of
 * file sets a repository may have, and texts, time stamps and integers
 * that the library only carries.
 *
 * The admin store holds the authoritative copy; the record database's
 * HistoryParameters record a mirror.  All eight functions exchange a
 * caller-owned TuningParameters (quillapi/records.h).  Versions 1 to 3 use
 * its first 672 bytes (TEV_TUNING_PARAMETERS_V1_SIZE) and never touch the
 * rest; version 4 all 684.  The versions differ in how the record holds:
 *
 *   version  nine time values          three file sizes       empty_filesets
 *   1        tenths of the store unit  internal size format   not exchanged
 *   2        store unit                internal size format   not exchanged
 *   3        store unit                decoded                not exchanged
 *   4        store unit                decoded                exchanged
 *
 * The nine time values are the timespan, future and past triples.  Tenths
 * are ten times the stored value; a stored value of 214748365 or more is
 * given as 2147483647, and tenths are divided by 10 (truncating toward
 * zero) on the way in.  Time stamps are in the record database's form.
 * Texts are NUL-terminated, at most 255 characters; a text without a
 * terminator within its 256 bytes is taken as its first 255 characters.
 *
 * No value is range-checked or compared with another.  The tuning
 * functions take no repository and notify no running archive.
 */
#ifndef QUILLAPI_TUNING_H
#define QUILLAPI_TUNING_H

#include "common.h"
#include "records.h"

QUILLAPI_BEGIN_DECLS

/* Reads the tuning parameters from the admin store into *record in the
 * version's form.  record may be null: nothing is copied.
 * hp_word_1 and hp_word_2 are the stored 16-bit words widened with their
 * sign.
 * Returns 0, or the admin store's status when the tuning data cannot be
 * read (the record is then untouched). */
QUILLAPI_EXPORT int32_t tev_get_tuning_param(TuningParameters *record);
QUILLAPI_EXPORT int32_t tev_get_tuning_param_V2(TuningParameters *record);
QUILLAPI_EXPORT int32_t tev_get_tuning_param_V3(TuningParameters *record);
QUILLAPI_EXPORT int32_t tev_get_tuning_param_V4(TuningParameters *record);

/* Replaces the tuning parameters with *record (read only), in the
 * version's form.  The admin store keeps hp_word_1 and hp_word_2 as their
 * low 16 bits and every other value as given, converted to its units.
 * Versions 1 to 3 keep the stored empty_filesets limits; version 4
 * replaces them.  Then the values are mirrored into HistoryParameters with
 * time values in tenths, sizes decoded, max_filesets lowered to 113 and
 * bounded_fileset_count lowered to that max_filesets; the empty_filesets
 * limits have no database field.  A failed mirror is not reported.
 * Returns 0 on success (admin store replaced);
 *   -10   record is null;
 *   -81   the caller lacks the configuration rights (event 17 logged);
 *   -101  versions 3 and 4: a file size cannot be encoded;
 *   the admin store's status when versions 1 to 3 cannot read the stored
 *   empty_filesets limits, or when the store refuses the new tuning data.
 * On every failure neither store has been changed. */
QUILLAPI_EXPORT int32_t tev_set_tuning_param(const TuningParameters *record);
QUILLAPI_EXPORT int32_t tev_set_tuning_param_V2(const TuningParameters *record);
QUILLAPI_EXPORT int32_t tev_set_tuning_param_V3(const TuningParameters *record);
QUILLAPI_EXPORT int32_t tev_set_tuning_param_V4(const TuningParameters *record);

/* tev_get_tuning_param_V4, and the tuning data's change counter, which
 * changes with every write of the tuning data.  change_counter is
 * required; record may be null.
 * Returns 0, -10 for a null change_counter, or the admin store's status. */
QUILLAPI_EXPORT int32_t tev_get_tuning_param_counted(TuningParameters *record, uint32_t *change_counter);

/* tev_set_tuning_param_V4 for a read-modify-write: the record replaces
 * the tuning data only when the tuning data's change counter is still
 * change_counter (read with tev_get_tuning_param_counted; 0 replaces
 * whatever the tuning data holds).  When another write came in between,
 * nothing is changed and the admin store's VIZ_E_STALE (-5010) is
 * returned: read again, apply the change again, write again.
 * Returns as tev_set_tuning_param_V4, and -5010. */
QUILLAPI_EXPORT int32_t tev_set_tuning_param_counted(const TuningParameters *record, uint32_t change_counter);

QUILLAPI_END_DECLS

#endif /* QUILLAPI_TUNING_H */
