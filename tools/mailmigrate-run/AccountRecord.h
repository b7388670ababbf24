#ifndef MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_ACCOUNTRECORD_H
#define MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_ACCOUNTRECORD_H

#include <string>

#include "mailmigrate.h"
#include "migration/AccountOutcome.h"

// What became of one account, and what it needs next.
enum class Verdict {
  kDone,         // finished: mail.003 is gone (for a check: would go)
  kRerun,        // a later run can finish it by itself
  kNeedsPerson,  // it cannot finish until a person acts
};

// One account's line of the report. The counts and the problem come from the
// outcome record the library wrote (a run), or from the migration code called
// in this process (--check, --set-aside).
struct AccountResult {
  std::string account;     // as given: the folder name, UTF-8 (HostPlatform.h)
  AccountOutcome outcome;  // outcome.written is what convert returned
  std::string reason;      // a code of OutcomeReasonCode, or one of this program's own:
                           // "no-record", "not-run", "account-refused", "account-missing"
  bool retryable = false;  // the reason passes by itself
  std::string detail;      // a short English phrase, may be empty
  Verdict verdict = Verdict::kNeedsPerson;
  bool legacyGone = false;  // no mail.003 in the account folder afterwards
  double seconds = 0;       // how long the call took
};

// The folder of account `account` below `directory` (which ends in the
// separator), ending in the separator.
std::string AccountFolderOf(const std::string& directory, const std::string& account);

// Migrates `account` below `directory` with the library's `convert` and
// reads the outcome record the call left. A record counts only when it names
// the account and started no earlier than a second before the call;
// otherwise the library wrote none and the account is "no-record". `convert`
// is given the folder name in the ANSI code page; a name that has no form
// there, one the library refuses, and an account folder that is not there
// are reported without calling `convert` ("account-refused",
// "account-missing").
AccountResult ConvertAccount(mailmigrate_convert_fn convert, const std::string& directory,
                             const std::string& account);

// Checks (`setAside` false) or migrates with set-aside (`setAside` true)
// `account` below `directory` with the migration code linked into this
// program (RunAccountMigration), the stores the library uses.
AccountResult MigrateInProcess(const std::string& directory, const std::string& account,
                               bool setAside);

// An account that was not started because a stop was requested.
AccountResult NotRun(const std::string& account);

#endif  // MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_ACCOUNTRECORD_H
