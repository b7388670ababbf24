// Placeholder until the legacy store is read: every Open fails, so a migration
// leaves mail.003 in place. Replaced by JetMailStore.cpp.
#include "migration/JetMailStore.h"

const char* const CJetMailStore::kDefaultPassword = "qb_storevaults_k71mw";

CJetMailStore::CJetMailStore() : m_password(kDefaultPassword) {}
CJetMailStore::~CJetMailStore() { Close(); }
bool CJetMailStore::Open(const char*) { return false; }
bool CJetMailStore::Close() { return true; }
int32_t CJetMailStore::GetMailIds(std::vector<int32_t>& ids) {
  m_lastOutcome = MailStoreOutcome::kFailed;
  return static_cast<int32_t>(ids.size());
}
bool CJetMailStore::ReadMail(int32_t, MailRecord&) { return false; }
bool CJetMailStore::WriteMail(const MailRecord&) { return false; }
MailStoreOutcome CJetMailStore::LastOutcome() const { return m_lastOutcome; }
