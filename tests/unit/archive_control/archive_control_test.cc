// Archive control on the fake archive user library: numbering, defaults,
// pass-through arguments, gates and the mapping of failures.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "quillapi/quillapi.h"

namespace quill::testing {
namespace {

// Runs the tev_ archive requests against fakes that record each call, and checks what reaches the
// archive user library, what status comes back and what is logged. The requests that share the
// same repository-number rule sit in one table, which several tests loop over; requests with rules
// of their own get separate tests. A typical round clears the recorded calls, makes a request and
// then looks up the fake's record by name. Failures and permission bits are set on the fakes
// before the request under test. The backup path tests build on the same fixture, add one
// repository to the fake admin store and check how its paths are read, normalised and written.
class ArchiveControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::reset();
    fakes::clear_calls();
  }
};

struct Request {
  // Must match the name the fake records, since the tests use it both to look up calls and to
  // script failures. It is not always the public name plus _local: tev_get_queue_summary is
  // recorded as tev_queue_summary_local.
  const char *local;
  std::function<int32_t(int32_t repository)> call;
  int32_t failure;  // what any failure of the archive user library gives
  // True when a caller without rights gets TEV_E_PERMISSION and event 17, and nothing is sent. The
  // ungated entries only read, and work without those rights.
  bool gated;
};

// Every request on repository r; pass-through arguments 7 and 9 where
// there are any.
std::vector<Request> requests() {
  // tev_backup_progress and tev_free_summary are left out because they break the table's rule for
  // argument 0: the first uses all 32 bits of the number, the second takes an address. A request
  // added here is at once held to the numbering, failure and permission tests.
  return {
      {"tev_stop_local", [](int32_t r) { return tev_stop(r); }, TEV_E_ARCHIVE, true},
      {"tev_pause_local", [](int32_t r) { return tev_pause(r); }, TEV_E_ARCHIVE, true},
      {"tev_process_local", [](int32_t r) { return tev_process(r); }, TEV_E_ARCHIVE, true},
      {"tev_shift_local", [](int32_t r) { return tev_shift(r); }, TEV_E_ARCHIVE, true},
      {"tev_bclear_local", [](int32_t r) { return tev_bclear(r); }, TEV_E_ARCHIVE, true},
      {"tev_dismount_local", [](int32_t r) { return tev_dismount(r, 1, 7); }, TEV_E_ARCHIVE, true},
      {"tev_mount_local", [](int32_t r) { return tev_mount(r, 1, 7, 9); }, TEV_E_ARCHIVE, true},
      {"tev_start_backup_local", [](int32_t r) { return tev_start_backup(r); }, TEV_E_ARCHIVE, true},
      {"tev_stop_backup_local", [](int32_t r) { return tev_stop_backup(r); }, TEV_E_ARCHIVE, true},
      {"tev_clear_change_flags_local", [](int32_t r) { return tev_clear_change_flags(r); }, TEV_E_ARCHIVE,
       true},
      {"tev_save_cache_local", [](int32_t r) { return tev_save_cache(r, 7, 9); }, TEV_E_ARCHIVE, true},
      {"tev_get_arc_running_status", [](int32_t r) { return tev_get_archive_running_status(r, 7, 9); },
       TEV_E_NOT_FOUND, false},
      {"tev_queue_summary_local", [](int32_t r) { return tev_get_queue_summary(r, 7); }, TEV_E_ARCHIVE,
       false},
      {"tev_summary_local",
       [](int32_t r) {
         // Lives only as long as the lambda, so tests that loop over the table may check the
         // status and the repository argument, but must not follow the recorded record address.
         TevSummaryRecord record{};
         return tev_get_summary(r, 1, 3, &record);
       },
       TEV_E_ARCHIVE, false},
      {"tev_get_shift_flag_local",
       [](int32_t r) {
         int32_t flag = 0;
         return tev_get_shift_flag(r, &flag);
       },
       TEV_E_ARCHIVE_FLAG, false},
      {"tev_get_backup_info_local", [](int32_t r) { return tev_get_backup_info(r, 7, 9); },
       TEV_E_ARCHIVE_FLAG, false},
  };
}

TEST_F(ArchiveControlTest, RepositoryNumbersReachTheArchiveZeroBasedFromTheirLow16Bits) {
  // The low 16 bits are read as a signed number and one is taken off in a wider type. 65537 is
  // 0x10001, so it counts as 1 and sends 0; 0x8000 counts as -32768 and sends -32769, which 16
  // bits could not hold.
  const struct {
    int32_t given, sent;
  } cases[] = {{1, 0}, {0, -1}, {65537, 0}, {3, 2}, {0x7FFF, 0x7FFE}, {0x8000, -32769}, {-1, -2}};
  for (const Request &request : requests()) {
    for (const auto &c : cases) {
      fakes::clear_calls();
      EXPECT_EQ(request.call(c.given), TEV_OK) << request.local;
      // Stops the test here if the call is absent, because the next line dereferences the fake's
      // record.
      ASSERT_EQ(fakes::count(request.local), 1) << request.local;
      EXPECT_EQ(fakes::last(request.local)->i(0), c.sent) << request.local << " of " << c.given;
    }
  }
}

TEST_F(ArchiveControlTest, BackupProgressTakesTheWhole32BitValueMinusOneWithoutOverflow) {
  // 65537 gives 65536 here, where the table's requests would send 0. INT32_MIN must wrap to
  // INT32_MAX; plain signed subtraction would be undefined there, so the code under test has to
  // wrap explicitly.
  const struct {
    int32_t given, sent;
  } cases[] = {{1, 0}, {0, -1}, {65537, 65536}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MAX - 1}};
  for (const auto &c : cases) {
    fakes::clear_calls();
    EXPECT_EQ(tev_backup_progress(c.given, 7, 9), TEV_OK);
    const fakes::Call *call = fakes::last("tev_backup_progress_local");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->i(0), c.sent) << c.given;
    EXPECT_EQ(call->i(1), 7);
    EXPECT_EQ(call->i(2), 9);
  }
}

TEST_F(ArchiveControlTest, FileSetNumbersAndPassThroughArgumentsReachTheArchiveUnchangedInOrder) {
  int32_t out = 0;
  const auto address = reinterpret_cast<intptr_t>(&out);
  EXPECT_EQ(tev_mount(3, 2, TEV_MOUNT_READ_ONLY, address), TEV_OK);
  // File set numbers follow the repository rule too: the low 16 bits of 0x10000 are 0, so -1 is
  // sent, and file set 2 of the mount above arrives as 1. Only the arguments after them pass
  // unchanged.
  EXPECT_EQ(tev_dismount(1, 0x10000, TEV_DISMOUNT_FORCE), TEV_OK);
  EXPECT_EQ(tev_save_cache(1, TEV_SAVE_CACHE_QUEUE, address), TEV_OK);
  EXPECT_EQ(tev_get_archive_running_status(1, address, 0), TEV_OK);
  EXPECT_EQ(tev_get_backup_info(1, address, TEV_BACKUP_INFO_SIZE), TEV_OK);
  EXPECT_EQ(tev_free_summary(address), TEV_OK);

  const fakes::Call *mount = fakes::last("tev_mount_local");
  EXPECT_EQ(std::vector<int64_t>({mount->i(0), mount->i(1), mount->i(2), mount->i(3)}),
            std::vector<int64_t>({2, 1, TEV_MOUNT_READ_ONLY, address}));
  const fakes::Call *dismount = fakes::last("tev_dismount_local");
  EXPECT_EQ(std::vector<int64_t>({dismount->i(0), dismount->i(1), dismount->i(2)}),
            std::vector<int64_t>({0, -1, TEV_DISMOUNT_FORCE}));
  EXPECT_EQ(fakes::last("tev_save_cache_local")->i(1), TEV_SAVE_CACHE_QUEUE);
  EXPECT_EQ(fakes::last("tev_save_cache_local")->i(2), address);
  EXPECT_EQ(fakes::last("tev_get_arc_running_status")->i(1), address);
  EXPECT_EQ(fakes::last("tev_get_arc_running_status")->i(2), 0);
  EXPECT_EQ(fakes::last("tev_get_backup_info_local")->i(2), TEV_BACKUP_INFO_SIZE);
  EXPECT_EQ(fakes::last("tev_free_summary_local")->i(0), address);
}

TEST_F(ArchiveControlTest, AnyFailureOfTheArchiveLibraryBecomesTheRequestsOwnCode) {
  for (const Request &request : requests()) {
    // A negative code, a positive one and one of the API's own codes: none may leak to the caller,
    // not even TEV_E_PERMISSION, which would look like a refusal by the gate.
    for (int32_t failure : {-1, 5, TEV_E_PERMISSION}) {
      fakes::reset();
      fakes::fail(request.local, failure);
      EXPECT_EQ(request.call(1), request.failure) << request.local << " failing with " << failure;
    }
  }
  fakes::fail("tev_backup_progress_local", -12);
  EXPECT_EQ(tev_backup_progress(1, 0, 0), TEV_E_ARCHIVE);
  fakes::fail("tev_free_summary_local", -5);
  EXPECT_EQ(tev_free_summary(1), TEV_E_ARCHIVE);
}

TEST_F(ArchiveControlTest, WithoutRightsGatedRequestsSendNothingButReadsStillWork) {
  fakes::set_permission_bits(0x10000);  // one of the two configuration bits
  for (const Request &request : requests()) {
    fakes::clear_calls();
    // The log is measured against its length before the request, as it grows by one entry with
    // each refusal in this loop.
    const size_t events_before = fakes::events().size();
    const int32_t status = request.call(1);
    if (request.gated) {
      EXPECT_EQ(status, TEV_E_PERMISSION) << request.local;
      EXPECT_EQ(fakes::count(request.local), 0) << request.local;
      ASSERT_EQ(fakes::events().size(), events_before + 1) << request.local;
      EXPECT_EQ(fakes::events().back().event, 17);
    } else {
      EXPECT_EQ(status, TEV_OK) << request.local;
      EXPECT_EQ(fakes::count(request.local), 1) << request.local;
      EXPECT_EQ(fakes::events().size(), events_before) << request.local;
    }
  }
}

TEST_F(ArchiveControlTest, BackupProgressAsksForTheReadBitOnly) {
  // 0x10080 joins 0x10000 and 0x80, yet without bit 1 the request is refused: configuration rights
  // do not include the read right.
  const struct {
    int32_t bits, status, calls;
  } cases[] = {{1, TEV_OK, 1}, {0x10080, TEV_E_PERMISSION, 0}, {0, TEV_E_PERMISSION, 0}};
  for (const auto &c : cases) {
    // Needed in each round, because the event count below is a total and the previous refusal
    // would otherwise still be in the log.
    fakes::reset();
    fakes::set_permission_bits(c.bits);
    EXPECT_EQ(tev_backup_progress(1, 0, 0), c.status) << c.bits;
    EXPECT_EQ(fakes::count("tev_backup_progress_local"), c.calls) << c.bits;
    EXPECT_EQ(fakes::events().size(), c.calls == 0 ? 1u : 0u) << c.bits;
    if (c.calls == 0) {
      EXPECT_EQ(fakes::events().back().event, 17);
    }
  }
}

TEST_F(ArchiveControlTest, SummaryZeroesTheRecordKeepsTheNumbersAndDefaultsTheCount) {
  // The archive gets zero-based numbers while the record keeps the one-based ones. In the last
  // case 0x1FFFF shortens to -1, so -2 is sent and -1 stored; 0x10005 shortens to 5, so 4 is sent
  // and 5 stored. A count of zero or below becomes 10, and 2000 passes uncapped.
  const struct {
    int32_t repository, fileset, count;
    int64_t sent_r, sent_f, sent_count;
    int32_t field_r, field_f;
  } cases[] = {
      {3, 2, 0, 2, 1, 10, 3, 2},
      {3, 2, 5, 2, 1, 5, 3, 2},
      {1, 1, -4, 0, 0, 10, 1, 1},
      {0x1FFFF, 0x10005, 2000, -2, 4, 2000, -1, 5},
  };
  for (const auto &c : cases) {
    fakes::clear_calls();
    // Eight extra bytes behind the record keep the 0xAB fill, so a write past its end shows up in
    // the loop below.
    unsigned char bytes[TEV_SUMMARY_RECORD_SIZE + 8];
    std::memset(bytes, 0xAB, sizeof bytes);
    auto *record = reinterpret_cast<TevSummaryRecord *>(bytes);
    EXPECT_EQ(tev_get_summary(c.repository, c.fileset, c.count, record), TEV_OK);
    const fakes::Call *call = fakes::last("tev_summary_local");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(
        std::vector<int64_t>({call->i(0), call->i(1), call->i(2), call->i(3), call->i(4)}),
        std::vector<int64_t>({c.sent_r, c.sent_f, c.sent_count, reinterpret_cast<intptr_t>(record), 1}));
    EXPECT_EQ(record->repository, c.field_r);
    EXPECT_EQ(record->fileset, c.field_f);
    for (size_t i = TEV_SUMMARY_RECORD_SIZE; i < sizeof bytes; ++i) EXPECT_EQ(bytes[i], 0xAB) << i;
  }
  EXPECT_EQ(tev_get_summary(1, 1, 10, nullptr), TEV_E_ARCHIVE);
}

TEST_F(ArchiveControlTest, ShiftFlagNeedsAnOutputAndIsClearedBeforeTheCall) {
  // The null check comes before the library is called, and has its own code rather than the
  // general TEV_E_ARCHIVE_FLAG.
  EXPECT_EQ(tev_get_shift_flag(1, nullptr), TEV_E_SHIFT_FLAG_NULL);
  EXPECT_EQ(fakes::count("tev_get_shift_flag_local"), 0);

  int32_t flag = 7;
  EXPECT_EQ(tev_get_shift_flag(1, &flag), TEV_OK);
  EXPECT_EQ(fakes::last("tev_get_shift_flag_local")->i(1), reinterpret_cast<intptr_t>(&flag));
  EXPECT_EQ(fakes::last("tev_get_shift_flag_local")->i(2), 0);
}

TEST_F(ArchiveControlTest, BackupAndRestoreDoNothing) {
  EXPECT_EQ(tev_backup(), TEV_OK);
  EXPECT_EQ(tev_restore(), TEV_OK);
  // Not even the permission gate is asked, since its calls would be recorded as well.
  EXPECT_TRUE(fakes::calls().empty());
}

// ------------------------------------------------------------ backup path

class BackupPathTest : public ArchiveControlTest {
 protected:
  void SetUp() override {
    // Has to come first: it resets the fakes, and the repository is added to that fresh state.
    ArchiveControlTest::SetUp();
    RepositoryHeader h{};
    std::strcpy(h.name, "alpha");
    h.repository_status = REPOSITORY_IN_USE;
    // The doubled slash, the backslash and the missing final slash each need normalising, while
    // the current path is already in its final form. The different roots reveal a mix-up of the
    // two.
    std::strcpy(h.backup_path, "/cfg//alpha\\backup");
    std::strcpy(h.current_backup_path, "/cur/alpha/backup/");
    number_ = fakes::add_repository(h);
    fakes::clear_calls();
  }
  // Gives a reference, not a copy, so a test that compares before and after must take its own copy
  // first.
  const RepositoryHeader &stored() { return fakes::repository(static_cast<uint16_t>(number_))->header; }
  int16_t number_ = 0;
};

TEST_F(BackupPathTest, GetGivesBothPathsNormalisedAndSkipsNullBuffers) {
  char configured[256], current[256];
  // With no zero byte in the buffer beforehand, the string comparison relies on the terminator
  // that the call writes.
  std::memset(configured, 'x', sizeof configured);
  EXPECT_EQ(tev_get_backup_path(number_, configured, current), TEV_OK);
  EXPECT_STREQ(configured, "/cfg/alpha/backup/");
  EXPECT_STREQ(current, "/cur/alpha/backup/");
  EXPECT_EQ(tev_get_backup_path(number_, nullptr, nullptr), TEV_OK);
  EXPECT_EQ(fakes::count("GETDBPERMIS"), 0);
  EXPECT_STREQ(stored().backup_path, "/cfg//alpha\\backup");  // the store is not rewritten
}

TEST_F(BackupPathTest, UnknownRepositoryAndStoreFailures) {
  char path[256];
  EXPECT_EQ(tev_get_backup_path(number_ + 1, path, path), TEV_E_NOT_FOUND);
  char given[256] = "/new";
  EXPECT_EQ(tev_set_backup_path(number_ + 1, given), TEV_E_NOT_FOUND);
  // Codes of the admin store reach the caller unchanged, unlike those of the archive library,
  // which are mapped.
  fakes::fail("GetVIRAvizOdozeOneRepository", -5003);
  EXPECT_EQ(tev_get_backup_path(number_, path, path), -5003);
  fakes::reset();
  fakes::fail("SearchVIRAvizOdozeRepositoryByNumber", -5001);
  EXPECT_EQ(tev_set_backup_path(1, given), -5001);
}

TEST_F(BackupPathTest, SetNormalisesInTheCallersBufferAndWritesTheConfiguredPathOnly) {
  // The buffer must be writable and have room to grow: backslashes turn into slashes and doubled
  // slashes merge, but a final slash is added, so "/new" would need one byte more.
  char given[256] = "/data\\alpha//bak";
  EXPECT_EQ(tev_set_backup_path(number_, given), TEV_OK);
  EXPECT_STREQ(given, "/data/alpha/bak/");
  EXPECT_STREQ(stored().backup_path, "/data/alpha/bak/");
  EXPECT_STREQ(stored().current_backup_path, "/cur/alpha/backup/");
  EXPECT_EQ(fakes::last("UpdateVIRAvizOdozeOneRepositoryHeader")->i(0), 1);
  // The record database is left alone; only the admin store's header changes.
  EXPECT_EQ(fakes::count("WDBVALS"), 0);
}

TEST_F(BackupPathTest, SetWithNullRewritesTheHeaderUnchangedAndReturnsTheUpdatesStatus) {
  const RepositoryHeader before = stored();
  // A null path skips the change but not the write, so the update still runs and its status is
  // what the caller gets.
  EXPECT_EQ(tev_set_backup_path(number_, nullptr), TEV_OK);
  EXPECT_EQ(fakes::count("UpdateVIRAvizOdozeOneRepositoryHeader"), 1);
  // Every write renews the store's change counter; all else stays as it was.
  RepositoryHeader after = stored();
  std::memcpy(after.reserved_2, before.reserved_2, sizeof after.reserved_2);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  fakes::fail("UpdateVIRAvizOdozeOneRepositoryHeader", -5010);
  EXPECT_EQ(tev_set_backup_path(number_, nullptr), -5010);
}

TEST_F(BackupPathTest, SetRefusesLongPathsAndCallersWithoutRights) {
  std::string longest(255, 'a'), too_long(256, 'a');
  char path[300];
  std::strcpy(path, too_long.c_str());
  EXPECT_EQ(tev_set_backup_path(number_, path), TEV_E_ARGUMENT);
  EXPECT_EQ(fakes::count("UpdateVIRAvizOdozeOneRepositoryHeader"), 0);
  // A slash and 254 letters make 255 characters, the longest path accepted; the 256 above are
  // refused before anything is written.
  std::strcpy(path, ("/" + longest.substr(1)).c_str());
  EXPECT_EQ(tev_set_backup_path(number_, path), TEV_OK);

  fakes::clear_calls();
  fakes::set_permission_bits(0x80);
  char given[256] = "/new";
  EXPECT_EQ(tev_set_backup_path(number_, given), TEV_E_PERMISSION);
  EXPECT_EQ(fakes::count("SearchVIRAvizOdozeRepositoryByNumber"), 0);
  EXPECT_EQ(fakes::count("UpdateVIRAvizOdozeOneRepositoryHeader"), 0);
  // Still without a final slash, which shows that the gate comes before normalising as well as
  // before the repository lookup.
  EXPECT_STREQ(given, "/new");
}

}  // namespace
}  // namespace quill::testing
