// All parameters of one repository at once: tev_get_parameters and
// tev_set_parameters in every version.  One reader and one writer do the
// work; the exports differ only in the arguments they carry and in the
// VersionUnits they pass.
#include <cstring>

#include "api/admin_paths.h"
#include "api/repository_lookup.h"
#include "api/repository_values.h"
#include "api/journal.h"
#include "api/version_units.h"
#include "mirror/permission_gate.h"
#include "mirror/repository_record_parameters.h"
#include "ports/quillbase.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/limits.h"
#include "records/repository_parameters.h"

namespace quill::api {
namespace {

// Copies at most size - 1 characters of `from` and a terminator; the rest
// of `to` is zeroed.
void copy_text(char *to, const char *from, size_t size) {
  // strnlen stops at size - 1, so a source without a terminator is not read past that point. size
  // must be at least 1, since 0 would wrap to a huge bound. With size 256, a source of 300
  // characters gives n = 255 and one zero byte; "abc" gives n = 3 and 253 zero bytes.
  size_t n = strnlen(from, size - 1);
  std::memcpy(to, from, n);
  std::memset(to + n, 0, size - n);
}

// One copy of a parameter into its output, when the output is not null.
// A path is normalised in the library's copy of the header and handed
// out with the rest of the caller's 256 bytes zeroed.
template <class F, class Out>
void hand_out(const RepositoryParameter<F> &p, const VersionUnits &units, F &stored, Out *out) {
  if (out != nullptr) *out = to_caller(p, units, stored);
}
// Being a non-template, this overload wins over the template above for paths. That choice matters
// because to_caller has no form for PathText.
void hand_out(const RepositoryParameter<PathText> &, const VersionUnits &, PathText &stored, char *out) {
  if (out == nullptr) return;
  // This rewrites `stored` in place, which is harmless to the admin store because the header
  // belongs to get_parameters' own stack frame.
  fixHistoryFilePath(stored, static_cast<int32_t>(strnlen(stored, records::kPathMaxChars)), 1);
  // The whole field is written however short the path is, so the caller's buffer must have room
  // for kPathField bytes.
  copy_text(out, stored, records::kPathField);
}

// The header is looked up once and each requested value is converted from that one copy, so all
// outputs of a call come from the same read. When the lookup fails, no output has been touched.
int32_t get_parameters(const VersionUnits &units, int32_t which, int32_t repository,
                       const records::RepositoryOutputs &out) {
  RepositoryHeader h;
  if (int32_t status = find_repository(repository, nullptr, &h); status != TEV_OK) return status;
  // Only 0 selects the copy in effect; any other value, negative ones included, reads the
  // configured copy.
  const bool current = which == 0;
  // The name has a single copy in the header, so `which` does not affect it. The caller's buffer
  // must hold sizeof h.name bytes.
  if (out.name != nullptr) copy_text(out.name, h.name, sizeof h.name);
  // The lambda is generic because the descriptions differ in field type; that type picks the
  // hand_out overload. Outputs an export does not carry are null here and are skipped.
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    hand_out(p, units, h.*(current ? p.current : p.configured), out.*p.out);
  });
  return TEV_OK;
}

// The name, then every given value in argument order, checked and stored
// into the configured copy; the first refusal is returned.
int32_t take_values(const VersionUnits &units, const TuningData &t, const records::RepositoryValues &in,
                    RepositoryHeader &h) {
  if (in.name != nullptr) {
    // An overlong name is refused here because copy_text would otherwise cut it silently.
    if (length_below(in.name, records::kNameField) < 0) return TEV_E_ARGUMENT;
    copy_text(h.name, in.name, sizeof h.name);
  }
  // A refusal can leave earlier values already stored in `h`. That is harmless only because `h` is
  // the caller's local copy and is dropped on failure. A path taken before the refusal stays
  // normalised in the caller's buffer, though.
  return records::first_refusal_of(records::kRepositoryParameters, [&](const auto &p) {
    return take(p, units, t, in.*p.given, h, Copies::configured);
  });
}

// The default argument is evaluated at the call site, so `exported` becomes the name of the tev_
// function that calls this. A helper placed between the two would put its own name into the
// journal.
int32_t set_parameters(const VersionUnits &units, int32_t repository, const records::RepositoryValues &in,
                       const char *exported = __builtin_FUNCTION()) {
  const mirror::PermissionCall call;  // one lookup for this gate and the mirror's
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  JournaledChange change(exported);  // before the limits are read
  // The constructor cannot return a failure, so it is asked for here, before anything is read or
  // written.
  if (change.status() != TEV_OK) return change.status();
  TuningData tuning;
  if (int32_t status = GetVIRAvizOdozeTuningData(&tuning); status != TEV_OK) return status;
  int16_t index = 0;
  RepositoryHeader h;
  // The update below needs both results: `index` says which header to replace, and `h` supplies
  // the present value of every parameter the caller left null.
  if (int32_t status = find_repository(repository, &index, &h); status != TEV_OK) return status;
  // This must also precede the building of DatabaseValues, which decodes sizes from the configured
  // copy in `h` rather than from the caller's numbers.
  if (int32_t status = take_values(units, tuning, in, h); status != TEV_OK) return status;
  // Staged only after every check has passed, so a refused value leaves no intent behind, and
  // before the store is written.
  change.stage(VIZ_INTENT_CHANGE, units::repository_key(repository));
  if (int32_t status = UpdateVIRAvizOdozeOneRepositoryHeader(records::kChangeConfigured, index, &h);
      status != TEV_OK)
    return status;
  // The record receives name, path and the values in its units.
  const DatabaseValues for_record(units, in, h);
  (void)mirror::write_repository_parameters(repository, for_record.values());
  // The record write's result is discarded, so once the header is updated a failure there is not
  // returned directly; the caller gets what finish makes of TEV_OK. A version 1 timespan of 50
  // tenths is converted for the header but goes to the record as 50.
  return change.finish(TEV_OK);
}

}  // namespace
}  // namespace quill::api

using quill::api::get_parameters;
using quill::api::kVersion1;
using quill::api::kVersion2;
using quill::api::kVersion3;
using quill::api::kVersion4;
using quill::api::set_parameters;
using Outputs = quill::records::RepositoryOutputs;
using Inputs = quill::records::RepositoryValues;

extern "C" {

int32_t tev_get_parameters(int32_t which, int32_t repository, char *name, char *path, int32_t *numpts,
                           int32_t *queue_size, int32_t *future, int32_t *past, int32_t *filesize,
                           float *threshold, int32_t *timespan, int32_t *cache, int32_t *insert_size) {
  // The initialiser is positional and most members are int32_t pointers, so the compiler would not
  // notice two swapped arguments. The two nulls stand for backup_path and empty_filesets.
  return get_parameters(kVersion1, which, repository,
                        Outputs{name, path, nullptr, numpts, queue_size, future, past, filesize, threshold,
                                timespan, cache, insert_size, nullptr});
}

// The signature equals version 1's, but future, past and timespan come back in the store unit
// instead of tenths. Sizes are still in the internal format.
int32_t tev_get_parameters_V2(int32_t which, int32_t repository, char *name, char *path, int32_t *numpts,
                              int32_t *queue_size, int32_t *future, int32_t *past, int32_t *filesize,
                              float *threshold, int32_t *timespan, int32_t *cache, int32_t *insert_size) {
  return get_parameters(kVersion2, which, repository,
                        Outputs{name, path, nullptr, numpts, queue_size, future, past, filesize, threshold,
                                timespan, cache, insert_size, nullptr});
}

// From this version on, filesize is handed out decoded, and the backup path is filled like the
// path.
int32_t tev_get_parameters_V3(int32_t which, int32_t repository, char *name, char *path, char *backup_path,
                              int32_t *numpts, int32_t *queue_size, int32_t *future, int32_t *past,
                              int32_t *filesize, float *threshold, int32_t *timespan, int32_t *cache,
                              int32_t *insert_size) {
  return get_parameters(kVersion3, which, repository,
                        Outputs{name, path, backup_path, numpts, queue_size, future, past, filesize,
                                threshold, timespan, cache, insert_size, nullptr});
}

int32_t tev_get_parameters_V4(int32_t which, int32_t repository, char *name, char *path, char *backup_path,
                              int32_t *numpts, int32_t *queue_size, int32_t *future, int32_t *past,
                              int32_t *filesize, float *threshold, int32_t *timespan, int32_t *cache,
                              int32_t *insert_size, int32_t *empty_filesets) {
  return get_parameters(kVersion4, which, repository,
                        Outputs{name, path, backup_path, numpts, queue_size, future, past, filesize,
                                threshold, timespan, cache, insert_size, empty_filesets});
}

// `path` is not const because take normalises it in the caller's buffer, so a string literal must
// not be passed. A null pointer leaves that parameter unchanged.
int32_t tev_set_parameters(int32_t repository, const char *name, char *path, const int32_t *numpts,
                           const int32_t *queue_size, const int32_t *future, const int32_t *past,
                           const int32_t *filesize, const float *threshold, const int32_t *timespan,
                           const int32_t *cache, const int32_t *insert_size) {
  return set_parameters(kVersion1, repository,
                        Inputs{name, path, nullptr, numpts, queue_size, future, past, filesize, threshold,
                               timespan, cache, insert_size, nullptr});
}

int32_t tev_set_parameters_V2(int32_t repository, const char *name, char *path, const int32_t *numpts,
                              const int32_t *queue_size, const int32_t *future, const int32_t *past,
                              const int32_t *filesize, const float *threshold, const int32_t *timespan,
                              const int32_t *cache, const int32_t *insert_size) {
  return set_parameters(kVersion2, repository,
                        Inputs{name, path, nullptr, numpts, queue_size, future, past, filesize, threshold,
                               timespan, cache, insert_size, nullptr});
}

// A decoded filesize is compared with the decoded limits first and encoded afterwards, so a size
// within range can still be refused with TEV_E_SIZE_ENCODING.
int32_t tev_set_parameters_V3(int32_t repository, const char *name, char *path, char *backup_path,
                              const int32_t *numpts, const int32_t *queue_size, const int32_t *future,
                              const int32_t *past, const int32_t *filesize, const float *threshold,
                              const int32_t *timespan, const int32_t *cache, const int32_t *insert_size) {
  return set_parameters(kVersion3, repository,
                        Inputs{name, path, backup_path, numpts, queue_size, future, past, filesize, threshold,
                               timespan, cache, insert_size, nullptr});
}

int32_t tev_set_parameters_V4(int32_t repository, const char *name, char *path, char *backup_path,
                              const int32_t *numpts, const int32_t *queue_size, const int32_t *future,
                              const int32_t *past, const int32_t *filesize, const float *threshold,
                              const int32_t *timespan, const int32_t *cache, const int32_t *insert_size,
                              const int32_t *empty_filesets) {
  // empty_filesets is checked and stored in the header like the other counts, but it has no record
  // field, so DatabaseValues leaves it null for the record write.
  return set_parameters(kVersion4, repository,
                        Inputs{name, path, backup_path, numpts, queue_size, future, past, filesize, threshold,
                               timespan, cache, insert_size, empty_filesets});
}

}  // extern "C"
