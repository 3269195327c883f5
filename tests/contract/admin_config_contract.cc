// Saving the admin store's configuration and loading it back, as the
// library's save and reload rely on it.
#include <string>
#include <vector>

#include "admin_store_fixture.h"

namespace quill::contract {
namespace {

using AdminConfig = AdminStoreContract;
using testing::expect_same_image;

TEST_F(AdminConfig, LoadWithoutASavedConfigurationChangesNothing) {
  add_repository("kept");
  const StoreImage before = image();
  EXPECT_EQ(LoadFromConfigIntoVIRAvizOdoze(), VIZ_E_CONFIG_MISSING);
  expect_same_image(before, image(), /*ignore_counters=*/false);
}

TEST_F(AdminConfig, SaveWipeLoadRestoresTheContentUnderFreshCounters) {
  TuningData td{};
  td.max_numpts = 5000;
  std::strcpy(td.hp_text_1, "limits");
  ASSERT_EQ(PutVIRAvizOdozeTuningData(&td), VIZ_OK);
  const int16_t plant = add_repository("plant", REPOSITORY_IN_USE);
  const int16_t gone = add_repository("gone", REPOSITORY_IN_USE);
  ASSERT_EQ(DeleteVIRAvizOdozeOneRepository(gone), VIZ_OK);
  for (const char *p : {"/p/1/", "/p/2/", "/p/3/"}) add_fileset(plant, p, 1);
  ASSERT_EQ(DeleteVIRAvizOdozeOneFileSetForOneRepository(plant, 2), VIZ_OK);
  const StoreImage saved = image();
  const RepositoryHeader copy_before_save = header(plant);
  ASSERT_EQ(SaveVIRAvizOdozeToConfig(), VIZ_OK);

  wipe_admin_store();
  int16_t count = -1;
  ASSERT_EQ(GetVIRAvizOdozeHeader(nullptr, nullptr, &count, nullptr, nullptr), VIZ_OK);
  ASSERT_EQ(count, 0) << "a wiped store is empty";
  ASSERT_EQ(LoadFromConfigIntoVIRAvizOdoze(), VIZ_OK);
  expect_same_image(saved, image(), /*ignore_counters=*/true);
  int16_t index = 0, number = 0;
  ASSERT_EQ(SearchVIRAvizOdozeRepositoryByName("plant", &index, &number), VIZ_OK);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, index, &copy_before_save), VIZ_E_STALE)
      << "a copy read before the save is stale after the load, even in a new store";
  add_repository("later", 3, &number);
  EXPECT_EQ(number, 3) << "new repositories do not take the numbers of loaded ones";
}

TEST_F(AdminConfig, LoadReplacesTheWholeContent) {
  const int16_t kept = add_repository("kept");
  add_fileset(kept, "/k/");
  ASSERT_EQ(SaveVIRAvizOdozeToConfig(), VIZ_OK);
  const StoreImage saved = image();
  add_repository("dropped");
  add_fileset(kept, "/extra/");
  const RepositoryHeader copy = header(kept);
  ASSERT_EQ(LoadFromConfigIntoVIRAvizOdoze(), VIZ_OK);
  expect_same_image(saved, image(), /*ignore_counters=*/true);
  int16_t index = -1, number = -1;
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName("dropped", &index, &number), VIZ_OK);
  EXPECT_EQ(index, 0);
  ASSERT_EQ(SearchVIRAvizOdozeRepositoryByName("kept", &index, &number), VIZ_OK);
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, index, &copy), VIZ_E_STALE);
  add_repository("after", 3, &number);
  EXPECT_EQ(number, 3) << "number 2 was given to 'dropped' and is not given again";
}

// The store that saved the file had issued more change counters than the
// store that loads it, which starts again from a wiped file.  A copy read
// before the reload must stay stale however many writes follow: the load
// continues above the saving store's counters, so the loading store never
// hands out a counter again that a copy from before can carry.
TEST_F(AdminConfig, ACopyReadBeforeAReloadStaysStaleWhenTheSavingStoreCountedHigher) {
  const int16_t plant = add_repository("plant", REPOSITORY_IN_USE);
  add_fileset(plant, "/p/1/", 1);
  std::vector<RepositoryHeader> header_copies;
  std::vector<FileSetEntry> fileset_copies;
  for (int k = 0; k < 8; ++k) {
    header_copies.push_back(header(plant));
    fileset_copies.push_back(fileset(search(1, 1)));
    RepositoryHeader h = header(plant);
    h.numpts = k;
    ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, plant, &h), VIZ_OK);
    FileSetEntry e = fileset(search(1, 1));
    e.fs_size = k;
    ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(1, plant, search(1, 1), &e), VIZ_OK);
  }
  ASSERT_EQ(SaveVIRAvizOdozeToConfig(), VIZ_OK);
  wipe_admin_store();
  ASSERT_EQ(LoadFromConfigIntoVIRAvizOdoze(), VIZ_OK);

  int16_t index = 0, number = 0;
  ASSERT_EQ(SearchVIRAvizOdozeRepositoryByName("plant", &index, &number), VIZ_OK);
  const int16_t fs = search(static_cast<uint16_t>(number), 1);
  for (int round = 0; round < 2 * 8 + 2; ++round) {
    for (size_t k = 0; k < header_copies.size(); ++k) {
      RepositoryHeader stale = header_copies[k];
      stale.numpts = -1;
      ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, index, &stale), VIZ_E_STALE)
          << "header copy " << k << " after " << round << " writes";
      FileSetEntry stale_entry = fileset_copies[k];
      stale_entry.fs_size = -1;
      ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(1, index, fs, &stale_entry), VIZ_E_STALE)
          << "file set copy " << k << " after " << round << " writes";
    }
    // Fresh read-modify-writes land and move the counters on.
    RepositoryHeader h = header(index);
    h.queue_size = round;
    ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, index, &h), VIZ_OK);
    FileSetEntry e = fileset(fs);
    e.fs_status = static_cast<int16_t>(round);
    ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(1, index, fs, &e), VIZ_OK);
  }
  EXPECT_EQ(header(index).numpts, 7);
  EXPECT_EQ(fileset(fs).fs_size, 7);
}

}  // namespace
}  // namespace quill::contract
