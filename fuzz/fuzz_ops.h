// fuzz_ops.h - the calls of each export family, with arguments from the
// input (fuzz_driver.h).
#ifndef QUILL_FUZZ_FUZZ_OPS_H
#define QUILL_FUZZ_FUZZ_OPS_H

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_driver.h"

namespace quill::fuzz {

constexpr size_t kName = 32, kPath = 256;

inline std::vector<Op> lifecycle_ops() {
  return {
      {"tev_initialize", true, [](Args &) { return tev_initialize(); }},
      {"tev_initialize_new", false, [](Args &) { return tev_initialize_new(); }},
      {"tev_uninitialize", false,
       [](Args &) {
         tev_uninitialize();
         return tev_initialize_new();  // the rest of the sequence works on the stores again
       }},
      {"tev_history_version", false, [](Args &) { return tev_history_version(); }},
      {"tev_history_status", false,
       [](Args &a) {
         int16_t word = 0;
         return tev_history_status(a.provider().ConsumeBool() ? &word : nullptr);
       }},
      {"tev_save_configuration", true, [](Args &) { return tev_save_configuration(); }},
      {"tev_reload_configuration", true, [](Args &) { return tev_reload_configuration(); }, false, true},
  };
}

inline std::vector<Op> create_ops() {
  auto add = [](int version) {
    return [version](Args &a) {
      int32_t number = 0;
      int32_t *out = a.provider().ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : &number;
      const char *name = a.text(kName);
      char *path = a.text(kPath);
      char *backup = a.text(kPath);
      int32_t *n = a.int_ptr(), *q = a.int_ptr(), *f = a.int_ptr(), *p = a.int_ptr(), *s = a.int_ptr();
      float *t = a.real_ptr();
      int32_t *ts = a.int_ptr(), *c = a.int_ptr(), *i = a.int_ptr(), *e = a.int_ptr();
      switch (version) {
        case 1: return tev_add_repository(out, name, path, n, q, f, p, s, t, ts, c, i);
        case 2: return tev_add_repository_V2(out, name, path, n, q, f, p, s, t, ts, c, i);
        case 3: return tev_add_repository_V3(out, name, path, backup, n, q, f, p, s, t, ts, c, i);
        default: return tev_add_repository_V4(out, name, path, backup, n, q, f, p, s, t, ts, c, i, e);
      }
    };
  };
  return {{"tev_add_repository", true, add(1), true},
          {"tev_add_repository_V2", true, add(2), true},
          {"tev_add_repository_V3", true, add(3), true},
          {"tev_add_repository_V4", true, add(4), true}};
}

inline std::vector<Op> repository_lifecycle_ops() {
  return {
      {"tev_numrep", false, [](Args &a) { return tev_numrep(a.int_out()); }},
      {"tev_get_all_repositories", false,
       [](Args &a) {
         const int16_t capacity = a.provider().ConsumeIntegralInRange<int16_t>(-2, 64);
         std::vector<RepositoryListEntry> entries(static_cast<size_t>(capacity > 0 ? capacity : 0) + 0);
         int16_t count = 0;
         return tev_get_all_repositories(a.provider().ConsumeBool() ? &capacity : nullptr,
                                         entries.empty() ? nullptr : entries.data(),
                                         a.provider().ConsumeBool() ? &count : nullptr);
       }},
      {"tev_get_num", false, [](Args &a) { return tev_get_num(a.int_out(), a.text(kName)); }},
      {"tev_get_name", false, [](Args &a) { return tev_get_name(a.repository(), a.text_out(kName)); }},
      {"tev_get_repos_status", false,
       [](Args &a) {
         int16_t status = 0;
         return tev_get_repos_status(a.repository(), a.provider().ConsumeBool() ? &status : nullptr);
       }},
      {"tev_set_name", true, [](Args &a) { return tev_set_name(a.repository(), a.text(kName)); }},
      {"tev_delrep", true, [](Args &a) { return tev_delrep(a.repository()); }},
      {"tev_undelrep", true, [](Args &a) { return tev_undelrep(a.repository()); }},
  };
}

inline std::vector<Op> parameter_ops() {
  std::vector<Op> ops = {
      {"tev_get_parameters_V4", false,
       [](Args &a) {
         const int32_t which = a.number(), repository = a.repository();
         char *name = a.text_out(kName), *path = a.text_out(kPath), *backup = a.text_out(kPath);
         return tev_get_parameters_V4(which, repository, name, path, backup, a.int_out(), a.int_out(),
                                      a.int_out(), a.int_out(), a.int_out(), a.real_out(), a.int_out(),
                                      a.int_out(), a.int_out(), a.int_out());
       }},
      {"tev_get_parameters", false,
       [](Args &a) {
         const int32_t which = a.number(), repository = a.repository();
         char *name = a.text_out(kName), *path = a.text_out(kPath);
         return tev_get_parameters(which, repository, name, path, a.int_out(), a.int_out(), a.int_out(),
                                   a.int_out(), a.int_out(), a.real_out(), a.int_out(), a.int_out(),
                                   a.int_out());
       }},
      {"tev_set_parameters_V4", true,
       [](Args &a) {
         const int32_t repository = a.repository();
         const char *name = a.text(kName);
         char *path = a.text(kPath), *backup = a.text(kPath);
         return tev_set_parameters_V4(repository, name, path, backup, a.int_ptr(), a.int_ptr(), a.int_ptr(),
                                      a.int_ptr(), a.int_ptr(), a.real_ptr(), a.int_ptr(), a.int_ptr(),
                                      a.int_ptr(), a.int_ptr());
       }},
      {"tev_set_parameters", true,
       [](Args &a) {
         const int32_t repository = a.repository();
         const char *name = a.text(kName);
         char *path = a.text(kPath);
         return tev_set_parameters(repository, name, path, a.int_ptr(), a.int_ptr(), a.int_ptr(), a.int_ptr(),
                                   a.int_ptr(), a.real_ptr(), a.int_ptr(), a.int_ptr(), a.int_ptr());
       }},
      {"tev_get_path", false,
       [](Args &a) { return tev_get_path(a.repository(), a.text_out(kPath), a.text_out(kPath)); }},
      {"tev_set_path", true, [](Args &a) { return tev_set_path(a.repository(), a.text(kPath)); }},
      {"tev_get_threshold", false,
       [](Args &a) { return tev_get_threshold(a.repository(), a.real_out(), a.real_out()); }},
      {"tev_set_threshold", true, [](Args &a) { return tev_set_threshold(a.repository(), a.real_ptr()); }},
  };
#define QUILL_FUZZ_ACCESSOR(get, set)                                                                  \
  ops.push_back({#get, false, [](Args &a) { return get(a.repository(), a.int_out(), a.int_out()); }}); \
  ops.push_back({#set, true, [](Args &a) { return set(a.repository(), a.int_ptr()); }});
  QUILL_FUZZ_ACCESSOR(tev_get_numpts, tev_set_numpts)
  QUILL_FUZZ_ACCESSOR(tev_get_queue_size, tev_set_queue_size)
  QUILL_FUZZ_ACCESSOR(tev_get_future, tev_set_future)
  QUILL_FUZZ_ACCESSOR(tev_get_future_V2, tev_set_future_V2)
  QUILL_FUZZ_ACCESSOR(tev_get_past, tev_set_past)
  QUILL_FUZZ_ACCESSOR(tev_get_past_V2, tev_set_past_V2)
  QUILL_FUZZ_ACCESSOR(tev_get_filesize, tev_set_filesize)
  QUILL_FUZZ_ACCESSOR(tev_get_filesize_V3, tev_set_filesize_V3)
  QUILL_FUZZ_ACCESSOR(tev_get_timespan, tev_set_timespan)
  QUILL_FUZZ_ACCESSOR(tev_get_timespan_V2, tev_set_timespan_V2)
  QUILL_FUZZ_ACCESSOR(tev_get_cache, tev_set_cache)
  QUILL_FUZZ_ACCESSOR(tev_get_insert_size, tev_set_insert_size)
  QUILL_FUZZ_ACCESSOR(tev_get_empty_filesets, tev_set_empty_filesets)
#undef QUILL_FUZZ_ACCESSOR
  return ops;
}

inline std::vector<Op> tuning_ops() {
  std::vector<Op> ops;
#define QUILL_FUZZ_TUNING(get, set)                                                                 \
  ops.push_back({#get, false, [](Args &a) {                                                         \
                   TuningParameters t;                                                              \
                   return get(a.provider().ConsumeBool() ? &t : nullptr);                           \
                 }});                                                                               \
  ops.push_back({#set, true, [](Args &a) {                                                          \
                   const TuningParameters t = a.tuning();                                           \
                   return set(a.provider().ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : &t); \
                 }});
  QUILL_FUZZ_TUNING(tev_get_tuning_param, tev_set_tuning_param)
  QUILL_FUZZ_TUNING(tev_get_tuning_param_V2, tev_set_tuning_param_V2)
  QUILL_FUZZ_TUNING(tev_get_tuning_param_V3, tev_set_tuning_param_V3)
  QUILL_FUZZ_TUNING(tev_get_tuning_param_V4, tev_set_tuning_param_V4)
#undef QUILL_FUZZ_TUNING
  return ops;
}

// A file set number: mostly one that may exist.
inline int16_t fileset(Args &a) {
  return a.provider().ConsumeBool() ? a.provider().ConsumeIntegralInRange<int16_t>(0, 6)
                                    : static_cast<int16_t>(a.number());
}
// A flag, status or count: mostly a small one.
inline int16_t short_value(Args &a) {
  return a.provider().ConsumeBool() ? a.provider().ConsumeIntegralInRange<int16_t>(-1, 3)
                                    : static_cast<int16_t>(a.number());
}
inline int16_t *short_ptr(Args &a, int16_t &storage) {
  if (a.provider().ConsumeIntegralInRange<int>(0, 3) == 0) return nullptr;
  storage = short_value(a);
  return &storage;
}

// A path for the exports that make directories, kept inside the home
// whatever the input: the text's bytes become letters, digits and '/'
// after the prefix "<home>/d", so no component leaves it.
inline char *confined_path(Args &a) {
  char *path = a.text(kPath);
  if (path == nullptr) return path;
  static const char kAllowed[] = "abcdefghijklmnopqrstuvwxyz0123456789/";
  const size_t length = strnlen(path, kPath);
  for (size_t i = 0; i < length; ++i)
    path[i] = kAllowed[static_cast<unsigned char>(path[i]) % (sizeof kAllowed - 1)];
  const std::string prefix = std::string(std::getenv("QUILL_HOME")) + "/d";
  const size_t n = std::min(prefix.size(), kPath - 1);
  std::memcpy(path, prefix.data(), n);
  if (length < n) path[n] = '\0';
  return path;
}

inline std::vector<Op> fileset_create_ops() {
  using Add = int32_t (*)(int16_t, int16_t *, char *, int16_t, int32_t, float, int32_t);
  using AddRun = int32_t (*)(int16_t, char *, int16_t, int16_t, int16_t, int32_t, float, int32_t);
  auto add = [](Add f, bool creates_directory) {
    return [f, creates_directory](Args &a) {
      int16_t number = 0;
      const int16_t repository = static_cast<int16_t>(a.repository());
      int16_t *out = a.provider().ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : &number;
      char *path = creates_directory ? confined_path(a) : a.text(kPath);
      const int16_t use_global = short_value(a);
      return f(repository, out, path, use_global, a.number(), a.real(), a.number());
    };
  };
  // A run may stop after adding some file sets: its failures are not
  // compared with the stores before it.
  auto add_run = [](AddRun f) {
    return [f](Args &a) {
      const int16_t repository = static_cast<int16_t>(a.repository());
      char *path = confined_path(a);
      const int16_t count = short_value(a), create = short_value(a), use_global = short_value(a);
      return f(repository, path, count, create, use_global, a.number(), a.real(), a.number());
    };
  };
  return {
      {"tev_addfs", true, add(tev_addfs, false)},
      {"tev_addfs_V2", true, add(tev_addfs_V2, false)},
      {"tev_addfs_V3", true, add(tev_addfs_V3, false)},
      {"tev_addfs_with_auto_create_dir", true, add(tev_addfs_with_auto_create_dir, true)},
      {"tev_addfs_with_auto_create_dir_V2", true, add(tev_addfs_with_auto_create_dir_V2, true)},
      {"tev_addfs_with_auto_create_dir_V3", true, add(tev_addfs_with_auto_create_dir_V3, true)},
      {"tev_addfs_multiple", true, add_run(tev_addfs_multiple), true},
      {"tev_addfs_multiple_V2", true, add_run(tev_addfs_multiple_V2), true},
      {"tev_addfs_multiple_V3", true, add_run(tev_addfs_multiple_V3), true},
  };
}

inline std::vector<Op> fileset_lifecycle_ops() {
  return {
      {"tev_delfs", true,
       [](Args &a) { return tev_delfs(static_cast<int16_t>(a.repository()), fileset(a)); }},
      {"tev_undelfs", true,
       [](Args &a) { return tev_undelfs(static_cast<int16_t>(a.repository()), fileset(a)); }},
      {"tev_get_fsnum", false,
       [](Args &a) {
         int16_t count = 0;
         return tev_get_fsnum(static_cast<int16_t>(a.repository()),
                              a.provider().ConsumeBool() ? &count : nullptr);
       }},
      {"tev_get_all_filesets", false,
       [](Args &a) {
         const int16_t repository = static_cast<int16_t>(a.repository());
         const int16_t capacity = a.provider().ConsumeIntegralInRange<int16_t>(-2, 120);
         std::vector<FileSetSummary> entries(static_cast<size_t>(capacity > 0 ? capacity : 0));
         int16_t count = 0;
         return tev_get_all_filesets(repository, a.provider().ConsumeBool() ? &capacity : nullptr,
                                     entries.empty() ? nullptr : entries.data(),
                                     a.provider().ConsumeBool() ? &count : nullptr);
       }},
      {"tev_check_active_filesets", false,
       [](Args &a) { return tev_check_active_filesets(static_cast<int16_t>(a.repository())); }},
      {"tev_get_current_fileset", false,
       [](Args &a) {
         tev_get_current_fileset(static_cast<int16_t>(a.repository()));  // a number, not a status
         return 0;
       }},
      {"tev_get_archive_ck_status", false,
       [](Args &a) {
         const int16_t repository = static_cast<int16_t>(a.repository()), set = fileset(a);
         int16_t s1 = 0, s2 = 0;
         char *t1 = a.text_out(TEV_CHECK_TIME_TEXT_SIZE), *t2 = a.text_out(TEV_CHECK_TIME_TEXT_SIZE);
         return tev_get_archive_ck_status(repository, set, a.provider().ConsumeBool() ? &s1 : nullptr, t1,
                                          a.provider().ConsumeBool() ? &s2 : nullptr, t2);
       }},
      {"tev_get_actual_file_sizes", false,
       [](Args &a) {
         const int16_t repository = static_cast<int16_t>(a.repository()), set = fileset(a);
         int64_t d = 0, b = 0, k = 0;
         auto &p = a.provider();
         return tev_get_actual_file_sizes(repository, set, p.ConsumeBool() ? &d : nullptr,
                                          p.ConsumeBool() ? &b : nullptr, p.ConsumeBool() ? &k : nullptr);
       }},
  };
}

inline std::vector<Op> fileset_parameter_ops() {
  using Get = int32_t (*)(int32_t, int16_t, int16_t, int16_t *, int16_t *, char *, int16_t *, int32_t *,
                          float *, int32_t *, float *);
  using Set = int32_t (*)(int16_t, int16_t, const int16_t *, char *, const int16_t *, const int32_t *,
                          const float *, const int32_t *);
  auto get = [](Get f) {
    return [f](Args &a) {
      const int32_t which = a.number();
      const int16_t repository = static_cast<int16_t>(a.repository()), set = fileset(a);
      int16_t status = 0, record_status = 0, flag = 0;
      auto &p = a.provider();
      int16_t *s = p.ConsumeBool() ? &status : nullptr, *r = p.ConsumeBool() ? &record_status : nullptr;
      char *path = a.text_out(kPath);
      int16_t *g = p.ConsumeBool() ? &flag : nullptr;
      return f(which, repository, set, s, r, path, g, a.int_out(), a.real_out(), a.int_out(), a.real_out());
    };
  };
  auto set = [](Set f) {
    return [f](Args &a) {
      const int16_t repository = static_cast<int16_t>(a.repository()), number = fileset(a);
      int16_t record_status = 0, flag = 0;
      const int16_t *r = short_ptr(a, record_status);
      char *path = a.text(kPath);
      const int16_t *g = short_ptr(a, flag);
      return f(repository, number, r, path, g, a.int_ptr(), a.real_ptr(), a.int_ptr());
    };
  };
  std::vector<Op> ops = {
      {"tev_get_fs_parameters", false, get(tev_get_fs_parameters)},
      {"tev_get_fs_parameters_V2", false, get(tev_get_fs_parameters_V2)},
      {"tev_get_fs_parameters_V3", false, get(tev_get_fs_parameters_V3)},
      {"tev_set_fs_parameters", true, set(tev_set_fs_parameters)},
      {"tev_set_fs_parameters_V2", true, set(tev_set_fs_parameters_V2)},
      {"tev_set_fs_parameters_V3", true, set(tev_set_fs_parameters_V3)},
      {"tev_get_fs_status", false,
       [](Args &a) {
         const int16_t repository = static_cast<int16_t>(a.repository()), number = fileset(a);
         int16_t status = 0, record_status = 0;
         auto &p = a.provider();
         return tev_get_fs_status(repository, number, p.ConsumeBool() ? &status : nullptr,
                                  p.ConsumeBool() ? &record_status : nullptr, a.real_out());
       }},
      {"tev_get_fs_path", false,
       [](Args &a) {
         const int16_t repository = static_cast<int16_t>(a.repository()), number = fileset(a);
         return tev_get_fs_path(repository, number, a.text_out(kPath), a.text_out(kPath));
       }},
      {"tev_set_fs_path", true,
       [](Args &a) {
         const int16_t repository = static_cast<int16_t>(a.repository()), number = fileset(a);
         return tev_set_fs_path(repository, number, a.text(kPath));
       }},
      {"tev_get_fs_use_global_flag", false,
       [](Args &a) {
         const int16_t repository = static_cast<int16_t>(a.repository()), number = fileset(a);
         int16_t flag = 0;
         return tev_get_fs_use_global_flag(repository, number, a.provider().ConsumeBool() ? &flag : nullptr);
       }},
      {"tev_get_fs_threshold", false,
       [](Args &a) {
         const int16_t repository = static_cast<int16_t>(a.repository()), number = fileset(a);
         return tev_get_fs_threshold(repository, number, a.real_out(), a.real_out());
       }},
      {"tev_set_fs_threshold", true,
       [](Args &a) {
         const int16_t repository = static_cast<int16_t>(a.repository()), number = fileset(a);
         return tev_set_fs_threshold(repository, number, a.real_ptr());
       }},
      {"tev_get_fs_start_end_time", false,
       [](Args &a) {
         const int16_t repository = static_cast<int16_t>(a.repository()), number = fileset(a);
         unsigned char start[8], end[8];
         auto &p = a.provider();
         return tev_get_fs_start_end_time(repository, number, p.ConsumeBool() ? start : nullptr,
                                          p.ConsumeBool() ? end : nullptr);
       }},
  };
#define QUILL_FUZZ_SHORT_SETTER(set)                                                                \
  ops.push_back({#set, true, [](Args &a) {                                                          \
                   const int16_t repository = static_cast<int16_t>(a.repository()), n = fileset(a); \
                   int16_t value = 0;                                                               \
                   return set(repository, n, short_ptr(a, value));                                  \
                 }});
  QUILL_FUZZ_SHORT_SETTER(tev_set_fs_status)
  QUILL_FUZZ_SHORT_SETTER(tev_set_fs_record_status)
  QUILL_FUZZ_SHORT_SETTER(tev_set_fs_use_global_flag)
#undef QUILL_FUZZ_SHORT_SETTER
#define QUILL_FUZZ_FS_ACCESSOR(get, set)                                                            \
  ops.push_back({#get, false, [](Args &a) {                                                         \
                   const int16_t repository = static_cast<int16_t>(a.repository()), n = fileset(a); \
                   return get(repository, n, a.int_out(), a.int_out());                             \
                 }});                                                                               \
  ops.push_back({#set, true, [](Args &a) {                                                          \
                   const int16_t repository = static_cast<int16_t>(a.repository()), n = fileset(a); \
                   return set(repository, n, a.int_ptr());                                          \
                 }});
  QUILL_FUZZ_FS_ACCESSOR(tev_get_fs_size, tev_set_fs_size)
  QUILL_FUZZ_FS_ACCESSOR(tev_get_fs_size_V3, tev_set_fs_size_V3)
  QUILL_FUZZ_FS_ACCESSOR(tev_get_fs_timespan, tev_set_fs_timespan)
  QUILL_FUZZ_FS_ACCESSOR(tev_get_fs_timespan_V2, tev_set_fs_timespan_V2)
#undef QUILL_FUZZ_FS_ACCESSOR
  return ops;
}

// Requests to an archive.  No archive runs in the fuzzed home, so each
// request ends at the connection: what is fuzzed is everything before it
// (the gate, the numbers, the caller's records) and the backup path.
// Addresses are 0 or of a record of the size the header names.
inline std::vector<Op> archive_control_ops() {
  auto out = [](Args &a, int32_t &storage) -> intptr_t {
    return a.provider().ConsumeBool() ? reinterpret_cast<intptr_t>(&storage) : 0;
  };
  std::vector<Op> ops = {
      {"tev_dismount", true,
       [](Args &a) {
         const int32_t repository = a.repository(), set = fileset(a);
         return tev_dismount(repository, set, a.number());
       }},
      {"tev_mount", true,
       [out](Args &a) {
         int32_t bits = 0;
         const int32_t repository = a.repository(), set = fileset(a), flags = a.number();
         return tev_mount(repository, set, flags, out(a, bits));
       }},
      {"tev_save_cache", true,
       [out](Args &a) {
         int32_t written = 0;
         const int32_t repository = a.repository(), flags = a.number();
         return tev_save_cache(repository, flags, out(a, written));
       }},
      {"tev_backup_progress", false,
       [out](Args &a) {
         int32_t percent = 0, state = 0;
         const int32_t repository = a.number();
         const intptr_t p = out(a, percent);
         return tev_backup_progress(repository, p, out(a, state));
       }},
      {"tev_get_archive_running_status", false,
       [out](Args &a) {
         int32_t state = 0, pid = 0;
         const int32_t repository = a.repository();
         const intptr_t s = out(a, state);
         return tev_get_archive_running_status(repository, s, out(a, pid));
       }},
      {"tev_get_queue_summary", false,
       [](Args &a) {
         TevQueueSummary q{};
         return tev_get_queue_summary(a.repository(), reinterpret_cast<intptr_t>(&q));
       }},
      {"tev_get_summary", false,
       [](Args &a) {
         TevSummaryRecord record{};
         const int32_t repository = a.repository(), set = fileset(a), count = a.number();
         const int32_t status =
             tev_get_summary(repository, set, count, a.provider().ConsumeBool() ? &record : nullptr);
         tev_free_summary(reinterpret_cast<intptr_t>(&record));
         return status;
       }},
      {"tev_free_summary", false,
       [](Args &a) {
         TevSummaryRecord record{};
         return tev_free_summary(a.provider().ConsumeBool() ? reinterpret_cast<intptr_t>(&record) : 0);
       }},
      {"tev_get_shift_flag", false,
       [](Args &a) {
         int32_t flag = 0;
         return tev_get_shift_flag(a.repository(), a.provider().ConsumeBool() ? &flag : nullptr);
       }},
      {"tev_get_backup_info", false,
       [](Args &a) {
         TevBackupInfo info{};
         return tev_get_backup_info(a.repository(), reinterpret_cast<intptr_t>(&info), TEV_BACKUP_INFO_SIZE);
       }},
      {"tev_get_backup_path", false,
       [](Args &a) {
         const int32_t repository = a.repository();
         char *configured = a.text_out(kPath);
         return tev_get_backup_path(repository, configured, a.text_out(kPath));
       }},
      {"tev_set_backup_path", true,
       [](Args &a) { return tev_set_backup_path(a.repository(), a.text(kPath)); }},
  };
#define QUILL_FUZZ_REQUEST(request) \
  ops.push_back({#request, true, [](Args &a) { return request(a.repository()); }});
  QUILL_FUZZ_REQUEST(tev_stop)
  QUILL_FUZZ_REQUEST(tev_pause)
  QUILL_FUZZ_REQUEST(tev_process)
  QUILL_FUZZ_REQUEST(tev_shift)
  QUILL_FUZZ_REQUEST(tev_bclear)
  QUILL_FUZZ_REQUEST(tev_start_backup)
  QUILL_FUZZ_REQUEST(tev_stop_backup)
  QUILL_FUZZ_REQUEST(tev_clear_change_flags)
#undef QUILL_FUZZ_REQUEST
  return ops;
}

inline std::vector<Op> all_ops() {
  std::vector<Op> ops;
  for (auto family : {lifecycle_ops, create_ops, repository_lifecycle_ops, parameter_ops, tuning_ops,
                      fileset_create_ops, fileset_lifecycle_ops, fileset_parameter_ops, archive_control_ops})
    for (Op &op : family()) ops.push_back(std::move(op));
  return ops;
}

// The families of file sets, each with the creations that give it file
// sets to work on.
inline std::vector<Op> with_fileset_creation(std::vector<Op> ops) {
  for (Op &op : fileset_create_ops()) ops.push_back(std::move(op));
  return ops;
}

}  // namespace quill::fuzz

#endif  // QUILL_FUZZ_FUZZ_OPS_H
