#include "migration/SqliteMailStore.h"

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "migration/StoreSchema.h"
#include "migration/StoredColumns.h"
#include "migration/WriteGroup.h"
#include "platform/kernel.h"
#include "platform/paths.h"
#include "support/FileSystem.h"
#include "support/TextEncoding.h"

namespace {

const char kSelectUidls[] = "SELECT f_id, f_uidl FROM t_emails";

// The SQL functions the store gives its own statements, and only them: a
// trigger or view of the database cannot call them.
const char kStoredDigestFunction[] = "mailmigrate_stored_digest";
const char kByContentFunction[] = "mailmigrate_by_content";

const char kNoDigest[] = "a row's digest cannot be taken";

// The stored columns as INSERT and the content load name them, in the order
// of kStoredColumnNames.
std::string StoredColumnList() {
  std::string list;
  for (const char* name : kStoredColumnNames) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

std::string InsertStatement() {
  std::string statement = "INSERT INTO t_emails (f_id, " + StoredColumnList() + ") VALUES (NULL";
  for (size_t n = 0; n < kStoredColumnCount; ++n) statement += ", ?";
  return statement + ")";
}

// The digest of the stored columns, as an SQL expression.
std::string StoredDigestExpression() {
  return std::string(kStoredDigestFunction) + "(" + StoredColumnList() + ")";
}

// Each row's f_id and f_uidl, with the digest of the rows identified by their
// content (NULL for the others).
std::string SelectUidlsAndContents() {
  return std::string("SELECT f_id, f_uidl, CASE WHEN ") + kByContentFunction + "(f_uidl) THEN " +
         StoredDigestExpression() + " END FROM t_emails";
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

// Finalizes a statement prepared for one use on every path.
class StatementOnce {
 public:
  StatementOnce() = default;
  ~StatementOnce() { sqlite3_finalize(m_statement); }
  StatementOnce(const StatementOnce&) = delete;
  StatementOnce& operator=(const StatementOnce&) = delete;
  sqlite3_stmt** Place() { return &m_statement; }
  sqlite3_stmt* Get() const { return m_statement; }

 private:
  sqlite3_stmt* m_statement = nullptr;
};

// Holds one read transaction while it lives, unless a transaction is open
// already (a group's), whose reads then serve. Without one each statement
// runs in a transaction of its own, which is correct but takes and drops the
// file's locks, and checks for a journal, at every statement.
class ReadTransaction {
 public:
  explicit ReadTransaction(sqlite3* db)
      : m_db(db),
        m_began(sqlite3_get_autocommit(db) != 0 &&
                sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {}
  ~ReadTransaction() {
    if (m_began && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  sqlite3* m_db;
  bool m_began;
};

// Binds the stored columns of a record, one parameter each in column order.
// Text goes in as the UTF-8 it is, the source as a blob; never NULL. The
// record outlives the statement's use, so nothing is copied.
class BindVisitor {
 public:
  explicit BindVisitor(sqlite3_stmt* statement) : m_statement(statement) {}
  bool Text(const std::string& text) {
    return sqlite3_bind_text64(m_statement, ++m_index, text.data(), text.size(), SQLITE_STATIC,
                               SQLITE_UTF8) == SQLITE_OK;
  }
  bool Integer(int32_t value) {
    return sqlite3_bind_int(m_statement, ++m_index, value) == SQLITE_OK;
  }
  bool Blob(const std::string& bytes) {
    return sqlite3_bind_blob64(m_statement, ++m_index, bytes.data(), bytes.size(), SQLITE_STATIC) ==
           SQLITE_OK;
  }

 private:
  sqlite3_stmt* m_statement;
  int m_index = 0;
};

// The SQL function kStoredDigestFunction(<the stored columns, in order>):
// the digest of those values, a blob of its bytes, each value with the kind
// the database holds it as; a NULL as the empty value of its column's kind,
// which is what this store would have written for an empty member.
void StoredDigestFunction(sqlite3_context* context, int count, sqlite3_value** values) {
  static const std::array<StoredColumnKind, kStoredColumnCount> kinds = StoredColumnKinds();
  if (count != static_cast<int>(kStoredColumnCount)) {
    sqlite3_result_error(context, "wrong number of columns", -1);
    return;
  }
  CMessageDigester digester;
  for (size_t column = 0; column < kStoredColumnCount; ++column) {
    sqlite3_value* value = values[column];
    // The kind first: asking for the bytes may convert the value.
    switch (sqlite3_value_type(value)) {
      case SQLITE_INTEGER:
        digester.AddInteger(sqlite3_value_int64(value));
        break;
      case SQLITE_FLOAT: {
        const double real = sqlite3_value_double(value);
        digester.Add(StoredValueKind::kReal, &real, sizeof(real));
        break;
      }
      case SQLITE_TEXT: {
        // Null only when the text could not be made (out of memory): an
        // empty text in its place would be another message's digest.
        const unsigned char* text = sqlite3_value_text(value);
        if (text == nullptr) {
          sqlite3_result_error_nomem(context);
          return;
        }
        digester.Add(StoredValueKind::kText, text, static_cast<size_t>(sqlite3_value_bytes(value)));
        break;
      }
      case SQLITE_BLOB: {
        const void* bytes = sqlite3_value_blob(value);
        const int length = sqlite3_value_bytes(value);
        if (bytes == nullptr && length > 0) {
          sqlite3_result_error_nomem(context);
          return;
        }
        digester.Add(StoredValueKind::kBlob, bytes, static_cast<size_t>(length));
        break;
      }
      default:
        digester.AddEmpty(kinds[column]);
        break;
    }
  }
  const MessageDigest digest = digester.Finish();
  sqlite3_result_blob(context, digest.data(), static_cast<int>(digest.size()), SQLITE_TRANSIENT);
}

// The digest a statement's column holds, as StoredDigestFunction gives it;
// false when the column holds none.
bool ColumnDigest(sqlite3_stmt* statement, int column, MessageDigest* digest) {
  if (sqlite3_column_type(statement, column) != SQLITE_BLOB ||
      sqlite3_column_bytes(statement, column) != static_cast<int>(digest->size())) {
    return false;
  }
  const void* bytes = sqlite3_column_blob(statement, column);
  if (bytes == nullptr) return false;
  std::memcpy(digest->data(), bytes, digest->size());
  return true;
}

// The digest of one row, looked up by its f_id.
std::string SelectRowDigest() {
  return "SELECT " + StoredDigestExpression() + " FROM t_emails WHERE f_id = ?";
}

// Looks up row `id` through `select` (SelectRowDigest, prepared) and takes
// its digest into *digest. True when taken; otherwise *code tells why:
// SQLITE_DONE when the table holds no such row, SQLITE_ROW when the row gave
// no digest, else SQLite's error.
bool RowDigest(sqlite3_stmt* select, int64_t id, MessageDigest* digest, int* code) {
  sqlite3_reset(select);
  *code = sqlite3_bind_int64(select, 1, id);
  if (*code != SQLITE_OK) return false;
  *code = sqlite3_step(select);
  return *code == SQLITE_ROW && ColumnDigest(select, 0, digest);
}

// The name of an SQLite result code, extended ones included; "SQLITE error
// <n>" for one this build does not know.
std::string SqliteCodeName(int code) {
  switch (code) {
#define MM_SQLITE_CODE(name) \
  case name:                 \
    return #name;
    MM_SQLITE_CODE(SQLITE_OK)
    MM_SQLITE_CODE(SQLITE_ERROR)
    MM_SQLITE_CODE(SQLITE_INTERNAL)
    MM_SQLITE_CODE(SQLITE_PERM)
    MM_SQLITE_CODE(SQLITE_ABORT)
    MM_SQLITE_CODE(SQLITE_BUSY)
    MM_SQLITE_CODE(SQLITE_LOCKED)
    MM_SQLITE_CODE(SQLITE_NOMEM)
    MM_SQLITE_CODE(SQLITE_READONLY)
    MM_SQLITE_CODE(SQLITE_INTERRUPT)
    MM_SQLITE_CODE(SQLITE_IOERR)
    MM_SQLITE_CODE(SQLITE_CORRUPT)
    MM_SQLITE_CODE(SQLITE_NOTFOUND)
    MM_SQLITE_CODE(SQLITE_FULL)
    MM_SQLITE_CODE(SQLITE_CANTOPEN)
    MM_SQLITE_CODE(SQLITE_PROTOCOL)
    MM_SQLITE_CODE(SQLITE_SCHEMA)
    MM_SQLITE_CODE(SQLITE_TOOBIG)
    MM_SQLITE_CODE(SQLITE_CONSTRAINT)
    MM_SQLITE_CODE(SQLITE_MISMATCH)
    MM_SQLITE_CODE(SQLITE_MISUSE)
    MM_SQLITE_CODE(SQLITE_NOLFS)
    MM_SQLITE_CODE(SQLITE_AUTH)
    MM_SQLITE_CODE(SQLITE_RANGE)
    MM_SQLITE_CODE(SQLITE_NOTADB)
    MM_SQLITE_CODE(SQLITE_IOERR_READ)
    MM_SQLITE_CODE(SQLITE_IOERR_SHORT_READ)
    MM_SQLITE_CODE(SQLITE_IOERR_WRITE)
    MM_SQLITE_CODE(SQLITE_IOERR_FSYNC)
    MM_SQLITE_CODE(SQLITE_IOERR_DIR_FSYNC)
    MM_SQLITE_CODE(SQLITE_IOERR_TRUNCATE)
    MM_SQLITE_CODE(SQLITE_IOERR_FSTAT)
    MM_SQLITE_CODE(SQLITE_IOERR_UNLOCK)
    MM_SQLITE_CODE(SQLITE_IOERR_RDLOCK)
    MM_SQLITE_CODE(SQLITE_IOERR_DELETE)
    MM_SQLITE_CODE(SQLITE_IOERR_NOMEM)
    MM_SQLITE_CODE(SQLITE_IOERR_ACCESS)
    MM_SQLITE_CODE(SQLITE_IOERR_CHECKRESERVEDLOCK)
    MM_SQLITE_CODE(SQLITE_IOERR_LOCK)
    MM_SQLITE_CODE(SQLITE_IOERR_CLOSE)
    MM_SQLITE_CODE(SQLITE_IOERR_SHMOPEN)
    MM_SQLITE_CODE(SQLITE_IOERR_SHMSIZE)
    MM_SQLITE_CODE(SQLITE_IOERR_SHMMAP)
    MM_SQLITE_CODE(SQLITE_IOERR_SEEK)
    MM_SQLITE_CODE(SQLITE_IOERR_DELETE_NOENT)
    MM_SQLITE_CODE(SQLITE_IOERR_MMAP)
    MM_SQLITE_CODE(SQLITE_IOERR_GETTEMPPATH)
    MM_SQLITE_CODE(SQLITE_IOERR_CONVPATH)
    MM_SQLITE_CODE(SQLITE_IOERR_DATA)
    MM_SQLITE_CODE(SQLITE_IOERR_CORRUPTFS)
    MM_SQLITE_CODE(SQLITE_LOCKED_SHAREDCACHE)
    MM_SQLITE_CODE(SQLITE_BUSY_RECOVERY)
    MM_SQLITE_CODE(SQLITE_BUSY_SNAPSHOT)
    MM_SQLITE_CODE(SQLITE_BUSY_TIMEOUT)
    MM_SQLITE_CODE(SQLITE_CANTOPEN_NOTEMPDIR)
    MM_SQLITE_CODE(SQLITE_CANTOPEN_ISDIR)
    MM_SQLITE_CODE(SQLITE_CANTOPEN_FULLPATH)
    MM_SQLITE_CODE(SQLITE_CANTOPEN_CONVPATH)
    MM_SQLITE_CODE(SQLITE_CANTOPEN_DIRTYWAL)
    MM_SQLITE_CODE(SQLITE_CANTOPEN_SYMLINK)
    MM_SQLITE_CODE(SQLITE_CORRUPT_SEQUENCE)
    MM_SQLITE_CODE(SQLITE_CORRUPT_INDEX)
    MM_SQLITE_CODE(SQLITE_READONLY_RECOVERY)
    MM_SQLITE_CODE(SQLITE_READONLY_CANTLOCK)
    MM_SQLITE_CODE(SQLITE_READONLY_ROLLBACK)
    MM_SQLITE_CODE(SQLITE_READONLY_DBMOVED)
    MM_SQLITE_CODE(SQLITE_READONLY_CANTINIT)
    MM_SQLITE_CODE(SQLITE_READONLY_DIRECTORY)
    MM_SQLITE_CODE(SQLITE_ABORT_ROLLBACK)
    MM_SQLITE_CODE(SQLITE_CONSTRAINT_TRIGGER)
#undef MM_SQLITE_CODE
    default:
      break;
  }
  return "SQLITE error " + std::to_string(code);
}

// Whether a system error code (sqlite3_system_errno) tells of a file or
// folder that may not be written.
bool DeniesWriting(int systemError) {
#if defined(_WIN32)
  return systemError == ERROR_ACCESS_DENIED || systemError == ERROR_WRITE_PROTECT;
#else
  return systemError == EACCES || systemError == EPERM || systemError == EROFS;
#endif
}

// Why the new store failed when SQLite answered `code` (an extended result
// code); `writingRefused` when the system refused to write a file or make
// one in the folder. A damaged
// database (SQLITE_CORRUPT) counts as no usable SQLite database: like one
// that is none, it needs a person, where an I/O error may pass.
OutcomeReason ReasonOfSqliteCode(int code, bool writingRefused) {
  // Met by a store opened for reading only: the journal of a write that was
  // cut short is there, to be rolled back by the next one to write.
  if (code == SQLITE_READONLY_ROLLBACK) return OutcomeReason::kNewStoreIoError;
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return OutcomeReason::kNewStoreLocked;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return OutcomeReason::kNewStoreReadOnly;
    case SQLITE_FULL:
      return OutcomeReason::kNewStoreFull;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return OutcomeReason::kNewStoreNotSqlite;
    case SQLITE_NOMEM:
      return OutcomeReason::kOutOfMemory;
    case SQLITE_CONSTRAINT:
      // The schema check lets no constraint through: a trigger refused the row.
      return OutcomeReason::kNewStoreSchema;
    case SQLITE_IOERR:
      return code == SQLITE_IOERR_NOMEM ? OutcomeReason::kOutOfMemory
                                        : OutcomeReason::kNewStoreIoError;
    case SQLITE_CANTOPEN:
      // A journal the folder refuses to take.
      return writingRefused ? OutcomeReason::kNewStoreReadOnly : OutcomeReason::kNewStoreIoError;
    default:
      return OutcomeReason::kNewStoreIoError;
  }
}

// The path as an SQLite URI with `query`: every byte but letters, digits and
// ".-_~" percent-encoded, so that no character of the name is taken for a
// part of the URI.
std::string FileUri(const std::string& path, const char* query) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || byte == '.' || byte == '-' || byte == '_' || byte == '~') {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    }
  }
  return uri + "?" + query;
}

// The folder of a path as SQLite is given it ("." for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of(platform::kPathSeparator == '/' ? "/" : "/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

}  // namespace

CSqliteMailStore::~CSqliteMailStore() { Close(); }

bool CSqliteMailStore::Open(const char* path) { return OpenStore(path, false); }

bool CSqliteMailStore::OpenForReading(const char* path) { return OpenStore(path, true); }

bool CSqliteMailStore::OpenStore(const char* path, bool forReading) {
  m_firstProblem = OutcomeProblem();
  if (path == nullptr || GetPathAttributes(path) == INVALID_FILE_ATTRIBUTES) {
    NoteProblem(OutcomeReason::kNewStoreIoError, "mail.004 is missing");
    return false;
  }
  Close();
  // What closing the database open before met is not this Open's.
  m_firstProblem = OutcomeProblem();
  m_committedCount = 0;
  m_readOnly = forReading;
  m_schemaProblem = StoreSchemaProblem::kUnreadable;
  try {
    // SQLite takes file names in UTF-8 on every platform, as paths are held.
    const std::string sqlitePath = path;
    m_folder = FolderOf(sqlitePath);
    // SQLite takes an empty name for a new temporary database: never hand it one.
    if (sqlitePath.empty()) {
      NoteProblem(OutcomeReason::kNewStoreIoError, "the path cannot be given to SQLite");
    } else if ((forReading ? OpenDatabaseForReading(sqlitePath) : OpenDatabase(sqlitePath)) &&
               AddFunctions()) {
      // The rows loaded are those of the table checked.
      ReadTransaction transaction(m_db);
      StoreSchemaWhere where;
      m_schemaProblem = CheckStoreSchema(m_db, &where);
      if (m_schemaProblem == StoreSchemaProblem::kNone) {
        m_knownUidlsLoaded = LoadKnownMessages();
        return true;
      }
      NoteSchemaProblem(where);
    }
  } catch (...) {
    m_schemaProblem = StoreSchemaProblem::kUnreadable;
    NoteProblem(OutcomeReason::kOutOfMemory, "out of memory");
  }
  Close();
  return false;
}

bool CSqliteMailStore::OpenDatabase(const std::string& sqlitePath) {
  // Without SQLITE_OPEN_CREATE a file that vanished since the check stays absent.
  if (sqlite3_open_v2(sqlitePath.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    NoteSqliteError();
    return false;
  }
  // SQLite opens a file it may not write for reading instead, and says so
  // only here: every write would fail.
  if (sqlite3_db_readonly(m_db, "main") != 0) {
    NoteProblem(OutcomeReason::kNewStoreReadOnly, "mail.004 can be opened for reading only");
    return false;
  }
  if (FolderRefusesFiles()) {
    NoteProblem(OutcomeReason::kNewStoreReadOnly, "the folder of mail.004 cannot be written");
    return false;
  }
  return true;
}

bool CSqliteMailStore::OpenDatabaseForReading(const std::string& sqlitePath) {
  // Read-only and never rolling a journal back: a rollback journal's
  // database is read under shared locks, leaving the folder as it is.
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(FileUri(sqlitePath, "mode=ro").c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
    NoteSqliteError();
    return false;
  }
  // A database in WAL mode (header bytes 18 and 19 are 2) would make its
  // -wal and -shm files even to be read, and write the latter. Without a
  // write-ahead log of its own the file holds everything and is read as an
  // unchanging file, which takes no lock and makes no file; with one, what
  // the log holds could not be read without writing.
  sqlite3_file* file = nullptr;
  std::array<unsigned char, 100> header{};
  if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file == nullptr || file->pMethods == nullptr) {
    NoteProblem(OutcomeReason::kNewStoreIoError, "mail.004 cannot be read");
    return false;
  }
  const int read = file->pMethods->xRead(file, header.data(), static_cast<int>(header.size()), 0);
  if (read != SQLITE_OK && read != SQLITE_IOERR_SHORT_READ) {
    NoteProblem(ReasonOfSqliteCode(read, false), SqliteCodeName(read));
    return false;
  }
  if (header[18] != 2 && header[19] != 2) return true;
  sqlite3_vfs* vfs = nullptr;
  int logPresent = 1;
  const std::string log = sqlitePath + "-wal";
  if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK ||
      vfs == nullptr ||
      vfs->xAccess(vfs, log.c_str(), SQLITE_ACCESS_EXISTS, &logPresent) != SQLITE_OK ||
      logPresent != 0) {
    NoteProblem(OutcomeReason::kNewStoreLocked,
                "mail.004 has a write-ahead log (-wal), which reading only cannot take in");
    return false;
  }
  sqlite3_close(m_db);
  m_db = nullptr;
  if (sqlite3_open_v2(FileUri(sqlitePath, "immutable=1").c_str(), &m_db, flags, nullptr) !=
      SQLITE_OK) {
    NoteSqliteError();
    return false;
  }
  return true;
}

bool CSqliteMailStore::FolderRefusesFiles() const noexcept {
#if defined(_WIN32)
  // A folder's read-only attribute does not keep files from being made in
  // it there: a folder that refuses the journal shows at the first write.
  return false;
#else
  sqlite3_vfs* vfs = nullptr;
  int writable = 1;
  return m_db != nullptr &&
         sqlite3_file_control(m_db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) == SQLITE_OK &&
         vfs != nullptr &&
         vfs->xAccess(vfs, m_folder.c_str(), SQLITE_ACCESS_READWRITE, &writable) == SQLITE_OK &&
         writable == 0;
#endif
}

void CSqliteMailStore::NoteProblem(OutcomeReason reason, std::string_view detail) noexcept {
  if (m_firstProblem.reason != OutcomeReason::kNone) return;
  m_firstProblem.reason = reason;
  try {
    m_firstProblem.detail.assign(detail.data(), detail.size());
  } catch (...) {
    // The reason stands without its detail.
  }
}

void CSqliteMailStore::NoteSqliteError() noexcept {
  if (m_firstProblem.reason != OutcomeReason::kNone) return;
  const int code = m_db != nullptr ? sqlite3_extended_errcode(m_db) : SQLITE_NOMEM;
  // A journal the system refused: told by the error of the open, or, where
  // that was overwritten by SQLite's try to open it for reading, by the folder.
  const bool writingRefused =
      (code & 0xff) == SQLITE_CANTOPEN &&
      ((m_db != nullptr && DeniesWriting(sqlite3_system_errno(m_db))) || FolderRefusesFiles());
  const OutcomeReason reason = ReasonOfSqliteCode(code, writingRefused);
  try {
    if ((code & 0xff) == SQLITE_CORRUPT) {
      NoteProblem(reason, "damaged");
    } else if (reason == OutcomeReason::kNewStoreReadOnly && (code & 0xff) == SQLITE_CANTOPEN) {
      NoteProblem(reason, SqliteCodeName(code) +
                              ": the folder or a file beside mail.004 cannot be written");
    } else {
      NoteProblem(reason, SqliteCodeName(code));
    }
  } catch (...) {
    NoteProblem(reason, std::string_view());
  }
}

void CSqliteMailStore::NoteSchemaProblem(const StoreSchemaWhere& where) noexcept {
  if (m_schemaProblem == StoreSchemaProblem::kUnreadable && m_db != nullptr &&
      sqlite3_extended_errcode(m_db) != SQLITE_OK) {
    // SQLite could not read the schema: its error tells why.
    NoteSqliteError();
    return;
  }
  try {
    NoteProblem(OutcomeReason::kNewStoreSchema, DescribeStoreSchemaProblem(m_schemaProblem, where));
  } catch (...) {
    NoteProblem(OutcomeReason::kNewStoreSchema, std::string_view());
  }
}

bool CSqliteMailStore::Close() {
  if (m_db != nullptr) CommitGroup();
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

bool CSqliteMailStore::WriteMail(const MailRecord& record) { return WriteRecord(record, nullptr); }

bool CSqliteMailStore::WriteMailWithDigest(const MailRecord& record, const MessageDigest& digest) {
  return WriteRecord(record, &digest);
}

bool CSqliteMailStore::WriteRecord(const MailRecord& record, const MessageDigest* givenDigest) {
  m_lastOutcome = MailStoreOutcome::kFailed;
  // Opened for reading, the store leaves the file as it is.
  if (m_db == nullptr || !m_knownUidlsLoaded || m_readOnly) return false;
  try {
    const bool byContent = IsIdentifiedByContent(record.f_uidl);
    // The digest is taken once per message: here only when none was given.
    MessageDigest digest{};
    if (byContent) digest = givenDigest != nullptr ? *givenDigest : DigestOfRecord(record);
    bool held = false;
    if (!Holds(record, byContent, digest, &held)) return false;
    // A group begins only for a message to insert, so that a run that finds
    // everything present takes no write lock. Beginning it may bring news of
    // another connection's commits: decide again then.
    if (!held && !m_groupOpen && (!BeginGroup() || !Holds(record, byContent, digest, &held))) {
      return false;
    }
    if (held) {
      // Held perhaps by the open group alone: only its commit makes it so.
      if (GroupIsDue() && !CommitGroup()) return false;
      m_lastOutcome = MailStoreOutcome::kAlreadyPresent;
      return false;
    }
    int64_t id = 0;
    if (!InsertRow(record, &id)) {
      RollBackGroup();
      return false;
    }
    Remember(record, byContent, digest, id);
    ++m_groupMessages;
    m_groupBytes += RecordTextBytes(record);
    if (GroupIsDue() && !CommitGroup()) return false;
    m_lastOutcome = MailStoreOutcome::kDone;
    return true;
  } catch (...) {
    // Out of memory: what the store knows may no longer be what the database
    // holds, so it writes nothing more.
    NoteProblem(OutcomeReason::kOutOfMemory, "out of memory");
    RollBackGroup();
    m_knownUidlsLoaded = false;
    return false;
  }
}

void CSqliteMailStore::IdentifyByContent(const std::unordered_set<std::string>& sharedUidls,
                                         bool everyRecord) {
  CUidlSet shared;
  for (const std::string& uidl : sharedUidls) shared.Insert(uidl);
  m_sharedUidls = std::move(shared);
  m_everyRecordByContent = everyRecord;
  m_ruleTold = true;
  // The digests loaded follow the rule: load them anew when next needed.
  m_contentDigests.clear();
  m_contentDigestsLoaded = false;
}

bool CSqliteMailStore::HoldsUidl(std::string_view uidl) {
  return m_db != nullptr && m_knownUidlsLoaded && m_knownUidls.Contains(uidl);
}

void CSqliteMailStore::HoldsUidls(const CUidlList& uidls, const std::vector<bool>& ask,
                                  std::vector<bool>& held) {
  const bool known = m_db != nullptr && m_knownUidlsLoaded;
  m_knownUidls.ContainsEach(
      uidls.Size(), [&](size_t n) { return static_cast<bool>(ask[n]); },
      [&](size_t n) { return uidls.At(n); },
      [&](size_t n, bool contained) { held[n] = known && contained; });
}

bool CSqliteMailStore::HoldsContent(const MessageDigest& digest) {
  if (m_db == nullptr || !m_knownUidlsLoaded) return false;
  try {
    if (!EnsureContentDigests()) return false;
  } catch (...) {
    NoteProblem(OutcomeReason::kOutOfMemory, "out of memory");
    return false;
  }
  return m_contentDigests.count(digest) != 0;
}

bool CSqliteMailStore::HoldsWhatItRead() {
  if (m_db == nullptr || !m_knownUidlsLoaded || m_groupOpen) return false;
  if (sqlite3_total_changes64(m_db) != 0) return false;
  int64_t version = 0;
  if (!ReadDataVersion(&version) || version != m_dataVersion) return false;
  int moved = 0;
  const int code = sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
  // SQLite opens a Windows file without FILE_SHARE_DELETE: while it is open
  // its name cannot go to another file, and the call is not implemented there.
  return code == SQLITE_OK ? moved == 0 : code == SQLITE_NOTFOUND;
}

bool CSqliteMailStore::Flush() { return m_db == nullptr || m_readOnly || CommitGroup(); }

bool CSqliteMailStore::Holds(const MailRecord& record, bool byContent, const MessageDigest& digest,
                             bool* held) {
  if (!byContent) {
    *held = m_knownUidls.Contains(record.f_uidl);
    return true;
  }
  if (!EnsureContentDigests()) return false;
  *held = m_contentDigests.count(digest) != 0;
  return true;
}

bool CSqliteMailStore::EnsureContentDigests() {
  if (!m_contentDigestsLoaded) m_contentDigestsLoaded = LoadContentDigests();
  return m_contentDigestsLoaded;
}

bool CSqliteMailStore::IsIdentifiedByContent(std::string_view uidl) const {
  return uidl.empty() || m_everyRecordByContent || m_sharedUidls.Contains(uidl);
}

void CSqliteMailStore::ByContentFunction(sqlite3_context* context, int count,
                                         sqlite3_value** values) {
  const auto* store = static_cast<const CSqliteMailStore*>(sqlite3_user_data(context));
  if (count != 1) {
    sqlite3_result_error(context, "wrong number of arguments", -1);
    return;
  }
  // A NULL f_uidl is the empty UIDL; any other value is read as the UIDL
  // loads read it, as text.
  std::string_view uidl;
  if (sqlite3_value_type(values[0]) != SQLITE_NULL) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    if (text == nullptr) {
      sqlite3_result_error_nomem(context);
      return;
    }
    uidl = std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(values[0])));
  }
  sqlite3_result_int(context, store->IsIdentifiedByContent(uidl) ? 1 : 0);
}

bool CSqliteMailStore::AddFunctions() {
  const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
  if (sqlite3_create_function_v2(m_db, kStoredDigestFunction, static_cast<int>(kStoredColumnCount),
                                 flags, nullptr, StoredDigestFunction, nullptr, nullptr,
                                 nullptr) != SQLITE_OK ||
      sqlite3_create_function_v2(m_db, kByContentFunction, 1, flags, this, ByContentFunction,
                                 nullptr, nullptr, nullptr) != SQLITE_OK) {
    NoteSqliteError();
    return false;
  }
  return true;
}

std::vector<bool> CSqliteMailStore::KnownUidlsByContent() const {
  // Each shared UIDL is looked up among the known ones once: asking for
  // every known UIDL whether it is shared would hash each of them.
  std::vector<bool> byContent(m_knownUidls.Size(), m_everyRecordByContent);
  if (m_everyRecordByContent) return byContent;
  uint32_t index = 0;
  if (m_knownUidls.Find("", &index)) byContent[index] = true;
  for (uint32_t shared = 0; shared < m_sharedUidls.Size(); ++shared) {
    if (m_knownUidls.Find(m_sharedUidls.At(shared), &index)) byContent[index] = true;
  }
  return byContent;
}

bool CSqliteMailStore::LoadKnownMessages() {
  m_knownUidls.Clear();
  m_rows.Clear();
  m_contentDigests.clear();
  m_contentDigestsLoaded = false;
  std::vector<LikelyDigest>().swap(m_likelyDigests);
  // The version is read first: a commit by another connection during the
  // load then shows as a change when the next group begins.
  int64_t version = 0;
  if (!ReadDataVersion(&version)) return false;
  // Once the rule is told, the digests of the rows it identifies by their
  // content are taken in the same pass: each row is read once. Before, the
  // rule may change before they are needed.
  const bool withContents = m_ruleTold;
  static const std::string kSelectUidlsAndContents = SelectUidlsAndContents();
  StatementOnce select;
  if (!PrepareSql(withContents ? kSelectUidlsAndContents.c_str() : kSelectUidls, select.Place())) {
    return false;
  }
  // Per known UIDL, before the rule is told: whether more than one row holds it.
  std::vector<bool> repeated;
  // Each row is known by the index of its UIDL, given a few rows later.
  const auto known = [&](uint32_t uidl, bool inserted, int64_t id) {
    if (!withContents) {
      if (inserted) {
        repeated.push_back(false);
      } else {
        repeated[uidl] = true;
      }
    }
    m_rows.Append(id, uidl);
  };
  CUidlInserter<int64_t, decltype(known)> inserter(m_knownUidls, known);
  int code = SQLITE_ROW;
  while ((code = sqlite3_step(select.Get())) == SQLITE_ROW) {
    // A NULL f_uidl is the empty UIDL.
    std::string_view text;
    if (sqlite3_column_type(select.Get(), 1) != SQLITE_NULL) {
      const auto* uidl = reinterpret_cast<const char*>(sqlite3_column_text(select.Get(), 1));
      if (uidl == nullptr) {
        NoteProblem(OutcomeReason::kOutOfMemory, "out of memory");
        return false;
      }
      text = std::string_view(uidl, static_cast<size_t>(sqlite3_column_bytes(select.Get(), 1)));
    }
    // NULL for a row not identified by its content; anything but a digest
    // for one that is would leave its message unknown.
    if (withContents && sqlite3_column_type(select.Get(), 2) != SQLITE_NULL) {
      MessageDigest digest{};
      if (!ColumnDigest(select.Get(), 2, &digest)) {
        NoteProblem(OutcomeReason::kNewStoreIoError, kNoDigest);
        m_contentDigests.clear();
        return false;
      }
      m_contentDigests.insert(digest);
    }
    inserter.Add(text, sqlite3_column_int64(select.Get(), 0));
  }
  inserter.Flush();
  if (code != SQLITE_DONE) {
    NoteSqliteError();
    m_contentDigests.clear();
    return false;
  }
  m_contentDigestsLoaded = withContents;
  m_dataVersion = version;
  if (!withContents) LoadLikelyDigests(std::move(repeated));
  return true;
}

void CSqliteMailStore::LoadLikelyDigests(std::vector<bool> likely) noexcept {
  uint32_t empty = 0;
  if (m_knownUidls.Find("", &empty)) likely[empty] = true;
  try {
    static const std::string kSelectRow = SelectRowDigest();
    StatementOnce select;
    if (sqlite3_prepare_v2(m_db, kSelectRow.c_str(), -1, select.Place(), nullptr) != SQLITE_OK) {
      return;
    }
    // Room for exactly as many as are taken: they are held beside every
    // other digest of the store until they serve.
    size_t count = 0;
    m_rows.ForEach([&](int64_t, uint32_t uidl) {
      if (likely[uidl]) ++count;
      return count < kMaxLikelyDigests;
    });
    m_likelyDigests.reserve(count);
    uint32_t row = 0;
    const bool read = m_rows.ForEach([&](int64_t id, uint32_t uidl) {
      const uint32_t place = row++;
      if (!likely[uidl]) return true;
      if (m_likelyDigests.size() >= kMaxLikelyDigests) return false;
      LikelyDigest taken{place, {}};
      int code = SQLITE_OK;
      if (!RowDigest(select.Get(), id, &taken.digest, &code)) return false;
      m_likelyDigests.push_back(taken);
      return true;
    });
    // Past the bound the rows taken so far serve; after a failure none does,
    // and the load of the digests meets the failure itself.
    if (!read && m_likelyDigests.size() < kMaxLikelyDigests) m_likelyDigests.clear();
  } catch (...) {
    // Out of memory: the digests are taken when needed instead.
    std::vector<LikelyDigest>().swap(m_likelyDigests);
  }
}

bool CSqliteMailStore::LoadContentDigests() {
  m_contentDigests.clear();
  // One read transaction for all the lookups, not one each: every
  // transaction takes and drops the file's locks again.
  ReadTransaction transaction(m_db);
  if (!ReadContentDigests()) {
    m_contentDigests.clear();
    return false;
  }
  // They served; a rule told anew takes the digests from the database.
  std::vector<LikelyDigest>().swap(m_likelyDigests);
  return true;
}

bool CSqliteMailStore::ReadContentDigests() {
  // Only the rows whose messages are identified by their content are read
  // whole; the others are known by the UIDL loaded with them.
  static const std::string kSelectRow = SelectRowDigest();
  StatementOnce select;
  if (!PrepareSql(kSelectRow.c_str(), select.Place())) return false;
  const std::vector<bool> byContent = KnownUidlsByContent();
  uint32_t row = 0;
  size_t likely = 0;  // the first of m_likelyDigests not passed yet
  return m_rows.ForEach([&](int64_t id, uint32_t uidl) {
    const uint32_t place = row++;
    const bool taken = likely < m_likelyDigests.size() && m_likelyDigests[likely].row == place;
    if (taken) ++likely;
    if (!byContent[uidl]) return true;
    if (taken) {
      m_contentDigests.insert(m_likelyDigests[likely - 1].digest);
      return true;
    }
    MessageDigest digest{};
    int code = SQLITE_OK;
    if (RowDigest(select.Get(), id, &digest, &code)) {
      m_contentDigests.insert(digest);
    } else if (code == SQLITE_ROW) {
      NoteProblem(OutcomeReason::kNewStoreIoError, kNoDigest);
      return false;
    } else if (code != SQLITE_DONE) {
      NoteSqliteError();
      return false;
    }
    return true;
  });
}

bool CSqliteMailStore::BeginGroup() {
  if (!ExecSql("BEGIN IMMEDIATE", nullptr, nullptr)) return false;
  m_groupOpen = true;
  m_groupBegan = std::chrono::steady_clock::now();
  m_groupMessages = 0;
  m_groupBytes = 0;
  m_groupDigests.clear();
  m_groupFirstRow = m_rows.Size();
  m_groupFirstUidl = m_knownUidls.Size();
  // Another connection may have committed messages since the last load, or
  // changed the table: the group's write lock keeps both as they are now.
  int64_t version = 0;
  if (!ReadDataVersion(&version)) {
    RollBackGroup();
    return false;
  }
  if (version != m_dataVersion) {
    StoreSchemaWhere where;
    m_schemaProblem = CheckStoreSchema(m_db, &where);
    if (m_schemaProblem != StoreSchemaProblem::kNone) NoteSchemaProblem(where);
    m_knownUidlsLoaded = m_schemaProblem == StoreSchemaProblem::kNone && LoadKnownMessages();
    if (!m_knownUidlsLoaded) {
      RollBackGroup();
      return false;
    }
  }
  // What was loaded belongs to the database, not to the group: a rollback
  // takes back only what the group adds from here on.
  m_groupFirstRow = m_rows.Size();
  m_groupFirstUidl = m_knownUidls.Size();
  return true;
}

bool CSqliteMailStore::CommitGroup() {
  if (!m_groupOpen) return true;
  if (!ExecSql("COMMIT", nullptr, nullptr)) {
    RollBackGroup();
    return false;
  }
  m_groupOpen = false;
  m_committedCount += static_cast<int32_t>(m_groupMessages);
  m_groupDigests.clear();
  return true;
}

void CSqliteMailStore::RollBackGroup() {
  if (!m_groupOpen) return;
  m_groupOpen = false;
  // SQLite may have rolled the transaction back itself (a full disk, an I/O
  // error); a ROLLBACK then has nothing to do.
  if (m_db != nullptr && sqlite3_get_autocommit(m_db) == 0) ExecSql("ROLLBACK", nullptr, nullptr);
  // The group's rows go with the UIDLs it added, which only they point to.
  m_rows.Truncate(m_groupFirstRow);
  m_knownUidls.Truncate(m_groupFirstUidl);
  for (const MessageDigest& digest : m_groupDigests) m_contentDigests.erase(digest);
  m_groupDigests.clear();
}

bool CSqliteMailStore::GroupIsDue() const {
  return m_groupOpen &&
         (m_groupMessages >= m_groupBounds.messages || m_groupBytes >= m_groupBounds.bytes ||
          std::chrono::steady_clock::now() - m_groupBegan >= m_groupBounds.age);
}

void CSqliteMailStore::Remember(const MailRecord& record, bool byContent,
                                const MessageDigest& digest, int64_t id) {
  m_rows.Append(id, m_knownUidls.Insert(record.f_uidl));
  if (byContent && m_contentDigestsLoaded && m_contentDigests.insert(digest).second) {
    m_groupDigests.push_back(digest);
  }
}

bool CSqliteMailStore::InsertRow(const MailRecord& record, int64_t* id) {
  static const std::string kInsert = InsertStatement();
  if (m_insert == nullptr && !PrepareSql(kInsert.c_str(), &m_insert)) return false;
  sqlite3_stmt* const statement = m_insert;
  StatementRewind rewind(statement);
  BindVisitor binder(statement);
  if (!VisitStoredColumns(record, binder)) {
    NoteSqliteError();
    return false;
  }
  // Written is what SQLite reports written: one row changed by the statement
  // itself (a trigger's changes are not counted there), and the rowid that
  // insert was given (once the statement ends, a trigger's inserts no longer
  // show there).
  int code = SQLITE_ROW;
  while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  if (code != SQLITE_DONE) {
    NoteSqliteError();
    return false;
  }
  if (sqlite3_changes64(m_db) != 1) {
    NoteProblem(OutcomeReason::kNewStoreSchema, "a trigger of t_emails kept the row out");
    return false;
  }
  *id = sqlite3_last_insert_rowid(m_db);
  return true;
}

bool CSqliteMailStore::ReadDataVersion(int64_t* version) {
  StatementOnce pragma;
  if (!PrepareSql("PRAGMA data_version", pragma.Place())) return false;
  if (sqlite3_step(pragma.Get()) != SQLITE_ROW) {
    NoteSqliteError();
    return false;
  }
  *version = sqlite3_column_int64(pragma.Get(), 0);
  return true;
}

bool CSqliteMailStore::ExecSql(const char* statement, int (*callback)(void*, int, char**, char**),
                               void* context) {
  if (m_db == nullptr) return false;
  const std::string text = AnsiToUtf8(statement);
  // An empty text would "succeed" without running anything.
  if (text.empty()) return false;
  if (sqlite3_exec(m_db, text.c_str(), callback, context, nullptr) != SQLITE_OK) {
    NoteSqliteError();
    return false;
  }
  return true;
}

bool CSqliteMailStore::PrepareSql(const char* statement, sqlite3_stmt** prepared) {
  *prepared = nullptr;
  if (m_db == nullptr) return false;
  const std::string text = AnsiToUtf8(statement);
  if (text.empty()) return false;
  if (sqlite3_prepare_v2(m_db, text.c_str(), -1, prepared, nullptr) != SQLITE_OK) {
    NoteSqliteError();
    sqlite3_finalize(*prepared);
    *prepared = nullptr;
    return false;
  }
  return *prepared != nullptr;
}
