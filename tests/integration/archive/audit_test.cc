// Archive requests in the audit trail: a request after which the archive
// wrote what the stores hold (a move to another file set stores the file
// sets' end and start times) appends one entry per field it changed, named
// after the export; a refused request, or one that changes nothing
// stored, appends none.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "quillapi/audit.h"

namespace quill::testing {
namespace {

std::vector<TevAuditEntry> entries_after(int64_t after) {
  std::vector<TevAuditEntry> out(1024);
  int32_t count = 0;
  const TevAuditQuery any{};
  EXPECT_EQ(tev_audit_read(&any, after, static_cast<int32_t>(out.size()), out.data(), &count), 0);
  out.resize(static_cast<size_t>(count));
  return out;
}

int64_t last_id() {
  int64_t id = 0;
  for (std::vector<TevAuditEntry> page; !(page = entries_after(id)).empty();) id = page.back().id;
  return id;
}

TEST_F(ArchiveTest, RequestsThatMoveToAnotherFileSetAppendTheTimesTheyStored) {
  const int32_t number = add_repository("plant", 3);
  start("plant", number);
  ASSERT_EQ(current_fileset(number), 1);
  struct Case {
    const char *what;
    std::function<int32_t()> request;
    int32_t status;
    std::vector<std::string> fields;  // "file set field", in order
    const char *export_name;
  };
  const std::vector<Case> cases = {
      {"a shift", [&] { return tev_shift(number); }, 0, {"1 end_time", "2 start_time"}, "tev_shift"},
      {"a mount of a file set already in use", [&] { return tev_mount(number, 3, 0, 0); }, 0, {}, ""},
      {"a dismount of the current file set, refused without force",
       [&] { return tev_dismount(number, 2, 0); }, TEV_E_ARCHIVE, {}, ""},
      {"a forced dismount of the current file set",
       [&] { return tev_dismount(number, 2, TEV_DISMOUNT_FORCE); }, 0, {"2 end_time", "3 start_time"},
       "tev_dismount"},
      {"a mount of an unknown file set", [&] { return tev_mount(number, 9, 0, 0); }, TEV_E_ARCHIVE, {}, ""},
      {"a pause, which stores nothing", [&] { return tev_pause(number); }, 0, {}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t before = last_id();
    ASSERT_EQ(c.request(), c.status);
    std::vector<std::string> fields;
    for (const TevAuditEntry &e : entries_after(before)) {
      fields.push_back(std::to_string(e.fileset_number) + " " + e.field);
      EXPECT_STREQ(e.export_name, c.export_name);
      EXPECT_EQ(e.repository_number, number);
      EXPECT_STREQ(e.repository_name, "plant");
      EXPECT_NE(std::string(e.before), e.after);
      EXPECT_GT(std::stoll(e.after), 1700000000LL) << "seconds since 1970";
    }
    EXPECT_EQ(fields, c.fields);
  }
  int64_t checked = 0, bad = -1;
  ASSERT_EQ(tev_audit_verify(&checked, &bad), 0);
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace quill::testing
