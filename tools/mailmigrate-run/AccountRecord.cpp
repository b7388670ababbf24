#include "tools/mailmigrate-run/AccountRecord.h"

#include <chrono>
#include <ctime>

#include "migration/AccountName.h"
#include "migration/MigrationDriver.h"
#include "migration/OutcomeRecord.h"
#include "support/TextEncoding.h"
#include "tools/mailmigrate-run/BatchReport.h"
#include "tools/mailmigrate-run/HostPlatform.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The verdict and reason of an outcome the migration code gave.
void Judge(AccountResult& result) {
  const OutcomeReason reason = result.outcome.problem.reason;
  result.reason = OutcomeReasonCode(reason);
  result.retryable = OutcomeReasonRetryable(reason);
  result.detail = result.outcome.problem.detail;
  if (result.outcome.finished) {
    result.verdict = Verdict::kDone;
  } else if (reason == OutcomeReason::kNone) {
    // Not finished, and nothing stood in the way: the next run goes on.
    result.verdict = Verdict::kRerun;
    result.retryable = true;
    if (result.detail.empty()) result.detail = "not finished; no reason given";
  } else {
    result.verdict = result.retryable ? Verdict::kRerun : Verdict::kNeedsPerson;
  }
}

// The account name the library takes for the folder `account` (UTF-8): the
// same characters in the ANSI code page, each with a byte form of its own
// there. False when the name has none.
bool AnsiAccountName(const std::string& account, std::string* ansi) {
  if (!IsUtf8(account)) return false;
  CTextConverter converter;
  if (!converter.FromMultiByte(account.c_str(), CP_UTF8) || !converter.ToMultiByte(CP_ACP) ||
      converter.NarrowBuffer() == nullptr) {
    return false;
  }
  *ansi = converter.NarrowBuffer();
  return true;
}

// A result for an account that cannot be migrated as named: none of the
// migration code is called for it, and it leaves no record. Otherwise
// `ansi` receives the name to hand to the library.
bool RefusedBeforeRun(const std::string& directory, const std::string& account,
                      AccountResult& result, std::string* ansi) {
  result.account = account;
  result.outcome.account = account;
  result.verdict = Verdict::kNeedsPerson;
  if (account.empty() || !AnsiAccountName(account, ansi)) {
    result.reason = "account-refused";
    result.detail = account.empty()
                        ? "the account name is empty"
                        : "the account name has no form of its own in the ANSI code page";
    return true;
  }
  if (!IsSingleFolderName(ansi->c_str())) {
    result.reason = "account-refused";
    result.detail = "the account name is not a single folder name below mail";
    return true;
  }
  if (!host::IsDirectory(AccountFolderOf(directory, account))) {
    result.reason = "account-missing";
    result.detail = "there is no account folder " + AccountFolderOf(directory, account);
    return true;
  }
  return false;
}

}  // namespace

std::string AccountFolderOf(const std::string& directory, const std::string& account) {
  return directory + "mail" + host::kPathSeparator + account + host::kPathSeparator;
}

AccountResult ConvertAccount(mailmigrate_convert_fn convert, const std::string& directory,
                             const std::string& account) {
  AccountResult result;
  std::string ansi;
  if (RefusedBeforeRun(directory, account, result, &ansi)) return result;
  const std::string folder = AccountFolderOf(directory, account);
  const std::time_t calledAt = std::time(nullptr);
  const Clock::time_point start = Clock::now();
  const int32_t written = convert(ansi.c_str());
  result.seconds = SecondsSince(start);
  result.legacyGone = !host::IsFile(folder + "mail.003");

  AccountOutcome record;
  const bool read = ReadOutcomeRecord(folder + kOutcomeRecordName, record);
  // The record of this call, not one an earlier call left: it names this
  // account and started with this call (its time is in whole seconds).
  const bool current =
      read && record.startedUnixSeconds >= static_cast<int64_t>(calledAt) - 1 &&
      (record.account == account || record.account == Utf8WithAnsiRunsDecoded(account));
  if (current) {
    result.outcome = record;
    result.outcome.account = account;
    Judge(result);
  } else {
    result.outcome.account = account;
    result.outcome.finished = result.legacyGone;
    result.reason = "no-record";
    result.retryable = false;
    result.verdict = Verdict::kNeedsPerson;
    result.detail = "the library wrote no outcome record " + folder + kOutcomeRecordName +
                    " for this call (an older library, or the folder cannot be written)";
  }
  // What convert returned is what was written, whatever the record says.
  result.outcome.written = written;
  return result;
}

AccountResult MigrateInProcess(const std::string& directory, const std::string& account,
                               bool setAside) {
  AccountResult result;
  std::string ansi;
  if (RefusedBeforeRun(directory, account, result, &ansi)) return result;
  const Clock::time_point start = Clock::now();
  AccountOutcome outcome;
  const int32_t written =
      RunAccountMigration(ansi.c_str(), directory,
                          setAside ? MigrationMode::kSetAside : MigrationMode::kCheck, &outcome);
  result.seconds = SecondsSince(start);
  result.outcome = outcome;
  result.outcome.account = account;
  if (setAside) result.outcome.written = written;
  result.legacyGone = !host::IsFile(AccountFolderOf(directory, account) + "mail.003");
  Judge(result);
  return result;
}

AccountResult NotRun(const std::string& account) {
  AccountResult result;
  result.account = account;
  result.outcome.account = account;
  result.reason = "not-run";
  result.retryable = true;
  result.verdict = Verdict::kRerun;
  result.detail = "stopped before this account started";
  return result;
}
