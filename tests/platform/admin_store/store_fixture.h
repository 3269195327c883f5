// store_fixture.h - a fresh store in a temporary data directory per test.
#ifndef QUILL_TESTS_ADMIN_STORE_STORE_FIXTURE_H
#define QUILL_TESTS_ADMIN_STORE_STORE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ports/viravizodoze.h"
#include "support/admin_store_image.h"
#include "support/admin_store_steps.h"
#include "support/temp_home.h"
#include "ports/viravizodoze_status.h"

namespace quill::testing {

// GoogleTest builds the fixture before SetUp and destroys it after TearDown, so home_ exists
// before the store is attached and outlives the detach. A failed attach is fatal: the test body is
// then skipped, though TearDown still runs.
class StoreTest : public ::testing::Test, public AdminStoreSteps {
 protected:
  void SetUp() override { ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK); }
  void TearDown() override { DetachFromVIRAvizOdozeSharedMemory(); }

  static StoreImage image() { return store_image(); }

  TempHome home_;
};

}  // namespace quill::testing

#endif  // QUILL_TESTS_ADMIN_STORE_STORE_FIXTURE_H
