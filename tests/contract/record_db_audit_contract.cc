// The audit trail of the record database: entries numbered and chained
// as they are appended, kept or dropped with the batch they were appended
// in, read back by filter and checked whole.
#include <cstring>
#include <string>
#include <vector>

#include "record_db_fixture.h"
#include "ports/formats/audit_entry.h"

namespace quill::testing {
namespace {

// Fills one entry for the audit cases, which vary the repository, user, time and after value; the
// other text fields are the same in each. The id and hash stay zero here, since the database gives
// both when it appends the entry.
int16_t append(int32_t repository, const char *user, int64_t time_us, const char *after) {
  MirtalAuditEntry e{};
  e.time_us = time_us;
  e.uid = 1000;
  e.pid = 42;
  e.repository_number = repository;
  std::strcpy(e.user, user);
  std::strcpy(e.program, "test");
  std::strcpy(e.export_name, "set_parameters");
  std::strcpy(e.repository_name, "plant1");
  std::strcpy(e.field, "numpts");
  std::strcpy(e.before, "10");
  std::strcpy(e.after, after);
  return AppendMirtalAuditEntry(&e);
}

// A zero or an empty user leaves that condition out, so filter(0, 0, 0, 0, 0) selects every entry.
// Uid needs the separate uid_given flag because 0 is itself a valid uid: the case "by another uid"
// asks for uid 0 and must find nothing.
MirtalAuditFilter filter(int32_t repository, int32_t uid_given, int32_t uid, int64_t since_us, int64_t until_us,
                         const char *user = "") {
  MirtalAuditFilter f{};
  f.repository_number = repository;
  f.uid_given = uid_given;
  f.uid = uid;
  f.since_us = since_us;
  f.until_us = until_us;
  std::strcpy(f.user, user);
  return f;
}

// Reads the entries whose id is above after_id, at most 16, which is more than the cases here
// append. The vector is then cut to the count the call reports.
std::vector<MirtalAuditEntry> read(const MirtalAuditFilter &f = filter(0, 0, 0, 0, 0), int64_t after_id = 0) {
  std::vector<MirtalAuditEntry> out(16);
  int32_t count = -1;
  EXPECT_EQ(ReadMirtalAuditLog(&f, after_id, static_cast<int32_t>(out.size()), out.data(), &count), 0);
  out.resize(static_cast<size_t>(count));
  return out;
}

TEST_F(RecordDbContract, AuditEntriesAreNumberedChainedAndKeptWithTheirBatch) {
  ASSERT_EQ(BeginMirtalBatch(), 0);
  ASSERT_EQ(append(1, "ann", 100, "20"), 0);
  ASSERT_EQ(append(2, "bob", 200, "30"), 0);
  ASSERT_EQ(EndMirtalBatch(1, 0), 0);
  // A rolled back batch must take its entry with it, so the read below finds two entries and not
  // three.
  ASSERT_EQ(BeginMirtalBatch(), 0);
  ASSERT_EQ(append(1, "ann", 300, "dropped"), 0);
  ASSERT_EQ(EndMirtalBatch(0, 0), 0);

  const auto all = read();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, 1);
  EXPECT_EQ(all[1].id, 2);
  EXPECT_STREQ(all[1].after, "30");
  // The first entry is hashed from the fixed chain start and the second from the hash of the
  // first, so a change to entry 1 no longer fits entry 2.
  EXPECT_EQ(all[0].hash, records::audit_entry_hash(all[0], records::kAuditChainStart));
  EXPECT_EQ(all[1].hash, records::audit_entry_hash(all[1], all[0].hash));
  int64_t checked = -1, bad = -1;
  EXPECT_EQ(VerifyMirtalAuditLog(&checked, &bad), 0);
  EXPECT_EQ(checked, 2);
  EXPECT_EQ(bad, 0);

  struct Case {
    const char *what;
    MirtalAuditFilter filter;
    int64_t after_id;
    std::vector<int64_t> ids;
  };
  // The entries lie at times 100 and 200. Since 150 leaves entry 2; until 200 leaves only entry 1,
  // so the upper bound is exclusive.
  const std::vector<Case> cases = {
      {"every entry", filter(0, 0, 0, 0, 0), 0, {1, 2}},
      {"after an id", filter(0, 0, 0, 0, 0), 1, {2}},
      {"by repository", filter(2, 0, 0, 0, 0), 0, {2}},
      {"by uid", filter(0, 1, 1000, 0, 0), 0, {1, 2}},
      {"by another uid", filter(0, 1, 0, 0, 0), 0, {}},
      {"by user name", filter(0, 0, 0, 0, 0, "ann"), 0, {1}},
      {"since a time", filter(0, 0, 0, 150, 0), 0, {2}},
      {"until a time", filter(0, 0, 0, 0, 200), 0, {1}},
  };
  for (const Case &c : cases) {
    std::vector<int64_t> ids;
    for (const MirtalAuditEntry &e : read(c.filter, c.after_id)) ids.push_back(e.id);
    EXPECT_EQ(ids, c.ids) << c.what;
  }
  int32_t count = 0;
  EXPECT_EQ(ReadMirtalAuditLog(nullptr, 0, 0, nullptr, &count), MIRTAL_E_ARGUMENT);
  EXPECT_EQ(AppendMirtalAuditEntry(nullptr), MIRTAL_E_ARGUMENT);
}

TEST_F(RecordDbContract, AuditTailIsTheNewestEntryAsTheBatchSeesIt) {
  // The odd start values show that the call itself writes id 0 and an empty hash for an empty
  // trail.
  int64_t id = -1;
  char hash[72] = "x";
  ASSERT_EQ(GetMirtalAuditTail(&id, hash), 0);
  EXPECT_EQ(id, 0);
  EXPECT_STREQ(hash, "");
  // Appended outside a batch, this entry is kept at once, so the rollback below takes back only
  // entry 2 and the tail returns to id 1.
  ASSERT_EQ(append(1, "ann", 100, "20"), 0);
  ASSERT_EQ(BeginMirtalBatch(), 0);
  ASSERT_EQ(append(1, "ann", 200, "30"), 0);
  ASSERT_EQ(GetMirtalAuditTail(&id, hash), 0);
  EXPECT_EQ(id, 2);
  ASSERT_EQ(EndMirtalBatch(0, 0), 0);
  ASSERT_EQ(GetMirtalAuditTail(&id, hash), 0);
  EXPECT_EQ(id, 1);
  EXPECT_STREQ(hash, read()[0].hash);
  EXPECT_EQ(GetMirtalAuditTail(nullptr, hash), MIRTAL_E_ARGUMENT);
  EXPECT_EQ(GetMirtalAuditTail(&id, nullptr), MIRTAL_E_ARGUMENT);
}

}  // namespace
}  // namespace quill::testing
