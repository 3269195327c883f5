// Both stores agree after crashes, reloads and races: the journal's
// recovery at attach, reconciliation, the tuning data's change counter and
// concurrent creation, on the real stores in a fresh data directory.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/field_tags.h"
#include "support/temp_home.h"
#include "support/unfinished_intents.h"
#include "support/wide_tuning.h"

namespace {

using quill::testing::TempHome;

// Runs fn in `n` child processes (argument: the child's number) and
// waits for them; returns how many exited 0.
int in_processes(int n, const std::function<int(int)> &fn) {
  std::vector<pid_t> children;
  for (int k = 0; k < n; ++k) {
    const pid_t pid = fork();
    if (pid == 0) _exit(fn(k));
    children.push_back(pid);
  }
  int ok = 0;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    ok += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
  }
  return ok;
}

std::vector<TevStoreDifference> differences(int32_t repair = 0, int32_t *status = nullptr) {
  std::vector<TevStoreDifference> out(256);
  int32_t count = 0;
  const int32_t s = tev_compare_stores(repair, out.data(), static_cast<int32_t>(out.size()), &count);
  if (status != nullptr) *status = s;
  out.resize(static_cast<size_t>(count));
  return out;
}

std::string describe(const std::vector<TevStoreDifference> &ds) {
  std::string text;
  for (const TevStoreDifference &d : ds)
    text += "kind " + std::to_string(d.kind) + " repository " + std::to_string(d.repository_number) + " " +
            d.field + ": " + d.admin_value + " / " + d.record_value + "\n";
  return text;
}

int32_t add(const char *name, int32_t *number) {
  return tev_add_repository_V4(number, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
}

class Agreement : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tev_initialize(), 0);
    TuningParameters t = quill::testing::wide_tuning();
    ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
  }
  void TearDown() override { (void)tev_uninitialize(); }
  // Detaches and attaches again, as the next process would.
  static void reattach() {
    ASSERT_EQ(tev_uninitialize(), 0);
    ASSERT_EQ(tev_initialize(), 0);
  }
  TempHome home_;
};

TEST_F(Agreement, FreshStoresAgree) { EXPECT_TRUE(differences().empty()) << describe(differences()); }

// Runs `change` in a child that dies after the admin store committed it
// and before the record database did: the child's outer batch keeps the
// record database's transaction open, and dying rolls it back.
int killed_between_the_commits(const std::function<int32_t()> &change) {
  return in_processes(1, [&](int) {
    if (tev_initialize() != 0 || BeginMirtalBatch() != 0) return 1;
    if (int32_t s = change(); s != 0) {
      std::fprintf(stderr, "the change gave %d\n", static_cast<int>(s));
      return 2;
    }
    _exit(0);  // no record-database commit, no unlock
  });
}

// The next attach carries out exactly the record writes the intent
// carries: here a whole creation's record.  (File set changes and setters:
// FileSetAgreement.)
TEST_F(Agreement, AttachRedoesTheCreationAKilledProcessLeftBehind) {
  int32_t number = 0;
  ASSERT_EQ(add("plant1", &number), 0);
  int32_t ghost = 0;
  ASSERT_EQ(killed_between_the_commits([&] { return add("ghost", &ghost); }), 1);
  EXPECT_EQ(quill::testing::unfinished_intents(), 1);
  EXPECT_LE(RepositoryRecid(2), 0) << "the creation's record was not committed";
  int32_t pending = -1;
  EXPECT_EQ(tev_get_pending_changes(&pending), 0);
  EXPECT_EQ(pending, 1) << "the change a killed process left is pending";

  reattach();
  EXPECT_EQ(quill::testing::unfinished_intents(), 0);
  EXPECT_EQ(tev_get_pending_changes(&pending), 0);
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(tev_get_pending_changes(nullptr), TEV_E_ARGUMENT);
  EXPECT_TRUE(differences().empty()) << describe(differences());
  EXPECT_GT(RepositoryRecid(2), 0);
  EXPECT_EQ(add("ghost", &ghost), TEV_E_EXISTS) << "the creation happened in both stores";
  // The applied intent was cleared at attach.
  int16_t listed = -1;
  (void)GetVIRAvizOdozeIntents(0, nullptr, &listed);
  EXPECT_EQ(listed, 0);
}

// An intent written without its record writes (as an earlier version of
// the library left them) is finished by bringing what it names in line
// with the admin store.
TEST_F(Agreement, AnIntentWithoutRecordWritesIsReconciledFromTheAdminStore) {
  int32_t number = 0;
  ASSERT_EQ(add("plant1", &number), 0);
  const int ok = in_processes(1, [number](int) {
    if (AttachToVIRAvizOdozeSharedMemory() != 0 || LockVIRAvizOdozeJournal() != 0) return 1;
    int16_t index = 0;
    RepositoryHeader h{};
    SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(number), &index);
    if (GetVIRAvizOdozeOneRepository(index, &h) != 0) return 2;
    h.cache = 4321;
    const VizIntent change{VIZ_INTENT_CHANGE, number, 0, 0};
    StageVIRAvizOdozeIntent(&change);
    if (UpdateVIRAvizOdozeOneRepositoryHeader(1, index, &h) != 0) return 3;
    _exit(0);  // killed before the mirror write: no unlock
  });
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(quill::testing::unfinished_intents(), 1);
  reattach();
  EXPECT_EQ(quill::testing::unfinished_intents(), 0);
  EXPECT_TRUE(differences().empty()) << describe(differences());
}

// The configuration reload replaces the admin store's content; the record
// of a repository it drops is released, so the name can be added again.
TEST_F(Agreement, ReloadReleasesTheRecordsOfDroppedRepositories) {
  int32_t number = 0;
  ASSERT_EQ(add("plant1", &number), 0);
  ASSERT_EQ(tev_save_configuration(), 0);
  ASSERT_EQ(add("xtra", &number), 0);
  ASSERT_EQ(tev_reload_configuration(), 0);
  EXPECT_TRUE(differences().empty()) << describe(differences());
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(add("xtra", &number), 0) << "round " << round;
    ASSERT_EQ(tev_reload_configuration(), 0);
  }
  EXPECT_TRUE(differences().empty()) << describe(differences());
}

// Differences of every kind are reported, and a repair removes them.
TEST_F(Agreement, DoctorReportsAndRepairsEveryKindOfDifference) {
  int32_t a = 0, b = 0, c = 0;
  ASSERT_EQ(add("alpha", &a), 0);
  ASSERT_EQ(add("beta", &b), 0);
  ASSERT_EQ(add("gamma", &c), 0);
  // A record value changed behind the library's back, a record lost, a
  // record left in use by a repository the admin store freed.
  const int32_t numpts_tag = quill::records::tag(quill::records::field::kNumpts);
  const int16_t type_int32 = quill::records::type::kInt32;
  int32_t value = 1;
  int16_t error = 0, status = -3;
  WDBVALS(RepositoryRecid(static_cast<uint16_t>(a)), 1, &numpts_tag, &type_int32, &value, &error, &status);
  ASSERT_EQ(status, 0);
  const int32_t lost = RepositoryRecid(static_cast<uint16_t>(b));
  MAKUNUSA(lost, &status);
  DELETREC(lost, &status);
  ASSERT_EQ(status, 0);
  int16_t index = 0;
  RepositoryHeader h{};
  SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(c), &index);
  ASSERT_EQ(GetVIRAvizOdozeOneRepository(index, &h), 0);
  h.repository_status = REPOSITORY_NOT_IN_USE;
  ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(0, index, &h), 0);
  TuningParameters t{};
  int32_t tuning_status = 0;
  ASSERT_EQ(tev_get_tuning_param(&t), 0);

  std::vector<int32_t> kinds;
  for (const TevStoreDifference &d : differences()) kinds.push_back(d.kind);
  EXPECT_EQ(kinds, (std::vector<int32_t>{TEV_DIFFERENCE_FIELD, TEV_DIFFERENCE_RECORD_MISSING,
                                         TEV_DIFFERENCE_RECORD_ORPHAN}))
      << describe(differences());
  EXPECT_EQ(differences(1, &tuning_status).size(), 3u);
  EXPECT_EQ(tuning_status, 0);
  EXPECT_TRUE(differences().empty()) << describe(differences());
  int32_t again = 0;
  EXPECT_EQ(add("gamma", &again), 0) << "the released record's name is free";
}

// A repository whose name the record database cannot hold (16 characters
// or more) is reported as missing its record; a repair repairs the rest and
// does not count it as a failure.
TEST_F(Agreement, ARecordThatCanNeverBeMadeIsReportedNotRetried) {
  int16_t index = 0, number = 0;
  ASSERT_EQ(AddVIRAvizOdozeOneRepository("twenty_characters_xy", REPOSITORY_IN_USE, &index, &number), 0);
  int32_t a = 0;
  ASSERT_EQ(add("alpha", &a), 0);
  const int32_t value = 5;
  const int32_t numpts_tag = quill::records::tag(quill::records::field::kNumpts);
  const int16_t type_int32 = quill::records::type::kInt32;
  int16_t error = 0, status = -3;
  WDBVALS(RepositoryRecid(static_cast<uint16_t>(a)), 1, &numpts_tag, &type_int32, &value, &error, &status);
  ASSERT_EQ(status, 0);
  int32_t repaired = -1;
  EXPECT_EQ(differences(1, &repaired).size(), 2u);
  EXPECT_EQ(repaired, 0);
  const std::vector<TevStoreDifference> left = differences();
  ASSERT_EQ(left.size(), 1u) << describe(left);
  EXPECT_EQ(left[0].kind, TEV_DIFFERENCE_RECORD_MISSING);
  EXPECT_EQ(left[0].repository_number, number);
}

// An admin store that lost its content while the record database kept its
// records is reported, never repaired into an empty configuration.
TEST_F(Agreement, AnEmptyAdminStoreIsReportedAndNotRepaired) {
  int32_t number = 0;
  ASSERT_EQ(add("plant1", &number), 0);
  ASSERT_EQ(tev_uninitialize(), 0);
  std::filesystem::remove(home_.path() / "admin_store.mdb");
  std::filesystem::remove(home_.path() / "admin_store.mdb-lock");
  ASSERT_EQ(tev_initialize(), 0);
  for (int32_t repair : {0, 1}) {
    int32_t status = 0;
    const std::vector<TevStoreDifference> ds = differences(repair, &status);
    EXPECT_EQ(status, TEV_E_ADMIN_STORE_EMPTY);
    ASSERT_EQ(ds.size(), 1u);
    EXPECT_EQ(ds[0].kind, TEV_DIFFERENCE_ADMIN_EMPTY);
  }
  EXPECT_GT(RepositoryRecid(static_cast<uint16_t>(number)), 0) << "the records are kept";
}

// 16 processes each change their own tuning field 40 times through the
// counted read-modify-write: every field ends at its last acknowledged
// value, or the writer was told its write was stale.
TEST_F(Agreement, ConcurrentTuningWritersLoseNoUpdate) {
  constexpr int kWriters = 16, kRounds = 40;
  // Sixteen int32 fields of the record, from max_numpts on, none of the
  // two 16-bit ones.
  static const size_t kFields[kWriters] = {
      offsetof(TuningParameters, max_numpts),       offsetof(TuningParameters, min_numpts),
      offsetof(TuningParameters, default_numpts),   offsetof(TuningParameters, max_queue_size),
      offsetof(TuningParameters, min_queue_size),   offsetof(TuningParameters, default_queue_size),
      offsetof(TuningParameters, max_timespan),     offsetof(TuningParameters, min_timespan),
      offsetof(TuningParameters, default_timespan), offsetof(TuningParameters, max_future),
      offsetof(TuningParameters, min_future),       offsetof(TuningParameters, default_future),
      offsetof(TuningParameters, max_cache),        offsetof(TuningParameters, min_cache),
      offsetof(TuningParameters, default_cache),    offsetof(TuningParameters, max_insert_size)};
  const int ok = in_processes(kWriters, [](int k) {
    if (tev_initialize() != 0) return 1;
    for (int round = 1; round <= kRounds; ++round) {
      // A writer that read the counter before waiting its turn is stale
      // whenever another took the turn first: with sixteen writers, and
      // a sanitizer slowing each, that can take some hundred tries.
      int32_t status = -5010;
      for (int attempt = 0; attempt < 2000 && status == -5010; ++attempt) {
        TuningParameters t{};
        uint32_t counter = 0;
        if (tev_get_tuning_param_counted(&t, &counter) != 0) return 2;
        const int32_t value = 1000 * (k + 1) + round;
        std::memcpy(reinterpret_cast<char *>(&t) + kFields[k], &value, sizeof value);
        status = tev_set_tuning_param_counted(&t, counter);
      }
      if (status != 0) return 3;
    }
    return 0;
  });
  ASSERT_EQ(ok, kWriters);
  TuningParameters t{};
  ASSERT_EQ(tev_get_tuning_param_V4(&t), 0);
  for (int k = 0; k < kWriters; ++k) {
    int32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const char *>(&t) + kFields[k], sizeof value);
    EXPECT_EQ(value, 1000 * (k + 1) + kRounds) << "field " << k;
  }
  EXPECT_TRUE(differences().empty()) << describe(differences());
}

// 16 processes create 10 repositories each under distinct names: none
// fails, and every one has its record.
TEST_F(Agreement, ConcurrentCreationNeverFailsSpuriously) {
  constexpr int kCreators = 16, kEach = 10;
  const int ok = in_processes(kCreators, [](int k) {
    if (tev_initialize() != 0) return 1;
    for (int i = 0; i < kEach; ++i) {
      const std::string name = "p" + std::to_string(k) + "_" + std::to_string(i);
      int32_t number = 0;
      if (add(name.c_str(), &number) != 0) return 2;
    }
    return 0;
  });
  EXPECT_EQ(ok, kCreators);
  int32_t count = 0;
  ASSERT_EQ(tev_numrep(&count), 0);
  EXPECT_EQ(count, kCreators * kEach);
  EXPECT_TRUE(differences().empty()) << describe(differences());
}

}  // namespace
