// fakes.h - control of the in-memory admin store and record database that
// unit tests link instead of the real platform libraries.
//
// The fakes implement every C function of ports/viravizodoze.h and
// ports/mirtal.h by the contract written above each function in
// platform/viravizodoze and platform/mirtal, and return the same statuses
// (viravizodoze_status.h, mirtal_status.h).  tests/contract runs one suite
// of cases against each fake and against its real store.  What a test
// may rely on beyond the written contract:
//
// Admin store
//  - Repository indexes start at 101 and file set indexes at 1001, so
//    that an index taken for a number (or the other way round) finds
//    nothing; the real store's start at 1.
//  - The fake answers as an attached store whether or not Attach was
//    called (attached() tells whether it was).
//  - Save keeps the content and the change counter aside as the
//    configuration file; Load brings it back as the store's load does.
//
// Record database
//  - A new database holds DiskHistoryDef (id 1), HistoryParamDef (2) and
//    HistoryParameters (3, its 41 fields all zero), and the caller holds
//    every permission bit.
//  - The event log keeps the eight arguments of each LogOBXEvent.
//
// The control functions below reach into the model directly: they make no
// call of the log and pass no check of the contract.  Every call of a C
// function is recorded with its arguments; any operation can be told to
// refuse with a chosen status (fail()).
#ifndef QUILL_TESTS_FAKES_FAKES_H
#define QUILL_TESTS_FAKES_FAKES_H

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "ports/mirtal_status.h"
#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "ports/formats/admin_records.h"
#include "ports/viravizodoze_status.h"

namespace quill::fakes {

// ---------------------------------------------------------------- control

// Empties both stores and the call log, forgets every fail(), gives the
// caller all permissions and sets the database status word to 0.  The
// record database then holds DiskHistoryDef, HistoryParamDef and
// HistoryParameters (its 41 fields all zero bytes).
void reset();

// Makes operation `name` (its C name, e.g. "WDBVALS") refuse its next
// `times` calls (-1: every call) after letting `after` calls pass.  A
// refused call is still recorded, changes nothing and reports `status`:
// as its return value, or through its status output; operations that give
// an id or a value (RepositoryRecid, NAME2RECID, NXTFREE, VALIDUSA,
// GetMaxRepositoryNumber, GETDBPERMIS's bits, ...) give `status` as that
// value; a refused getReposList still hands out a list, which the caller
// must free as the port says.  LogOBXEvent and MOVESPFILL cannot be made
// to fail.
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

// All permission bits.
constexpr int32_t kAllPermissions = -1;

// ------------------------------------------------------------ admin store

struct StoredRepository {
  int16_t index = 0;
  RepositoryHeader header{};
};

// Adds a repository with the header given (its repository_number,
// fileset_count and change counter are set by the store); returns its
// number.
int16_t add_repository(const RepositoryHeader &header);
// Adds a repository named `name` with `status` and otherwise zero fields.
int16_t add_repository(const std::string &name, int32_t status = REPOSITORY_IN_USE);
// The repository of that number, or nullptr.  Changes go straight into
// the store.
StoredRepository *repository(uint16_t number);
int16_t repository_index(uint16_t number);
size_t repository_count();

// Appends a file set with the entry given (its change counter set by the
// store) to repository `number`; returns the new file set number (0 when
// the repository does not exist).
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

// Empties the admin store as a new store file would be (change counters
// and repository numbers start again) and keeps the saved configuration.
void wipe_admin_store();

// The intents pending in the fake journal (recorded when staged) and how
// deep the journal lock is held.
std::vector<VizIntent> pending_intents();
int journal_lock_depth();
// The pending intents the record database has not applied (later than
// its applied sequence): the changes left unfinished.
std::vector<VizIntent> unfinished_intents();
// Makes the pending intent under the key of `intent` fail its seal.
void damage_intent(const VizIntent &intent);
// The intents set aside (kind and repository of their key).
std::vector<VizIntent> set_aside_intents();
// The sequence the record database last recorded as applied.
uint32_t applied_sequence();
// The audit trail's entries, in order.
const std::vector<MirtalAuditEntry> &audit_entries();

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

// ------------------------------------------------- archive user library
//
// The values in effect that the running archives deliver
// (tev_get_rep_gbl, tev_get_rep_data, tev_get_arc_gbl) and the limits they
// take over (tev_put_past_future).  A repository without an archive()
// answers TEVUSER_E_NOT_RUNNING, a file set beyond its archive's file sets
// TEVUSER_E_NO_FILESET.  Every other request answers 0 and leaves its
// outputs as they are.

struct ArchiveFileSet {
  int16_t status = 0;
  std::string path;
  std::vector<uint8_t> start_time = std::vector<uint8_t>(8, 0);  // admin-store time form
  std::vector<uint8_t> end_time = std::vector<uint8_t>(8, 0);
  int32_t size = 0;  // internal size format
  float threshold = 0;
  int32_t timespan = 0;  // store unit
  float status_value = 0;
};

struct Archive {
  std::string path, backup_path;
  int32_t numpts = 0, queue_size = 0;
  float threshold = 0;
  int32_t timespan = 0;  // store unit
  int32_t cache = 0, insert_size = 0, empty_filesets = 0;
  int32_t filesize = 0;                  // internal size format
  int32_t future = 0, past = 0;          // store unit, as last taken over
  std::vector<ArchiveFileSet> filesets;  // file set k + 1 at k
};

// The running archive of repository `number` (1-based), started with zero
// values when it does not run yet.
Archive &archive(int16_t number);
// The archive of repository `number`, or nullptr when none runs.
Archive *running_archive(int16_t number);
// What tev_get_number_repositories reports; -1 (the default) reports the
// admin store's repository count, as the real library does.
void set_archive_repository_count(int16_t count);

}  // namespace quill::fakes

#endif  // QUILL_TESTS_FAKES_FAKES_H
