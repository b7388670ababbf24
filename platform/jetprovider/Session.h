#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_SESSION_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_SESSION_H

// An open database and the tables the provider has used in it. A connection
// holds its session while it is open (and the session pool for a while after
// it closed, when pooling is on); each recordset holds the session it reads,
// so the database, and its file, stay open until the last of them lets go.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/jet/JetDatabase.h"
#include "platform/jetprovider/CachedTable.h"
#include "platform/jetprovider/ShareLock.h"
#include "platform/posix/kernel/FileHold.h"

namespace jetprovider {

class DatabaseSession {
 public:
  // Opens the database in `source`; the reader's error when it cannot.
  static jet::Error Open(std::unique_ptr<jet::PageSource> source, const jet::OpenOptions& options,
                         std::shared_ptr<DatabaseSession>* out);
  // A session over a database opened already (not null).
  static std::shared_ptr<DatabaseSession> Adopt(std::unique_ptr<jet::Database> database);

  DatabaseSession(const DatabaseSession&) = delete;
  DatabaseSession& operator=(const DatabaseSession&) = delete;
  ~DatabaseSession();

  // Keeps the database file held against deletion (platform/posix/kernel/FileHold.h) for
  // the session's life, as Jet's open file is.
  void HoldFile(std::unique_ptr<CFileHold> hold) { m_fileHold = std::move(hold); }
  // Keeps the file's share lock (ShareLock.h), when the connection took one, for the session's
  // life: as long as the database file is open.
  void KeepShareLock(std::unique_ptr<ShareLock> lock) { m_shareLock = std::move(lock); }

  int jet_version() const { return m_database->jet_version(); }
  // The user tables, in catalog order.
  std::vector<std::u16string> TableNames() const { return m_database->TableNames(); }

  // The table named `name` (without regard to case), opened on first use
  // and kept for the session's life; kNoSuchTable when there is none.
  jet::Error FindTable(std::u16string_view name, CachedTable** table);

 private:
  explicit DatabaseSession(std::unique_ptr<jet::Database> database);

  std::unique_ptr<ShareLock> m_shareLock;  // let go of after the database
  std::unique_ptr<CFileHold> m_fileHold;   // let go of after the database
  std::unique_ptr<jet::Database> m_database;
  // Destroyed before the database they read.
  std::vector<std::unique_ptr<CachedTable>> m_tables;
  // By each spelling asked for and by the table's own name; the reader
  // decides which spellings name the same table.
  std::unordered_map<std::u16string, CachedTable*> m_tablesByName;
};

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_SESSION_H
