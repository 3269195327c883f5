// quillctl apply, diff and audit on a temporary home: a plan from a
// configuration file, made through the library, shown in the audit trail.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "run_quillctl.h"
#include "support/temp_home.h"

namespace {

using Json = nlohmann::json;
using quill::testing::ok;
using quill::testing::quillctl;
using quill::testing::Result;
using ::testing::HasSubstr;

// Drives quillctl as a user would and reads its results back through its JSON output, exit codes
// and audit trail. SetUp makes plant1 without file sets and plant2 with two, on directories a and
// b; the expected plans build on exactly that state and on the default parameters. file() writes a
// wanted configuration, which the tests hand to apply or diff and then compare with what the home
// reports. The last tests turn to the audit trail itself, its filters and its verification.
class ApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ok({"init"});
    ok({"repo", "add", "plant1"});
    ok({"repo", "add", "plant2"});
    for (const char *d : {"a", "b"}) ASSERT_EQ(mkdir(dir(d).c_str(), 0700), 0);
    ok({"fs", "add", "plant2", dir("a")});
    ok({"fs", "add", "plant2", dir("b")});
  }
  std::string dir(const std::string &name) const { return (home_.path() / name).string(); }
  // Each call writes the same site.json, so a second call replaces the first document. The
  // temporary stream closes at the end of its statement, so the text is on disk before quillctl
  // reads it.
  std::string file(const Json &doc) const {
    const std::string path = (home_.path() / "site.json").string();
    std::ofstream(path) << doc.dump(2);
    return path;
  }
  static std::vector<std::string> lines(const Json &changes) {
    std::vector<std::string> out;
    for (const Json &c : changes) out.push_back(c["change"]);
    return out;
  }
  static size_t audit_size() { return ok({"audit", "--json"}).json()["entries"].size(); }
  // The entries of configuration changes, leaving out those of rights.
  static size_t configuration_entries() {
    const Json trail = ok({"audit", "--json"}).json();
    size_t n = 0;
    // Revoking and granting are logged under exports that start with "mirtal_", so those entries
    // add 0 and the others add 1.
    for (const Json &e : trail["entries"]) n += e["export"].get<std::string>().starts_with("mirtal_") ? 0 : 1;
    return n;
  }
  quill::testing::TempHome home_;
};

TEST_F(ApplyTest, AddsChangesAndWithPruneRemovesThenChangesNothingTheSecondTime) {
  // The file names only directory a for plant2, so file set 2 on directory b is surplus. It may go
  // only with --prune.
  const Json site = {
      {"tuning", {{"max_numpts", 2000000}}},
      {"repositories",
       {{{"name", "plant1"}, {"numpts", 20000}},
        {{"name", "plant2"}, {"filesets", {{{"fs_path", dir("a")}, {"fs_threshold", 50.5}}}}},
        {{"name", "plant3"}, {"queue_size", 3000}}}}};
  const std::string path = file(site);
  // The order matters, as the lists are compared as a whole: tuning first, then the repositories,
  // and the file set change last.
  const std::vector<std::string> plan = {"~ tuning max_numpts 1000000 -> 2000000", "~ plant1 numpts 10000 -> 20000",
                                         "+ repository plant3", "~ plant2 file set 1 threshold 80.0 -> 50.5"};

  // The plan alone changes nothing.
  const size_t before = audit_size();
  EXPECT_EQ(lines(ok({"apply", path, "--dry-run", "--json"}).json()["changes"]), plan);
  Result diff = quillctl({"diff", path});
  // diff ends with 1 when the home differs from the file and with 0 when it does not, so scripts
  // can test it.
  EXPECT_EQ(diff.exit_code, 1);
  EXPECT_THAT(diff.out, HasSubstr("- file set 2 of plant2")) << "diff shows what --prune would remove";
  EXPECT_EQ(audit_size(), before);

  Json applied = ok({"apply", path, "--json"}).json();
  // The real run must report the same steps as the dry run promised.
  EXPECT_EQ(lines(applied["changes"]), plan);
  EXPECT_EQ(applied["applied"], true);
  EXPECT_EQ(ok({"repo", "show", "plant3", "--json"}).json()["parameters"]["queue_size"]["configured"], 3000);

  // Through the exports: the audit trail has each change with before and after.
  Json numpts = Json::array();
  // Only entries with a value before the change are collected, so setting numpts for the first
  // time would not count. One entry must remain, from 10000 to 20000.
  const Json trail = ok({"audit", "--repo", "plant1", "--json"}).json();
  for (const Json &e : trail["entries"])
    if (e["field"] == "numpts" && e["before"] != "") numpts.push_back(e);
  ASSERT_EQ(numpts.size(), 1u) << ok({"audit", "--repo", "plant1"}).out;
  EXPECT_EQ(numpts[0]["before"], "10000");
  EXPECT_EQ(numpts[0]["after"], "20000");
  EXPECT_EQ(numpts[0]["export"], "tev_set_parameters_V4");  // the export apply called

  // The same file a second time finds nothing left to do, as apply works from the difference to
  // the current state.
  Json again = ok({"apply", path, "--json"}).json();
  EXPECT_EQ(again["changes"], Json::array());
  // Taken once the plain runs are over, so that any growth seen later comes from the pruning runs.
  const size_t settled = audit_size();

  // Deletions only with --prune.
  EXPECT_EQ(lines(ok({"apply", path, "--prune", "--json"}).json()["changes"]),
            std::vector<std::string>{"- file set 2 of plant2"});
  EXPECT_EQ(ok({"diff", path}).exit_code, 0);
  Json smaller = site;
  // Index 1 is plant2. Its remaining file set goes with it and gets no line of its own in the
  // plan.
  smaller["repositories"].erase(1);
  EXPECT_EQ(lines(ok({"apply", file(smaller), "--prune", "--json"}).json()["changes"]),
            std::vector<std::string>{"- repository plant2"});
  EXPECT_GT(audit_size(), settled);
  EXPECT_EQ(ok({"audit", "verify"}).exit_code, 0);
}

TEST_F(ApplyTest, AFileWrittenByConfigSaveIsAlreadyApplied) {
  // This leaves admin_store.json in the home, which diff then takes as its configuration file.
  ok({"config", "save"});
  Result diff = quillctl({"diff", (home_.path() / "admin_store.json").string()});
  EXPECT_EQ(diff.exit_code, 0) << diff.out;
  EXPECT_THAT(diff.out, HasSubstr("Nothing to change"));
}

TEST_F(ApplyTest, ARefusedStepStopsAndTheOutputSaysWhatWasAppliedAndWhatNot) {
  // Three steps in a fixed order, with the refused one in the middle: the change before it must
  // stay and the one after it must not be tried.
  const std::string path = file({{"repositories",
                                  {{{"name", "plant1"}, {"numpts", 20000}},
                                   {{"name", "plant2"}, {"queue_size", 5}},
                                   {{"name", "plant3"}}}}});
  Result r = quillctl({"apply", path});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out, HasSubstr("Applied 1 of 3 changes; stopped at: ~ plant2 queue_size 1000 -> 5"));
  EXPECT_THAT(r.out, HasSubstr("Not applied:\n  ~ plant2 queue_size 1000 -> 5\n  + repository plant3"));
  EXPECT_THAT(r.err, HasSubstr("-2"));
  // There is no rollback: the step made before the refusal stays in force.
  EXPECT_EQ(ok({"repo", "show", "plant1", "--json"}).json()["parameters"]["numpts"]["configured"], 20000);
  EXPECT_EQ(quillctl({"repo", "show", "plant3"}).exit_code, 1) << "nothing after the refused step";
}

TEST_F(ApplyTest, WithoutRightsApplyIsRefusedAndChangesNothing) {
  const std::string path = file({{"repositories", {{{"name", "plant1"}, {"numpts", 20000}}, {{"name", "plant9"}}}}});
  // Counts without the rights entries, because the revoke and grant below add entries of their own
  // and a plain audit_size() would differ.
  const size_t before = configuration_entries();
  ok({"perms", "revoke"});
  Result r = quillctl({"apply", path});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("-81 TEV_E_PERMISSION"));
  EXPECT_EQ(quillctl({"diff", path}).exit_code, 1) << "diff only reads";
  ok({"perms", "grant"});
  EXPECT_EQ(configuration_entries(), before);
  // Still the value a new repository has, so not even the first step went through.
  EXPECT_EQ(ok({"repo", "show", "plant1", "--json"}).json()["parameters"]["numpts"]["configured"], 10000);
}

TEST_F(ApplyTest, BadFilesAreUsageErrors) {
  // Text that is no JSON, a top level that is no object, a repository without a name and a number
  // given as text. All end with 2, apart from the 1 of a change that was refused.
  for (const std::string &text : {std::string("not json"), std::string("[1]"),
                                  std::string(R"({"repositories": [{"numpts": 5}]})"),
                                  std::string(R"({"repositories": [{"name": "plant1", "numpts": "many"}]})")}) {
    const std::string path = (home_.path() / "bad.json").string();
    std::ofstream(path) << text;
    EXPECT_EQ(quillctl({"apply", path}).exit_code, 2) << text;
  }
  EXPECT_EQ(quillctl({"apply", (home_.path() / "missing.json").string()}).exit_code, 2);
}

TEST_F(ApplyTest, AuditFiltersByRepositoryAndUserAndRefusesABadTime) {
  ok({"repo", "set", "plant1", "--numpts", "20000"});
  const Json trail = ok({"audit", "--repo", "plant1", "--json"}).json();
  // Without this an empty trail would let the loop below pass without checking anything.
  ASSERT_FALSE(trail["entries"].empty());
  for (const Json &e : trail["entries"])
    EXPECT_EQ(e["repository_name"], "plant1");
  // A filter that matches nothing is a success with an empty list, not an error; only a time that
  // cannot be read ends with 2.
  EXPECT_EQ(ok({"audit", "--user", "nobody-here", "--json"}).json()["entries"], Json::array());
  EXPECT_EQ(ok({"audit", "--since", "2999-01-01T00:00:00Z", "--json"}).json()["entries"], Json::array());
  EXPECT_EQ(quillctl({"audit", "--since", "yesterday"}).exit_code, 2);
  EXPECT_THAT(ok({"audit", "verify"}).out, HasSubstr("intact"));
}

TEST_F(ApplyTest, AChangeOfRightsIsInTheAuditTrail) {
  // The two commands undo each other, so the rights end as they began and the before and after
  // texts must mirror each other.
  ok({"perms", "revoke", "--rights", "read"});
  ok({"perms", "grant", "--rights", "read"});
  const Json trail = ok({"audit", "--json"}).json();
  const Json &entries = trail["entries"];
  // Guards the index below: size() - 2 would wrap with fewer than two entries.
  ASSERT_GE(entries.size(), 2u);
  // Both are references into trail, which therefore has to stay alive and unchanged until the
  // checks are done.
  const Json &revoke = entries[entries.size() - 2], &grant = entries.back();
  EXPECT_EQ(revoke["export"], "mirtal_revoke");
  EXPECT_EQ(grant["export"], "mirtal_grant");
  EXPECT_EQ(revoke["before"], grant["after"]);
  EXPECT_EQ(revoke["after"], grant["before"]);
  EXPECT_NE(revoke["before"], revoke["after"]);
  EXPECT_EQ(ok({"audit", "verify"}).exit_code, 0);
}

// The newest entries removed with a direct SQLite write: the admin store's
// anchor of the tail shows it, and verify names the first entry missing.
TEST_F(ApplyTest, AuditVerifyNamesTheFirstEntryMissingBeforeTheAnchoredTail) {
  ok({"repo", "set", "plant1", "--numpts", "20000"});  // anchors the entries before it
  // Counted before the delete, for the last check: more than two entries shows that the delete
  // took away more than one.
  const int64_t entries = static_cast<int64_t>(audit_size());
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open((home_.path() / "mirtal.db").c_str(), &db), SQLITE_OK);
  // Leaves entry 1 alone, so 2 is the first one missing and the count reported is 1.
  ASSERT_EQ(sqlite3_exec(db, "DELETE FROM audit_log WHERE id > 1", nullptr, nullptr, nullptr), SQLITE_OK);
  // Closed before quillctl opens the same database, so that this connection cannot get in its way.
  sqlite3_close(db);
  const Result text = quillctl({"audit", "verify"});
  EXPECT_EQ(text.exit_code, 1);
  EXPECT_THAT(text.out, HasSubstr("broken at entry 2: it is missing"));
  const Result json = quillctl({"audit", "verify", "--json"});
  EXPECT_EQ(json.exit_code, 1);
  EXPECT_EQ(json.json()["first_bad"], 2);
  EXPECT_EQ(json.json()["entries"], 1);
  EXPECT_GT(entries, 2);
}

}  // namespace
