// A repository record made in the real record database alone becomes a
// repository with its file sets in both stores, in both versions.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "support/field_set.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

// The two exports share one signature, so each test below runs once for each of them. The name
// ends up in the test's name and decides which outcome is expected where the versions differ.
struct Version {
  const char *name;
  int32_t (*create)(const char *, int32_t *);
};

// SetUp writes a record and its three file sets straight into the record database, so the admin
// store knows of no repository when a test begins.
class FromRecordTest : public ::testing::TestWithParam<Version> {
 protected:
  void SetUp() override {
    ASSERT_EQ(tev_initialize(), 0);
    TuningParameters t = wide_tuning();
    ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
    // Just the parent directory is made here. The directories fs1 to fs3 are left out, so the
    // tests can see whether the creation made them.
    fs::create_directories(home_.path() / "gamma");
    record_ = make_repository_record("gamma", 0, REPOSITORY_NOT_IN_USE);
    ASSERT_GT(record_, 0);
    // Fields are addressed by the order in which they were added, from 0: path 0, numpts 1, future
    // 2 and so on to insert size 10. A field added in the middle shifts every index used below,
    // and the type in set must match the one given to add.
    FieldSet f;
    f.add(tag(rf::kPath), rt::kText).add(tag(rf::kNumpts), rt::kInt32).add(tag(rf::kFuture), rt::kInt32);
    f.add(tag(rf::kPast), rt::kInt32).add(tag(rf::kFilesize), rt::kInt32).add(tag(rf::kTimespan), rt::kInt32);
    f.add(tag(rf::kFilesetCount), rt::kInt16).add(tag(rf::kQueueSize), rt::kInt32);
    f.add(tag(rf::kThreshold), rt::kReal)
        .add(tag(rf::kCache), rt::kInt32)
        .add(tag(rf::kInsertSize), rt::kInt32);
    f.set_text(0, (home_.path() / "gamma").string());
    // Times in the record are in tenths, and these do not divide evenly: 605 must become 60, 36005
    // becomes 3600 and 30009 becomes 3000, so the rest is dropped and not rounded up.
    f.set<int32_t>(1, 500), f.set<int32_t>(2, 605), f.set<int32_t>(3, 36005), f.set<int32_t>(4, 40);
    f.set<int32_t>(5, 30009), f.set<int16_t>(6, 3), f.set<int32_t>(7, 700), f.set<float>(8, 4.5f);
    f.set<int32_t>(9, 16), f.set<int32_t>(10, 64);
    ASSERT_EQ(f.write(record_), 0);
    ASSERT_EQ(setNumFilesets(record_, 3), 0);
    // The first file set has flag 0 and the repository's own size and timespan; the other two have
    // flag 1 and values that differ.
    const struct {
      int16_t flag;
      int32_t size, timespan;
    } occ[] = {{0, 40, 30009}, {1, 25, 6005}, {1, 30, 1234}};
    // File sets are numbered from 1 in the record, the array from 0, hence k - 1.
    for (uint16_t k = 1; k <= 3; ++k) {
      FieldSet o;
      o.add(tag(rf::kFsPath, k), rt::kText).add(tag(rf::kFsUseGlobalFlag, k), rt::kInt16);
      o.add(tag(rf::kFsSize, k), rt::kInt32).add(tag(rf::kFsThreshold, k), rt::kReal);
      o.add(tag(rf::kFsTimespan, k), rt::kInt32);
      o.set_text(0, dir(k));
      o.set<int16_t>(1, occ[k - 1].flag), o.set<int32_t>(2, occ[k - 1].size), o.set<float>(3, 2.5f);
      o.set<int32_t>(4, occ[k - 1].timespan);
      ASSERT_EQ(o.write(record_), 0);
    }
  }
  void TearDown() override { tev_uninitialize(); }

  std::string dir(int k) const { return (home_.path() / "gamma" / ("fs" + std::to_string(k))).string(); }

  // Starts at -1, so a count that was never filled in cannot be taken for an empty store.
  static int16_t repositories() {
    int16_t n = -1;
    EXPECT_EQ(GetVIRAvizOdozeHeader(nullptr, nullptr, &n, nullptr, nullptr), 0);
    return n;
  }

  TempHome home_;
  int32_t record_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Versions, FromRecordTest,
                         ::testing::Values(Version{"V1", tev_create_repository_from_obx_record},
                                           Version{"V3", tev_create_repository_from_obx_record_V3}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST_P(FromRecordTest, TheRecordBecomesARepositoryWithItsThreeFileSets) {
  int32_t number = 0;
  ASSERT_EQ(GetParam().create("gamma", &number), 0);
  ASSERT_GT(number, 0);
  int32_t numpts = 0, future = 0, past = 0, filesize = 0, timespan = 0;
  ASSERT_EQ(tev_get_parameters_V3(1, number, nullptr, nullptr, nullptr, &numpts, nullptr, &future, &past,
                                  &filesize, nullptr, &timespan, nullptr, nullptr),
            0);
  EXPECT_EQ(numpts, 500);
  EXPECT_EQ(future, 60);
  EXPECT_EQ(past, 3600);
  EXPECT_EQ(filesize, 40);
  EXPECT_EQ(timespan, 3000);

  int16_t count = 0;
  ASSERT_EQ(tev_get_fsnum(static_cast<int16_t>(number), &count), 0);
  ASSERT_EQ(count, 3);
  const struct {
    int16_t flag;
    int32_t size, timespan;
  } expected[] = {{0, 40, 3000}, {1, 25, 600}, {1, 30, 123}};
  // The timespans come back divided by ten, 1234 as 123. The sizes are the same in the export and
  // in the record.
  for (int16_t k = 1; k <= 3; ++k) {
    int16_t flag = -1;
    int32_t size = 0, ts = 0;
    ASSERT_EQ(tev_get_fs_use_global_flag(static_cast<int16_t>(number), k, &flag), 0);
    ASSERT_EQ(tev_get_fs_size_V3(static_cast<int16_t>(number), k, nullptr, &size), 0);
    ASSERT_EQ(tev_get_fs_timespan_V2(static_cast<int16_t>(number), k, nullptr, &ts), 0);
    EXPECT_EQ(flag, expected[k - 1].flag) << k;
    EXPECT_EQ(size, expected[k - 1].size) << k;
    EXPECT_EQ(ts, expected[k - 1].timespan) << k;
    EXPECT_TRUE(fs::is_directory(dir(k)));
    FieldSet o;
    o.add(tag(rf::kFsUseGlobalFlag, static_cast<uint16_t>(k)), rt::kInt16);
    o.add(tag(rf::kFsSize, static_cast<uint16_t>(k)), rt::kInt32);
    ASSERT_EQ(o.read(record_), 0);
    EXPECT_EQ(o.get<int16_t>(0), expected[k - 1].flag);
    EXPECT_EQ(o.get<int32_t>(1), expected[k - 1].size);
  }
  // The creation has to adopt the record it was given and not make a second one.
  EXPECT_EQ(RepositoryRecid(static_cast<uint16_t>(number)), record_);

  // Every entry of the creation, its file sets' included, names the export
  // the caller called.
  const std::string exported =
      std::string("tev_create_repository_from_obx_record") + (std::string(GetParam().name) == "V3" ? "_V3" : "");
  std::vector<TevAuditEntry> trail(512);
  int32_t n = 0;
  // Everything but the repository number stays zero, so the trail is narrowed by repository alone.
  TevAuditQuery of_repository{};
  of_repository.repository_number = number;
  ASSERT_EQ(tev_audit_read(&of_repository, 0, static_cast<int32_t>(trail.size()), trail.data(), &n), 0);
  std::set<int32_t> filesets;
  for (int32_t k = 0; k < n; ++k) {
    EXPECT_EQ(trail[static_cast<size_t>(k)].export_name, exported) << trail[static_cast<size_t>(k)].field;
    filesets.insert(trail[static_cast<size_t>(k)].fileset_number);
  }
  // A set, because a file set may have several entries. The 0 stands for the entries of the
  // repository itself.
  EXPECT_EQ(filesets, (std::set<int32_t>{0, 1, 2, 3}));
}

// Each version gets a record that it must refuse: V1 a file set size it cannot encode, V3 a path
// that is too long.
TEST_P(FromRecordTest, ARecordThatCannotBeReplayedLeavesBothStoresUnchanged) {
  const bool v1 = std::string(GetParam().name) == "V1";
  // Comes to 251 characters whatever the home is: with a home of 20, that is 20 + 1 + 230. The
  // home itself must not be longer than 250.
  const std::string long_path =
      home_.path().string() + "/" + std::string(250 - home_.path().string().size(), 'p');
  FieldSet f;
  f.add(tag(rf::kPath), rt::kText).add(tag(rf::kFsSize, 3), rt::kInt32);
  // Both fields are read first because write() stores both, and the one that is not altered must
  // keep its value.
  ASSERT_EQ(f.read(record_), 0);
  if (v1) {
    // The bad size is in the last file set, so the refusal has to come before the first one is
    // made; the check on dir(1) below shows that.
    f.set<int32_t>(1, 2048);
  } else {
    f.set_text(0, long_path);
  }
  ASSERT_EQ(f.write(record_), 0);
  // Set to -1 so that the 0 expected afterwards proves that the failed call wrote it.
  int32_t number = -1;
  EXPECT_EQ(GetParam().create("gamma", &number), v1 ? TEV_E_SIZE_ENCODING : TEV_E_ARGUMENT);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(repositories(), 0);
  EXPECT_FALSE(fs::exists(dir(1)));
  int16_t status = -1;
  ASSERT_EQ(getReposStatus(record_, &status), 0);
  EXPECT_EQ(status, REPOSITORY_NOT_IN_USE);
}

}  // namespace
}  // namespace quill::testing
