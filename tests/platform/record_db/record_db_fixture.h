// record_db_fixture.h - a fresh record database per test.
#ifndef QUILL_TESTS_RECORD_DB_FIXTURE_H
#define QUILL_TESTS_RECORD_DB_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mirtal_admin.h"
#include "ports/mirtal_status.h"
#include "ports/mirtal.h"
#include "ports/formats/field_tags.h"
#include "ports/formats/packing.h"
#include "support/field_set.h"
#include "support/temp_home.h"

namespace quill::testing {

// Gives each test its own TempHome together with thin static wrappers over the repository-record
// helpers. gtest builds a new fixture object per test, so records made in one test are not left in
// another's home.
class RecordDbTest : public ::testing::Test {
 protected:
  // The default status of 1 lets a test that does not care about it pass only a name and a number.
  static int32_t make_repository(const std::string &name, int16_t number, int16_t status = 1) {
    return make_repository_record(name, number, status);
  }
  static int16_t occurrences(int32_t record) { return occurrences_of(record); }
  static int16_t status_word() { return database_status_word(); }

  TempHome home_;
};

}  // namespace quill::testing

#endif  // QUILL_TESTS_RECORD_DB_FIXTURE_H
