// current_state_answers.h - what the archives answer a load, asked before
// the load's transactions open.
//
// A load is one change: it holds both stores' transactions while it
// writes.  An archive may itself wait for the admin store (it stores a
// file set's times when it shifts), so no archive is asked while they are
// held; every answer is asked first, once per item, and both halves of
// the load take it from here.
#ifndef QUILL_API_CURRENT_STATE_ANSWERS_H
#define QUILL_API_CURRENT_STATE_ANSWERS_H

#include <cstdint>
#include <map>
#include <tuple>
#include <utility>

#include "api/current_state.h"
#include "ports/tevuser.h"
#include "ports/formats/limits.h"
#include "records/repository_lists.h"

namespace quill::api::current_state {

// A repository's values in effect (tev_get_rep_gbl) and the fallback
// values of its file sets (tev_get_rep_data), with each request's status.
struct RepositoryAnswer {
  int32_t status = TEVUSER_E_NOT_RUNNING;
  records::PathText path = {}, path2 = {};
  // The current member of every parameter the archive reports in effect
  // (in the admin store's units); nothing else is written.
  RepositoryHeader in_effect{};
  int32_t fallback_status = TEVUSER_E_NOT_RUNNING;
  int32_t fallback_filesize = 0, fallback_timespan = 0;
  float fallback_threshold = 0;
};

// A file set's values in effect (tev_get_arc_gbl) and the request's status.
struct FileSetAnswer {
  int32_t status = TEVUSER_E_NOT_RUNNING;
  int16_t fs_status = 0;
  records::PathText path = {};
  uint8_t start_time[8] = {};
  uint8_t end_time[8] = {};
  int32_t size = 0;
  float threshold = 0;
  int32_t timespan = 0;
  float status_value = 0;
};

class ArchiveAnswers {
 public:
  // Asks repository `repository`'s archive for its values, once, and for
  // those of its file sets up to `filesets` not asked yet.
  void ask(int32_t repository, int32_t filesets) {
    auto [it, fresh] = repositories_.try_emplace(repository);
    RepositoryAnswer &r = it->second;
    const int32_t a = units::archive_repository(repository);
    if (fresh) {
      r.status = std::apply([&](auto *...out) { return tev_get_rep_gbl(a, r.path, r.path2, out...); },
                            records::in_effect_outputs(r.in_effect));
      bound_archive_path(r.path);
      bound_archive_path(r.path2);
      r.fallback_status = tev_get_rep_data(0, a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           &r.fallback_filesize, &r.fallback_threshold, &r.fallback_timespan,
                                           nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    for (int32_t f = asked_[repository] + 1; f <= filesets; ++f) {
      FileSetAnswer &v = filesets_[{repository, f}];
      v.status = tev_get_arc_gbl(a, archive_fileset(f), &v.fs_status, v.path, v.start_time, v.end_time,
                                 &v.size, &v.threshold, &v.timespan, &v.status_value);
      bound_archive_path(v.path);
    }
    if (filesets > asked_[repository]) asked_[repository] = filesets;
  }

  // What was asked; a repository or file set never asked reads as an
  // archive that does not run.
  const RepositoryAnswer &repository(int32_t repository) const {
    auto it = repositories_.find(repository);
    return it != repositories_.end() ? it->second : none_;
  }
  const FileSetAnswer &fileset(int32_t repository, int32_t fileset) const {
    auto it = filesets_.find({repository, fileset});
    return it != filesets_.end() ? it->second : no_fileset_;
  }

 private:
  std::map<int32_t, RepositoryAnswer> repositories_;
  std::map<int32_t, int32_t> asked_;  // file sets asked so far, by repository
  std::map<std::pair<int32_t, int32_t>, FileSetAnswer> filesets_;
  RepositoryAnswer none_;
  FileSetAnswer no_fileset_;
};

}  // namespace quill::api::current_state

#endif  // QUILL_API_CURRENT_STATE_ANSWERS_H
