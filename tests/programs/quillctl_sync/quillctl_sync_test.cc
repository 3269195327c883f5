// quillctl sync load|write and repo import on a fresh home with a real
// archive.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "programs/quillctl/run_quillctl.h"
#include "support/field_set.h"
#include "support/temp_home.h"

namespace quill::testing {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

Result ok(const std::vector<std::string> &args) {
  Result r = quillctl(args);
  EXPECT_EQ(r.exit_code, 0) << ::testing::PrintToString(args) << "\n" << r.out << r.err;
  return r;
}

class QuillctlSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ok({"init"});
    ok({"repo", "add", "plant1", "--path", (home_.path() / "plant1").string(), "--queue-size", "2000"});
    std::filesystem::create_directories(home_.path() / "plant1");
    ok({"fs", "add-run", "plant1", (home_.path() / "plant1" / "fs001").string(), "--count", "2", "--create"});
  }
  void TearDown() override { quillctl({"archive", "stop", "plant1"}); }

  Json pending() { return ok({"repo", "show", "plant1", "--json"}).json()["pending"]; }

  TempHome home_;
};

TEST_F(QuillctlSyncTest, AChangeTakenOverByARestartedArchiveIsNoLongerPendingAfterALoad) {
  ok({"archive", "run", "plant1"});
  ok({"repo", "set", "plant1", "--queue-size", "3000"});
  EXPECT_EQ(pending(), Json::array({"queue_size"}));
  ok({"archive", "stop", "plant1"});
  ok({"archive", "run", "plant1"});
  EXPECT_EQ(pending(), Json::array({"queue_size"}));  // taken over, not yet loaded

  const Json loaded = ok({"sync", "load", "--json"}).json();
  EXPECT_EQ(loaded["changed"], true);
  EXPECT_EQ(loaded["repositories"][0]["done"], true);
  EXPECT_EQ(pending(), Json::array());
  EXPECT_EQ(ok({"fs", "show", "plant1", "1", "--json"}).json()["pending"], Json::array());

  ok({"repo", "set", "plant1", "--past", "30"});
  EXPECT_THAT(ok({"sync", "write", "plant1"}).out, HasSubstr("limits taken over"));
  const Json written = ok({"sync", "write", "--json"}).json();
  EXPECT_EQ(written["repositories"][0]["done"], true);
}

TEST_F(QuillctlSyncTest, WithoutARunningArchiveTheOneRepositoryLoadSaysWhy) {
  EXPECT_THAT(ok({"sync", "load"}).out, HasSubstr("archive not running: values kept"));
  const Result r = quillctl({"sync", "load", "plant1", "--json"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.json()["error"]["name"], "TEVUSER_E_NOT_RUNNING");
  EXPECT_THAT(r.err, HasSubstr("archive library: no archive answers"));
}

TEST_F(QuillctlSyncTest, RepoImportMakesTheRepositoryOfARecord) {
  const int32_t record = make_repository_record("plant9", 0, 0);
  ASSERT_GT(record, 0);
  FieldSet f;
  f.add(tag(rf::kPath), rt::kText).add(tag(rf::kNumpts), rt::kInt32).add(tag(rf::kQueueSize), rt::kInt32);
  f.add(tag(rf::kFilesize), rt::kInt32)
      .add(tag(rf::kThreshold), rt::kReal)
      .add(tag(rf::kTimespan), rt::kInt32);
  f.add(tag(rf::kCache), rt::kInt32).add(tag(rf::kInsertSize), rt::kInt32).add(tag(rf::kFuture), rt::kInt32);
  f.add(tag(rf::kPast), rt::kInt32);
  f.set_text(0, (home_.path() / "plant9").string());
  f.set<int32_t>(1, 500), f.set<int32_t>(2, 700), f.set<int32_t>(3, 64), f.set<float>(4, 1.5f);
  f.set<int32_t>(5, 36000), f.set<int32_t>(6, 16), f.set<int32_t>(7, 64), f.set<int32_t>(8, 600);
  f.set<int32_t>(9, 1200);
  ASSERT_EQ(f.write(record), 0);

  const Json made = ok({"repo", "import", "plant9", "--json"}).json();
  EXPECT_EQ(made["repository"]["number"], 2);
  EXPECT_EQ(made["filesets"], 0);
  const Json shown = ok({"repo", "show", "plant9", "--json"}).json();
  EXPECT_EQ(shown["name"], "plant9");

  const Result again = quillctl({"repo", "import", "plant8", "--v1", "--json"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.json()["error"]["status"], -3);
  EXPECT_THAT(again.err, HasSubstr("no record named plant8"));
}

}  // namespace
}  // namespace quill::testing
