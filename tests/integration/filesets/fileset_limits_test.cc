// File sets at their limits on the real stores: the last occurrence the
// record holds (113), a run that exactly fills max_filesets, the longest
// path a template gives, the create_dirs switch, plain-version time spans
// checked in the store's unit, and a record status that reads back whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ports/mirtal.h"
#include "ports/quillbase.h"
#include "quillapi/quillapi.h"
#include "ports/formats/field_tags.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

namespace {

namespace field = quill::records::field;
namespace type = quill::records::type;
namespace fsys = std::filesystem;
using quill::records::tag;

class FileSetLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tev_initialize(), 0);
    tuning_ = quill::testing::wide_tuning();
    ASSERT_EQ(tev_set_tuning_param_V4(&tuning_), 0);
    int32_t number = 0;
    ASSERT_EQ(tev_add_repository_V4(&number, "plant", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    repo_ = static_cast<int16_t>(number);
  }
  void TearDown() override { tev_uninitialize(); }

  std::string dir(const std::string &name) const { return home_.path().string() + "/" + name + "/"; }
  int16_t count() const {
    int16_t n = -1;
    EXPECT_EQ(tev_get_fsnum(repo_, &n), 0);
    return n;
  }
  // A field of occurrence k of the repository's record.
  template <class V>
  V db(uint16_t f, int16_t t, int16_t k) const {
    V v{};
    const int32_t tags[] = {tag(f, static_cast<uint16_t>(k))};
    const int16_t types[] = {t};
    int16_t errors[1] = {}, status = -1;
    RDBVALS(RepositoryRecid(static_cast<uint16_t>(repo_)), 1, tags, types, &v, errors, &status);
    EXPECT_EQ(status, 0);
    return v;
  }
  std::string db_path(int16_t k) const {
    struct Text {
      char c[256];
    };
    const Text t = db<Text>(field::kFsPath, type::kText, k);
    std::string s(t.c, 255);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  int32_t set_max_filesets(int16_t max) {
    tuning_.max_filesets = max;
    return tev_set_tuning_param_V4(&tuning_);
  }

  quill::testing::TempHome home_;
  TuningParameters tuning_{};
  int16_t repo_ = 0;
};

// File set 113 is the record's last occurrence: the add and every
// single-field setter write it, as they do for file set 1.
TEST_F(FileSetLimits, TheLastOccurrenceIsWrittenByTheAddAndTheSetters) {
  std::string run = dir("fs001");
  run.pop_back();
  ASSERT_EQ(tev_addfs_multiple_V3(repo_, run.data(), 113, 1, 0, 32, 4.5f, 120), 0);
  ASSERT_EQ(count(), 113);
  EXPECT_EQ(db_path(113), dir("fs113"));
  EXPECT_EQ(db<int32_t>(field::kFsTimespan, type::kInt32, 113), 1200);

  const float threshold = 7.5f;
  ASSERT_EQ(tev_set_fs_threshold(repo_, 113, &threshold), 0);
  EXPECT_EQ(db<float>(field::kFsThreshold, type::kReal, 113), 7.5f);
  const int32_t timespan = 333;
  ASSERT_EQ(tev_set_fs_timespan_V2(repo_, 113, &timespan), 0);
  EXPECT_EQ(db<int32_t>(field::kFsTimespan, type::kInt32, 113), 3330);
  const int16_t flag = 0;
  ASSERT_EQ(tev_set_fs_use_global_flag(repo_, 113, &flag), 0);
  EXPECT_EQ(db<int16_t>(field::kFsUseGlobalFlag, type::kInt16, 113), 0);
  std::string moved = dir("moved");
  moved.resize(256);
  ASSERT_EQ(tev_set_fs_path(repo_, 113, moved.data()), 0);
  EXPECT_EQ(db_path(113), dir("moved"));
  std::vector<TevStoreDifference> found(8);
  int32_t differences = -1;
  ASSERT_EQ(tev_compare_stores(0, found.data(), 8, &differences), 0);
  EXPECT_EQ(differences, 0);
}

// A run that brings the repository exactly to max_filesets is accepted;
// one file set more is refused before anything is made.
TEST_F(FileSetLimits, ARunThatExactlyFillsMaxFilesetsIsAccepted) {
  ASSERT_EQ(set_max_filesets(5), 0);
  std::string run = dir("fs1");
  run.pop_back();
  ASSERT_EQ(tev_addfs_multiple_V3(repo_, run.data(), 2, 1, 0, 32, 4.5f, 120), 0);
  run = dir("fs3");
  run.pop_back();
  EXPECT_EQ(tev_addfs_multiple_V3(repo_, run.data(), 3, 1, 0, 32, 4.5f, 120), 0);
  EXPECT_EQ(count(), 5);
  run = dir("fs6");
  run.pop_back();
  EXPECT_EQ(tev_addfs_multiple_V3(repo_, run.data(), 1, 1, 0, 32, 4.5f, 120), TEV_E_MAX_FILESETS);
  EXPECT_FALSE(fsys::exists(dir("fs6")));
}

// Only create_dirs 1 creates the missing directories; any other value
// refuses them with -2042 and makes nothing.
TEST_F(FileSetLimits, CreateDirsOtherThanOneRefusesMissingDirectories) {
  for (int16_t create_dirs : {int16_t{0}, int16_t{2}, int16_t{-1}}) {
    std::string run = dir("fs1");
    run.pop_back();
    EXPECT_EQ(tev_addfs_multiple_V3(repo_, run.data(), 2, create_dirs, 0, 32, 4.5f, 120), TEV_E_PROBE)
        << create_dirs;
    EXPECT_FALSE(fsys::exists(dir("fs1"))) << create_dirs;
    EXPECT_EQ(count(), 0) << create_dirs;
  }
}

// A numbered directory of exactly 255 characters (its '/' included) is
// accepted; one more character is refused with -10 before anything is
// made.
TEST_F(FileSetLimits, ATemplateGivesPathsOfUpTo255Characters) {
  const std::string base = home_.path().string() + "/";
  const std::string parent = base + std::string(255 - base.size() - 4, 'p');  // + "/f1/" is 255
  ASSERT_TRUE(fsys::create_directory(parent));
  std::string run = parent + "/f1";
  ASSERT_EQ(run.size() + 1, 255u);
  run.resize(256);
  ASSERT_EQ(tev_addfs_multiple_V3(repo_, run.data(), 1, 1, 0, 32, 4.5f, 120), 0);
  EXPECT_EQ(db_path(1), parent + "/f1/");
  std::string longer = parent + "/f10";
  longer.resize(256);
  EXPECT_EQ(tev_addfs_multiple_V3(repo_, longer.data(), 1, 1, 0, 32, 4.5f, 120), TEV_E_ARGUMENT);
  EXPECT_EQ(count(), 1);
}

// The plain versions take tenths: the limits are checked once the value
// is in the store's unit (10005 tenths is 1000, within a maximum of 1000).
TEST_F(FileSetLimits, PlainTimeSpansAreCheckedInTheStoresUnit) {
  tuning_.max_timespan = 1000;
  tuning_.min_timespan = 100;
  ASSERT_EQ(tev_set_tuning_param_V4(&tuning_), 0);
  const int32_t size = EncodeFileSetSizeToInternalFormat(32);
  struct Case {
    int32_t tenths;
    int32_t status;
  };
  const Case cases[] = {{10005, 0}, {10010, TEV_E_TIMESPAN_RANGE}, {1000, 0}, {999, TEV_E_TIMESPAN_RANGE}};
  int k = 0;
  for (const Case &c : cases) {
    std::string path = dir("single" + std::to_string(k));
    path.resize(256);
    int16_t n = 0;
    EXPECT_EQ(tev_addfs(repo_, &n, path.data(), 0, size, 4.5f, c.tenths), c.status) << c.tenths;
    std::string run = dir("run" + std::to_string(k++) + "_1");
    run.pop_back();
    ASSERT_TRUE(fsys::create_directories(run));
    run.resize(256);
    EXPECT_EQ(tev_addfs_multiple(repo_, run.data(), 1, 0, 0, size, 4.5f, c.tenths), c.status) << c.tenths;
  }
}

// A record status of -1 is stored whole and every getter gives -1.
TEST_F(FileSetLimits, ARecordStatusOfMinusOneReadsBackFromEveryGetter) {
  std::string path = dir("a");
  path.resize(256);
  int16_t fs = 0;
  ASSERT_EQ(tev_addfs_with_auto_create_dir_V3(repo_, &fs, path.data(), 0, 32, 4.5f, 120), 0);
  const int16_t minus_one = -1;
  ASSERT_EQ(tev_set_fs_record_status(repo_, fs, &minus_one), 0);
  int16_t status = 0, record_status = 0;
  EXPECT_EQ(tev_get_fs_status(repo_, fs, &status, &record_status, nullptr), 0);
  EXPECT_EQ(record_status, -1) << "tev_get_fs_status";
  for (int32_t which : {0, 1}) {
    for (auto get : {tev_get_fs_parameters, tev_get_fs_parameters_V2, tev_get_fs_parameters_V3}) {
      record_status = 0;
      EXPECT_EQ(get(which, repo_, fs, nullptr, &record_status, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr),
                0);
      EXPECT_EQ(record_status, -1) << "tev_get_fs_parameters copy " << which;
    }
  }
  FileSetSummary entries[2] = {};
  const int16_t capacity = 2;
  int16_t listed = 0;
  ASSERT_EQ(tev_get_all_filesets(repo_, &capacity, entries, &listed), 0);
  ASSERT_EQ(listed, 1);
  EXPECT_EQ(entries[0].fs_record_status, -1) << "tev_get_all_filesets";
  EXPECT_EQ(db<int16_t>(field::kFsRecordStatus, type::kInt16, fs), -1) << "the record";
}

}  // namespace
