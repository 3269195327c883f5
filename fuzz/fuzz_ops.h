// fuzz_ops.h - the calls of each export family, with arguments from the
// input (fuzz_driver.h).
#ifndef QUILL_FUZZ_FUZZ_OPS_H
#define QUILL_FUZZ_FUZZ_OPS_H

#include <vector>

#include "fuzz_driver.h"

namespace quill::fuzz {

// The sizes handed to every text and text_out call below: 32 matches the name field of
// TevStoreDifference, 256 the path buffers that tev_set_backup_path and tev_get_backup_path ask
// for.
constexpr size_t kName = 32, kPath = 256;

// Except for tev_history_status, these calls take no argument and leave the Args object alone, so
// their lambdas draw nothing from the input.
inline std::vector<Op> lifecycle_ops() {
  return {
      {"tev_initialize", true, [](Args &) { return tev_initialize(); }},
      {"tev_initialize_new", false, [](Args &) { return tev_initialize_new(); }},
      {"tev_uninitialize", false,
       [](Args &) {
         // The op's status is that of the tev_initialize_new call that follows; the result of
         // tev_uninitialize is not passed on.
         tev_uninitialize();
         return tev_initialize_new();  // the rest of the sequence works on the stores again
       }},
      {"tev_history_version", false, [](Args &) { return tev_history_version(); }},
      {"tev_history_status", false,
       [](Args &a) {
         int16_t word = 0;
         // The word is a local whose value is dropped after the call. With no input left
         // ConsumeBool gives false, so the null case is the one taken then.
         return tev_history_status(a.provider().ConsumeBool() ? &word : nullptr);
       }},
      {"tev_save_configuration", true, [](Args &) { return tev_save_configuration(); }},
      {"tev_reload_configuration", true, [](Args &) { return tev_reload_configuration(); }, false, true},
  };
}

// The four versions share one argument builder, so the same input bytes give the same arguments
// whichever version is called.
inline std::vector<Op> create_ops() {
  // Returns one lambda per version. The version is captured by value because the lambda outlives
  // this call inside the Op.
  auto add = [](int version) {
    return [version](Args &a) {
      int32_t number = 0;
      // Null for one value in sixteen (0 of 0..15), so most calls get past a null check on the
      // output. Exhausted input gives the minimum, 0, and so null.
      int32_t *out = a.provider().ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : &number;
      const char *name = a.text(kName);
      char *path = a.text(kPath);
      char *backup = a.text(kPath);
      // Declarators in one declaration are initialised left to right, which fixes the order in
      // which the pointers are drawn. Drawing them inside the call would leave that order to the
      // compiler.
      int32_t *n = a.int_ptr(), *q = a.int_ptr(), *f = a.int_ptr(), *p = a.int_ptr(), *s = a.int_ptr();
      float *t = a.real_ptr();
      int32_t *ts = a.int_ptr(), *c = a.int_ptr(), *i = a.int_ptr(), *e = a.int_ptr();
      // Everything is drawn before this point, including backup, which versions 1 and 2 do not
      // pass, and e, which only version 4 takes.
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
         // The range takes in negative and zero capacities as well as usable ones.
         const int16_t capacity = a.provider().ConsumeIntegralInRange<int16_t>(-2, 64);
         // The buffer holds exactly as many entries as the capacity claims: 64 gives 64 entries,
         // while -2 and 0 both give none. A write beyond the stated capacity therefore leaves the
         // vector's elements.
         std::vector<RepositoryListEntry> entries(static_cast<size_t>(capacity > 0 ? capacity : 0) + 0);
         int16_t count = 0;
         // The entry pointer is null exactly when the capacity is zero or negative. The capacity
         // and count pointers are made null independently of it, so a real buffer can come with a
         // null capacity.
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
         // Separate statements fix the draw order of the numbers, and the next one that of the
         // text buffers, before the numeric outputs are drawn within the call.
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
         // The real pointer is sixth among the numeric arguments, after five integer ones, here as
         // in the other parameter calls and the add calls. The V4 forms have one more integer at
         // the end.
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
// Adds a getter with two integer outputs and a setter with one integer pointer. The # operator
// makes the op's name from the function's own, so the two cannot drift apart. Calls of another
// shape, such as the threshold pair with its real pointers, need entries of their own in the table
// above.
#define QUILL_FUZZ_ACCESSOR(get, set)                                                                  \
  ops.push_back({#get, false, [](Args &a) { return get(a.repository(), a.int_out(), a.int_out()); }}); \
  ops.push_back({#set, true, [](Args &a) { return set(a.repository(), a.int_ptr()); }});
  // The macro ends its own statements, so these lines carry no semicolon. Thirteen pairs add 26
  // ops to the eight in the table.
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
// The setter draws its whole TuningParameters before deciding on null, so that draw is the same in
// both cases; null comes up for one value in sixteen. The getter's null is an even choice, and
// what it fills in is dropped.
#define QUILL_FUZZ_TUNING(get, set)                                                                 \
  ops.push_back({#get, false, [](Args &a) {                                                         \
                   TuningParameters t;                                                              \
                   return get(a.provider().ConsumeBool() ? &t : nullptr);                           \
                 }});                                                                               \
  ops.push_back({#set, true, [](Args &a) {                                                          \
                   const TuningParameters t = a.tuning();                                           \
                   return set(a.provider().ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : &t); \
                 }});
  // The four versions share the TuningParameters type, which lets one macro serve them.
  QUILL_FUZZ_TUNING(tev_get_tuning_param, tev_set_tuning_param)
  QUILL_FUZZ_TUNING(tev_get_tuning_param_V2, tev_set_tuning_param_V2)
  QUILL_FUZZ_TUNING(tev_get_tuning_param_V3, tev_set_tuning_param_V3)
  QUILL_FUZZ_TUNING(tev_get_tuning_param_V4, tev_set_tuning_param_V4)
#undef QUILL_FUZZ_TUNING
  return ops;
}

inline std::vector<Op> all_ops() {
  std::vector<Op> ops;
  // The braced list holds function pointers, so a family added here must also take no arguments
  // and return std::vector<Op>. The loop keeps the returned vector alive until it ends, so moving
  // the ops out of it is sound.
  for (auto family : {lifecycle_ops, create_ops, repository_lifecycle_ops, parameter_ops, tuning_ops})
    for (Op &op : family()) ops.push_back(std::move(op));
  return ops;
}

}  // namespace quill::fuzz

#endif  // QUILL_FUZZ_FUZZ_OPS_H
