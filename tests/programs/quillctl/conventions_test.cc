// conventions_test.cc - what administrators and scripts rely on in any
// command line tool: --version, help COMMAND, --no-headers, a failed
// standard output, named misplaced options, a home this user cannot use,
// and a home a host program made.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillapi/quillapi.h"
#include "run_quillctl.h"
#include "support/temp_home.h"

namespace {

using quill::testing::ok;
using quill::testing::quillctl;
using quill::testing::Result;
using quill::testing::RunAs;
using ::testing::HasSubstr;
using ::testing::Not;

// Checks the conventions shared by the quillctl commands, mostly by running one table of commands
// through the same checks. SetUp initialises a new home, so each of these tests starts with
// default tuning and no repositories. Exit codes carry much of the meaning: 1 for a failure, 2 for
// wrong usage and 3 for a home that cannot be used. HostHomeTest leaves the initialisation out on
// purpose, to see a home that a program made through the library.
class ConventionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ok({"init"}); }
  quill::testing::TempHome home_;
};

TEST_F(ConventionsTest, VersionAndHelpCommand) {
  const std::string version =
      std::string("quillctl ") + QUILLAPI_VERSION_STRING + "\nlibquillapi " + QUILLAPI_VERSION_STRING + "\n";
  EXPECT_EQ(ok({"--version"}).out, version);
  // The option wins even behind a complete command, which is then not run: the output is the
  // version text and nothing else.
  EXPECT_EQ(ok({"repo", "list", "--version"}).out, version);
  EXPECT_EQ(ok({"status", "--json"}).json()["library"], QUILLAPI_VERSION_STRING);

  EXPECT_EQ(ok({"help", "repo", "add"}).out, ok({"repo", "add", "--help"}).out);
  // A global option in front of help must not change what help prints.
  EXPECT_EQ(ok({"--home", home_.path().string(), "help"}).out, ok({"--help"}).out);
  Result unknown = quillctl({"help", "frobnicate"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_THAT(unknown.err, HasSubstr("has no command 'frobnicate'"));
}

TEST_F(ConventionsTest, EveryWriteCommandTellsWhatItDidInJson) {
  using Json = nlohmann::json;
  // Given without a slash at the end, while the configured path in the table below is expected
  // with one.
  const std::string path = (home_.path() / "alpha").string();
  // In order, each on what the ones before left: the command, a JSON
  // pointer into its document and the value expected there.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, Json>> expect;
  } cases[] = {
      {{"init"}, {{"/changed", false}, {"/created", false}, {"/tuning/max_filesets", 113}}},
      {{"repo", "add", "alpha", "--path", path, "--numpts", "500"},
       {{"/changed", true},
        {"/repository/number", 1},
        {"/repository/name", "alpha"},
        {"/repository/parameters/path/configured", path + "/"},
        {"/repository/parameters/numpts/configured", 500}}},
      {{"repo", "set", "alpha", "--numpts", "700", "--queue-size", "1000"},
       {{"/changed", true},
        {"/changes", Json::array({{{"parameter", "numpts"}, {"before", 500}, {"configured", 700}}})},
        {"/repository/pending", Json::array({"numpts"})}}},
      {{"repo", "set", "alpha", "--numpts", "700"}, {{"/changed", false}, {"/changes", Json::array()}}},
      {{"repo", "rename", "1", "beta"},
       {{"/changed", true}, {"/old_name", "alpha"}, {"/repository/name", "beta"}}},
      {{"repo", "delete", "beta"}, {{"/changed", true}, {"/repository/status_text", "deleted"}}},
      {{"repo", "delete", "beta"}, {{"/changed", false}}},
      {{"repo", "restore", "beta"}, {{"/changed", true}, {"/repository/status_text", "in use"}}},
      {{"tuning", "set", "max_numpts=2000000", "hp_text_1=plant"},
       {{"/changed", true},
        {"/changes/0",
         {{"field", "max_numpts"}, {"unit", "points"}, {"before", 1000000}, {"after", 2000000}}},
        {"/changes/1/after", "plant"}}},
      {{"config", "save"}, {{"/changed", true}, {"/repository_count", 1}}},
      {{"config", "reload"}, {{"/repository_count", 1}, {"/repository_count_before", 1}}},
      {{"perms", "grant"}, {{"/changed", false}, {"/may_configure", true}}},
  };
  // The cases form one story, so their order cannot be changed: the rename needs the repository
  // added before it, and the second delete finds it already deleted and so changes nothing. In the
  // set with two options only numpts is listed, since a queue size of 1000 is what the repository
  // already had.
  for (const Case &c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    const Json doc = ok(args).json();
    // Looking up a pointer that leads nowhere gives null here, so a missing field shows up as a
    // mismatch with the whole document printed, not as an exception.
    for (const auto &[pointer, value] : c.expect)
      EXPECT_EQ(doc.value(Json::json_pointer(pointer), Json()), value)
          << ::testing::PrintToString(args) << " " << pointer << "\n"
          << doc.dump(2);
  }
}

TEST_F(ConventionsTest, NoHeadersLeavesTheRowsOnly) {
  // The names differ in length, so the rows below also show that columns are still padded to the
  // widest entry: "beta" gets an extra space.
  ok({"repo", "add", "alpha"});
  ok({"repo", "add", "beta"});
  ok({"perms", "grant"});  // an event for the log
  EXPECT_EQ(ok({"repo", "list", "--no-headers"}).out, "1  alpha  created  -\n2  beta   created  -\n");
  // Every table command: the same rows, without the header row and rule.
  const std::vector<std::vector<std::string>> commands = {
      {"repo", "list"}, {"repo", "show", "alpha"}, {"tuning", "show"}, {"perms", "list"}, {"events"}};
  // Taken by value, because the option is added to the same command for the second run.
  for (std::vector<std::string> c : commands) {
    const std::string full = ok(c).out;
    c.push_back("--no-headers");
    const std::string bare = ok(c).out;
    EXPECT_THAT(bare, Not(HasSubstr("----"))) << ::testing::PrintToString(c);
    // Dropping the header and its rule must make the output shorter, which also fails if the
    // option is accepted but ignored.
    EXPECT_LT(bare.size(), full.size()) << ::testing::PrintToString(c);
  }
}

TEST_F(ConventionsTest, AnUnwritableStandardOutputFails) {
  const std::vector<std::vector<std::string>> commands = {{"repo", "list"},
                                                          {"repo", "list", "--json"},
                                                          {"tuning", "show"},
                                                          {"--version"},
                                                          {"repo", "add", "alpha"}};
  for (const std::vector<std::string> &c : commands) {
    // Writing to /dev/full fails with "no space left" on Linux. Small output can sit in a buffer
    // until the program ends, so the error may come only with the last flush and must still reach
    // the exit code.
    Result r = quillctl(c, RunAs{.stdout_path = "/dev/full", .uid = {}, .gid = 0});
    EXPECT_EQ(r.exit_code, 1) << ::testing::PrintToString(c);
    EXPECT_THAT(r.err, HasSubstr("standard output cannot be written: No space left on device"))
        << ::testing::PrintToString(c);
  }
}

TEST_F(ConventionsTest, AMisplacedOptionIsNamedWithItsPlace) {
  // The first three options are spelled correctly but stand before the command they belong to; the
  // last one is in an allowed place but lacks its value.
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--json", "repo", "list"}, "'--json' is an option of 'quillctl repo list' and goes after it"},
      {{"repo", "--no-headers", "list"}, "'--no-headers' is an option of 'quillctl repo list'"},
      {{"--numpts", "5", "repo", "set", "1"}, "'--numpts' is an option of 'quillctl repo set'"},
      {{"repo", "list", "--home"}, "--home needs a directory"},
  };
  for (const Case &c : cases) {
    Result r = quillctl(c.args);
    EXPECT_EQ(r.exit_code, 2) << ::testing::PrintToString(c.args);
    EXPECT_THAT(r.err, HasSubstr(c.says)) << ::testing::PrintToString(c.args);
    // A spelling hint would mislead here, as the option exists and only its place is wrong.
    EXPECT_THAT(r.err, Not(HasSubstr("did you mean"))) << ::testing::PrintToString(c.args);
  }
}

TEST_F(ConventionsTest, AHomeThisUserCannotUseIsNamedAsSuch) {
  // Root reads every file: the commands run as nobody instead, on a home
  // nobody owns, so that only the modes below keep it out.
  const bool root = geteuid() == 0;
  // Left as it is when the test does not run as root: the commands then run as the same user, and
  // the modes alone have to keep them out.
  RunAs other;
  if (root) {
    other.uid = 65534;
    other.gid = 65534;
    for (const auto &entry : std::filesystem::directory_iterator(home_.path()))
      ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0);
    // The directory goes back to root with mode 0700, while the files in it belong to nobody. What
    // stops the commands is thus the directory and not a file.
    ASSERT_EQ(chown(home_.path().c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(home_.path().c_str(), 0700), 0);
  } else {
    // Mode 0 shuts out the owner as well, which is enough for a user other than root.
    ASSERT_EQ(chmod(home_.path().c_str(), 0), 0);
  }
  const std::vector<std::vector<std::string>> commands = {
      {"status"}, {"repo", "list"}, {"repo", "add", "alpha"}, {"tuning", "show"}, {"init"}};
  for (const std::vector<std::string> &c : commands) {
    Result r = quillctl(c, other);
    EXPECT_EQ(r.exit_code, 3) << ::testing::PrintToString(c) << r.err;
    EXPECT_THAT(r.err, HasSubstr("cannot use the quill home")) << ::testing::PrintToString(c);
    EXPECT_THAT(r.err, HasSubstr("may not read and write it")) << ::testing::PrintToString(c);
    // The advice to run init would be of no use: init is in the list above and fails in the same
    // way.
    EXPECT_THAT(r.err, Not(HasSubstr("quillctl init"))) << ::testing::PrintToString(c);
  }
  // A store file of its own that this user cannot use is named.
  ASSERT_EQ(chmod(home_.path().c_str(), 0777), 0);
  const std::string database = (home_.path() / "mirtal.db").string();
  // The directory is open to all by now, so only this one file is in the way. As root it is given
  // back to root, whose mode 0660 leaves nothing for nobody; otherwise its own mode is cleared.
  ASSERT_EQ(root ? chown(database.c_str(), 0, 0) : chmod(database.c_str(), 0), 0);
  Result r = quillctl({"repo", "list"}, other);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_THAT(r.err, HasSubstr("may not read and write its file mirtal.db"));
}

// A fixture of its own, because the SetUp of ConventionsTest would run init and store the very
// limits that must be missing here.
class HostHomeTest : public ::testing::Test {
 protected:
  quill::testing::TempHome home_;
};

TEST_F(HostHomeTest, AHomeAHostMadeIsShownWithItsRepositories) {
  // A host program attaches (which creates the stores) and adds a
  // repository, without ever storing tuning limits.
  ASSERT_EQ(tev_initialize(), TEV_OK);
  int32_t number = 0;
  char name[] = "plant1";
  ASSERT_EQ(tev_add_repository_V4(&number, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            TEV_OK);
  (void)tev_uninitialize();

  // The hint about missing limits goes to standard error, so the JSON on standard output can still
  // be parsed.
  Result list = ok({"repo", "list", "--json"});
  ASSERT_EQ(list.json()["repositories"].size(), 1u);
  EXPECT_EQ(list.json()["repositories"][0]["name"], "plant1");
  EXPECT_THAT(list.err, HasSubstr("has no tuning limits yet"));
  EXPECT_THAT(list.err, HasSubstr("'quillctl init' sets"));
  for (const std::vector<std::string> &c :
       std::vector<std::vector<std::string>>{{"repo", "show", "plant1"}, {"tuning", "show"}, {"status"}})
    EXPECT_EQ(quillctl(c).exit_code, 0) << ::testing::PrintToString(c);
  EXPECT_THAT(ok({"status"}).out, HasSubstr("run 'quillctl init'"));

  // init sets the limits and keeps the repository.
  EXPECT_THAT(ok({"init"}).out, HasSubstr("Initialised the quill home"));
  Result after = ok({"repo", "list", "--json"});
  EXPECT_EQ(after.json()["repositories"][0]["name"], "plant1");
  // With the limits stored the hint is gone, and nothing else is written to standard error.
  EXPECT_EQ(after.err, "");
}

}  // namespace

namespace {

// fs add takes --size, --threshold and --timespan one at a time, as fs
// set does: the ones not given are the repository's configured values.
TEST_F(ConventionsTest, FsAddTakesAnyOfItsOwnValues) {
  // Values set on the repository itself, so that the table can tell an inherited value from one
  // given to fs add.
  ok({"repo", "add", "alpha", "--filesize", "64", "--threshold", "50", "--timespan", "7200"});
  // The flag is 0 only when no option is given. With one option it turns to 1, and the values not
  // given are still filled in from the repository: --size 128 gives 128, 50 and 7200.
  struct Case {
    std::vector<std::string> options;
    int use_global_flag, size;
    double threshold;
    int timespan;
  } cases[] = {
      {{}, 0, 64, 50.0, 7200},
      {{"--size", "128"}, 1, 128, 50.0, 7200},
      {{"--threshold", "2.5"}, 1, 64, 2.5, 7200},
      {{"--timespan", "600", "--size", "32"}, 1, 32, 50.0, 600},
  };
  int number = 0;
  for (const Case &c : cases) {
    // The counter serves twice: it gives each file set a directory of its own, fs1 to fs4, and it
    // is the number to ask for below. That holds because alpha starts without file sets and they
    // are numbered from 1 in the order they are added.
    std::vector<std::string> args = {"fs", "add", "alpha", (home_.path() / "fs").string() + std::to_string(++number)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ok(args);
    const nlohmann::json shown = ok({"fs", "show", "alpha", std::to_string(number), "--json"}).json();
    const nlohmann::json &f = shown["fields"];
    EXPECT_EQ(shown["use_global_flag"], c.use_global_flag) << ::testing::PrintToString(args);
    EXPECT_EQ(f["size"]["configured"], c.size) << ::testing::PrintToString(args);
    EXPECT_DOUBLE_EQ(f["threshold"]["configured"].get<double>(), c.threshold) << ::testing::PrintToString(args);
    EXPECT_EQ(f["timespan"]["configured"], c.timespan) << ::testing::PrintToString(args);
  }
}

// Every time printed is RFC 3339: in UTC, or with --local in the local
// time zone with its offset.
TEST_F(ConventionsTest, TimesAreRfc3339InUtcOrLocal) {
  // Causes the one event that the rest of the test reads; the counts in the table below rely on
  // there being no other.
  ok({"perms", "grant"});
  const std::string utc = ok({"events", "--json"}).json()["events"][0]["time"].get<std::string>();
  EXPECT_THAT(utc, ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}Z"));
  // Names in the Etc area count hours west of Greenwich as positive, so the minus sign means east
  // and the offset printed is +02:00.
  setenv("TZ", "Etc/GMT-2", 1);  // two hours east of UTC
  const std::string local = ok({"--local", "events", "--json"}).json()["events"][0]["time"].get<std::string>();
  // Removed again before the queries below, so that they run without a zone set by this test.
  unsetenv("TZ");
  EXPECT_THAT(local, ::testing::EndsWith("+02:00"));
  // Date, time and the dot take 20 characters in both forms, so this compares the six digits of
  // the microseconds. The hours differ by the offset and cannot be compared as text.
  EXPECT_EQ(local.substr(20, 6), utc.substr(20, 6)) << "the same instant";

  // Times in input: RFC 3339 with any offset, or seconds since 1970.
  struct Since {
    std::string text;
    size_t events;
  } since[] = {
      {"0", 1},
      {"1767225600.5", 1},                     // 2026-01-01T00:00:00.5Z
      {"2026-01-01T00:00:00Z", 1},
      {"2026-01-01 02:00:00.000001+02:00", 1},
      {"4102444800", 0},                       // 2100-01-01
      {"2100-01-01T01:00:00+01:00", 0},
  };
  for (const Since &c : since)
    EXPECT_EQ(ok({"events", "--since", c.text, "--json"}).json()["events"].size(), c.events) << c.text;
  // A word, a thirteenth month, 29 February in a year that is not a leap year, and a time without
  // an offset, which would leave its instant open.
  for (const char *bad : {"yesterday", "2026-13-01T00:00:00Z", "2026-02-29T00:00:00Z", "2026-01-01T00:00:00"})
    EXPECT_EQ(quillctl({"events", "--since", bad}).exit_code, 2) << bad;
}

// Deleting asks on a terminal only; without one, a delete that can be
// undone goes ahead and --yes is accepted everywhere.
TEST_F(ConventionsTest, DeletesWithoutATerminal) {
  ok({"repo", "add", "alpha"});
  EXPECT_THAT(ok({"repo", "delete", "alpha"}).out, HasSubstr("Deleted"));
  // Brings the repository back, since deleting one that is already deleted changes nothing and the
  // second delete would have no work to do.
  ok({"repo", "restore", "alpha"});
  EXPECT_THAT(ok({"repo", "delete", "alpha", "--yes"}).out, HasSubstr("Deleted"));
  EXPECT_THAT(ok({"repo", "delete", "--help"}).out, HasSubstr("--yes"));
}

}  // namespace
