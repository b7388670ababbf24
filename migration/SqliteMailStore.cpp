#include "migration/SqliteMailStore.h"

#include <sqlite3.h>

#include "platform/kernel.h"
#include "platform/paths.h"
#include "support/TextEncoding.h"

namespace {

const char kSelectUidls[] = "SELECT f_uidl FROM t_emails";

const char kInsertMail[] =
    "INSERT INTO t_emails (f_id, f_uidl, f_subject, f_from, f_to, f_cc, f_bcc, f_date, f_size, "
    "f_folderid, f_read, f_attachmentcount, f_history, f_tag, f_hasbody, f_deleted, f_mimetext) "
    "VALUES (NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Row callback of the UIDL load; `context` is the known-UIDL set. A NULL
// value holds no UIDL and is passed over. Stops the query (non-zero) only when
// an entry cannot be stored, so the load reports that it did not finish.
int UidlRowCallback(void* context, int count, char** values, char** /*names*/) {
  if (count != 1 || values == nullptr || values[0] == nullptr) return 0;
  try {
    static_cast<std::unordered_set<std::string>*>(context)->insert(values[0]);
  } catch (...) {
    return 1;
  }
  return 0;
}

// Readies a kept statement for its next execution on every path: resets it
// (which also ends the statement's hold on the database after a failed step)
// and drops its bindings, so that it points at no caller's bytes.
class StatementRewind {
 public:
  explicit StatementRewind(sqlite3_stmt* statement) : m_statement(statement) {}
  ~StatementRewind() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
  }
  StatementRewind(const StatementRewind&) = delete;
  StatementRewind& operator=(const StatementRewind&) = delete;

 private:
  sqlite3_stmt* m_statement;
};

// Binds a text member as it stands: UTF-8, never NULL (an empty member is an
// empty text). The record outlives the statement, so nothing is copied.
bool BindText(sqlite3_stmt* statement, int index, const std::string& text) {
  return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC,
                             SQLITE_UTF8) == SQLITE_OK;
}

// Binds the bytes as a blob, never NULL (empty bytes are a zero-length blob).
bool BindBlob(sqlite3_stmt* statement, int index, const std::string& bytes) {
  return sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_STATIC) ==
         SQLITE_OK;
}

bool BindInt(sqlite3_stmt* statement, int index, int32_t value) {
  return sqlite3_bind_int(statement, index, value) == SQLITE_OK;
}

// The path as SQLite must be given it: the file system's own bytes where file
// names are bytes, UTF-8 where they are in the ANSI code page. Empty when it
// cannot be converted.
std::string SqlitePath(const char* path) {
  if (platform::kSqlitePathsNeedUtf8) return AnsiToUtf8(path);
  return path;
}

}  // namespace

CSqliteMailStore::~CSqliteMailStore() { Close(); }

bool CSqliteMailStore::Open(const char* path) {
  if (path == nullptr || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return false;
  Close();
  bool opened = false;
  try {
    const std::string sqlitePath = SqlitePath(path);
    // SQLite takes an empty name for a new temporary database: never hand it one.
    if (!sqlitePath.empty()) {
      // Without SQLITE_OPEN_CREATE a file that vanished since the check stays absent.
      opened = sqlite3_open_v2(sqlitePath.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) ==
               SQLITE_OK;
    }
    if (m_db != nullptr) m_knownUidlsLoaded = LoadKnownUidls();
  } catch (...) {
    m_knownUidlsLoaded = false;
  }
  return opened;
}

bool CSqliteMailStore::Close() {
  // A statement left unfinalized would keep sqlite3_close from closing.
  sqlite3_finalize(m_insert);
  m_insert = nullptr;
  if (m_db != nullptr) {
    sqlite3_close(m_db);
    m_db = nullptr;
  }
  m_knownUidlsLoaded = false;
  return true;
}

int32_t CSqliteMailStore::GetMailIds(std::vector<int32_t>& /*ids*/) {
  m_lastOutcome = MailStoreOutcome::kFailed;
  return 0;
}

bool CSqliteMailStore::ReadMail(int32_t /*id*/, MailRecord& /*record*/) { return false; }

bool CSqliteMailStore::WriteMail(const MailRecord& record) {
  m_lastOutcome = MailStoreOutcome::kFailed;
  if (m_db == nullptr || !m_knownUidlsLoaded) return false;
  if (IsKnownUidl(record.f_uidl)) {
    m_lastOutcome = MailStoreOutcome::kAlreadyPresent;
    return false;
  }
  try {
    if (!InsertRow(record)) return false;
  } catch (...) {
    return false;
  }
  try {
    m_knownUidls.insert(record.f_uidl);
  } catch (...) {
    // The row is in; only this store's memory of it is lost. Any later write
    // could then duplicate it, so this store writes nothing more.
    m_knownUidlsLoaded = false;
  }
  m_lastOutcome = MailStoreOutcome::kDone;
  return true;
}

bool CSqliteMailStore::HoldsUidl(const std::string& uidl) const {
  return m_db != nullptr && m_knownUidlsLoaded && IsKnownUidl(uidl);
}

bool CSqliteMailStore::HoldsAnyUidl() const {
  return m_db != nullptr && m_knownUidlsLoaded && !m_knownUidls.empty();
}

bool CSqliteMailStore::InsertRow(const MailRecord& record) {
  if (m_insert == nullptr && !PrepareSql(kInsertMail, &m_insert)) return false;
  sqlite3_stmt* const statement = m_insert;
  StatementRewind rewind(statement);
  int index = 0;
  const bool bound = BindText(statement, ++index, record.f_uidl) &&
                     BindText(statement, ++index, record.f_subject) &&
                     BindText(statement, ++index, record.f_from) &&
                     BindText(statement, ++index, record.f_to) &&
                     BindText(statement, ++index, record.f_cc) &&
                     BindText(statement, ++index, record.f_bcc) &&
                     BindInt(statement, ++index, record.f_date) &&
                     BindInt(statement, ++index, record.f_size) &&
                     BindInt(statement, ++index, record.f_folderid) &&
                     BindInt(statement, ++index, record.f_read) &&
                     BindInt(statement, ++index, record.f_attachmentcount) &&
                     BindText(statement, ++index, record.f_history) &&
                     BindText(statement, ++index, record.f_tag) &&
                     BindInt(statement, ++index, record.f_hasbody) &&
                     BindInt(statement, ++index, record.f_deleted) &&
                     BindBlob(statement, ++index, record.f_mimetext);
  if (!bound) return false;
  int code = SQLITE_ROW;
  while (code == SQLITE_ROW) code = sqlite3_step(statement);
  return code == SQLITE_DONE;
}

bool CSqliteMailStore::LoadKnownUidls() {
  return ExecSql(kSelectUidls, UidlRowCallback, &m_knownUidls);
}

bool CSqliteMailStore::IsKnownUidl(const std::string& uidl) const {
  return m_knownUidls.count(uidl) != 0;
}

bool CSqliteMailStore::ExecSql(const char* statement,
                               int (*callback)(void*, int, char**, char**), void* context) {
  if (m_db == nullptr) return false;
  const std::string text = AnsiToUtf8(statement);
  // An empty text would "succeed" without running anything.
  if (text.empty()) return false;
  return sqlite3_exec(m_db, text.c_str(), callback, context, nullptr) == SQLITE_OK;
}

bool CSqliteMailStore::PrepareSql(const char* statement, sqlite3_stmt** prepared) {
  *prepared = nullptr;
  if (m_db == nullptr) return false;
  const std::string text = AnsiToUtf8(statement);
  if (text.empty()) return false;
  if (sqlite3_prepare_v2(m_db, text.c_str(), -1, prepared, nullptr) != SQLITE_OK) {
    sqlite3_finalize(*prepared);
    *prepared = nullptr;
    return false;
  }
  return *prepared != nullptr;
}
