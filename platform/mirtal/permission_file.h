// permission_file.h - the permission table, in a file of its own that only
// the home's owner can write.
//
// The record database file is written by every member of the home's group
// (mode 0660), so a table kept in it could be rewritten with any SQLite
// client.  The table lives in mirtal_permissions.db instead: owned by the
// owner of the data directory, mode 0640 (the group reads it, nobody else
// does), opened read-only by everyone who cannot write it.  Nobody but the
// home's owner and root can create it: a process of another user finding it
// missing holds no bits, and so does everyone while the file is not a
// regular file owned by the home's owner.  A new file gives the home's owner
// every bit (or takes over the rows of the table an earlier version kept in
// the record database, when the home's owner owns that file too).
#ifndef QUILL_PLATFORM_MIRTAL_PERMISSION_FILE_H
#define QUILL_PLATFORM_MIRTAL_PERMISSION_FILE_H

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mirtal_admin.h"

namespace quill::mirtal {

inline constexpr const char *kPermissionFileName = "mirtal_permissions.db";

class PermissionFile {
 public:
  // Opens the table of `directory`, creating it when this process runs as
  // the home's owner or root.  `records` is the open record database (the
  // rows of an earlier version's table are taken from it).  Never fails:
  // a table that cannot be used answers no bits and refuses every change.
  PermissionFile(const std::string &directory, sqlite3 *records);
  ~PermissionFile();
  PermissionFile(const PermissionFile &) = delete;
  PermissionFile &operator=(const PermissionFile &) = delete;

  // The bits of `uid`: 0 without a row or without a usable table.
  int16_t bits_of(uint32_t uid, int32_t *bits);
  // Sets the bits of `uid` (0 removes its row).  MIRTAL_E_PERMISSION when
  // this process cannot write the table.
  int16_t set_bits(uint32_t uid, int32_t bits);
  int16_t list(std::vector<MirtalPermission> *rows);
  // True when this process may write the table: its file is usable and
  // writable by this process.
  bool writable() const { return writable_; }
  // The owner of the data directory.
  uid_t home_owner() const { return home_owner_; }

 private:
  // The statement of `slot`, prepared from `sql` on its first use and
  // kept (reset after each use) until the table is closed; null when it
  // cannot be prepared.
  sqlite3_stmt *statement(sqlite3_stmt *&slot, const char *sql);

  sqlite3 *db_ = nullptr;  // null: no usable table
  sqlite3_stmt *select_bits_ = nullptr;
  sqlite3_stmt *upsert_bits_ = nullptr;
  sqlite3_stmt *delete_bits_ = nullptr;
  sqlite3_stmt *list_rows_ = nullptr;
  bool writable_ = false;
  uid_t home_owner_ = 0;
};

}  // namespace quill::mirtal

#endif  // QUILL_PLATFORM_MIRTAL_PERMISSION_FILE_H
