// Loading the values in effect from the running archives: into the
// current copies of the admin store (the New functions) and of the record
// database.  Each export passes the permission gate once; the steps below
// it assume the gate was passed.  What is the same for every file set of
// a repository (its fallback values, its index in the admin store) is
// asked for once per repository.  A load is one change: its writes go into
// one transaction of each store, journaled like every change, so that a
// load cut short leaves nothing half-done.
#include <cstring>
#include <type_traits>
#include <vector>

#include "api/current_state.h"
#include "api/current_state_answers.h"
#include "api/journal.h"
#include "api/repository_lookup.h"
#include "mirror/current_state.h"
#include "mirror/permission_gate.h"
#include "mirror/repository_definition.h"
#include "ports/mirtal.h"
#include "ports/tevuser.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/limits.h"
#include "records/repository_parameters.h"
#include "records/units.h"

namespace quill::api {
namespace {

using namespace current_state;
using units::archive_repository;

// A repository's file size (internal size format), threshold and time
// span: what its file sets take when their own values are unusable.
struct Fallback {
  int32_t filesize = 0;
  float threshold = 0;
  int32_t timespan = 0;
};

// A value in effect into the current copy of the header, checked against
// the tuning limits of its parameter first.
template <class P>
int32_t take_in_effect(const P &param, const RepositoryHeader &answer, const TuningData &td,
                       RepositoryHeader &h) {
  const auto value = answer.*param.current;
  const bool refused = param.in_effect == records::InEffect::at_most_max
                           ? value > td.*param.max
                           : !units::within(value, td.*param.min, td.*param.max);
  if (refused) return param.out_of_range;
  h.*param.current = value;
  return TEV_OK;
}

// ---------------------------------------------------------- admin store

// Loads the repository's values in effect into its header.  On success
// *index is the repository's index.
int32_t load_header(const ArchiveAnswers &answers, int32_t repository, int16_t *index) {
  const RepositoryAnswer &a = answers.repository(repository);
  if (a.status != TEVUSER_OK) return archive_status(a.status);
  TuningData td{};
  if (int32_t s = GetVIRAvizOdozeTuningData(&td); s != TEV_OK) return s;
  RepositoryHeader h{};
  if (int32_t s = find_repository(repository, index, &h); s != TEV_OK) return s;
  // Each in order; the first refused leaves the header as it was.
  const int32_t s = records::first_refusal_of(records::kRepositoryParameters, [&](const auto &p) -> int32_t {
    if constexpr (std::is_same_v<records::FieldOf<decltype(p)>, records::PathText>)
      return TEV_OK;
    else
      return p.in_effect == records::InEffect::none ? TEV_OK : take_in_effect(p, a.in_effect, td, h);
  });
  if (s != TEV_OK) return s;
  return UpdateVIRAvizOdozeOneRepositoryHeader(records::kChangeNew, *index, &h);
}

int32_t load_fileset(const ArchiveAnswers &answers, int32_t repository, int16_t repository_index,
                     int32_t fileset, const Fallback &fallback) {
  FileSetAnswer v = answers.fileset(repository, fileset);
  if (v.status != TEVUSER_OK) return archive_status(v.status);
  if (unusable(v.size, v.threshold, v.timespan)) {
    v.size = fallback.filesize;
    v.threshold = fallback.threshold;
    v.timespan = fallback.timespan;
  }
  int16_t index = 0;
  if (int32_t s =
          SearchVIRAvizOdozeFileSetByNumber(units::repository_key(repository), units::low16(fileset), &index);
      s != TEV_OK)
    return s;
  if (index <= 0) return TEV_E_NOT_FOUND;
  FileSetEntry e{};
  if (int32_t s = GetVIRAvizOdozeOneFileSet(index, &e); s != TEV_OK) return s;
  e.fs_status = v.fs_status;
  std::memcpy(e.fs_start_time, v.start_time, sizeof e.fs_start_time);
  std::memcpy(e.fs_end_time, v.end_time, sizeof e.fs_end_time);
  e.current_fs_size = v.size;
  e.current_fs_threshold = v.threshold;
  e.current_fs_timespan = v.timespan;
  e.fs_status_value = v.status_value;
  return UpdateVIRAvizOdozeOneFileSet(records::kChangeNew, repository_index, index, &e);
}

// The number of file sets of the repository in the admin store (0 when
// it cannot be read).
int16_t admin_fileset_count(int32_t repository) {
  int16_t count = 0;
  return tev_get_fsnum(units::low16(repository), &count) == TEV_OK ? count : 0;
}

int32_t load_admin_store(const ArchiveAnswers &answers, int32_t repository) {
  int16_t index = 0;
  if (int32_t s = load_header(answers, repository, &index); s != TEV_OK) return s;
  int16_t count = 0;
  if (int32_t s = tev_get_fsnum(units::low16(repository), &count); s != TEV_OK) return s;
  if (count <= 0) return TEV_OK;
  const RepositoryAnswer &a = answers.repository(repository);
  if (a.fallback_status != TEVUSER_OK) return TEV_OK;  // no file set could be loaded; not reported
  const Fallback fallback{a.fallback_filesize, a.fallback_threshold, a.fallback_timespan};
  for (int32_t fileset = 1; fileset <= count; ++fileset)
    (void)load_fileset(answers, repository, index, fileset, fallback);
  return TEV_OK;
}

// ------------------------------------------------------ record database

int32_t load_occurrence(const ArchiveAnswers &answers, int32_t repository, int32_t record_id, int32_t fileset,
                        const Fallback &fallback) {
  FileSetAnswer v = answers.fileset(repository, fileset);
  if (v.status != TEVUSER_OK) return archive_status16(v.status);
  if (int32_t s = tev_get_fs_status(units::low16(repository), units::low16(fileset), nullptr, nullptr,
                                    &v.status_value);
      s != TEV_OK)
    return s;
  mirror::OccurrenceInEffect o;
  if (int16_t s = XUST2XTS(v.start_time, o.start_time.data()); s != 0) return units::widen(s);
  if (int16_t s = XUST2XTS(v.end_time, o.end_time.data()); s != 0) return units::widen(s);
  o.fs_status = v.fs_status;
  o.status_value = v.status_value;
  if (unusable(v.size, v.threshold, v.timespan)) {
    o.size = units::store_size_to_db(fallback.filesize);
    o.threshold = fallback.threshold;
    o.timespan = fallback.timespan;  // the record's own, already in tenths
  } else {
    o.size = units::store_size_to_db(v.size);
    o.threshold = v.threshold;
    o.timespan = units::store_to_tenths(v.timespan);
  }
  return mirror::write_occurrence_in_effect(record_id, units::low16(fileset), o);
}

// The number of occurrences of the record that a load writes (0 when it
// cannot be read).
int16_t record_fileset_count(int32_t record_id) {
  int16_t count = 0;
  if (getNumFilesets(record_id, &count) != 0) return 0;
  return count > records::kMaxFilesetOccurrence ? records::kMaxFilesetOccurrence : count;
}

int32_t load_record(const ArchiveAnswers &answers, int32_t repository) {
  const int32_t record_id = RepositoryRecid(units::repository_key(repository));
  if (record_id <= 0) return TEV_E_NOT_FOUND;
  const RepositoryAnswer &a = answers.repository(repository);
  if (a.status != TEVUSER_OK) return archive_status16(a.status);
  // The record's copies in effect, in its units, held in a header.
  RepositoryHeader held{};
  records::RepositoryValues v;
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    if constexpr (!std::is_same_v<records::FieldOf<decltype(p)>, records::PathText>) {
      if (p.in_effect == records::InEffect::none || !p.has_record_current()) return;
      auto value = a.in_effect.*p.current;
      if constexpr (std::is_same_v<decltype(value), int32_t>) {
        if (p.kind == records::Unit::time) value = units::store_to_tenths(value);
        if (p.kind == records::Unit::size) value = units::store_size_to_db(value);
      }
      held.*p.current = value;
      v.*p.given = &(held.*p.current);
    }
  });
  if (int32_t s = mirror::write_repository_in_effect(record_id, v); s != TEV_OK) return db_status16(s);

  int16_t count = 0;
  if (int16_t s = getNumFilesets(record_id, &count); s != 0) return units::widen(s);
  if (count > records::kMaxFilesetOccurrence) count = records::kMaxFilesetOccurrence;
  if (count <= 0) return TEV_OK;
  Fallback fallback;
  if (mirror::read_repository_definition(mirror::kCurrentCopies, mirror::RepositoryRef::record(record_id),
                                         {.filesize = &fallback.filesize,
                                          .threshold = &fallback.threshold,
                                          .timespan = &fallback.timespan}) != TEV_OK)
    return TEV_OK;  // no occurrence could be loaded; their statuses are not reported
  for (int32_t fileset = 1; fileset <= count; ++fileset)
    (void)load_occurrence(answers, repository, record_id, fileset, fallback);
  return TEV_OK;
}

// The records asked for: their repositories, in the order listed.
using RecordList = std::vector<int32_t>;

void load_all_records(const ArchiveAnswers &answers, const RecordList &repositories) {
  for (int32_t repository : repositories) (void)load_record(answers, repository);
}

// Asks the archives first: of every repository the archive library counts
// (for the admin store's half), and of every record's repository (for the
// record database's half), each file set once.
int32_t ask_archives(bool admin, RecordList *records, ArchiveAnswers *answers) {
  if (admin) {
    if (int32_t s =
            for_each_archive_repository([answers](int32_t r) { answers->ask(r, admin_fileset_count(r)); });
        s != TEV_OK)
      return s;
  }
  if (records != nullptr)
    return for_each_repository_record([answers, records](int32_t record_id, int32_t r) {
      answers->ask(r, record_fileset_count(record_id));
      records->push_back(r);
    });
  return TEV_OK;
}

}  // namespace
}  // namespace quill::api

using namespace quill;

extern "C" {

// Each load asks the archives first, then writes what they answered as
// one change.
int32_t loadAllReposCurrentNew(void) {
  if (int32_t s = mirror::check_configure_permission(); s != TEV_OK) return s;
  api::current_state::ArchiveAnswers answers;
  api::RecordList records;
  // The archives' count unread: nothing is asked or loaded.  A record list
  // that cannot be read leaves the record database's half empty.
  if (int32_t s = api::ask_archives(true, &records, &answers); s == TEV_E_ARCHIVE_COUNT) return s;
  api::JournaledChange change;
  if (change.status() != TEV_OK) return change.status();
  (void)api::current_state::for_each_archive_repository(
      [&answers](int32_t r) { (void)api::load_admin_store(answers, r); });
  api::load_all_records(answers, records);
  return change.finish(TEV_OK);
}

int32_t loadOneReposCurrentNew(int32_t repository) {
  if (int32_t s = mirror::check_configure_permission(); s != TEV_OK) return s;
  api::current_state::ArchiveAnswers answers;
  answers.ask(repository, api::admin_fileset_count(repository));
  api::JournaledChange change;
  if (change.status() != TEV_OK) return change.status();
  change.stage(VIZ_INTENT_CHANGE, units::repository_key(repository));
  return change.finish(api::load_admin_store(answers, repository));
}

int32_t loadAllReposCurrent(void) {
  if (int32_t s = mirror::check_configure_permission(); s != TEV_OK) return s;
  api::current_state::ArchiveAnswers answers;
  api::RecordList records;
  if (int32_t s = api::ask_archives(false, &records, &answers); s != TEV_OK) return s;
  api::JournaledChange change;
  if (change.status() != TEV_OK) return change.status();
  api::load_all_records(answers, records);
  return change.finish(TEV_OK);
}

int32_t loadOneReposCurrent(int32_t repository) {
  if (int32_t s = mirror::check_configure_permission(); s != TEV_OK) return s;
  api::current_state::ArchiveAnswers answers;
  const int32_t record_id = RepositoryRecid(units::repository_key(repository));
  if (record_id > 0) answers.ask(repository, api::record_fileset_count(record_id));
  api::JournaledChange change;
  if (change.status() != TEV_OK) return change.status();
  change.stage(VIZ_INTENT_CHANGE, units::repository_key(repository));
  return change.finish(api::load_record(answers, repository));
}

}  // extern "C"
