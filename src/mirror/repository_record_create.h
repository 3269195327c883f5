// repository_record_create.h - the database half of creating a repository:
// its RepositoryDefinitionRecord.
#ifndef QUILL_MIRROR_REPOSITORY_RECORD_CREATE_H
#define QUILL_MIRROR_REPOSITORY_RECORD_CREATE_H

#include <cstdint>

#include "records/repository_parameters.h"

namespace quill::mirror {

// Writes the record of repository `repository_number` (the number the
// admin store assigned) from `values` in the record database's units:
// future, past and timespan in tenths of the store unit, filesize decoded.
// Every member but name may be null: the value then takes its
// HistoryParameters default (a null path gives blank paths); members
// without a record field are ignored.  Takes over the record of that name when one exists
// and is not in use, else creates one as an instance of DiskHistoryDef,
// linked to HistoryParameters and made usable.  Its 20 creation fields are
// written in one write: a blank configured name (the record's own name is
// the repository's), repository_number, repository_status 3, both paths,
// and both copies of every value (caller's, else the default), checked
// against the HistoryParameters limits.  Afterwards
// RepositoryRecid(repository_number) finds this record.  `path` is not
// changed.
//
// Returns 0 on success;
//   -81           the caller lacks the configuration rights (event 17 logged);
//   -3            no HistoryParameters, no definition record, no free record id;
//   -10           name null or longer than 15 characters;
//   -7            a record of that name exists that the database does not
//                 report as a free repository record (in use, or no
//                 repository record at all: getReposStatus refuses it);
//   -2045..-2053  a value outside its HistoryParameters limits (NaN
//                 thresholds included), codes as in the admin store;
//   the database's status of any read, lookup, creation or write otherwise
//   (-9: the record could not be created).
// Nothing is written before the range checks pass; a record created before
// a failing link, usable or write step stays.
int32_t create_repository_record(uint16_t repository_number, const records::RepositoryValues &values);

// The record of a repository that exists in the admin store but has none
// (a restored repository): as create_repository_record, with
// repository_status 1, and with each current field that has a value in
// `current` (the record's units) taken from it unchecked.  The configured
// values are checked as for a creation; a record of the name that is in
// use is never taken over (-7).  Returns as create_repository_record.
int32_t recreate_repository_record(uint16_t repository_number, const records::RepositoryValues &configured,
                                   const records::RepositoryValues &current);

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_REPOSITORY_RECORD_CREATE_H
