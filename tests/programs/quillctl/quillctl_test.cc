// quillctl_test.cc - the quillctl binary run as a person or a script would
// run it, each test on a fresh temporary home.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "run_quillctl.h"
#include "support/temp_home.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;

using quill::testing::ok;
using quill::testing::quillctl;
using quill::testing::Result;
using quill::testing::slurp;

// Runs quillctl one process at a time and judges it by exit code, messages and JSON output, so
// state passes from one step to the next only through the files in the home. ok() is used where a
// run should succeed, quillctl() where the exit code or a failure is itself examined. Across the
// tests, 1 means the request was refused or a check failed, 2 that the command line cannot be
// acted on, and 3 that the home cannot be used. A test usually follows a refusal by reading the
// state back, to show that nothing changed.
class QuillctlTest : public ::testing::Test {
 protected:
  void SetUp() override { ok({"init"}); }
  quill::testing::TempHome home_;
};

// Leaves out the init step, for tests in which init itself, its absence, or help without a usable
// home is the subject.
class QuillctlFreshHomeTest : public ::testing::Test {
 protected:
  quill::testing::TempHome home_;
};

TEST_F(QuillctlFreshHomeTest, InitCreatesTheHomeSetsTheLimitsOnceAndStatusReportsIt) {
  // Neither `site` nor `quill` exists yet, so init has to create the parent directory as well.
  const std::string dir = (home_.path() / "site" / "quill").string();
  Result first = ok({"init", "--home", dir});
  EXPECT_THAT(first.out, HasSubstr("Created the quill home"));
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // The mask drops the file type bits. 03770 is setgid plus sticky plus full access for owner and
  // group: new files take the directory's group, members cannot delete each other's files, and
  // others get nothing.
  EXPECT_EQ(st.st_mode & 07777, 03770u);

  // Here --home stands before the command, elsewhere after it; both positions have to work.
  Json tuning = ok({"--home", dir, "tuning", "show", "--json"}).json();
  EXPECT_EQ(tuning["limits"]["queue_size"]["min"], 100);
  EXPECT_EQ(tuning["limits"]["filesize"]["unit"], "MiB");
  EXPECT_EQ(tuning["max_filesets"], 113);

  // A value that differs from the default makes a second init visible if it wrote the limits
  // again: 777 would be lost.
  ok({"tuning", "set", "--home", dir, "default_numpts=777"});
  Result again = ok({"init", "--home", dir});
  EXPECT_THAT(again.out, HasSubstr("already initialised; nothing changed"));
  EXPECT_EQ(ok({"tuning", "show", "--json", "--home", dir}).json()["limits"]["numpts"]["default"], 777);

  Json status = ok({"status", "--json", "--home", dir}).json();
  EXPECT_EQ(status["home"], dir);
  EXPECT_EQ(status["initialised"], true);
  EXPECT_EQ(status["library_version"], 0);
  EXPECT_EQ(status["repository_count"], 0);
  EXPECT_FALSE(status["files"].empty());
}

TEST_F(QuillctlFreshHomeTest, CommandsNeedAnInitialisedHome) {
  // Looking at a missing home must not create it, which the exists() check below confirms.
  Result missing = quillctl({"repo", "list", "--home", (home_.path() / "nowhere").string()});
  EXPECT_EQ(missing.exit_code, 3);
  EXPECT_THAT(missing.err, HasSubstr("quillctl init"));
  EXPECT_FALSE(std::filesystem::exists(home_.path() / "nowhere"));

  // The home exists but holds no stores (a mistyped --home naming some
  // directory): every command but init stops without writing into it.
  const std::vector<std::vector<std::string>> commands = {{"status"},
                                                          {"tuning", "show"},
                                                          {"tuning", "set", "max_numpts=5"},
                                                          {"repo", "list"},
                                                          {"repo", "add", "alpha"},
                                                          {"repo", "delete", "alpha"},
                                                          {"config", "save"},
                                                          {"config", "reload"},
                                                          {"perms", "list"},
                                                          {"perms", "grant"},
                                                          {"events"},
                                                          {"doctor"}};
  for (const std::vector<std::string> &c : commands) {
    // No --home is given, so these runs act on the fixture's home, and the emptiness check after
    // the loop covers them all at once.
    Result r = quillctl(c);
    EXPECT_EQ(r.exit_code, 3) << ::testing::PrintToString(c);
    EXPECT_THAT(r.err, HasSubstr("not initialised")) << ::testing::PrintToString(c);
  }
  EXPECT_TRUE(std::filesystem::is_empty(home_.path()));
}

TEST_F(QuillctlTest, TuningSetChangesNamedFieldsAndRefusesNonsense) {
  // Four assignments go in one call, and each must land in its own field; the maximum queue size,
  // not named here, has to keep its value.
  Result set = ok({"tuning", "set", "min_queue_size=200", "default_queue_size=2000", "max_threshold=99.5",
                   "hp_text_1=plant A"});
  EXPECT_THAT(set.out, HasSubstr("min_queue_size"));
  Json t = ok({"tuning", "show", "--json"}).json();
  EXPECT_EQ(t["limits"]["queue_size"]["min"], 200);
  EXPECT_EQ(t["limits"]["queue_size"]["default"], 2000);
  EXPECT_EQ(t["limits"]["queue_size"]["max"], 100000);  // untouched
  EXPECT_DOUBLE_EQ(t["limits"]["threshold"]["max"].get<double>(), 99.5);
  EXPECT_EQ(t["hp_text_1"], "plant A");
  // Reals are shown as given, and a change in their seventh digit shows.
  EXPECT_THAT(ok({"tuning", "set", "min_threshold=0.1"}).out, ::testing::EndsWith(" 0.1\n"));
  // Compared exactly on purpose: 0.1 held as a 32-bit float and widened to double would read
  // 0.10000000149 and fail.
  EXPECT_EQ(ok({"tuning", "show", "--json"}).json()["limits"]["threshold"]["min"], 0.1);
  // The line ends with the old value and then the new one. Printed with six significant digits,
  // both would read 0.1 and the change would be invisible.
  EXPECT_THAT(ok({"tuning", "set", "min_threshold=0.10000001"}).out,
              ::testing::MatchesRegex(".* 0\\.1 +0\\.10000001\n"));
  // Taken again after the threshold changes, as the state that the refused calls below must leave
  // untouched.
  t = ok({"tuning", "show", "--json"}).json();

  // Exit code 2 goes with text that cannot be a value of the field, 1 with a proper value that
  // conflicts with the other limits, such as max_cache -1 under min_cache 0.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string says;
  } cases[] = {
      {{"tuning", "set", "max_nothing=1"}, 2, "there is no tuning field 'max_nothing'"},
      {{"tuning", "set", "max_numpts=lots"}, 2, "is not a whole number"},
      {{"tuning", "set", "max_filesets=40000"}, 2, "is outside -32768 to 32767"},
      {{"tuning", "set", "max_threshold=inf"}, 2, "is not a finite number"},
      {{"tuning", "set", "max_cache"}, 2, "is not FIELD=VALUE"},
      {{"tuning", "set", "max_cache=-1"}, 1, "max_cache -1 is below min_cache 0; nothing changed"},
      {{"tuning", "set", "default_past=-5"}, 1, "default_past -5 lies outside"},
  };
  for (const Case &c : cases) {
    Result r = quillctl(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args.back();
    EXPECT_THAT(r.err, HasSubstr(c.says)) << c.args.back();
  }
  // Comparing the whole document also catches a refused call that altered some other field.
  EXPECT_EQ(ok({"tuning", "show", "--json"}).json(), t);
}

TEST_F(QuillctlTest, RepositoryLifecycleThroughEveryRepoCommand) {
  const std::string path = (home_.path() / "alpha").string();
  Result add = ok({"repo", "add", "alpha", "--path", path, "--queue-size", "2000", "--threshold", "50.5",
                   "--empty-filesets", "2"});
  EXPECT_THAT(add.out, HasSubstr("Added repository alpha as number 1"));
  ok({"repo", "add", "beta"});

  Json shown = ok({"repo", "show", "alpha", "--json"}).json();
  EXPECT_EQ(shown["number"], 1);
  EXPECT_EQ(shown["status_text"], "created");
  // The path was given without a closing slash and is kept with one; the backup path was not given
  // and is derived from it.
  EXPECT_EQ(shown["parameters"]["path"]["configured"], path + "/");
  EXPECT_EQ(shown["parameters"]["backup_path"]["configured"], path + "/backup/");
  EXPECT_EQ(shown["parameters"]["queue_size"]["configured"], 2000);
  EXPECT_EQ(shown["parameters"]["queue_size"]["unit"], "entries");
  // A new repository has nothing waiting, so a value given at creation is in effect at once.
  EXPECT_DOUBLE_EQ(shown["parameters"]["threshold"]["in_effect"].get<double>(), 50.5);
  EXPECT_EQ(shown["parameters"]["empty_filesets"]["configured"], 2);
  EXPECT_EQ(shown["parameters"]["numpts"]["configured"], 10000);  // tuning default
  EXPECT_EQ(shown["pending"], Json::array());

  // A change is configured at once and pending until the archive takes it over.
  Result set = ok({"repo", "set", "1", "--numpts", "500", "--filesize", "128"});
  EXPECT_THAT(set.out, HasSubstr("numpts"));
  // The change was addressed by number 1 and is read back by name; both must reach the same
  // repository.
  shown = ok({"repo", "show", "alpha", "--json"}).json();
  EXPECT_EQ(shown["parameters"]["numpts"]["configured"], 500);
  EXPECT_EQ(shown["parameters"]["numpts"]["in_effect"], 10000);
  EXPECT_EQ(shown["parameters"]["numpts"]["pending"], true);
  EXPECT_EQ(shown["parameters"]["filesize"]["configured"], 128);
  // filesize was set in the same call but is not listed, so `pending` cannot be read as a list of
  // everything the last call set.
  EXPECT_EQ(shown["pending"], Json::array({"numpts"}));
  Result table = ok({"repo", "show", "alpha"});
  EXPECT_THAT(table.out, HasSubstr("* pending"));

  // Deleting only marks a repository: alpha stays in the list as number 1 with its pending change,
  // while the renamed one keeps its second place.
  ok({"repo", "rename", "beta", "gamma"});
  ok({"repo", "delete", "alpha"});
  Json list = ok({"repo", "list", "--json"}).json();
  // The size is asserted, not just expected, because the lines below index both entries.
  ASSERT_EQ(list["repositories"].size(), 2u);
  EXPECT_EQ(list["repositories"][0]["name"], "alpha");
  EXPECT_EQ(list["repositories"][0]["status_text"], "deleted");
  EXPECT_EQ(list["repositories"][0]["pending"], Json::array({"numpts"}));
  EXPECT_EQ(list["repositories"][1]["name"], "gamma");

  ok({"repo", "restore", "alpha"});
  // Restoring does not bring back the earlier text: it was `created` before the deletion and is
  // `in use` now.
  EXPECT_EQ(ok({"repo", "show", "alpha", "--json"}).json()["status_text"], "in use");
  // Restoring twice is no error; the second call only reports that there was nothing to do.
  EXPECT_THAT(ok({"repo", "restore", "alpha"}).out, HasSubstr("is not deleted"));
  EXPECT_THAT(ok({"repo", "list"}).out, HasSubstr("gamma"));
}

// Every number option of repo add and repo set reaches its own
// parameter: each takes a value no other option takes, in both commands.
TEST_F(QuillctlTest, EveryParameterOptionReachesItsOwnParameter) {
  // `key` is the name in the JSON output and `option` the one on the command line; they differ in
  // more than the dashes, as in queue_size and --queue-size.
  struct Case {
    const char *key, *option;
    double created, changed;
  };
  const Case cases[] = {
      {"numpts", "--numpts", 12345, 23456},     {"queue_size", "--queue-size", 4321, 5432},
      {"future", "--future", 700, 800},         {"past", "--past", 90000, 91000},
      {"filesize", "--filesize", 100, 200},     {"threshold", "--threshold", 12.5, 13.5},
      {"timespan", "--timespan", 7200, 7300},   {"cache", "--cache", 555, 666},
      {"insert_size", "--insert-size", 77, 88}, {"empty_filesets", "--empty-filesets", 3, 4},
  };
  // The pointer to member selects which column is used, so one helper serves both add and set.
  // `args` is a copy and can be extended freely.
  auto with = [&](std::vector<std::string> args, double Case::*value) {
    for (const Case &c : cases) {
      args.push_back(c.option);
      std::ostringstream text;
      // A stream writes 12345 and 12.5 the way a user would type them. It keeps six significant
      // digits, so a test value such as 1234567 would turn into 1.23457e+06 and must not be added
      // here.
      text << c.*value;
      args.push_back(text.str());
    }
    return args;
  };
  // Reads the configured value and not the one in effect, because a change made by repo set can
  // still be pending.
  auto expect = [&](double Case::*value, const char *when) {
    const Json shown = ok({"repo", "show", "alpha", "--json"}).json();
    for (const Case &c : cases)
      EXPECT_DOUBLE_EQ(shown["parameters"][c.key]["configured"].get<double>(), c.*value)
          << when << " " << c.key;
  };
  ok(with({"repo", "add", "alpha"}, &Case::created));
  expect(&Case::created, "created");
  // Each changed value differs from the created one, so an option that set ignores shows up as the
  // old number.
  ok(with({"repo", "set", "alpha"}, &Case::changed));
  expect(&Case::changed, "changed");
}

TEST_F(QuillctlTest, FileSetsThroughEveryFsCommand) {
  const std::string base = home_.path().string() + "/plant";
  ok({"repo", "add", "plant", "--path", base, "--filesize", "64"});
  // The repository was added with a path that did not exist; the directory is made here, before
  // --create puts file set directories into it.
  std::filesystem::create_directory(base);

  // The run counts upward from the number at the end of the first path: fs001 with a count of 3
  // gives fs001, fs002 and fs003.
  Json run = ok({"fs", "add-run", "plant", base + "/fs001", "--count", "3", "--create", "--json"}).json();
  ASSERT_EQ(run["added"].size(), 3u);
  EXPECT_EQ(run["added"][2]["path"], base + "/fs003/");
  EXPECT_TRUE(std::filesystem::is_directory(base + "/fs003"));
  Json added = ok({"fs", "add", "plant", base + "/own", "--create", "--size", "32", "--threshold", "1.5",
                   "--timespan", "600", "--json"})
                   .json();
  EXPECT_EQ(added["added"][0]["number"], 4);
  EXPECT_EQ(ok({"repo", "show", "plant", "--json"}).json()["filesets"], 4);

  Json shown = ok({"fs", "show", "plant", "4", "--json"}).json();
  EXPECT_EQ(shown["fields"]["size"]["configured"], 32);
  // This file set was added with its own size, threshold and timespan, yet the flag is 1; do not
  // read 1 as a sign that the repository's values apply.
  EXPECT_EQ(shown["use_global_flag"], 1);
  // File set 1 was given no size, so the 64 of the repository's --filesize is in effect for it.
  EXPECT_EQ(ok({"fs", "show", "plant", "1", "--json"}).json()["fields"]["size"]["in_effect"], 64);

  ok({"fs", "set", "plant", "4", "--size", "128", "--record-status", "1"});
  shown = ok({"fs", "show", "plant", "4", "--json"}).json();
  EXPECT_EQ(shown["fields"]["size"]["configured"], 128);
  // As with repositories, a new size waits: 128 is configured while 32, from creation, still
  // applies. The record status set in the same call does not appear as pending.
  EXPECT_EQ(shown["fields"]["size"]["in_effect"], 32);
  EXPECT_EQ(shown["pending"], Json::array({"size"}));
  EXPECT_THAT(ok({"fs", "show", "plant", "4"}).out, HasSubstr("* pending"));

  // Never used: removed, and the file sets above move down for good, so
  // that without a terminal it needs --yes.
  const Result unconfirmed = quillctl({"fs", "delete", "plant", "2"});
  EXPECT_EQ(unconfirmed.exit_code, 2);
  EXPECT_THAT(unconfirmed.err, HasSubstr("give --yes"));
  EXPECT_EQ(ok({"fs", "list", "plant", "--json"}).json()["filesets"].size(), 4u) << "nothing changed";
  EXPECT_THAT(ok({"fs", "delete", "plant", "2", "--yes"}).out, HasSubstr("removed"));
  Json list = ok({"fs", "list", "plant", "--json"}).json();
  // With number 2 gone, the former 3 and 4 are now 2 and 3, so the list reads fs001, fs003, own.
  ASSERT_EQ(list["filesets"].size(), 3u);
  EXPECT_EQ(list["filesets"][1]["path"], base + "/fs003/");
  // A file set without a start time gives null, not a date in 1970.
  EXPECT_EQ(list["filesets"][2]["start_time"], nullptr);
  // Number 3 is now `own`, whose record status was set to 1 above. It is only marked deleted, so
  // it needs no --yes and can be restored.
  EXPECT_THAT(ok({"fs", "delete", "plant", "3"}).out, HasSubstr("marked deleted"));
  EXPECT_THAT(ok({"fs", "restore", "plant", "3"}).out, HasSubstr("restored"));

  // Each temporary stream closes at the end of its statement, so the bytes are on disk before
  // quillctl runs.
  for (const char *f : {"arc.dat", "arc.byte"}) std::ofstream(base + "/fs001/" + f) << "12345";
  // arc.key is still absent, so the command fails but must still report the sizes it could read.
  // Once the file exists, the same command succeeds.
  Result sizes = quillctl({"fs", "sizes", "plant", "1"});
  EXPECT_EQ(sizes.exit_code, 1);
  EXPECT_THAT(sizes.err, HasSubstr("arc.byte 5 bytes"));
  std::ofstream(base + "/fs001/arc.key") << "1";
  EXPECT_EQ(ok({"fs", "sizes", "plant", "1", "--json"}).json()["arc.key"], 1);
  EXPECT_EQ(ok({"fs", "check-status", "plant", "1", "--json"}).json()["checks"][0]["time"],
            "1970-01-01T00:00:00Z");  // never checked; in the one time style

  // Refusals: the status, and what to do.
  Result missing = quillctl({"fs", "add-run", "plant", base + "/x1", "--count", "2"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_THAT(missing.err, HasSubstr("--create"));
  // Own values and the repository's values exclude each other, which is a usage error (2). An
  // unknown file set number is a refusal (1), and a set without options is again a usage error.
  EXPECT_EQ(quillctl({"fs", "add", "plant", base + "/y", "--size", "3", "--repository-values"}).exit_code, 2);
  EXPECT_EQ(quillctl({"fs", "show", "plant", "9"}).exit_code, 1);
  EXPECT_EQ(quillctl({"fs", "set", "plant", "1"}).exit_code, 2);
}

TEST_F(QuillctlTest, RefusalsNameTheStatusAndSayWhatIsWrong) {
  ok({"repo", "add", "alpha"});
  // Rows with exit code 1 expect a numeric status in the message. Rows with 2 concern the command
  // line itself and expect only an explanation, or the nearest known name for a misspelt one.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> says;
  } cases[] = {
      {{"repo", "add", "beta", "--queue-size", "50"},
       1,
       {"-2046 TEV_E_QUEUE_SIZE_RANGE", "queue size 50 is below the minimum 100"}},
      {{"repo", "set", "alpha", "--numpts", "2000000"},
       1,
       {"-2045 TEV_E_NUMPTS_RANGE", "number of points 2000000 is above the maximum 1000000"}},
      {{"repo", "set", "alpha", "--threshold", "nan"}, 1, {"-2050", "is not a number"}},
      {{"repo", "show", "nosuch"}, 1, {"-3 TEV_E_NOT_FOUND", "no repository named 'nosuch'"}},
      {{"repo", "delete", "7"}, 1, {"-3 TEV_E_NOT_FOUND", "no repository number 7"}},
      {{"repo", "add", "alpha"}, 1, {"-7 TEV_E_EXISTS"}},
      {{"repo", "add", "a_name_of_20_chars__"}, 1, {"-10 TEV_E_ARGUMENT", "at most 15"}},
      {{"repo", "rename", "alpha", "alpha_renamed_too_long"}, 1, {"-10", "at most 15"}},
      {{"repo", "set", "alpha"}, 2, {"nothing to change"}},
      {{"repo", "add", "beta", "--path", "C:\\data\\beta"}, 2, {"is a Windows path"}},
      {{"repo", "set", "alpha", "--backup-path", "/data/alpha "}, 2, {"ends with a blank"}},
      {{"repo", "add"}, 2, {"NAME"}},
      {{"repo", "add", "beta", "--numpts", "many"}, 2, {"--numpts"}},
      {{"repo", "list", "--home", ""}, 2, {"--home is empty"}},  // not $QUILL_HOME instead
      {{"frobnicate"}, 2, {"'quillctl' has no command 'frobnicate'"}},
      {{"repo", "lst"}, 2, {"'quillctl repo' has no command 'lst'; did you mean 'list'?"}},
      {{"repo", "add", "beta", "--numpt", "5"},
       2,
       {"'quillctl repo add' has no option '--numpt'; did you mean '--numpts'?"}},
  };
  for (const Case &c : cases) {
    Result r = quillctl(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << ::testing::PrintToString(c.args) << r.err;
    // Every listed fragment must appear, so a row can ask for both the status and the sentence
    // that explains it.
    for (const std::string &s : c.says) EXPECT_THAT(r.err, HasSubstr(s)) << ::testing::PrintToString(c.args);
  }
  Json list = ok({"repo", "list", "--json"}).json();
  ASSERT_EQ(list["repositories"].size(), 1u);  // nothing refused was added
  // The refused `repo set` calls on alpha must not leave a half-made change waiting.
  EXPECT_EQ(ok({"repo", "show", "alpha", "--json"}).json()["pending"], Json::array());

  // With --json the failure itself is a document, carrying the same status number and name as the
  // text form.
  Result json_error = quillctl({"repo", "show", "nosuch", "--json"});
  EXPECT_EQ(json_error.exit_code, 1);
  EXPECT_EQ(json_error.json()["error"]["status"], -3);
  EXPECT_EQ(json_error.json()["error"]["name"], "TEV_E_NOT_FOUND");

  // Whatever the failure, --json gets one document of the same shape.
  const std::string nowhere = (home_.path() / "nowhere").string();
  const std::vector<std::vector<std::string>> failing = {{"repo", "show", "--json"},
                                                         {"repo", "list", "--json", "extra"},
                                                         {"status", "--json", "--home", nowhere}};
  for (const std::vector<std::string> &c : failing) {
    Result r = quillctl(c);
    ASSERT_NE(r.exit_code, 0) << ::testing::PrintToString(c);
    const Json error = r.json()["error"];
    EXPECT_EQ(error["exit_code"], r.exit_code) << ::testing::PrintToString(c);
    // contains() has to come first: operator[] on a const Json is undefined for a missing key. The
    // status is present but null here, because these failures have no status number, unlike the -3
    // above.
    EXPECT_TRUE(error.contains("status") && error["status"].is_null());
    EXPECT_TRUE(error.contains("name") && error["message"].is_string());
  }
}

TEST_F(QuillctlTest, AUserWithoutRightsIsRefusedAndTheRefusalIsLogged) {
  Json perms = ok({"perms", "list", "--json"}).json();
  ASSERT_FALSE(perms["permissions"].empty());
  // Whoever runs init may configure from the start, which the other tests rely on when they add
  // repositories.
  EXPECT_EQ(perms["permissions"][0]["may_configure"], true);

  // Without a name, revoke applies to the user running it, so the next command is refused.
  ok({"perms", "revoke"});
  Result refused = quillctl({"repo", "add", "alpha"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.err, HasSubstr("-81 TEV_E_PERMISSION"));
  EXPECT_THAT(refused.err, HasSubstr("quillctl perms grant"));
  Json events = ok({"events", "--json"}).json()["events"];
  ASSERT_FALSE(events.empty());
  // The refusal must be the newest entry, as the log is read from its end.
  EXPECT_EQ(events.back()["event"], 17);
  EXPECT_EQ(events.back()["event_text"], "permission denied");
  EXPECT_EQ(ok({"repo", "list", "--json"}).json()["repositories"], Json::array());  // reads work

  // grant must work for a user who has just lost the right to configure; otherwise nobody could
  // undo the revoke above.
  ok({"perms", "grant"});
  ok({"repo", "add", "alpha"});
  auto refusals = [](const Json &log) {
    return std::count_if(log.begin(), log.end(), [](const Json &e) { return e["event"] == 17; });
  };
  // Counted over the whole log: one refused command makes one entry, and the grant and the
  // successful add make no more of them.
  EXPECT_EQ(refusals(ok({"events", "--json"}).json()["events"]), 1);
}

TEST_F(QuillctlTest, NumbersAreDecimalAndHeldToTheWidthTheirFieldStores) {
  ok({"repo", "add", "alpha"});
  // Leading zeros must not switch to octal: 0500 would become 320, 0200 would become 128, and 08
  // is not octal at all.
  ok({"repo", "set", "alpha", "--numpts", "0500", "--queue-size", "0200", "--cache", "08"});
  Json p = ok({"repo", "show", "alpha", "--json"}).json()["parameters"];
  EXPECT_EQ(p["numpts"]["configured"], 500);
  EXPECT_EQ(p["queue_size"]["configured"], 200);
  EXPECT_EQ(p["cache"]["configured"], 8);

  // These are the two ends of a signed 16-bit field; both must be accepted, with or without a
  // leading zero.
  ok({"tuning", "set", "hp_word_1=-32768", "hp_word_2=032767"});
  Json t = ok({"tuning", "show", "--json"}).json();
  EXPECT_EQ(t["hp_word_1"], -32768);
  EXPECT_EQ(t["hp_word_2"], 32767);
  // Cut to 16 bits, 70000 would become 4464 and 65536 would become 0. -32769 would become 32767,
  // which hp_word_2 already holds, so the comparison at the end could not reveal it; the exit code
  // does.
  for (const char *assignment : {"hp_word_1=70000", "hp_word_2=-32769", "hp_word_1=65536"}) {
    Result r = quillctl({"tuning", "set", assignment});
    EXPECT_EQ(r.exit_code, 2) << assignment;
    EXPECT_THAT(r.err, HasSubstr("is outside -32768 to 32767")) << assignment;
  }
  EXPECT_EQ(ok({"tuning", "show", "--json"}).json(), t);
}

// quillctl names what is really wrong with a home it cannot use, and claims
// a logged refusal only where one was logged.
TEST_F(QuillctlTest, AHomeOrStoreThatCannotBeUsedIsReportedWithItsCause) {
  ok({"repo", "add", "alpha"});
  if (getuid() == 0) {  // a second user exists only for root to become
    // This user has no access to the home that root created. The home does exist, so the message
    // must speak of access and not send the user to init.
    Result r =
        quillctl({"repo", "list"}, quill::testing::RunAs{.stdout_path = "", .uid = 65534, .gid = 65534});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_THAT(r.err, HasSubstr("may not read and write it"));
    EXPECT_THAT(r.err, Not(HasSubstr("quillctl init")));
  }

  // A damaged or foreign admin store: refused with the store's status, by
  // any command, instead of the process dying of it.
  const std::filesystem::path store = home_.path() / "admin_store.mdb";
  const std::uintmax_t size = std::filesystem::file_size(store);
  // Kept so that the store can be put back before the second half, where only the record database
  // may be at fault.
  const std::string intact = slurp(store.string());
  // Half of a real store counts as damaged, while a file of other content counts as the wrong
  // format; the two must not be confused.
  for (const auto &[bytes, cause] : {std::pair{intact.substr(0, size / 2), "VIZ_E_DAMAGED"},
                                     std::pair{std::string(8192, 'x'), "VIZ_E_FORMAT"}}) {
    std::ofstream(store, std::ios::binary | std::ios::trunc) << bytes;
    // One command that reads and one that writes, since both have to open the store.
    for (const std::vector<std::string> &c :
         {std::vector<std::string>{"repo", "list"}, {"repo", "add", "beta"}}) {
      Result r = quillctl(c);
      EXPECT_EQ(r.exit_code, 1) << cause;
      EXPECT_THAT(r.err, HasSubstr(cause)) << ::testing::PrintToString(c);
    }
  }
  std::ofstream(store, std::ios::binary | std::ios::trunc) << intact;

  const std::filesystem::path db = home_.path() / "mirtal.db";
  // The damage is a function so that it runs only after the old database has been cleared away.
  struct Case {
    const char *what;
    std::function<void()> damage;
    const char *cause;
  } cases[] = {
      {"garbage", [&] { std::ofstream(db, std::ios::trunc) << std::string(8192, 'x'); }, "MIRTAL_E_FORMAT"},
      {"a directory", [&] { std::filesystem::create_directory(db); }, "MIRTAL_E_OPEN"},
  };
  for (const Case &c : cases) {
    // The side files go too, so nothing of the earlier database is left beside the new content;
    // create_directory also needs the name to be free.
    for (const char *suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db.string() + suffix);
    c.damage();
    Result r = quillctl({"repo", "add", "beta"});
    EXPECT_EQ(r.exit_code, 1) << c.what;
    // When the rights cannot be read, the change is refused as if they were missing. The text must
    // say that the check failed, and must not suggest a grant, which would not help.
    EXPECT_THAT(r.err, HasSubstr("-81 TEV_E_PERMISSION")) << c.what;
    EXPECT_THAT(r.err, HasSubstr("could not be checked")) << c.what;
    EXPECT_THAT(r.err, HasSubstr(c.cause)) << c.what;
    EXPECT_THAT(r.err, Not(HasSubstr("logged as event 17"))) << c.what;
    EXPECT_THAT(r.err, Not(HasSubstr("perms grant"))) << c.what;
    // The path may be a file or a directory here, and remove_all takes either.
    std::filesystem::remove_all(db);
  }
}

TEST_F(QuillctlTest, ConfigReloadBringsBackWhatWasSaved) {
  ok({"repo", "add", "alpha"});
  EXPECT_THAT(ok({"config", "save"}).out, HasSubstr("Saved"));
  ok({"repo", "add", "beta"});
  // Only alpha was in the saved state, so the reload counts one repository, and beta, added after
  // the save, is gone.
  EXPECT_THAT(ok({"config", "reload"}).out, HasSubstr("1 repository"));
  Json list = ok({"repo", "list", "--json"}).json();
  ASSERT_EQ(list["repositories"].size(), 1u);
  EXPECT_EQ(list["repositories"][0]["name"], "alpha");
}

// doctor exits 0 when the stores agree and 1 when they differ; an admin
// store lost beside a record database with repositories is reported, not
// repaired, and status says so.
TEST_F(QuillctlTest, DoctorTellsWhetherTheStoresAgree) {
  ok({"repo", "add", "alpha"});
  ok({"repo", "rename", "alpha", "alpha2"});  // the record keeps its own name: no difference
  EXPECT_THAT(ok({"doctor"}).out, HasSubstr("agree"));
  Json doc = ok({"doctor", "--json"}).json();
  EXPECT_EQ(doc["agree"], true);
  EXPECT_TRUE(doc["differences"].empty());
  // The comparison runs only with --check. Without it the key is absent, not false, so a reader
  // must not take a missing key for a disagreement.
  EXPECT_EQ(ok({"status", "--check", "--json"}).json()["stores_agree"], true);
  const Json plain = ok({"status", "--json"}).json();  // constant cost: the pending changes only
  EXPECT_EQ(plain["pending_changes"], 0);
  EXPECT_FALSE(plain.contains("stores_agree"));

  const std::string home = std::getenv("QUILL_HOME");
  // Truncating leaves a file of zero bytes. That is reported as an empty store, whereas a file
  // with wrong content is refused with an error.
  std::ofstream(home + "/admin_store.mdb", std::ios::trunc).close();  // an empty store file
  // The lock file of the old store is removed as well, so the next run starts from the empty file
  // alone. The result is ignored, since the file may not exist.
  std::remove((home + "/admin_store.mdb-lock").c_str());
  Result r = quillctl({"doctor", "--json"});
  EXPECT_EQ(r.exit_code, 1);
  doc = r.json();
  EXPECT_EQ(doc["agree"], false);
  // A lost store is one difference of its own kind.
  ASSERT_EQ(doc["differences"].size(), 1u);
  EXPECT_EQ(doc["differences"][0]["kind"], "admin_store_empty");
  // The earlier doctor run must not have filled the store either: this run and the status below
  // still find it empty.
  r = quillctl({"doctor", "--repair"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out, HasSubstr("Nothing was repaired"));
  // status succeeds even though the stores differ and gives its verdict in the text; a script that
  // wants an exit code has to use doctor.
  EXPECT_THAT(ok({"status", "--check"}).out, HasSubstr("the admin store is empty"));
}

TEST_F(QuillctlFreshHomeTest, EveryCommandExplainsItselfWithAnExample) {
  // This list is kept by hand, so a new command is covered only once it is added here.
  const std::vector<std::vector<std::string>> commands = {{"init"},
                                                          {"status"},
                                                          {"tuning", "show"},
                                                          {"tuning", "set"},
                                                          {"repo", "add"},
                                                          {"repo", "list"},
                                                          {"repo", "show"},
                                                          {"repo", "set"},
                                                          {"repo", "rename"},
                                                          {"repo", "delete"},
                                                          {"repo", "restore"},
                                                          {"fs", "add"},
                                                          {"fs", "add-run"},
                                                          {"fs", "list"},
                                                          {"fs", "show"},
                                                          {"fs", "set"},
                                                          {"fs", "delete"},
                                                          {"fs", "restore"},
                                                          {"fs", "sizes"},
                                                          {"fs", "check-status"},
                                                          {"config", "save"},
                                                          {"config", "reload"},
                                                          {"perms", "list"},
                                                          {"perms", "grant"},
                                                          {"perms", "revoke"},
                                                          {"events"},
                                                          {"doctor"}};
  // Taken by value because --help is appended to each command. The home was never initialised, so
  // help must work without one.
  for (std::vector<std::string> c : commands) {
    c.push_back("--help");
    Result r = ok(c);
    EXPECT_THAT(r.out, HasSubstr("Example: quillctl")) << ::testing::PrintToString(c);
  }
  // Help also has to name the units, since the options take bare numbers.
  EXPECT_THAT(ok({"repo", "add", "--help"}).out, HasSubstr("MiB"));
  EXPECT_THAT(ok({"tuning", "set", "--help"}).out, HasSubstr("time unit"));
}

}  // namespace
