// fileset_fixture.h - one repository in both fakes for the file set suites:
// its header's configured and current copies differ, its record mirrors
// them, and the tuning limits of both stores are wide.
#ifndef QUILL_TESTS_FILESET_FIXTURE_H
#define QUILL_TESTS_FILESET_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fakes/fakes.h"
#include "quillapi/quillapi.h"
#include "ports/formats/field_tags.h"
#include "support/expect_refused.h"
#include "support/wide_tuning.h"

namespace quill::testing {

namespace field = records::field;
using records::tag;

class FileSetTest : public ::testing::Test {
 public:
  int16_t number() const { return number_; }

 protected:
  void SetUp() override {
    fakes::reset();
    TuningParameters t = wide_tuning();
    t.min_timespan = -100;
    ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
    number_ = fakes::add_repository(header("alpha"));
    record_ = fakes::add_repository_record("alpha", number_);
    fakes::set_i32(record_, tag(field::kFilesize), 100);
    fakes::set_real(record_, tag(field::kThreshold), 2.5f);
    fakes::set_i32(record_, tag(field::kTimespan), 30000);
    fakes::clear_calls();
  }

  static RepositoryHeader header(const char *name) {
    RepositoryHeader h{};
    std::strcpy(h.name, name);
    h.repository_status = REPOSITORY_IN_USE;
    h.filesize = 100 << 20;
    h.current_threshold = 1.25f, h.threshold = 2.5f;
    h.current_timespan = 2000, h.timespan = 3000;
    return h;
  }

  // Adds a file set with values of its own; returns its number.
  int16_t add(const std::string &path, int32_t size = 50, float threshold = 5.0f, int32_t timespan = 600) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
    int16_t n = 0;
    EXPECT_EQ(tev_addfs_V3(number_, &n, buffer, 0, size, threshold, timespan), 0) << path;
    return n;
  }

  FileSetEntry &entry(int16_t k) { return *fakes::fileset(static_cast<uint16_t>(number_), k); }
  int16_t fileset_count() { return fakes::fileset_total(static_cast<uint16_t>(number_)); }

  int16_t occurrences() const { return fakes::record(record_)->occurrences; }
  int16_t db_i16(uint16_t f, int16_t k) const {
    return fakes::get_i16(record_, tag(f, static_cast<uint16_t>(k)));
  }
  int32_t db_i32(uint16_t f, int16_t k) const {
    return fakes::get_i32(record_, tag(f, static_cast<uint16_t>(k)));
  }
  float db_real(uint16_t f, int16_t k) const {
    return fakes::get_real(record_, tag(f, static_cast<uint16_t>(k)));
  }
  // A path field without its blank padding.
  std::string db_path(uint16_t f, int16_t k) const {
    std::string s = fakes::get_text(record_, tag(f, static_cast<uint16_t>(k)));
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }

  int16_t number_ = 0;
  int32_t record_ = 0;
};

}  // namespace quill::testing

#endif  // QUILL_TESTS_FILESET_FIXTURE_H
