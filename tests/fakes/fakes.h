// fakes.h - control of the in-memory admin store and record database that
// unit tests link instead of the real platform libraries.
//
// The fakes implement every C function of ports/viravizodoze.h and
// ports/mirtal.h and model the stores' documented behaviour:
//
// Admin store
//  - Repositories get 1-based numbers in order of addition and indexes of
//    the store's own (positive, distinct from the numbers, never reused).
//  - Update keeps repository_number and fileset_count; Delete marks the
//    header repository_status 2 and leaves it findable by number and name.
//  - File sets are numbered 1-based per repository, in list order, and have
//    store-wide indexes.  Adding appends and raises fileset_count; deleting
//    removes the entry, lowers fileset_count, and later file sets move down
//    one number (the listing's position k is file set k + 1).
//  - CheckVIRAvizOdozeAllFileSetsForAFilePath compares paths without regard
//    to case: another file set of the repository (not the one left out) with
//    that path and a fs_record_status other than 0 and 2 refuses the path
//    with kPathInUse; otherwise an entry at fs_record_status 0 with that path
//    is offered for take-over (its index and number).
//  - Save copies the store's content aside; Load brings the copy back.
//
// Record database
//  - Records have an id, a name, the definition they are an instance of and
//    a usable flag.  Definitions declare each field's type and whether it
//    lies in the repeat area.  "DiskHistoryDef" declares the header and
//    occurrence fields of a repository record; the single record
//    "HistoryParameters" has its 41 fields.  Field 0x1002 (the record's
//    name, 15 characters) belongs to every record.
//  - A field never written reads as blanks (character fields), as the unset
//    stamp (time stamps) or as 0.
//  - RDBVALS/WDBVALS pack values by records/packing.h.  A field whose number
//    the definition does not declare, whose type code differs from the
//    declared one, or whose occurrence is not 0 for a header field or not
//    within 1..count of the repeat area gets a per-field error and the call
//    reports kFieldErrors; a failed write changes nothing.
//  - A new record (CREATEREC) is unusable until MAKUSABL.
//
// Every call is recorded with its arguments; any operation can be told to
// refuse with a chosen status (fail()).
#ifndef QUILL_TESTS_FAKES_FAKES_H
#define QUILL_TESTS_FAKES_FAKES_H

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "ports/viravizodoze.h"
#include "records/admin_records.h"

namespace quill::fakes {

// ---------------------------------------------------------------- control

// Empties both stores and the call log, forgets every fail(), gives the
// caller all permissions and sets the database status word to 0.  The
// record database then holds DiskHistoryDef and HistoryParameters (all
// fields unwritten: numbers 0, texts blank, stamps unset).
void reset();

// Makes operation `name` (its C name, e.g. "WDBVALS") refuse its next
// `times` calls (-1: every call) after letting `after` calls pass.  A
// refused call is still recorded, changes nothing and reports `status`:
// as its return value, or through its status output; operations that give
// an id or a value (RepositoryRecid, NAME2RECID, NXTFREE, VALIDUSA,
// GetMaxRepositoryNumber, GETDBPERMIS's bits, ...) give `status` as that
// value.  LogOBXEvent and MOVESPFILL cannot be made to fail.
void fail(const std::string &name, int32_t status, int times = -1, int after = 0);

// One argument of a recorded call: null (a null pointer), an integer or a
// string.
using Arg = std::variant<std::monostate, int64_t, std::string>;

struct Call {
  std::string name;
  std::vector<Arg> args;

  int64_t i(size_t k) const;             // integer argument k (throws otherwise)
  const std::string &s(size_t k) const;  // string argument k (throws otherwise)
  bool is_null(size_t k) const;          // argument k was a null pointer
};

// Every call since reset() or clear_calls(), in order.
const std::vector<Call> &calls();
void clear_calls();
// Number of recorded calls of `name`.
int count(const std::string &name);
// The last call of `name`, or nullptr.
const Call *last(const std::string &name);
// All calls of `name`, in order.
std::vector<Call> calls_of(const std::string &name);
// The names of all recorded calls, in order.
std::vector<std::string> call_names();

// Statuses the fakes give of their own accord.
constexpr int32_t kNotFound = -3;      // no such index, record or name
constexpr int32_t kExists = -7;        // name already in use
constexpr int32_t kTooLong = -10;      // name beyond the store's limit
constexpr int32_t kPathInUse = -76;    // path used by another file set
constexpr int32_t kNoRoom = -2041;     // listing array smaller than the list
constexpr int16_t kFieldErrors = -2;   // a read or write had a per-field error
constexpr int16_t kCreateFailed = -9;  // CREATEREC: id in use or no such definition
// Per-field errors of RDBVALS/WDBVALS.
constexpr int16_t kFieldUndeclared = 1;
constexpr int16_t kFieldWrongType = 2;
constexpr int16_t kFieldOccurrence = 3;

// All permission bits.
constexpr int32_t kAllPermissions = 0x7FFFFFFF;

// ------------------------------------------------------------ admin store

struct StoredRepository {
  int16_t index = 0;
  RepositoryHeader header{};
  int16_t current_fileset = 0;     // GetVIRAvizOdozeCurrentFileSetForOneRepository
  int32_t has_active_fileset = 0;  // RepositoryHasOneActiveFileSet
};

// Adds a repository with the header given (its repository_number and
// fileset_count are set by the store); returns its number.
int16_t add_repository(const RepositoryHeader &header);
// Adds a repository named `name` with `status` and otherwise zero fields.
int16_t add_repository(const std::string &name, int32_t status = REPOSITORY_IN_USE);
// The repository of that number, or nullptr.  Changes go straight into
// the store.
StoredRepository *repository(uint16_t number);
int16_t repository_index(uint16_t number);
size_t repository_count();

// Appends a file set with the entry given to repository `number`; returns
// the new file set number (0 when the repository does not exist).
int16_t add_fileset(uint16_t number, const FileSetEntry &entry);
// File set `fileset` of repository `number`, or nullptr.
FileSetEntry *fileset(uint16_t number, int16_t fileset);
int16_t fileset_index(uint16_t number, int16_t fileset);
// Number of file sets of repository `number`.
int16_t fileset_total(uint16_t number);

TuningData &tuning();
// Wide limits and middling defaults, sizes in the internal size format.
TuningData standard_tuning();

bool attached();

// The intents pending in the fake journal (recorded when staged) and how
// deep the journal lock is held.
std::vector<VizIntent> pending_intents();
int journal_lock_depth();

// --------------------------------------------------------- record database

struct Record {
  int32_t id = 0;
  std::string name;
  int32_t definition_id = 0;
  bool usable = true;
  bool is_definition = false;
  int32_t history_param_id = 0;                    // SetHistoryParamID
  int16_t occurrences = 0;                         // repeat-area count
  std::map<int32_t, std::vector<uint8_t>> values;  // by tag
};

int32_t disk_history_def_id();
int32_t history_parameters_id();

// Creates an instance of DiskHistoryDef named `name` (usable) with
// repository_number and repository_status set; returns its id.
int32_t add_repository_record(const std::string &name, int16_t repository_number,
                              int16_t repository_status = REPOSITORY_IN_USE);
// Creates a record of definition `definition_id`; returns its id.
int32_t add_record(const std::string &name, int32_t definition_id, bool usable = true);
// The record of that id, or nullptr.
Record *record(int32_t id);
int32_t record_id(const std::string &name);  // 0 when none

// Field access by tag (field number and occurrence).  The field must be
// declared by the record's definition (throws std::logic_error otherwise).
void set_i16(int32_t id, int32_t tag, int16_t v);
void set_i32(int32_t id, int32_t tag, int32_t v);
void set_real(int32_t id, int32_t tag, float v);
// Stored blank-padded (or cut) to the field's width.
void set_text(int32_t id, int32_t tag, const std::string &v);
void set_bytes(int32_t id, int32_t tag, const std::vector<uint8_t> &v);
int16_t get_i16(int32_t id, int32_t tag);
int32_t get_i32(int32_t id, int32_t tag);
float get_real(int32_t id, int32_t tag);
// The whole field, blank padding included.
std::string get_text(int32_t id, int32_t tag);
std::vector<uint8_t> get_bytes(int32_t id, int32_t tag);
// `s` blank-padded (or cut) to `width`.
std::string padded(const std::string &s, size_t width);

// Sets the number of occurrences in the repeat area.
void set_occurrences(int32_t id, int16_t count);

// The unset time stamp: first 32-bit word -1, second 0.
std::vector<uint8_t> unset_stamp();

void set_permission_bits(int32_t bits);
int32_t permission_bits();

struct Event {
  int32_t source, severity, event, arg_1, arg_2, arg_3, arg_4, arg_5;
};
const std::vector<Event> &events();

// The 16-bit status word at byte 44 of the area MIRTAL_DB_PNTR points to.
void set_db_status_word(int16_t status);

}  // namespace quill::fakes

#endif  // QUILL_TESTS_FAKES_FAKES_H
