// Loading the values in effect from the running archives: into the
// current copies of the admin store (the New functions) and of the record
// database.  Each export passes the permission gate once; the steps below
// it assume the gate was passed.  What is the same for every file set of
// a repository (its fallback values, its index in the admin store) is
// asked for once per repository.  A load is one change: its writes go into
// one transaction of each store, journaled like every change, so that a
// load cut short leaves nothing half-done.
#include <cstring>

#include "api/current_state.h"
#include "api/journal.h"
#include "api/repository_lookup.h"
#include "mirror/current_state.h"
#include "mirror/permission_gate.h"
#include "mirror/repository_definition.h"
#include "ports/mirtal.h"
#include "ports/tevuser.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "records/limits.h"
#include "records/repository_parameters.h"
#include "records/units.h"

namespace quill::api {
namespace {

using namespace current_state;
using units::archive_repository;
namespace p = records::parameter;

// A repository's file size (internal size format), threshold and time
// span: what its file sets take when their own values are unusable.
struct Fallback {
  int32_t filesize = 0;
  float threshold = 0;
  int32_t timespan = 0;
};

// The values in effect of a file set as the archive reports them.
struct FileSetInEffect {
  int16_t status = 0;
  uint8_t start_time[8] = {};
  uint8_t end_time[8] = {};
  int32_t size = 0;
  float threshold = 0;
  int32_t timespan = 0;
  float status_value = 0;
};

// Asks the archive for file set `fileset` of `repository`; the status
// value only when `status_value` is set.
int32_t ask_fileset(int32_t repository, int32_t fileset, bool status_value, FileSetInEffect *v) {
  records::PathText path = {};
  const int32_t s = tev_get_arc_gbl(archive_repository(repository), archive_fileset(fileset), &v->status,
                                    path, v->start_time, v->end_time, &v->size, &v->threshold, &v->timespan,
                                    status_value ? &v->status_value : nullptr);
  bound_archive_path(path);
  return s;
}

// A value in effect into the current copy of the header, checked against
// the tuning limits of its parameter first.
template <class P, class T>
int32_t take_in_effect(const P &param, T value, const TuningData &td, RepositoryHeader &h) {
  if (!units::within(value, td.*param.min, td.*param.max)) return param.out_of_range;
  h.*param.current = value;
  return TEV_OK;
}

// ---------------------------------------------------------- admin store

// Loads the repository's values in effect into its header.  On success
// *index is the repository's index.
int32_t load_header(int32_t repository, int16_t *index) {
  records::PathText path = {}, path2 = {};
  int32_t numpts = 0, queue_size = 0, timespan = 0, cache = 0, insert_size = 0, empty_filesets = 0;
  float threshold = 0;
  if (int32_t s = tev_get_rep_gbl(archive_repository(repository), path, path2, &numpts, &queue_size,
                                  &threshold, &timespan, &cache, &insert_size, &empty_filesets);
      s != TEVUSER_OK)
    return archive_status(s);
  bound_and_normalise(path);
  bound_and_normalise(path2);

  TuningData td{};
  if (int32_t s = GetVIRAvizOdozeTuningData(&td); s != TEV_OK) return s;
  RepositoryHeader h{};
  if (int32_t s = find_repository(repository, index, &h); s != TEV_OK) return s;
  int32_t s = take_in_effect(p::kNumpts, numpts, td, h);
  if (s == TEV_OK) s = take_in_effect(p::kQueueSize, queue_size, td, h);
  if (s == TEV_OK) s = take_in_effect(p::kThreshold, threshold, td, h);
  if (s == TEV_OK) s = take_in_effect(p::kTimespan, timespan, td, h);
  if (s == TEV_OK) s = take_in_effect(p::kCache, cache, td, h);
  if (s == TEV_OK) s = take_in_effect(p::kInsertSize, insert_size, td, h);
  if (s == TEV_OK) {
    // The number of empty file sets has no lower bound here.
    if (empty_filesets > td.*p::kEmptyFilesets.max) return p::kEmptyFilesets.out_of_range;
    h.*p::kEmptyFilesets.current = empty_filesets;
  }
  if (s != TEV_OK) return s;
  return UpdateVIRAvizOdozeOneRepositoryHeader(records::kChangeNew, *index, &h);
}

int32_t load_fileset(int32_t repository, int16_t repository_index, int32_t fileset,
                     const Fallback &fallback) {
  FileSetInEffect v;
  if (int32_t s = ask_fileset(repository, fileset, true, &v); s != TEVUSER_OK) return archive_status(s);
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
  e.fs_status = v.status;
  std::memcpy(e.fs_start_time, v.start_time, sizeof e.fs_start_time);
  std::memcpy(e.fs_end_time, v.end_time, sizeof e.fs_end_time);
  e.current_fs_size = v.size;
  e.current_fs_threshold = v.threshold;
  e.current_fs_timespan = v.timespan;
  e.fs_status_value = v.status_value;
  return UpdateVIRAvizOdozeOneFileSet(records::kChangeNew, repository_index, index, &e);
}

int32_t load_admin_store(int32_t repository) {
  int16_t index = 0;
  if (int32_t s = load_header(repository, &index); s != TEV_OK) return s;
  int16_t count = 0;
  if (int32_t s = tev_get_fsnum(units::low16(repository), &count); s != TEV_OK) return s;
  if (count <= 0) return TEV_OK;
  Fallback fallback;
  if (tev_get_rep_data(0, archive_repository(repository), nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, &fallback.filesize, &fallback.threshold, &fallback.timespan, nullptr, nullptr,
                       nullptr, nullptr, nullptr) != TEVUSER_OK)
    return TEV_OK;  // no file set could be loaded; their statuses are not reported
  for (int32_t fileset = 1; fileset <= count; ++fileset)
    (void)load_fileset(repository, index, fileset, fallback);
  return TEV_OK;
}

// ------------------------------------------------------ record database

int32_t load_occurrence(int32_t repository, int32_t record_id, int32_t fileset, const Fallback &fallback) {
  FileSetInEffect v;
  if (int32_t s = ask_fileset(repository, fileset, false, &v); s != TEVUSER_OK) return archive_status16(s);
  if (int32_t s = tev_get_fs_status(units::low16(repository), units::low16(fileset), nullptr, nullptr,
                                    &v.status_value);
      s != TEV_OK)
    return s;
  mirror::OccurrenceInEffect o;
  if (int16_t s = XUST2XTS(v.start_time, o.start_time.data()); s != 0) return units::widen(s);
  if (int16_t s = XUST2XTS(v.end_time, o.end_time.data()); s != 0) return units::widen(s);
  o.fs_status = v.status;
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

int32_t load_record(int32_t repository) {
  const int32_t record_id = RepositoryRecid(units::repository_key(repository));
  if (record_id <= 0) return TEV_E_NOT_FOUND;
  records::PathText path = {};
  int32_t timespan = 0;
  mirror::RepositoryInEffect v;
  if (int32_t s = tev_get_rep_gbl(archive_repository(repository), path, nullptr, &v.numpts, &v.queue_size,
                                  &v.threshold, &timespan, &v.cache, &v.insert_size, nullptr);
      s != TEVUSER_OK)
    return archive_status16(s);
  bound_and_normalise(path);
  v.timespan = units::store_to_tenths(timespan);
  if (int32_t s = mirror::write_repository_in_effect(record_id, v); s != TEV_OK) return db_status16(s);

  int16_t count = 0;
  if (int16_t s = getNumFilesets(record_id, &count); s != 0) return units::widen(s);
  if (count > records::kMaxFilesetOccurrence) count = records::kMaxFilesetOccurrence;
  if (count <= 0) return TEV_OK;
  Fallback fallback;
  if (mirror::read_repository_definition(mirror::kCurrentCopies, mirror::RepositoryRef::record(record_id),
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         &fallback.filesize, &fallback.threshold, &fallback.timespan, nullptr,
                                         nullptr) != TEV_OK)
    return TEV_OK;  // no occurrence could be loaded; their statuses are not reported
  for (int32_t fileset = 1; fileset <= count; ++fileset)
    (void)load_occurrence(repository, record_id, fileset, fallback);
  return TEV_OK;
}

int32_t load_all_records() {
  return for_each_repository_record([](int32_t, int32_t repository) { (void)load_record(repository); });
}

}  // namespace
}  // namespace quill::api

using namespace quill;

extern "C" {

int32_t loadAllReposCurrentNew(void) {
  if (int32_t s = mirror::check_configure_permission(); s != TEV_OK) return s;
  api::JournaledChange change;
  if (change.status() != TEV_OK) return change.status();
  const int32_t s =
      api::current_state::for_each_archive_repository([](int32_t r) { (void)api::load_admin_store(r); });
  if (s != TEV_OK) return s;
  (void)api::load_all_records();
  return change.finish(TEV_OK);
}

int32_t loadOneReposCurrentNew(int32_t repository) {
  if (int32_t s = mirror::check_configure_permission(); s != TEV_OK) return s;
  api::JournaledChange change;
  if (change.status() != TEV_OK) return change.status();
  change.stage(VIZ_INTENT_CHANGE, units::repository_key(repository));
  return change.finish(api::load_admin_store(repository));
}

int32_t loadAllReposCurrent(void) {
  if (int32_t s = mirror::check_configure_permission(); s != TEV_OK) return s;
  api::JournaledChange change;
  if (change.status() != TEV_OK) return change.status();
  return change.finish(api::load_all_records());
}

int32_t loadOneReposCurrent(int32_t repository) {
  if (int32_t s = mirror::check_configure_permission(); s != TEV_OK) return s;
  api::JournaledChange change;
  if (change.status() != TEV_OK) return change.status();
  change.stage(VIZ_INTENT_CHANGE, units::repository_key(repository));
  return change.finish(api::load_record(repository));
}

}  // extern "C"
