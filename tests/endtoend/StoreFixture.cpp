#include "tests/endtoend/StoreFixture.h"

#include <sqlite3.h>

#include <cstdlib>

#include "tests/common/ChildProcess.h"

namespace fs = std::filesystem;

const std::vector<std::string> kNewStoreColumns = {
    "f_id",      "f_uidl", "f_subject", "f_from",     "f_to",      "f_cc",
    "f_bcc",     "f_date", "f_size",    "f_folderid", "f_read",    "f_attachmentcount",
    "f_history", "f_tag",  "f_hasbody", "f_deleted",  "f_mimetext"};

Installation::Installation() {
  fs::create_directories(Root() / "mail");
  fs::copy_file(MM_TEMPLATE_PATH, Root() / "mail" / "mail.004");
}

fs::path Installation::AccountFolder(const std::string& account) const {
  return Root() / "mail" / account;
}
fs::path Installation::LegacyStore(const std::string& account) const {
  return AccountFolder(account) / "mail.003";
}
fs::path Installation::NewStore(const std::string& account) const {
  return AccountFolder(account) / "mail.004";
}

int64_t Installation::Convert(const std::string& account) const {
  const ChildResult run = RunProgram(MM_HOST_PATH, {"--root", Root().string(), account});
  // 0: finished; 3 and 4: not finished (a rerun can finish it, or a person must act).
  const bool reported = run.exit_code == 0 || run.exit_code == 3 || run.exit_code == 4;
  if (!reported || !run.err.empty()) return -1;
  // "<account>  <count> written  ...", one line.
  const std::string head = account + "  ";
  if (run.out.rfind(head, 0) != 0 || run.out.find('\n') != run.out.size() - 1) return -1;
  const char* start = run.out.c_str() + head.size();
  char* end = nullptr;
  const long long count = std::strtoll(start, &end, 10);
  if (end == start || std::string(end).rfind(" written  ", 0) != 0) return -1;
  return count;
}

std::vector<StoredRow> ReadNewStore(const fs::path& path) {
  std::vector<StoredRow> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  std::string sql = "SELECT ";
  for (size_t i = 0; i < kNewStoreColumns.size(); ++i) {
    sql += (i ? ", " : "") + kNewStoreColumns[i];
  }
  sql += " FROM t_emails ORDER BY f_id";
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      StoredRow row;
      for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        // The storage class first: reading the bytes converts a number to text.
        switch (sqlite3_column_type(statement, column)) {
          case SQLITE_INTEGER:
            row.types.push_back("integer");
            break;
          case SQLITE_TEXT:
            row.types.push_back("text");
            break;
          case SQLITE_BLOB:
            row.types.push_back("blob");
            break;
          case SQLITE_NULL:
            row.types.push_back("null");
            break;
          default:
            row.types.push_back("real");
            break;
        }
        const void* bytes = sqlite3_column_blob(statement, column);
        const int length = sqlite3_column_bytes(statement, column);
        row.values.emplace_back(bytes ? static_cast<const char*>(bytes) : "",
                                bytes ? static_cast<size_t>(length) : 0);
      }
      rows.push_back(std::move(row));
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}
