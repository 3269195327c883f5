// The lifecycle exports and the permission gate.
#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/fakes.h"
#include "mirror/permission_gate.h"
#include "ports/mirtal.h"
#include "quillapi/quillapi.h"

namespace quill::fakes {
namespace {

// Every test starts from reset fakes, so granted permissions, the attached state, recorded calls,
// events and planned failures do not leak from one test to the next. Tests that loop over several
// cases call reset() themselves at the top of each pass for the same reason.
class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
};

TEST_F(LifecycleTest, InitializePassesTheGateThenAttaches) {
  EXPECT_EQ(tev_initialize(), 0);
  EXPECT_TRUE(attached());
  // Then the journal is asked for changes left unfinished or damaged (none here).
  EXPECT_EQ(call_names(), (std::vector<std::string>{"GETDBPERMIS", "AttachToVIRAvizOdozeSharedMemory",
                                                    "GetVIRAvizOdozeIntents", "GetVIRAvizOdozeDamagedIntents"}));
  // The mask handed to the permission query contains both 0x10000 and 0x80, the two bits the gate
  // insists on, along with others. The others may be missing from the answer, as
  // BothBitsAloneAreEnough shows.
  EXPECT_EQ(last("GETDBPERMIS")->i(0), 0x531FF);
  EXPECT_TRUE(events().empty());
}

TEST_F(LifecycleTest, AttachStatusesPassThrough) {
  // A failure planned without a third argument stays in force, so this one line covers both
  // initialize variants below. Each must hand back -42 unchanged and leave the process unattached.
  fail("AttachToVIRAvizOdozeSharedMemory", -42);
  EXPECT_EQ(tev_initialize(), -42);
  EXPECT_EQ(tev_initialize_new(), -42);
  EXPECT_FALSE(attached());
}

TEST_F(LifecycleTest, InitializeNewHasNoGate) {
  // With no permission bits at all tev_initialize answers -81 (0 is among kRefusedBits), so
  // success here shows that the new variant does not consult the gate and logs no refusal.
  set_permission_bits(0);
  EXPECT_EQ(tev_initialize_new(), 0);
  EXPECT_TRUE(attached());
  EXPECT_EQ(count("GETDBPERMIS"), 0);
  EXPECT_TRUE(events().empty());
}

TEST_F(LifecycleTest, UninitializeAlwaysReturnsZero) {
  for (auto *uninit : {&tev_uninitialize, &tev_uninitialize_new}) {
    // Clears the call log and the detach failure planned in the previous pass. Without it the
    // count at the end would run on from 3 to 6.
    reset();
    EXPECT_EQ(uninit(), 0) << "nothing attached";
    ASSERT_EQ(tev_initialize_new(), 0);
    EXPECT_EQ(uninit(), 0);
    EXPECT_FALSE(attached());
    fail("DetachFromVIRAvizOdozeSharedMemory", -5);
    EXPECT_EQ(uninit(), 0) << "detach fails";
    // One detach per uninit call: with no attachment, after a real attachment, and with a failing
    // detach. The export therefore tries to detach even when it has not attached, and drops the
    // status it gets.
    EXPECT_EQ(count("DetachFromVIRAvizOdozeSharedMemory"), 3);
  }
}

TEST_F(LifecycleTest, VersionIsZero) { EXPECT_EQ(tev_history_version(), 0); }

TEST_F(LifecycleTest, HistoryStatusCopiesTheDatabaseStatusWord) {
  for (int16_t word : {int16_t{0}, int16_t{7}, int16_t{-1234}}) {
    set_db_status_word(word);
    // Starts from a value that matches none of the three words, so an output left unwritten fails
    // the comparison.
    int16_t status = 99;
    EXPECT_EQ(tev_history_status(&status), 0);
    EXPECT_EQ(status, word);
  }
}

TEST_F(LifecycleTest, HistoryStatusWithoutAnOutputReadsNothing) {
  void *area = MIRTAL_DB_PNTR;
  MIRTAL_DB_PNTR = nullptr;  // any read would fault
  EXPECT_EQ(tev_history_status(nullptr), 0);
  // The pointer is shared with the code under test and outlives this test, so the null must be
  // undone here.
  MIRTAL_DB_PNTR = area;
}

TEST_F(LifecycleTest, SaveReturnsTheStoreStatus) {
  EXPECT_EQ(tev_save_configuration(), 0);
  EXPECT_EQ(count("SaveVIRAvizOdozeToConfig"), 1);
  fail("SaveVIRAvizOdozeToConfig", -12);
  EXPECT_EQ(tev_save_configuration(), -12);
}

TEST_F(LifecycleTest, ReloadReloadsTheStoreThenTheDatabase) {
  add_repository("kept");
  ASSERT_EQ(tev_save_configuration(), 0);
  // Added after the save, so it exists in the store's memory but not in the saved configuration. A
  // count of 1 after the reload means the live content was replaced and not merged.
  add_repository("dropped");
  EXPECT_EQ(tev_reload_configuration(), 0);
  EXPECT_EQ(repository_count(), 1u);
  ASSERT_NE(last("load_from_file"), nullptr);
  EXPECT_EQ(last("load_from_file")->i(0), 0);
  // The store first, then the database, then the records are brought in
  // line with the new content.
  const std::vector<std::string> names = call_names();
  const auto load = std::find(names.begin(), names.end(), "LoadFromConfigIntoVIRAvizOdoze");
  ASSERT_NE(load, names.end());
  // The search starts at the store's load, not at the beginning, so it succeeds only if the
  // database reload was called after it.
  EXPECT_NE(std::find(load, names.end(), "load_from_file"), names.end());
  EXPECT_TRUE(unfinished_intents().empty());
}

TEST_F(LifecycleTest, ReloadIgnoresAFailedDatabaseReload) {
  ASSERT_EQ(tev_save_configuration(), 0);
  // The database status does not reach the caller: the result stays 0, and the count of 1 shows
  // that the reload was attempted and not skipped.
  fail("load_from_file", -3);
  EXPECT_EQ(tev_reload_configuration(), 0);
  EXPECT_EQ(count("load_from_file"), 1);
}

TEST_F(LifecycleTest, AFailedStoreReloadSkipsTheDatabase) {
  fail("LoadFromConfigIntoVIRAvizOdoze", -8);
  EXPECT_EQ(tev_reload_configuration(), -8);
  EXPECT_EQ(count("load_from_file"), 0);
}

// Callers lacking one or both configuration bits.
const int32_t kRefusedBits[] = {0, 0x10000, 0x80, kAllPermissions & ~0x10000, kAllPermissions & ~0x80, 0x1};

TEST_F(LifecycleTest, InitializeRefusesACallerWithoutBothBits) {
  // The list holds neither bit, one bit alone, and the full set with just one of the two removed.
  // A gate that accepts any overlap with the required bits would let some of these through.
  for (int32_t bits : kRefusedBits) {
    reset();
    set_permission_bits(bits);
    EXPECT_EQ(tev_initialize(), -81) << std::hex << bits;
    // The repeated call shows that a refusal is neither remembered nor logged just once: two calls
    // must leave two events.
    EXPECT_EQ(tev_initialize(), -81) << std::hex << bits;
    EXPECT_FALSE(attached());
    EXPECT_EQ(count("AttachToVIRAvizOdozeSharedMemory"), 0);
    ASSERT_EQ(events().size(), 2u) << "one event per refused call";
    for (const Event &e : events()) {
      EXPECT_EQ(e.event, 17);
      EXPECT_EQ(std::vector<int32_t>({e.source, e.severity, e.arg_1, e.arg_2, e.arg_3, e.arg_4, e.arg_5}),
                std::vector<int32_t>(7, 0));
    }
  }
}

TEST_F(LifecycleTest, SaveAndReloadRefuseACallerWithoutBothBits) {
  for (int32_t bits : kRefusedBits) {
    for (auto *call : {&tev_save_configuration, &tev_reload_configuration}) {
      reset();
      add_repository("saved");
      ASSERT_EQ(tev_save_configuration(), 0);
      // Leaves two repositories live but one saved, a difference that reveals either operation: a
      // reload that slipped through would drop the count to 1, and a save that slipped through
      // would make the later permitted reload return 2.
      add_repository("not saved");
      set_permission_bits(bits);
      // Forgets the calls made during preparation, so the exact list below describes the refused
      // call alone: one permission query, one logged event, and no access to the store.
      clear_calls();
      EXPECT_EQ(call(), -81) << std::hex << bits;
      EXPECT_EQ(call_names(), (std::vector<std::string>{"GETDBPERMIS", "LogOBXEvent"}));
      ASSERT_EQ(events().size(), 1u);
      EXPECT_EQ(events()[0].event, 17);
      EXPECT_EQ(repository_count(), 2u) << "nothing reloaded";
      set_permission_bits(kAllPermissions);
      ASSERT_EQ(tev_reload_configuration(), 0);
      EXPECT_EQ(repository_count(), 1u) << "nothing saved";
    }
  }
}

TEST_F(LifecycleTest, BothBitsAloneAreEnough) {
  set_permission_bits(0x10080);
  EXPECT_EQ(tev_initialize(), 0);
  EXPECT_TRUE(events().empty());
}

TEST_F(LifecycleTest, ReadGateNeedsBitOne) {
  // 0x10080 satisfies the configuration gate but lacks bit 1, so the read gate refuses it. The
  // reverse holds below: 1 alone is enough for reading, and the passing check adds no second
  // event.
  set_permission_bits(0x10080);
  EXPECT_EQ(mirror::check_read_permission(), -81);
  EXPECT_EQ(last("GETDBPERMIS")->i(0), 1);
  EXPECT_EQ(events().size(), 1u);
  set_permission_bits(1);
  EXPECT_EQ(mirror::check_read_permission(), 0);
  EXPECT_EQ(events().size(), 1u);
}

}  // namespace
}  // namespace quill::fakes
