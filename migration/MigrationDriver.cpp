#include "migration/MigrationDriver.h"

#include <vector>

#include "migration/AccountName.h"
#include "migration/AccountStorePaths.h"
#include "platform/kernel.h"

namespace {

// Offers every listed message of `source` to `target`, adding each accepted
// one to `written`. True when the migration is complete (see MigrateAccount).
bool CopyMessages(CMailStore& source, CMailStore& target, int32_t& written) {
  std::vector<int32_t> ids;
  source.GetMailIds(ids);
  bool complete = source.LastOutcome() == MailStoreOutcome::kDone;
  MailRecord record;
  for (const int32_t id : ids) {
    // A store fills only the members whose columns hold a value: start each
    // message from a fresh record so nothing of the previous one is carried.
    record = MailRecord();
    if (!source.ReadMail(id, record)) {
      complete = false;
      continue;
    }
    if (target.WriteMail(record)) {
      ++written;
    } else if (target.LastOutcome() != MailStoreOutcome::kAlreadyPresent) {
      complete = false;
    }
  }
  return complete;
}

}  // namespace

int32_t MigrateAccount(const char* account, const std::string& moduleDirectory,
                       CMailStore& source, CMailStore& target) {
  if (!IsSingleFolderName(account)) return 0;
  int32_t written = 0;
  try {
    const AccountStorePaths paths = MakeAccountStorePaths(moduleDirectory, account);
    // Never replaces an existing new store; without a template nothing is made.
    CopyFileA(paths.templateStore.c_str(), paths.target.c_str(), TRUE);
    if (source.Open(paths.source.c_str()) && target.Open(paths.target.c_str())) {
      const bool complete = CopyMessages(source, target, written);
      // Both stores let go of their files before the legacy file goes.
      source.Close();
      target.Close();
      if (complete) DeleteFileA(paths.source.c_str());
    }
  } catch (...) {
    // Out of memory: what was written stays written, and the legacy file stays.
  }
  source.Close();
  target.Close();
  return written;
}
