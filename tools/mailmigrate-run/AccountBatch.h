#ifndef MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_ACCOUNTBATCH_H
#define MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_ACCOUNTBATCH_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mailmigrate.h"

// What one call of convert did for one account.
struct AccountOutcome {
  std::string account;
  int32_t written = 0;           // convert's result
  bool legacyStoreGone = false;  // mail.003 is gone afterwards: the account is finished
  double seconds = 0;            // how long convert took
};

// How far a running batch has come.
struct BatchProgress {
  size_t accountsDone = 0;
  size_t accountsTotal = 0;
  int64_t messagesWritten = 0;  // finished accounts' results plus rows new in running ones
  double seconds = 0;           // since the batch started
};

// The names of the folders below `mailFolder` that hold a mail.003, in byte order.
std::vector<std::string> ListAccountsToMigrate(const std::string& mailFolder);

// Migrates every account of `accounts` (folders below `mailFolder`) with
// `convert`, at most `jobs` at once, each account on one thread; returns when
// all are done, with their outcomes in the order of `accounts`. convert keeps
// nothing that two accounts share, so accounts may run on threads side by
// side. While the batch runs, the calling thread calls `show` (when given)
// about four times a second and once at the end; the rows of a running
// account are read from its new store without a lock, never holding up the
// migration.
std::vector<AccountOutcome> MigrateAccounts(mailmigrate_convert_fn convert,
                                            const std::string& mailFolder,
                                            const std::vector<std::string>& accounts, int jobs,
                                            const std::function<void(const BatchProgress&)>& show);

#endif  // MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_ACCOUNTBATCH_H
