// admin_store_fixture.h - a fresh, attached admin store per contract case.
//
// Indexes are taken from what the store hands out, never assumed: the
// fake numbers its indexes differently from the real store.
#ifndef QUILL_TESTS_CONTRACT_ADMIN_STORE_FIXTURE_H
#define QUILL_TESTS_CONTRACT_ADMIN_STORE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "backend.h"
#include "ports/viravizodoze.h"
#include "support/admin_store_image.h"
#include "support/admin_store_steps.h"
#include "ports/viravizodoze_status.h"

namespace quill::contract {

using testing::copy_counter;
using testing::StoreImage;

inline uint32_t counter_of(const RepositoryHeader &h) {
  uint32_t c;
  std::memcpy(&c, h.reserved_2, sizeof c);
  return c;
}

inline uint32_t counter_of(const FileSetEntry &e) {
  uint32_t c;
  std::memcpy(&c, e.reserved_1, sizeof c);
  return c;
}

class AdminStoreContract : public ::testing::Test, public testing::AdminStoreSteps {
 protected:
  void SetUp() override {
    begin_stores();
    ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  }
  void TearDown() override {
    DetachFromVIRAvizOdozeSharedMemory();
    end_stores();
  }

  static StoreImage image() { return testing::store_image(); }
};

}  // namespace quill::contract

#endif  // QUILL_TESTS_CONTRACT_ADMIN_STORE_FIXTURE_H
