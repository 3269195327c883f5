// record_db_fixture.h - a fresh record database per contract case.
#ifndef QUILL_TESTS_CONTRACT_RECORD_DB_FIXTURE_H
#define QUILL_TESTS_CONTRACT_RECORD_DB_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "backend.h"
#include "ports/mirtal_status.h"
#include "ports/mirtal.h"
#include "support/field_set.h"

namespace quill::testing {

class RecordDbContract : public ::testing::Test {
 protected:
  // Set up and thrown away around the whole case, so that a fixture
  // deriving from this one may have a SetUp of its own.
  RecordDbContract() { contract::begin_stores(); }
  ~RecordDbContract() override { contract::end_stores(); }

  static int32_t make_repository(const std::string &name, int16_t number, int16_t status = 1) {
    return make_repository_record(name, number, status);
  }
  static int16_t occurrences(int32_t record) { return occurrences_of(record); }
  static int16_t status_word() { return database_status_word(); }
};

}  // namespace quill::testing

#endif  // QUILL_TESTS_CONTRACT_RECORD_DB_FIXTURE_H
