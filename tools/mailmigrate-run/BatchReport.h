#ifndef MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_BATCHREPORT_H
#define MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_BATCHREPORT_H

#include <string>
#include <vector>

#include "tools/mailmigrate-run/AccountBatch.h"

// The summary of a batch, one line per account (no line ends):
//   text  "<account padded to nameWidth>  <written> written  mail.003 gone|kept  <s.ss> s"
//   JSON  {"account":"...","written":N,"mail003_gone":true|false,"seconds":S}
// Account names go into JSON as their bytes, with quotes, backslashes and
// control characters escaped.
std::string FormatOutcomeText(const AccountOutcome& outcome, size_t nameWidth);
std::string FormatOutcomeJson(const AccountOutcome& outcome);

// The text summary's last line: accounts, how many finished, messages, time.
std::string FormatTotalText(const std::vector<AccountOutcome>& outcomes, double seconds);

// The progress line shown on a terminal while a batch runs (no line end):
// "<done>/<total> accounts  <messages> messages  <rate> messages/s".
std::string FormatProgress(const BatchProgress& progress);

#endif  // MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_BATCHREPORT_H
