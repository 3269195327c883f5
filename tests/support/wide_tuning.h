// wide_tuning.h - tuning limits wide enough for every test, version-4 form
// (time values in the store unit, file sizes decoded in MiB).
#ifndef QUILL_TESTS_SUPPORT_WIDE_TUNING_H
#define QUILL_TESTS_SUPPORT_WIDE_TUNING_H

#include "quillapi/records.h"

namespace quill::testing {

inline TuningParameters wide_tuning() {
  TuningParameters t{};
  t.max_numpts = 100000, t.min_numpts = 1, t.default_numpts = 1000;
  t.max_filesets = 113, t.bounded_fileset_count = 10;
  t.max_queue_size = 100000, t.min_queue_size = 10, t.default_queue_size = 1000;
  t.max_filesize = 2000, t.min_filesize = 1, t.default_filesize = 100;
  t.max_threshold = 100.0f, t.min_threshold = 0.0f, t.default_threshold = 1.5f;
  t.max_timespan = 300000000, t.min_timespan = 1, t.default_timespan = 3600;
  t.max_future = 1000000, t.min_future = 0, t.default_future = 60;
  t.max_past = 1000000, t.min_past = 0, t.default_past = 120;
  t.max_cache = 100000, t.min_cache = 0, t.default_cache = 256;
  t.max_insert_size = 100000, t.min_insert_size = 1, t.default_insert_size = 64;
  t.max_empty_filesets = 50, t.min_empty_filesets = 0, t.default_empty_filesets = 2;
  return t;
}

}  // namespace quill::testing

#endif  // QUILL_TESTS_SUPPORT_WIDE_TUNING_H
