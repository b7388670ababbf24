#ifndef MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_ACCOUNTBATCH_H
#define MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_ACCOUNTBATCH_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/mailmigrate-run/AccountRecord.h"

// How far a running batch has come.
struct BatchProgress {
  size_t accountsDone = 0;
  size_t accountsTotal = 0;
  int64_t messagesWritten = 0;  // finished accounts' results plus rows new in running ones
  double seconds = 0;           // since the batch started
};

// The names of the folders below `mailFolder` that hold a mail.003, in byte order.
std::vector<std::string> ListAccountsToMigrate(const std::string& mailFolder);

// What a batch calls.
struct BatchCalls {
  // Does one account (below `mailFolder`); called on a worker thread, at most
  // `jobs` at once. Accounts keep nothing that two share, so they may run
  // side by side.
  std::function<AccountResult(const std::string& account)> work;
  // Called with each account's result as soon as it is there, one call at a
  // time, in the order the accounts end (not run ones last, in their order).
  std::function<void(const AccountResult& result)> report;
  // Polled before each account starts: once true, no account starts.
  std::function<bool()> stopRequested;
  // When given, called about four times a second while accounts run, never
  // at the same time as `report`; the rows of a running account are read from
  // its new store without a lock, never holding up the migration.
  std::function<void(const BatchProgress& progress)> show;
};

// Runs `calls.work` for every account of `accounts` (folders below
// `mailFolder`), at most `jobs` at once; returns when every account is done
// or, after a stop, when the running ones are, with the results in the order
// of `accounts` (NotRun for those never started).
std::vector<AccountResult> RunAccounts(const std::string& mailFolder,
                                       const std::vector<std::string>& accounts, int jobs,
                                       const BatchCalls& calls);

#endif  // MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_ACCOUNTBATCH_H
