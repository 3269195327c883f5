// What the comparison of both stores calls agreement: every state the
// exports leave without a fault compares equal, every value written behind
// the library's back is still reported, and comparing without repair is a
// read.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "mirtal_admin.h"
#include "ports/mirtal.h"
#include "ports/quillbase.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/field_tags.h"
#include "support/store_differences.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

namespace {

using quill::testing::TempHome;
namespace field = quill::records::field;
namespace type = quill::records::type;

// With its defaults this only compares. Tests that pass 1 drop the returned list, check `status`,
// and then call again without repair to see what is left.
std::vector<TevStoreDifference> differences(int32_t repair = 0, int32_t *status = nullptr) {
  return quill::testing::store_differences(repair, status);
}
using quill::testing::count_events;
using quill::testing::describe;

// Writes one field of the record of `repository` as another client would.
template <class T>
void write_behind(int32_t repository, int32_t tag, int16_t t, T value) {
  // The start value is not 0, so a call that never sets the status fails the check instead of
  // passing by chance.
  int16_t error = 0, status = -3;
  // The value goes in by address, so `t` must describe the C++ type `T`: kInt32 with int32_t,
  // kInt16 with int16_t, kReal with float. The ASSERT below returns from this helper alone; the
  // calling test goes on to its own checks.
  WDBVALS(RepositoryRecid(static_cast<uint16_t>(repository)), 1, &tag, &t, &value, &error, &status);
  ASSERT_EQ(status, 0);
}

// A file set's fields repeat within the repository's record, and the file set number picks the
// occurrence. For example, kFsTimespan with file set 1 is the value the comparison reports as
// "file set 1 timespan".
int32_t fs_tag(uint16_t f, int16_t fileset) {
  return quill::records::with_occurrence(quill::records::tag(f), static_cast<uint16_t>(fileset));
}

// Gives each test its own home directory, with the library attached and wide tuning limits in
// force. Because `home_` is a member, it is built before SetUp and destroyed after TearDown, so
// the library has detached by the time the directory object goes.
class ComparisonRules : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tev_initialize(), 0);
    TuningParameters t = quill::testing::wide_tuning();
    ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
  }
  // Also runs after a fatal failure. The result is dropped because the test's verdict has been
  // reached by then.
  void TearDown() override { (void)tev_uninitialize(); }

 public:
  // Public because the step lambdas reach it through a ComparisonRules reference, which protected
  // access from the derived test class would not allow. It uses EXPECT since an ASSERT cannot
  // return from a function that yields a value; after a failure the number may still be 0.
  int32_t repository(const std::string &name) {
    int32_t number = 0;
    EXPECT_EQ(tev_add_repository_V4(&number, name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    return number;
  }
  // Ends in a slash. Callers keep the result in a local string, because the add calls take a
  // writable character pointer.
  std::string path(const std::string &name) const { return (home_.path() / name).string() + "/"; }

 protected:
  TempHome home_;
};

// Each step is what a user does through the exports; none is a fault, so
// the stores must compare equal afterwards (and stay so after a repair).
TEST_F(ComparisonRules, NoStateTheExportsMakeIsADifference) {
  // `step` gets the fixture and a name unique to its case, from which the file set paths are also
  // built, so cases do not collide in the shared home.
  struct Case {
    const char *what;
    std::function<void(ComparisonRules &, const std::string &)> step;
  };
  const std::vector<Case> cases = {
      {"plain repository add with 36005 tenths",
       [](ComparisonRules &, const std::string &name) {
         // 36005 tenths is deliberately not a whole number of units: it is 3600 with 5 tenths
         // over, so a comparison that ignored the remainder on one side only would report it.
         const int32_t timespan = 36005, future = 12345, past = 7;
         int32_t number = 0;
         ASSERT_EQ(tev_add_repository(&number, name.c_str(), nullptr, nullptr, nullptr, &future, &past,
                                      nullptr, nullptr, &timespan, nullptr, nullptr),
                   0);
       }},
      {"plain file set add with 36005 tenths",
       [](ComparisonRules &self, const std::string &name) {
         const int32_t r = self.repository(name);
         std::string p = self.path(name + "_a");
         int16_t fs = 0;
         ASSERT_EQ(tev_addfs(static_cast<int16_t>(r), &fs, p.data(), 0, EncodeFileSetSizeToInternalFormat(32),
                             4.5f, 36005),
                   0);
       }},
      {"plain tev_set_fs_timespan(25)",
       [](ComparisonRules &self, const std::string &name) {
         const int32_t r = self.repository(name);
         std::string p = self.path(name + "_a");
         int16_t fs = 0;
         ASSERT_EQ(tev_addfs_V3(static_cast<int16_t>(r), &fs, p.data(), 0, 32, 4.5f, 120), 0);
         // Again a value with a remainder, 2 units and 5 tenths, this time set on an existing file
         // set rather than given at its addition.
         const int32_t tenths = 25;
         ASSERT_EQ(tev_set_fs_timespan(static_cast<int16_t>(r), fs, &tenths), 0);
       }},
      {"_V2 add taking the repository's values while its threshold and time span are pending",
       [](ComparisonRules &self, const std::string &name) {
         const int32_t r = self.repository(name);
         const float threshold = 7.25f;
         const int32_t timespan = 4321;
         // Both repository values must be changed before the file set is added, with nothing in
         // between that would put them into effect; otherwise the add would not meet pending
         // values.
         ASSERT_EQ(tev_set_threshold(r, &threshold), 0);
         ASSERT_EQ(tev_set_parameters_V4(r, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, &timespan, nullptr, nullptr, nullptr),
                   0);
         std::string p = self.path(name + "_a");
         int16_t fs = 0;
         ASSERT_EQ(tev_addfs_V2(static_cast<int16_t>(r), &fs, p.data(), 1, 0, 0.0f, 0), 0);
       }},
      {"repository renamed",
       [](ComparisonRules &self, const std::string &name) {
         const int32_t r = self.repository(name);
         std::string renamed = name + "x";
         ASSERT_EQ(tev_set_parameters_V4(r, renamed.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                   0);
       }},
  };
  // The counter gives the names case0 to case4. Repositories from earlier cases stay, so each
  // comparison also covers the states made before it.
  int k = 0;
  for (const Case &c : cases) {
    c.step(*this, "case" + std::to_string(k++));
    // An ASSERT inside a lambda leaves only that lambda, so the loop has to look for the failure
    // itself.
    if (HasFatalFailure()) return;
    EXPECT_TRUE(differences().empty()) << c.what << ":\n" << describe(differences());
  }
  // A repair over stores that already agree must succeed and must not create a difference of its
  // own.
  int32_t status = -1;
  (void)differences(1, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(differences().empty()) << "after a repair:\n" << describe(differences());
}

// What only a fault or another client leaves is still a difference.
TEST_F(ComparisonRules, ValuesWrittenBehindTheLibrarysBackAreReported) {
  const int32_t r = repository("plant");
  std::string p = path("plant_a");
  int16_t fs = 0;
  ASSERT_EQ(tev_addfs_V3(static_cast<int16_t>(r), &fs, p.data(), 0, 32, 4.5f, 120), 0);
  // `field` is the exact text the comparison must report for the planted value.
  struct Case {
    const char *what;
    std::function<void()> write;
    const char *field;
  };
  // The file set was added with time span 120 and threshold 4.5. Planted 1215 tenths truncate to
  // 121, not 120, and 9.0 matches no threshold the file set was given.
  const std::vector<Case> cases = {
      {"time span tenths that truncate to another value",
       [&] { write_behind<int32_t>(r, fs_tag(field::kFsTimespan, fs), type::kInt32, 1215); },
       "file set 1 timespan"},
      {"a copy in effect neither copy of the entry holds",
       [&] { write_behind<float>(r, fs_tag(field::kCurrentFsThreshold, fs), type::kReal, 9.0f); },
       "file set 1 current threshold"},
      {"a repository time value off by a whole unit",
       [&] { write_behind<int32_t>(r, quill::records::tag(field::kFuture), type::kInt32, 10); }, "future"},
  };
  // Each planted value is repaired before the next is written, which is why exactly one difference
  // is expected every time. The size check is an ASSERT because `found[0]` is read right after it.
  for (const Case &c : cases) {
    c.write();
    const std::vector<TevStoreDifference> found = differences();
    ASSERT_EQ(found.size(), 1u) << c.what << ":\n" << describe(found);
    EXPECT_STREQ(found[0].field, c.field) << c.what;
    int32_t status = -1;
    (void)differences(1, &status);
    EXPECT_EQ(status, 0) << c.what;
    EXPECT_TRUE(differences().empty()) << c.what << " after a repair:\n" << describe(differences());
  }
}

// A repair writes what differs and keeps every value that agrees: the
// tenths a plain add gave stay as they are.
TEST_F(ComparisonRules, ARepairKeepsTheValuesThatAgree) {
  // The odd 5 tenths are the probe: a repair that rewrote the whole record from whole units would
  // leave 36000.
  const int32_t timespan = 36005;
  int32_t r = 0;
  ASSERT_EQ(tev_add_repository(&r, "plant", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &timespan, nullptr, nullptr),
            0);
  std::string p = path("plant_a");
  int16_t fs = 0;
  ASSERT_EQ(tev_addfs(static_cast<int16_t>(r), &fs, p.data(), 0, EncodeFileSetSizeToInternalFormat(32), 4.5f,
                      36005),
            0);
  // One wrong value among the repository's fields and one among the file set's make the repair
  // work on both groups, while the time spans beside them already agree.
  write_behind<int32_t>(r, quill::records::tag(field::kNumpts), type::kInt32, 1);
  write_behind<float>(r, fs_tag(field::kFsThreshold, fs), type::kReal, 9.0f);
  ASSERT_FALSE(differences().empty());
  int32_t status = -1;
  (void)differences(1, &status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(differences().empty()) << describe(differences());
  // Reads one 32-bit field straight from the record, bypassing the comparison, so that the exact
  // tenths can be checked.
  const auto held = [r](int32_t tag) {
    const int16_t t = type::kInt32;
    int32_t v = 0;
    int16_t error = 0, s = -1;
    RDBVALS(RepositoryRecid(static_cast<uint16_t>(r)), 1, &tag, &t, &v, &error, &s);
    EXPECT_EQ(s, 0);
    return v;
  };
  EXPECT_EQ(held(quill::records::tag(field::kTimespan)), 36005);
  EXPECT_EQ(held(fs_tag(field::kFsTimespan, fs)), 36005);
}

// Comparing is a read: a caller with the read right alone compares (no
// event 17); only the repair asks for the configuration rights.
TEST_F(ComparisonRules, ComparingWithoutRepairNeedsOnlyTheReadRight) {
  const int32_t r = repository("plant");
  std::string p = path("plant_a");
  int16_t fs = 0;
  ASSERT_EQ(tev_addfs_V3(static_cast<int16_t>(r), &fs, p.data(), 0, 32, 4.5f, 120), 0);
  const auto uid = static_cast<uint32_t>(getuid());
  ASSERT_EQ(mirtal_revoke(uid, MIRTAL_PERM_CONFIGURE), 0);
  // The log may already hold such events, so the checks below count from this baseline.
  const int events = count_events(17);
  int32_t status = -1;
  EXPECT_TRUE(differences(0, &status).empty());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count_events(17), events) << "a read logs no refusal";
  (void)differences(1, &status);
  EXPECT_EQ(status, TEV_E_PERMISSION);
  EXPECT_EQ(count_events(17), events + 1);
  // With every right gone even the plain comparison must be refused.
  ASSERT_EQ(mirtal_revoke(uid, MIRTAL_PERM_ALL), 0);
  (void)differences(0, &status);
  EXPECT_EQ(status, TEV_E_PERMISSION) << "without the read right";
}

// A change whose process died before its record-database write leaves
// its intent: an attach by a reader leaves it alone, an attach by a
// caller who may configure finishes it.
TEST_F(ComparisonRules, OnlyAnAttachWithRightsFinishesAnotherProcesssIntent) {
  const int32_t r = repository("plant");
  // The child plays the process that dies. It leaves through `_exit` on every path, so it runs
  // none of the fixture's cleanup, which belongs to the parent. Exit codes 1, 2 and 3 tell a
  // failed attach or lock, a failed read and a failed update apart.
  const pid_t pid = fork();
  if (pid == 0) {
    if (AttachToVIRAvizOdozeSharedMemory() != 0 || LockVIRAvizOdozeJournal() != 0) _exit(1);
    int16_t index = 0;
    RepositoryHeader h{};
    SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(r), &index);
    if (GetVIRAvizOdozeOneRepository(index, &h) != 0) _exit(2);
    h.cache = 4321;
    const VizIntent change{VIZ_INTENT_CHANGE, r, 0, 0};
    // The intent is staged before the header is written, under the journal lock taken above, so
    // the new cache value and the note that its mirror is outstanding are both there when the
    // child exits.
    StageVIRAvizOdozeIntent(&change);
    _exit(UpdateVIRAvizOdozeOneRepositoryHeader(1, index, &h) == 0 ? 0 : 3);  // dies before the mirror
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto pending = [] {
    // With no room and no buffer the call only gives the count.
    int16_t n = 0;
    (void)GetVIRAvizOdozeIntents(0, nullptr, &n);
    return n;
  };
  ASSERT_EQ(pending(), 1);

  const auto uid = static_cast<uint32_t>(getuid());
  // Recovery happens on attach, so the test detaches before each change of rights and attaches
  // again afterwards.
  ASSERT_EQ(tev_uninitialize(), 0);
  ASSERT_EQ(mirtal_revoke(uid, MIRTAL_PERM_CONFIGURE), 0);
  ASSERT_EQ(tev_initialize_new(), 0);
  EXPECT_EQ(pending(), 1) << "a reader's attach changes nothing";
  EXPECT_EQ(differences().size(), 1u) << describe(differences());

  ASSERT_EQ(tev_uninitialize(), 0);
  ASSERT_EQ(mirtal_grant(uid, MIRTAL_PERM_CONFIGURE), 0);
  ASSERT_EQ(tev_initialize_new(), 0);
  EXPECT_TRUE(differences().empty()) << "an attach with rights finishes it:\n" << describe(differences());
  int32_t cache = 0;
  ASSERT_EQ(tev_get_cache(r, &cache, nullptr), 0);
  // The interrupted change is carried forward, not undone: the child's 4321 stays.
  EXPECT_EQ(cache, 4321);
}

// The repair is refused without the configuration rights whatever the
// stores hold, also when no repository has a file set.
TEST_F(ComparisonRules, TheRepairWithoutRightsIsRefusedWithoutFileSets) {
  (void)repository("plant");
  ASSERT_EQ(mirtal_revoke(static_cast<uint32_t>(getuid()), MIRTAL_PERM_CONFIGURE), 0);
  // Starts as success, so a call that left it alone would fail the check.
  int32_t status = 0;
  (void)differences(1, &status);
  EXPECT_EQ(status, TEV_E_PERMISSION);
}

// A repository with more file sets than the record has occurrences (114)
// compares its first 113 and repairs them.
TEST_F(ComparisonRules, ARepositoryWithMoreFileSetsThanOccurrencesComparesAndRepairs) {
  TuningParameters t = quill::testing::wide_tuning();
  // Leaves room for the 114 file sets added below.
  t.max_filesets = 120;
  ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
  const int32_t r = repository("plant");
  std::string run = path("fs001");
  // Without the slash the first path ends in the digits 001. The resize then pads the string with
  // NUL characters to a 256-byte buffer.
  run.pop_back();
  run.resize(256);
  ASSERT_EQ(tev_addfs_multiple_V3(static_cast<int16_t>(r), run.data(), 114, 1, 0, 32, 4.5f, 120), 0);
  int32_t status = -1;
  // File set 114 has no occurrence in the record, and that alone must not count as a difference.
  EXPECT_TRUE(differences(0, &status).empty()) << describe(differences());
  EXPECT_EQ(status, 0);
  // 113 is the last file set that has an occurrence, so this checks the upper edge of the compared
  // range.
  write_behind<float>(r, fs_tag(field::kFsThreshold, 113), type::kReal, 9.0f);
  const std::vector<TevStoreDifference> found = differences();
  ASSERT_EQ(found.size(), 1u) << describe(found);
  EXPECT_STREQ(found[0].field, "file set 113 threshold");
  (void)differences(1, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(differences().empty()) << describe(differences());
}

// Every limit and default of the tuning record is compared, the last one
// (default_insert_size) included.
TEST_F(ComparisonRules, ADifferenceInTheLastTuningFieldIsReported) {
  // 17 is the length of the name. The tuning record belongs to no repository, so `write_behind`
  // cannot reach it and the write is spelled out below.
  const int32_t id = NAME2RECID("HistoryParameters", 17);
  ASSERT_GT(id, 0);
  const int32_t tag = quill::records::tag(field::kDefaultInsertSize);
  const int16_t t = type::kInt32;
  const int32_t value = 4242;
  int16_t error = 0, status = -3;
  WDBVALS(id, 1, &tag, &t, &value, &error, &status);
  ASSERT_EQ(status, 0);
  const std::vector<TevStoreDifference> found = differences();
  ASSERT_EQ(found.size(), 1u) << describe(found);
  EXPECT_EQ(found[0].kind, TEV_DIFFERENCE_TUNING);
  int32_t repaired = -1;
  (void)differences(1, &repaired);
  EXPECT_EQ(repaired, 0);
  EXPECT_TRUE(differences().empty()) << describe(differences());
}

// A second record that claims a live repository's number is an orphan:
// reported and released, the repository keeping its own record.
TEST_F(ComparisonRules, ASecondRecordClaimingALiveNumberIsAnOrphan) {
  const int32_t alpha = repository("alpha");
  const int32_t beta = repository("beta");
  // Both record ids are taken before the overwrite, since afterwards beta's record no longer
  // carries beta's number.
  const int32_t alpha_record = RepositoryRecid(static_cast<uint16_t>(alpha));
  const int32_t beta_record = RepositoryRecid(static_cast<uint16_t>(beta));
  write_behind<int16_t>(beta, quill::records::tag(field::kRepositoryNumber), type::kInt16,
                        static_cast<int16_t>(alpha));
  ASSERT_EQ(RepositoryRecid(static_cast<uint16_t>(alpha)), alpha_record)
      << "the first claim stays the number's";
  // Searches the list instead of checking its size, because beta has lost its record's claim and
  // may be reported as well.
  bool orphan = false;
  for (const TevStoreDifference &d : differences())
    orphan = orphan || (d.kind == TEV_DIFFERENCE_RECORD_ORPHAN && d.record_id == beta_record);
  EXPECT_TRUE(orphan) << describe(differences());
  int32_t status = -1;
  (void)differences(1, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(differences().empty()) << describe(differences());
  EXPECT_EQ(RepositoryRecid(static_cast<uint16_t>(alpha)), alpha_record);
  // Beta must have a record again after the repair, but not necessarily the one it started with.
  EXPECT_GT(RepositoryRecid(static_cast<uint16_t>(beta)), 0);
}

}  // namespace
