#ifndef MAILMIGRATE_MIGRATION_SQLITEMAILSTORE_H
#define MAILMIGRATE_MIGRATION_SQLITEMAILSTORE_H

#include <string>
#include <unordered_set>

#include "migration/MailStore.h"

struct sqlite3;
struct sqlite3_stmt;

// The new store: writes messages into t_emails of an existing SQLite database,
// one self-committing row each, and refuses a message whose UIDL it already
// holds. UIDLs compare as exact bytes (UTF-8, as the record and the database
// both hold them).
//
// The store remembers the UIDL of every row the database held when it was
// opened and of every message it wrote since; neither Open nor Close forgets
// any. Rows whose f_uidl is NULL hold no UIDL and are passed over. When the
// UIDLs could not all be loaded the store writes nothing, since it could not
// tell a new message from one already there.
//
// Implements the writing half of CMailStore; GetMailIds returns 0 and ReadMail
// false, touching nothing. Uses no transaction and no busy timeout: a locked
// database makes WriteMail fail at once.
class CSqliteMailStore : public CMailStore {
 public:
  CSqliteMailStore() = default;
  ~CSqliteMailStore() override;
  CSqliteMailStore(const CSqliteMailStore&) = delete;
  CSqliteMailStore& operator=(const CSqliteMailStore&) = delete;

  // True when an entry of that name exists and SQLite opened it for reading
  // and writing. Never creates a file. A missing path changes nothing.
  bool Open(const char* path) override;
  bool Close() override;
  int32_t GetMailIds(std::vector<int32_t>& ids) override;
  bool ReadMail(int32_t id, MailRecord& record) override;
  // Inserts one row of the record's sixteen stored columns (the database
  // assigns f_id); text members go in as the UTF-8 they hold, f_mimetext as a
  // blob of its bytes. False, and LastOutcome kAlreadyPresent, when the UIDL is
  // known; false and kFailed when nothing could be written.
  bool WriteMail(const MailRecord& record) override;
  MailStoreOutcome LastOutcome() const override { return m_lastOutcome; }
  // Exactly the UIDLs for which WriteMail would answer kAlreadyPresent now.
  bool HoldsUidl(const std::string& uidl) const override;
  bool HoldsAnyUidl() const override;

 private:
  bool LoadKnownUidls();
  bool IsKnownUidl(const std::string& uidl) const;
  bool ExecSql(const char* statement, int (*callback)(void*, int, char**, char**),
               void* context);
  bool PrepareSql(const char* statement, sqlite3_stmt** prepared);
  bool InsertRow(const MailRecord& record);

  sqlite3* m_db = nullptr;
  // The INSERT of WriteMail, prepared on the first write to the open database
  // and finalized by Close.
  sqlite3_stmt* m_insert = nullptr;
  std::unordered_set<std::string> m_knownUidls;
  bool m_knownUidlsLoaded = false;  // the last load of the open database ran to its end
  MailStoreOutcome m_lastOutcome = MailStoreOutcome::kFailed;
};

#endif  // MAILMIGRATE_MIGRATION_SQLITEMAILSTORE_H
