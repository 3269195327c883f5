// store_snapshot.h - the content of both stores of a home, for "nothing
// changed" checks: the admin store's file byte for byte, and every row of
// every table of the record database but its event log.
#ifndef QUILL_TESTS_SUPPORT_STORE_SNAPSHOT_H
#define QUILL_TESTS_SUPPORT_STORE_SNAPSHOT_H

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quill::testing {

inline std::string file_bytes(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every row of every table of mirtal.db except the event log, each table's
// rows sorted, as text.  Read through SQLite itself, so the write-ahead
// log counts as the database does.
inline std::string record_db_content(const std::filesystem::path &home) {
  sqlite3 *db = nullptr;
  std::string out;
  if (sqlite3_open_v2((home / "mirtal.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "<cannot open>";
  }
  std::vector<std::string> tables;
  sqlite3_stmt *list = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &list,
                     nullptr);
  while (sqlite3_step(list) == SQLITE_ROW)
    tables.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(list, 0)));
  sqlite3_finalize(list);
  for (const std::string &table : tables) {
    if (table == "events" || table == "sqlite_sequence") continue;
    std::vector<std::string> rows;
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\"").c_str(), -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(q); ++c) {
        const auto *b = static_cast<const char *>(sqlite3_column_blob(q, c));
        row += std::to_string(sqlite3_column_type(q, c)) + ":" +
               std::string(b != nullptr ? b : "", static_cast<size_t>(sqlite3_column_bytes(q, c))) + "|";
      }
      rows.push_back(row);
    }
    sqlite3_finalize(q);
    std::sort(rows.begin(), rows.end());
    out += "[" + table + "]\n";
    for (const std::string &r : rows) out += r + "\n";
  }
  sqlite3_close(db);
  return out;
}

// Both stores of `home` (and the saved configuration file).
struct StoresSnapshot {
  std::string admin_store, config_file, record_db;
  bool operator==(const StoresSnapshot &) const = default;
};

inline StoresSnapshot snapshot_stores(const std::filesystem::path &home) {
  return {file_bytes(home / "admin_store.mdb"), file_bytes(home / "admin_store.json"),
          record_db_content(home)};
}

}  // namespace quill::testing

#endif  // QUILL_TESTS_SUPPORT_STORE_SNAPSHOT_H
