#include "tools/mailmigrate-run/NewStoreRows.h"

#include <sqlite3.h>

#include <cstdio>

namespace {

// Opens `path` for reading without taking any lock, so that the reader
// neither waits for the library's writes nor makes them fail.
sqlite3* OpenWithoutLocks(const std::string& path) {
  sqlite3* db = nullptr;
#if defined(_WIN32)
  // Windows locks belong to a file handle: closing ours never touches the library's.
  const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, "win32-none");
#else
  // POSIX locks belong to the process, and closing any descriptor of a file
  // drops them all. The default VFS knows the library's open descriptors (the
  // library reaches the same SQLite) and keeps ours open while the library
  // holds a lock; immutable=1 takes no lock itself.
  std::string uri = "file:";
  for (const char c : path) {
    const unsigned char byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '.' || c == '_' || c == '-';
    if (plain) {
      uri += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof(escaped), "%%%02X", byte);
      uri += escaped;
    }
  }
  uri += "?immutable=1";
  const int opened =
      sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
#endif
  if (opened == SQLITE_OK) return db;
  sqlite3_close(db);
  return nullptr;
}

}  // namespace

int64_t ReadNewStoreRowMark(const std::string& path) {
  sqlite3* db = OpenWithoutLocks(path);
  if (db == nullptr) return -1;
  int64_t mark = -1;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT coalesce(max(rowid), 0) FROM t_emails", -1, &statement,
                         nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    mark = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return mark;
}
