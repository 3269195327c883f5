// Permissions and the event log (model: mirtal_admin.h).
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audit_log.h"
#include "connection.h"
#include "mirtal_admin.h"
#include "ports/mirtal.h"
#include "ports/quillbase.h"

namespace quill::mirtal {
namespace {

int64_t now_us() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

// The calling process's name as the kernel knows it.
std::string process_name() {
  char name[64] = {};
  if (FILE *f = std::fopen("/proc/self/comm", "re")) {
    if (std::fgets(name, sizeof name, f) == nullptr) name[0] = '\0';
    std::fclose(f);
  }
  name[std::strcspn(name, "\n")] = '\0';
  return name[0] != '\0' ? name : program_invocation_short_name;
}

int16_t bits_of(Connection &c, uint32_t uid, int32_t *bits) { return c.permissions().bits_of(uid, bits); }

// The refusal of a caller without the rights it needs.
constexpr int32_t kRefusalEvent = 17;
// Refusals of one user and process with the same arguments within this
// time of the first are one row with a count.
constexpr int64_t kFoldWindowUs = 60'000'000;

// Counts a refusal into the newest row when that is the same refusal
// begun within the window; *folded says whether it did.
int16_t fold_refusal(Connection &c, const std::string &process, const int32_t (&values)[8], int64_t now,
                     bool *folded) {
  *folded = false;
  Query q(c, Stmt::kFoldEvent);
  q.bind(1, now).bind(2, values[2]).bind(3, getuid());
  q.bind_blob(4, process.data(), static_cast<int>(process.size()));
  q.bind(5, values[0]).bind(6, values[1]);
  for (int i = 3; i < 8; ++i) q.bind(4 + i, values[i]);
  q.bind(12, now - kFoldWindowUs);
  const int16_t status = q.run();
  if (status == MIRTAL_OK && q.get() != nullptr) *folded = sqlite3_changes(sqlite3_db_handle(q.get())) > 0;
  return status;
}

int16_t append_event(Connection &c, const int32_t (&values)[8]) {
  const std::string process = process_name();
  const int64_t now = now_us();
  if (values[2] == kRefusalEvent) {
    bool folded = false;
    if (int16_t status = fold_refusal(c, process, values, now, &folded); status != MIRTAL_OK || folded)
      return status;
  }
  Query q(c, Stmt::kInsertEvent);
  q.bind(1, now).bind(2, getuid()).bind(3, getpid());
  q.bind_blob(4, process.data(), static_cast<int>(process.size()));
  for (int i = 0; i < 8; ++i) q.bind(5 + i, values[i]);
  return q.run();
}

// Root and the home's owner; a holder of MIRTAL_PERM_ADMIN only where the
// permission file lets this process write it (the home's owner gave it
// that), since the table is the file.
int16_t may_administer(Connection &c, bool *allowed) {
  const uid_t caller = getuid();
  PermissionFile &table = c.permissions();
  *allowed = table.writable() && (caller == 0 || caller == table.home_owner());
  if (*allowed || !table.writable()) return MIRTAL_OK;
  int32_t bits = 0;
  const int16_t status = bits_of(c, caller, &bits);
  *allowed = (bits & MIRTAL_PERM_ADMIN) != 0;
  return status;
}

// The audit trail's entry of a change of rights: who changed whose bits
// from what to what.
int16_t audit_rights(Connection &c, uint32_t uid, int32_t held, int32_t now, bool add) {
  MirtalAuditEntry e{};
  e.time_us = now_us();
  e.uid = static_cast<int32_t>(getuid());
  e.pid = static_cast<int32_t>(getpid());
  passwd pw{}, *found = nullptr;
  char buffer[1024];
  if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    std::snprintf(e.user, sizeof e.user, "%s", pw.pw_name);
  else
    std::snprintf(e.user, sizeof e.user, "%d", e.uid);
  std::snprintf(e.program, sizeof e.program, "%s", process_name().c_str());
  std::snprintf(e.export_name, sizeof e.export_name, "%s", add ? "mirtal_grant" : "mirtal_revoke");
  std::snprintf(e.field, sizeof e.field, "rights of uid %u", uid);
  std::snprintf(e.before, sizeof e.before, "0x%X", static_cast<unsigned>(held));
  std::snprintf(e.after, sizeof e.after, "0x%X", static_cast<unsigned>(now));
  return append_audit_entry(c, e);
}

// Grant (add true) or revoke, then log it.
int16_t change_bits(Connection &c, uint32_t uid, int32_t bits, bool add) {
  Transaction t(c, true);
  if (t.status() != MIRTAL_OK) return t.status();
  bool allowed = false;
  if (int16_t status = may_administer(c, &allowed); status != MIRTAL_OK) return status;
  if (!allowed) return MIRTAL_E_PERMISSION;
  int32_t held = 0;
  if (int16_t status = bits_of(c, uid, &held); status != MIRTAL_OK) return status;
  const int32_t now = add ? (held | bits) : (held & ~bits);
  int16_t status = c.permissions().set_bits(uid, now);
  const int32_t event[8] = {MIRTAL_EVENT_SOURCE,
                            0,
                            add ? MIRTAL_EVENT_GRANT : MIRTAL_EVENT_REVOKE,
                            static_cast<int32_t>(uid),
                            bits,
                            now,
                            0,
                            0};
  if (status == MIRTAL_OK) status = append_event(c, event);
  if (status == MIRTAL_OK && now != held) status = audit_rights(c, uid, held, now, add);
  if (status != MIRTAL_OK) return status;
  return t.commit();
}

int16_t read_permissions(Connection &c, std::vector<MirtalPermission> *rows) {
  return c.permissions().list(rows);
}

MirtalEvent event_row(const Query &q) {
  MirtalEvent e{};
  e.id = q.column_int(0);
  e.time_us = q.column_int(1);
  e.uid = static_cast<uint32_t>(q.column_int(2));
  e.pid = static_cast<int32_t>(q.column_int(3));
  const auto *name = static_cast<const char *>(sqlite3_column_blob(q.get(), 4));
  const int size = sqlite3_column_bytes(q.get(), 4);
  const size_t n =
      static_cast<size_t>(size) < sizeof e.process - 1 ? static_cast<size_t>(size) : sizeof e.process - 1;
  if (name != nullptr) std::memcpy(e.process, name, n);
  e.source = static_cast<int32_t>(q.column_int(5));
  e.severity = static_cast<int32_t>(q.column_int(6));
  e.event = static_cast<int32_t>(q.column_int(7));
  for (int i = 0; i < 5; ++i) e.args[i] = static_cast<int32_t>(q.column_int(8 + i));
  e.count = static_cast<int32_t>(q.column_int(13));
  e.last_us = q.column_int(14) != 0 ? q.column_int(14) : e.time_us;
  return e;
}

int16_t read_events(Connection &c, int64_t after, int32_t max, std::vector<MirtalEvent> *rows) {
  Query q(c, Stmt::kListEvents);
  q.bind(1, after).bind(2, max);
  while (q.next()) rows->push_back(event_row(q));
  return q.status();
}

}  // namespace
}  // namespace quill::mirtal

using namespace quill::mirtal;

extern "C" {

// GETDBPERMIS: *bits = the permission bits of the calling user (getuid());
// 0 when it has no row or the database cannot be used.  The request is not
// used: the caller tests the bits it needs.  The other outputs receive 0.
void GETDBPERMIS(int32_t /*request*/, int32_t *reserved_1, int32_t *bits, int32_t *reserved_3) {
  int32_t held = 0;
  const int16_t status =
      with_database([&](Connection &c) { return bits_of(c, static_cast<uint32_t>(getuid()), &held); });
  if (reserved_1 != nullptr) *reserved_1 = 0;
  if (reserved_3 != nullptr) *reserved_3 = 0;
  if (bits != nullptr) *bits = status == MIRTAL_OK ? held : 0;  // fail closed
}

// LogOBXEvent: appends an event with the time, the calling user, the
// process id and name, and the eight arguments.  Needs no permission bit
// (refused callers are logged); lost only when the database cannot be used.
void LogOBXEvent(int32_t source, int32_t severity, int32_t event, int32_t arg_1, int32_t arg_2, int32_t arg_3,
                 int32_t arg_4, int32_t arg_5) {
  const int32_t values[8] = {source, severity, event, arg_1, arg_2, arg_3, arg_4, arg_5};
  with_database([&](Connection &c) {
    Transaction t(c, true);
    if (t.status() != MIRTAL_OK) return t.status();
    if (int16_t status = append_event(c, values); status != MIRTAL_OK) return status;
    return t.commit();
  });
}

int16_t mirtal_grant(uint32_t uid, int32_t bits) {
  return with_database([&](Connection &c) { return change_bits(c, uid, bits, true); });
}

int16_t mirtal_revoke(uint32_t uid, int32_t bits) {
  return with_database([&](Connection &c) { return change_bits(c, uid, bits, false); });
}

int16_t mirtal_permission_of(uint32_t uid, int32_t *bits) {
  if (bits == nullptr) return MIRTAL_E_ARGUMENT;
  *bits = 0;
  const int16_t status = with_database([&](Connection &c) { return c.permissions().bits_of(uid, bits); });
  if (status != MIRTAL_OK) *bits = 0;
  return status;
}

int16_t mirtal_list_permissions(MirtalPermissionFn fn, void *context) {
  if (fn == nullptr) return MIRTAL_E_ARGUMENT;
  std::vector<MirtalPermission> rows;
  const int16_t status = with_database([&](Connection &c) { return read_permissions(c, &rows); });
  if (status != MIRTAL_OK) return status;
  for (const MirtalPermission &row : rows)
    if (fn(&row, context) != 0) break;
  return MIRTAL_OK;
}

int16_t mirtal_list_events(int64_t after_id, int32_t max_events, MirtalEventFn fn, void *context) {
  if (fn == nullptr || max_events < 1) return MIRTAL_E_ARGUMENT;
  std::vector<MirtalEvent> rows;
  const int16_t status =
      with_database([&](Connection &c) { return read_events(c, after_id, max_events, &rows); });
  if (status != MIRTAL_OK) return status;
  for (const MirtalEvent &e : rows)
    if (fn(&e, context) != 0) break;
  return MIRTAL_OK;
}

int32_t mirtal_database_path(char *buffer, size_t size) {
  char dir[4096];
  if (buffer == nullptr || quill_data_home(dir, sizeof dir) < 0) return -1;
  const int n = std::snprintf(buffer, size, "%s/%s", dir, kDatabaseFileName);
  return n >= 0 && static_cast<size_t>(n) < size ? n : -1;
}

}  // extern "C"
