// SettleWriteAheadLog: one commit that changes a byte of the database.
#include "connection.h"
#include "ports/mirtal.h"

namespace quill::mirtal {
namespace {

int16_t settle(Connection &c) {
  Transaction t(c, true);
  if (t.status() != MIRTAL_OK) return t.status();
  sqlite3_stmt *stmt = nullptr;
  const char *sql =
      "INSERT INTO meta(key, value) VALUES('settled', 1) "
      "ON CONFLICT(key) DO UPDATE SET value = value + 1";
  int rc = sqlite3_prepare_v2(c.handle(), sql, -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return status_from_sqlite(rc);
  return t.commit();
}

}  // namespace
}  // namespace quill::mirtal

using namespace quill::mirtal;

extern "C" {

// SettleWriteAheadLog: 0 or a database status.  The commit changes a
// counter of its own (meta "settled"), so that its pages are written to the
// write-ahead log: a commit that a killed process had left there
// unpublished is overwritten, or published first when this process is the
// database's first opener.  A write of unchanged values would not do: the
// database skips writing a cell whose bytes do not change.
int16_t SettleWriteAheadLog(void) {
  return with_database([](Connection &c) { return settle(c); });
}

}  // extern "C"
