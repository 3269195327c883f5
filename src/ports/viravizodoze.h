/*
 * viravizodoze.h - the admin store, as the library calls it.
 *
 * The admin store is the authoritative configuration: repositories
 * (RepositoryHeader), their file sets (FileSetEntry) and the tuning data
 * (TuningData), shared between processes.  Every operation returns a
 * 32-bit status, 0 on success; the library passes a non-zero status on
 * unchanged.  Indexes and numbers are 16-bit; an index of 0 or less means
 * "not found".  Repository numbers are taken as unsigned 16-bit.
 *
 * Change flag: 1 when configured values change, else 0.
 */
#ifndef QUILL_PORTS_VIRAVIZODOZE_H
#define QUILL_PORTS_VIRAVIZODOZE_H

#include "ports/port.h"
#include "records/admin_records.h"

QUILL_PORT_BEGIN

/* Opens the store in the data directory, creating an empty one. */
QUILL_PORT_API int32_t AttachToVIRAvizOdozeSharedMemory(void);
/* Closes the store.  Harmless when nothing is attached. */
QUILL_PORT_API int32_t DetachFromVIRAvizOdozeSharedMemory(void);

/* Reads the store's header.  Only repository_count (third output) is part
 * of the interface; every output may be null. */
QUILL_PORT_API int32_t GetVIRAvizOdozeHeader(void *reserved_1, void *reserved_2, int16_t *repository_count,
                                             void *reserved_4, void *reserved_5);

QUILL_PORT_API int32_t GetVIRAvizOdozeTuningData(TuningData *tuning);
QUILL_PORT_API int32_t PutVIRAvizOdozeTuningData(const TuningData *tuning);

/* *index <= 0: no such repository. */
QUILL_PORT_API int32_t SearchVIRAvizOdozeRepositoryByNumber(uint16_t repository_number, int16_t *index);
/* *index <= 0: name absent; else its index and number. */
QUILL_PORT_API int32_t SearchVIRAvizOdozeRepositoryByName(const char *name, int16_t *index,
                                                          int16_t *repository_number);
/* Adds a repository with the given initial repository_status and gives its
 * new index and number. */
QUILL_PORT_API int32_t AddVIRAvizOdozeOneRepository(const char *name, int32_t initial_status, int16_t *index,
                                                    int16_t *repository_number);
QUILL_PORT_API int32_t GetVIRAvizOdozeOneRepository(int16_t index, RepositoryHeader *header);
/* Fills at most `capacity` headers at a stride of sizeof(RepositoryHeader). */
QUILL_PORT_API int32_t GetVIRAvizOdozeAllRepositories(int16_t capacity, RepositoryHeader *headers,
                                                      int16_t *count);
/* Stores the header whole; repository_number and fileset_count are kept by
 * the store whatever the caller passes. */
QUILL_PORT_API int32_t UpdateVIRAvizOdozeOneRepositoryHeader(int32_t change_flag, int16_t index,
                                                             const RepositoryHeader *header);
/* Marks the repository deleted (repository_status 2); it stays findable. */
QUILL_PORT_API int32_t DeleteVIRAvizOdozeOneRepository(int16_t index);

QUILL_PORT_API int32_t SaveVIRAvizOdozeToConfig(void);
QUILL_PORT_API int32_t LoadFromConfigIntoVIRAvizOdoze(void);

/* *fileset_index <= 0: no such file set. */
QUILL_PORT_API int32_t SearchVIRAvizOdozeFileSetByNumber(uint16_t repository_number, int16_t fileset_number,
                                                         int16_t *fileset_index);
QUILL_PORT_API int32_t GetVIRAvizOdozeOneFileSet(int16_t fileset_index, FileSetEntry *entry);
QUILL_PORT_API int32_t UpdateVIRAvizOdozeOneFileSet(int32_t change_flag, int16_t repository_index,
                                                    int16_t fileset_index, const FileSetEntry *entry);
/* Non-zero: the path may not be used by the repository (a file set other
 * than exclude_fileset_index uses it).  With 0, *fileset_number above 0
 * names an entry that may be taken over. */
QUILL_PORT_API int32_t CheckVIRAvizOdozeAllFileSetsForAFilePath(int16_t repository_index,
                                                                int16_t exclude_fileset_index,
                                                                const char *path, int16_t *fileset_index,
                                                                int16_t *fileset_number);
QUILL_PORT_API int32_t AddVIRAvizOdozeOneFileSet(int16_t repository_index, int16_t *fileset_number,
                                                 int16_t *fileset_index);
QUILL_PORT_API int32_t DeleteVIRAvizOdozeOneFileSetForOneRepository(int16_t repository_index,
                                                                    int16_t fileset_number);
/* Fills at most `capacity` entries at a stride of sizeof(FileSetEntry), in
 * file set number order: position k is file set k + 1. */
QUILL_PORT_API int32_t GetVIRAvizOdozeAllFileSetsForOneRepository(int16_t repository_index, int16_t capacity,
                                                                  FileSetEntry *entries, int16_t *count);
/* Returns the repository's current file set number. */
QUILL_PORT_API int16_t GetVIRAvizOdozeCurrentFileSetForOneRepository(int16_t repository_index);
/* Returns 1 when the repository has an active file set, else 0. */
QUILL_PORT_API int32_t RepositoryHasOneActiveFileSet(int16_t repository_index);

QUILL_PORT_END

#endif /* QUILL_PORTS_VIRAVIZODOZE_H */
