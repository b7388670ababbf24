#ifndef MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_BATCHREPORT_H
#define MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_BATCHREPORT_H

#include <string>
#include <vector>

#include "tools/mailmigrate-run/AccountBatch.h"
#include "tools/mailmigrate-run/AccountRecord.h"

// The report of a run, one line per account (no line ends), columns apart by
// two spaces:
//   run    "<account padded to nameWidth>  <written> written  finished|kept|-  <reason>
//           done|rerun|needs a person  <s.ss> s[  <detail>]"
//   check  "<account padded>  listed <n>  distinct <n>  in mail.004 <n>  would write <n>
//           unreadable <n>  mail.003 would go|stays  <reason>  done|rerun|needs a person[
//           <detail>]"
// ("-" where the account has no mail.003 to keep). With `verbose`, each
// listed unreadable row follows on a line of its own, indented:
//   "    row <id>|?  <column>  <why>".
// The account is written as its bytes.
std::string FormatAccountText(const AccountResult& result, size_t nameWidth, bool check,
                              bool verbose);

// One JSON object, valid UTF-8 whatever the account's bytes:
//   {"account":"..","written":N,"finished":B,"mail003_gone":B,"reason":"..",
//    "retryable":B,"needs_person":B,"detail":"..","listed":N,"distinct":N,"held":N,
//    "unreadable":N,"seconds":S,"unreadable_rows":[{"id":N|null,"column":"..","why":".."}]}
// and for a check "would_write":N,"mail003_would_go":B after "unreadable".
// "set_aside_as" follows "mail003_gone" when mail.003 was set aside.
std::string FormatAccountJson(const AccountResult& result, bool check);

// The last line: accounts, how many finished, to rerun (of them not run),
// need a person; messages written (would be written), time.
std::string FormatSummaryText(const std::vector<AccountResult>& results, double seconds,
                              bool check);
//   {"summary":true,"accounts":N,"finished":N,"rerun":N,"not_run":N,
//    "needs_person":N,"written":N,"seconds":S,"status":N}
std::string FormatSummaryJson(const std::vector<AccountResult>& results, double seconds,
                              bool check);

// The exit status the results call for (CommandLine.h): 0, 3 or 4.
int ExitStatusOf(const std::vector<AccountResult>& results);

// The progress line shown on a terminal while a batch runs (no line end):
// "<done>/<total> accounts  <messages> messages  <rate> messages/s".
std::string FormatProgress(const BatchProgress& progress);

// `bytes` as UTF-8: as they are when they are UTF-8, otherwise decoded from
// the ANSI code page (a folder name is in the ANSI code page), and where even
// that fails, every byte that is not part of UTF-8 as U+FFFD.
std::string JsonText(const std::string& bytes);

#endif  // MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_BATCHREPORT_H
