/*
 * Turns account results into report lines and into the exit status they call for. Nothing is
 * printed here: the formatters return strings without a final line end, and the caller decides
 * where they go. Both summaries draw their numbers from one count over the results, so text and
 * JSON agree. In the JSON lines the account, reason, detail and row texts go through one escaping
 * step, which first has the bytes made valid UTF-8. The functions keep no state between calls.
 */
#include "tools/mailmigrate-run/BatchReport.h"

#include <cstdio>

#include "support/TextEncoding.h"
#include "tools/mailmigrate-run/CommandLine.h"

namespace {

// `format` must take exactly one double. snprintf cuts a longer result to 63 characters instead of
// overrunning the buffer.
std::string Printed(const char* format, double seconds) {
  char text[64];
  std::snprintf(text, sizeof(text), format, seconds);
  return text;
}

// Appends `text` (UTF-8) as a JSON string.
void AppendJsonString(const std::string& text, std::string& out) {
  // Converting first means the loop sees UTF-8, where every byte of a multi-byte character is 0x80
  // or above and so cannot be mistaken for a quote, a backslash or a control character.
  const std::string utf8 = JsonText(text);
  out += '"';
  for (const char c : utf8) {
    // Where plain char is signed, a byte such as 0xC3 is negative and would pass the test for
    // control characters below; the unsigned copy prevents that.
    const unsigned char unit = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (unit < 0x20 || unit == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04x", unit);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

const char* Bool(bool value) { return value ? "true" : "false"; }

const char* VerdictWords(Verdict verdict) {
  switch (verdict) {
    case Verdict::kDone:
      return "done";
    case Verdict::kRerun:
      return "rerun";
    // Leaves the switch for the return below it, so every path out of the function returns a text.
    case Verdict::kNeedsPerson:
      break;
  }
  return "needs a person";
}

// The width counts bytes, not characters, and a longer name is never cut. A six-letter name with
// one two-byte letter has 7 bytes, so at width 10 it gets 3 spaces.
std::string Padded(const std::string& name, size_t width) {
  std::string line = name;
  if (line.size() < width) line.append(width - line.size(), ' ');
  return line;
}

// Each result adds to exactly one of finished, rerun and needsPerson, so these three sum to the
// number of accounts. notRun is counted by reason and overlaps them; do not add it to the sum.
struct Tally {
  size_t finished = 0, rerun = 0, notRun = 0, needsPerson = 0;
  long long written = 0;
};

Tally Count(const std::vector<AccountResult>& results) {
  Tally tally;
  for (const AccountResult& result : results) {
    if (result.verdict == Verdict::kDone) ++tally.finished;
    if (result.verdict == Verdict::kRerun) ++tally.rerun;
    if (result.verdict == Verdict::kNeedsPerson) ++tally.needsPerson;
    if (result.reason == "not-run") ++tally.notRun;
    tally.written += result.outcome.written;
  }
  return tally;
}

}  // namespace

std::string JsonText(const std::string& bytes) {
  if (IsUtf8(bytes)) return bytes;
  // Reached only for bytes that are not UTF-8. The decoded text is tested again, so a failed
  // decoding falls through to the replacement below.
  std::string decoded = AnsiToUtf8(bytes.c_str());
  if (!decoded.empty() && IsUtf8(decoded)) return decoded;
  std::string replaced;
  // Each pass moves forward by at least one byte, so the loop ends. A stray byte costs only
  // itself: 41 FF 42 becomes 41 EF BF BD 42, and the letters around it stay.
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = Utf8SequenceLength(bytes, at);
    if (length == 0) {
      replaced += "\xEF\xBF\xBD";
      ++at;
    } else {
      replaced.append(bytes, at, length);
      at += length;
    }
  }
  return replaced;
}

std::string FormatAccountText(const AccountResult& result, size_t nameWidth, bool check,
                              bool verbose) {
  const AccountOutcome& outcome = result.outcome;
  std::string line = Padded(result.account, nameWidth);
  if (check) {
    // In a check, outcome.written is the number a run would write, and outcome.finished tells
    // whether mail.003 would go.
    line += "  listed " + std::to_string(outcome.listed) + "  distinct " +
            std::to_string(outcome.distinct) + "  in mail.004 " + std::to_string(outcome.held) +
            "  would write " + std::to_string(outcome.written) + "  unreadable " +
            std::to_string(outcome.unreadable) + "  mail.003 ";
    line += outcome.finished ? "would go" : "stays";
  } else {
    line += "  " + std::to_string(outcome.written) + " written  ";
    // For these two reasons the account was never opened, so legacyGone being false does not show
    // that a mail.003 is there. Without this test the line would say "kept".
    const bool looked = result.reason != "account-refused" && result.reason != "account-missing";
    line += outcome.finished ? "finished" : result.legacyGone || !looked ? "-" : "kept";
  }
  line += "  " + result.reason + "  " + VerdictWords(result.verdict);
  if (!check) line += "  " + Printed("%.2f", result.seconds) + " s";
  if (!result.detail.empty()) line += "  " + result.detail;
  if (verbose) {
    // Rows are joined with line ends inside the returned string, so a verbose result can span
    // several lines. The placeholders "?" and "-" keep the columns in place.
    for (const UnreadableRow& row : outcome.unreadableRows) {
      line += "\n    row " + (row.idKnown ? std::to_string(row.id) : std::string("?")) + "  " +
              (row.column.empty() ? std::string("-") : row.column) + "  " + row.why;
    }
  }
  return line;
}

std::string FormatAccountJson(const AccountResult& result, bool check) {
  const AccountOutcome& outcome = result.outcome;
  std::string line = "{\"account\":";
  AppendJsonString(result.account, line);
  line += ",\"written\":" + std::to_string(outcome.written);
  line += std::string(",\"finished\":") + Bool(outcome.finished);
  line += std::string(",\"mail003_gone\":") + Bool(result.legacyGone);
  // The key is left out entirely unless mail.003 was set aside, so a reader of the JSON must treat
  // it as optional.
  if (outcome.legacyStore == AccountOutcome::LegacyStore::kSetAside) {
    line += ",\"set_aside_as\":";
    AppendJsonString(outcome.setAsideAs, line);
  }
  line += ",\"reason\":";
  AppendJsonString(result.reason, line);
  line += std::string(",\"retryable\":") + Bool(result.retryable);
  line += std::string(",\"needs_person\":") + Bool(result.verdict == Verdict::kNeedsPerson);
  line += ",\"detail\":";
  AppendJsonString(result.detail, line);
  line += ",\"listed\":" + std::to_string(outcome.listed);
  line += ",\"distinct\":" + std::to_string(outcome.distinct);
  line += ",\"held\":" + std::to_string(outcome.held);
  line += ",\"unreadable\":" + std::to_string(outcome.unreadable);
  if (check) {
    // Repeats "written" under a clearer name: in a check both keys carry the predicted count, just
    // as "finished" and "mail003_would_go" carry the same flag.
    line += ",\"would_write\":" + std::to_string(outcome.written);
    line += std::string(",\"mail003_would_go\":") + Bool(outcome.finished);
  }
  // snprintf takes the decimal point from the numeric locale, and JSON accepts only a dot, so this
  // relies on a locale that uses one.
  line += ",\"seconds\":" + Printed("%.3f", result.seconds);
  line += ",\"unreadable_rows\":[";
  for (size_t i = 0; i < outcome.unreadableRows.size(); ++i) {
    const UnreadableRow& row = outcome.unreadableRows[i];
    if (i > 0) line += ',';
    // An unknown id is a bare null, not the "?" of the text form, and an empty column stays an
    // empty string.
    line += "{\"id\":" + (row.idKnown ? std::to_string(row.id) : std::string("null"));
    line += ",\"column\":";
    AppendJsonString(row.column, line);
    line += ",\"why\":";
    AppendJsonString(row.why, line);
    line += '}';
  }
  line += "]}";
  return line;
}

std::string FormatSummaryText(const std::vector<AccountResult>& results, double seconds,
                              bool check) {
  const Tally tally = Count(results);
  std::string line = std::to_string(results.size()) + " accounts" + (check ? " checked: " : ": ");
  line += std::to_string(tally.finished) + (check ? " would finish, " : " finished, ");
  line += std::to_string(tally.rerun) + " to rerun";
  // The bracket is part of the rerun count, not an addition to it: 3 done and 2 not-run results
  // with verdict kRerun give "3 finished, 2 to rerun (2 not run), 0 need a person".
  if (tally.notRun > 0) line += " (" + std::to_string(tally.notRun) + " not run)";
  line += ", " + std::to_string(tally.needsPerson) + " need a person; ";
  line += std::to_string(tally.written) + (check ? " messages to write" : " messages written");
  line += " in " + Printed("%.2f", seconds) + " s";
  return line;
}

std::string FormatSummaryJson(const std::vector<AccountResult>& results, double seconds,
                              bool check) {
  const Tally tally = Count(results);
  std::string line = "{\"summary\":true";
  line += std::string(",\"check\":") + Bool(check);
  line += ",\"accounts\":" + std::to_string(results.size());
  line += ",\"finished\":" + std::to_string(tally.finished);
  line += ",\"rerun\":" + std::to_string(tally.rerun);
  line += ",\"not_run\":" + std::to_string(tally.notRun);
  line += ",\"needs_person\":" + std::to_string(tally.needsPerson);
  line += ",\"written\":" + std::to_string(tally.written);
  line += ",\"seconds\":" + Printed("%.3f", seconds);
  line += ",\"status\":" + std::to_string(ExitStatusOf(results)) + "}";
  return line;
}

int ExitStatusOf(const std::vector<AccountResult>& results) {
  int status = kExitFinished;
  for (const AccountResult& result : results) {
    // One such account settles the status, whatever the others say. A rerun verdict only raises it
    // and the search goes on: rerun, done, needs a person gives 4, while rerun, done gives 3. An
    // empty list gives 0.
    if (result.verdict == Verdict::kNeedsPerson) return kExitNeedsPerson;
    if (result.verdict == Verdict::kRerun) status = kExitRerun;
  }
  return status;
}

std::string FormatProgress(const BatchProgress& progress) {
  // Before any time has passed the rate is shown as 0 instead of dividing by zero. 1500 messages
  // in 2 seconds show as 750 messages/s.
  const double rate = progress.seconds > 0 ? progress.messagesWritten / progress.seconds : 0;
  return std::to_string(progress.accountsDone) + "/" + std::to_string(progress.accountsTotal) +
         " accounts  " + std::to_string(progress.messagesWritten) + " messages  " +
         Printed("%.0f", rate) + " messages/s";
}
