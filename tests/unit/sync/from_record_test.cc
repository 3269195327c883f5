// Creating a repository and its file sets from a record made in the record
// database alone, in both versions, on the fakes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "fakes/fakes.h"
#include "quillapi/quillapi.h"
#include "ports/formats/field_tags.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

namespace quill::testing {
namespace {

namespace field = records::field;
using records::tag;

using Create = int32_t (*)(const char *, int32_t *);

struct Version {
  const char *name;
  Create create;
};

class FromRecordTest : public ::testing::TestWithParam<Version> {
 protected:
  void SetUp() override {
    fakes::reset();
    std::filesystem::create_directories(home_.path() / "gamma");
    TuningParameters t = wide_tuning();
    ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
    record_ = fakes::add_repository_record("gamma", 0, REPOSITORY_NOT_IN_USE);
    fakes::set_text(record_, tag(field::kPath), home_.path().string() + "/gamma");
    fakes::set_i32(record_, tag(field::kNumpts), 500);
    fakes::set_i32(record_, tag(field::kQueueSize), 700);
    fakes::set_i32(record_, tag(field::kFuture), 605);   // tenths
    fakes::set_i32(record_, tag(field::kPast), 36005);   // tenths
    fakes::set_i32(record_, tag(field::kFilesize), 40);  // decoded
    fakes::set_real(record_, tag(field::kThreshold), 4.5f);
    fakes::set_i32(record_, tag(field::kTimespan), 30009);
    fakes::set_i32(record_, tag(field::kCache), 16);
    fakes::set_i32(record_, tag(field::kInsertSize), 64);
    occurrence(1, 0, 40, 4.5f, 30009);  // recorded as taking the repository's values
    occurrence(2, 1, 25, 7.5f, 6005);
    occurrence(3, 1, 30, 8.5f, 1234);
    fakes::clear_calls();
  }

  void occurrence(int16_t k, int16_t flag, int32_t size, float threshold, int32_t timespan) {
    const auto o = static_cast<uint16_t>(k);
    fakes::set_occurrences(record_, k);
    fakes::set_i16(record_, tag(field::kFilesetCount), k);
    fakes::set_text(record_, tag(field::kFsPath, o), dir(k));
    fakes::set_i16(record_, tag(field::kFsUseGlobalFlag, o), flag);
    fakes::set_i32(record_, tag(field::kFsSize, o), size);
    fakes::set_real(record_, tag(field::kFsThreshold, o), threshold);
    fakes::set_i32(record_, tag(field::kFsTimespan, o), timespan);
  }
  std::string dir(int k) const { return home_.path().string() + "/gamma/fs" + std::to_string(k); }

  // Nothing in either store changed: no repository, the record as made.
  void expect_nothing_created() {
    EXPECT_EQ(fakes::repository_count(), 0u);
    EXPECT_EQ(fakes::count("WDBVALS"), 0);
    EXPECT_EQ(fakes::count("CREATEREC"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir(1)));
  }

  TempHome home_;
  int32_t record_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Versions, FromRecordTest,
                         ::testing::Values(Version{"V1", tev_create_repository_from_obx_record},
                                           Version{"V3", tev_create_repository_from_obx_record_V3}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST_P(FromRecordTest, ARecordBecomesARepositoryWithItsFileSetsAsRecorded) {
  int32_t number = -1;
  ASSERT_EQ(GetParam().create("gamma", &number), 0);
  ASSERT_GT(number, 0);
  const RepositoryHeader &h = fakes::repository(static_cast<uint16_t>(number))->header;
  EXPECT_STREQ(h.name, "gamma");
  EXPECT_EQ(std::string(h.path), home_.path().string() + "/gamma/");
  EXPECT_EQ(std::string(h.backup_path), home_.path().string() + "/gamma/backup/");
  EXPECT_EQ(h.numpts, 500);
  EXPECT_EQ(h.queue_size, 700);
  EXPECT_EQ(h.future, 60);  // the store unit in both versions
  EXPECT_EQ(h.past, 3600);
  EXPECT_EQ(h.timespan, 3000);
  EXPECT_EQ(h.filesize, 40 << 20);
  EXPECT_FLOAT_EQ(h.threshold, 4.5f);
  EXPECT_EQ(h.cache, 16);
  EXPECT_EQ(h.insert_size, 64);

  ASSERT_EQ(fakes::fileset_total(static_cast<uint16_t>(number)), 3);
  struct Expected {
    int32_t flag, size_mib, timespan;
    float threshold;
  } expected[] = {{0, 40, 3000, 4.5f}, {1, 25, 600, 7.5f}, {1, 30, 123, 8.5f}};
  for (int16_t k = 1; k <= 3; ++k) {
    const FileSetEntry &e = *fakes::fileset(static_cast<uint16_t>(number), k);
    const Expected &x = expected[k - 1];
    EXPECT_EQ(e.fs_use_global_flag, x.flag) << k;
    EXPECT_EQ(e.fs_size, x.size_mib << 20) << k;
    EXPECT_FLOAT_EQ(e.fs_threshold, x.threshold) << k;
    EXPECT_EQ(e.fs_timespan, x.timespan) << k;
    EXPECT_EQ(std::string(e.fs_path), dir(k) + "/");
    EXPECT_TRUE(std::filesystem::is_directory(dir(k)));
    // The record's occurrence again, as the file set creation wrote it.
    EXPECT_EQ(fakes::get_i16(record_, tag(field::kFsUseGlobalFlag, static_cast<uint16_t>(k))), x.flag);
    EXPECT_EQ(fakes::get_i32(record_, tag(field::kFsSize, static_cast<uint16_t>(k))), x.size_mib);
  }
  EXPECT_EQ(fakes::get_i16(record_, tag(field::kRepositoryNumber)), number);
  // Version 1's creation keeps the tenths it was given for the record;
  // version 3 gives it the store unit's tenfold.
  EXPECT_EQ(fakes::get_i32(record_, tag(field::kPast)), std::string(GetParam().name) == "V1" ? 36005 : 36000);
}

TEST_P(FromRecordTest, ARecordWithoutFileSetsCreatesTheRepositoryOnly) {
  fakes::set_i16(record_, tag(field::kFilesetCount), 0);
  int32_t number = 0;
  ASSERT_EQ(GetParam().create("gamma", &number), 0);
  EXPECT_EQ(fakes::fileset_total(static_cast<uint16_t>(number)), 0);
}

TEST_P(FromRecordTest, ARecordThatCannotBeReplayedLeavesBothStoresUnchanged) {
  const std::string long_path =
      home_.path().string() + "/" + std::string(250 - home_.path().string().size(), 'p');
  struct Case {
    const char *what;
    std::function<void()> spoil;
    int32_t v1, v3;
  } cases[] = {
      {"filesize 2048", [&] { fakes::set_i32(record_, tag(field::kFilesize), 2048); }, TEV_E_SIZE_ENCODING,
       0},
      {"fs_size 2048 on the last occurrence", [&] { fakes::set_i32(record_, tag(field::kFsSize, 3), 2048); },
       TEV_E_SIZE_ENCODING, 0},
      {"no room for the backup path", [&] { fakes::set_text(record_, tag(field::kPath), long_path); },
       TEV_E_ARGUMENT, TEV_E_ARGUMENT},
      {"an occurrence that cannot be read", [&] { fakes::fail("RDBVALS", -3107, 1, 3); }, -3107, -3107},
  };
  for (const Case &c : cases) {
    SetUp();
    c.spoil();
    const int32_t expected = std::string(GetParam().name) == "V1" ? c.v1 : c.v3;
    if (expected == 0) continue;  // the other version takes it
    int32_t number = -1;
    EXPECT_EQ(GetParam().create("gamma", &number), expected) << c.what;
    EXPECT_EQ(number, 0) << c.what;
    expect_nothing_created();
  }
}

// An occurrence that takes the repository's values passes no size of its
// own, so a size recorded beside it that no version could shift refuses
// nothing.
TEST_P(FromRecordTest, TheUnusedSizeOfAnOccurrenceWithTheRepositorysValuesIsNotChecked) {
  fakes::set_i32(record_, tag(field::kFsSize, 1), 2048);
  int32_t number = -1;
  ASSERT_EQ(GetParam().create("gamma", &number), 0);
  const FileSetEntry &e = *fakes::fileset(static_cast<uint16_t>(number), 1);
  EXPECT_EQ(e.fs_use_global_flag, 0);
  EXPECT_EQ(e.fs_size, 40 << 20);  // the repository's
}

TEST_P(FromRecordTest, ArgumentsAndUnknownNames) {
  int32_t number = -1;
  EXPECT_EQ(GetParam().create(nullptr, &number), TEV_E_ARGUMENT);
  EXPECT_EQ(GetParam().create("gamma", nullptr), TEV_E_ARGUMENT);
  EXPECT_EQ(GetParam().create("delta", &number), TEV_E_NOT_FOUND);
  EXPECT_EQ(number, -1);  // left as it was
  expect_nothing_created();
}

TEST_P(FromRecordTest, AFileSetThatFailsEndsTheReplayAndKeepsWhatWasCreated) {
  fakes::set_text(record_, tag(field::kFsPath, 2), home_.path().string() + "/missing/parent");
  int32_t number = 0;
  EXPECT_EQ(GetParam().create("gamma", &number), TEV_E_MKDIR);
  ASSERT_GT(number, 0);
  EXPECT_EQ(fakes::fileset_total(static_cast<uint16_t>(number)), 1);
  EXPECT_FALSE(std::filesystem::exists(dir(3)));  // not attempted
}

TEST_P(FromRecordTest, ARefusedRepositoryCreatesNoFileSet) {
  fakes::set_permission_bits(0);
  int32_t number = -1;
  EXPECT_EQ(GetParam().create("gamma", &number), TEV_E_PERMISSION);
  EXPECT_EQ(number, 0);
  expect_nothing_created();
}

}  // namespace
}  // namespace quill::testing
