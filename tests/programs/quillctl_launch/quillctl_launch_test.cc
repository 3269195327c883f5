// quillctl archive start and quillctl fs check, run as a person would run
// them, on a fresh home.  The test process is the subreaper of what
// quillctl starts detached, and ends and reaps all of it.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "programs/quillctl/run_quillctl.h"
#include "support/temp_home.h"

namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

using quill::testing::ok;
using quill::testing::quillctl;
using quill::testing::Result;

class QuillctlLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes orphaned descendants children of the test, so the detached processes can be waited for
    // in TearDown. Without it they would go to another process when quillctl exits.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // Cleared so that values from the caller's environment do not reach the quillctl processes
    // started here.
    unsetenv("QUILL_ROOT_RUL");
    unsetenv("QUILL_ROOT_TEV");
    ok({"init"});
    base_ = home_.path().string() + "/plant";
    std::filesystem::create_directory(base_);
    ok({"repo", "add", "plant", "--path", base_});
    ok({"fs", "add", "plant", base_ + "/fs1", "--create"});
  }
  void TearDown() override {
    quillctl({"archive", "stop", "plant"});
    // Whatever still runs of what was started: ended and reaped.
    for (int status = 0;;) {
      // A positive result means one child was reaped, and the loop looks for more. Zero means that
      // children exist but all still run: those listed are killed and one is waited for. The loop
      // then repeats, because the children of a killed process become the test's own.
      const pid_t pid = waitpid(-1, &status, WNOHANG);
      if (pid > 0) continue;
      if (pid < 0) break;  // no children left
      std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
      for (pid_t child; children >> child;) kill(child, SIGKILL);
      waitpid(-1, &status, 0);
    }
    unsetenv("QUILL_ROOT_RUL");
  }
  quill::testing::TempHome home_;
  std::string base_;
};

TEST_F(QuillctlLaunchTest, ArchiveStartRunsTheArchiveThroughTheLibraryAndSaysSo) {
  const Result started = ok({"archive", "start", "plant"});
  EXPECT_THAT(started.out, HasSubstr("Started the archive of repository 1 plant (process "));
  Json status = ok({"archive", "status", "plant", "--json"}).json();
  EXPECT_THAT(status.dump(), HasSubstr("writing"));
  EXPECT_THAT(ok({"archive", "start", "plant"}).out, HasSubstr("runs already"));
  ok({"archive", "stop", "plant"});

  Result unknown = quillctl({"archive", "start", "nosuch"});
  EXPECT_EQ(unknown.exit_code, 1);
  // Set only after the archive was stopped, because a running one would be answered with "runs
  // already". quillctl inherits the variable through fork and exec.
  setenv("QUILL_ROOT_RUL", home_.path().c_str(), 1);  // no bin/rul_detach there
  Result no_detach = quillctl({"archive", "start", "plant"});
  EXPECT_EQ(no_detach.exit_code, 1);
  EXPECT_THAT(no_detach.err, HasSubstr("-70"));
}

TEST_F(QuillctlLaunchTest, FsCheckRunsTheCheckAndWithWaitShowsItsResult) {
  ok({"archive", "start", "plant"});
  ok({"archive", "stop", "plant"});

  Json plain = ok({"fs", "check", "plant", "1", "--wait", "--json"}).json();
  // The first check runs in either case. The second runs only with --option, so its status stays 0
  // here and becomes 1 in the full check below.
  EXPECT_EQ(plain["checks"][0]["status"], 1);
  EXPECT_EQ(plain["checks"][0]["meaning"], "passed");
  EXPECT_EQ(plain["checks"][1]["status"], 0);
  Json full = ok({"fs", "check", "plant", "1", "--option", "--wait", "--json"}).json();
  EXPECT_EQ(full["checks"][1]["status"], 1);

  // Losing a data file makes the check fail, but the command that ran it still exits with 0; the
  // failure shows in its text and as status -1 in check-status.
  std::filesystem::remove(base_ + "/fs1/arc.key");
  const Result damaged = ok({"fs", "check", "plant", "1", "-o", "--wait"});
  EXPECT_THAT(damaged.out, HasSubstr("a data file is missing or unreadable"));
  EXPECT_EQ(ok({"fs", "check-status", "plant", "1", "--json"}).json()["checks"][0]["status"], -1);

  // Without --wait the result is not shown, so the output names the command that will show it.
  EXPECT_THAT(ok({"fs", "check", "plant", "1"}).out, HasSubstr("quillctl fs check-status plant 1"));
  // A file set that does not exist gives 1, and an argument that is no number gives 2.
  EXPECT_EQ(quillctl({"fs", "check", "plant", "9"}).exit_code, 1);
  EXPECT_EQ(quillctl({"fs", "check", "plant", "x"}).exit_code, 2);
}

}  // namespace
