#ifndef MAILMIGRATE_MIGRATION_JETMAILSTORE_H
#define MAILMIGRATE_MIGRATION_JETMAILSTORE_H

#include <string>

#include "migration/MailStore.h"

class CDbConnection;

// The legacy store: reads t_emails of a password-protected Jet database
// through a database connection. Never writes.
class CJetMailStore : public CMailStore {
 public:
  // The password the legacy files are protected with, unless set otherwise.
  static const char* const kDefaultPassword;

  CJetMailStore();
  // Reads through `connection` instead of a connection of its own, and owns
  // it (deletes it when destroyed); null makes every operation fail.
  explicit CJetMailStore(CDbConnection* connection);
  ~CJetMailStore() override;
  CJetMailStore(const CJetMailStore&) = delete;
  CJetMailStore& operator=(const CJetMailStore&) = delete;

  bool Open(const char* path) override;
  bool Close() override;
  int32_t GetMailIds(std::vector<int32_t>& ids) override;
  bool ReadMail(int32_t id, MailRecord& record) override;
  bool WriteMail(const MailRecord& record) override;
  MailStoreOutcome LastOutcome() const override;
  // Runs "SELECT f_id, f_uidl FROM t_emails"; each UIDL is converted as
  // ReadMail converts f_uidl. A row whose id or UIDL cannot be read is left
  // out.
  bool GetMailUidls(std::vector<MailUidl>& uidls) override;

  void SetPassword(const std::string& password) { m_password = password; }
  const std::string& Password() const { return m_password; }

 private:
  CDbConnection* m_connection = nullptr;
  std::string m_password;
  MailStoreOutcome m_lastOutcome = MailStoreOutcome::kFailed;
};

#endif  // MAILMIGRATE_MIGRATION_JETMAILSTORE_H
