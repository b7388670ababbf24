#include "tools/mailmigrate-run/BatchReport.h"

#include <cstdio>

namespace {

std::string Printed(const char* format, double seconds) {
  char text[64];
  std::snprintf(text, sizeof(text), format, seconds);
  return text;
}

void AppendJsonString(const std::string& bytes, std::string& out) {
  out += '"';
  for (const char c : bytes) {
    const unsigned char unit = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (unit < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04x", unit);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

std::string FormatOutcomeText(const AccountOutcome& outcome, size_t nameWidth) {
  std::string line = outcome.account;
  if (line.size() < nameWidth) line.append(nameWidth - line.size(), ' ');
  line += "  " + std::to_string(outcome.written) + " written  mail.003 ";
  line += outcome.legacyStoreGone ? "gone" : "kept";
  line += "  " + Printed("%.2f", outcome.seconds) + " s";
  return line;
}

std::string FormatOutcomeJson(const AccountOutcome& outcome) {
  std::string line = "{\"account\":";
  AppendJsonString(outcome.account, line);
  line += ",\"written\":" + std::to_string(outcome.written);
  line += ",\"mail003_gone\":";
  line += outcome.legacyStoreGone ? "true" : "false";
  line += ",\"seconds\":" + Printed("%.3f", outcome.seconds) + "}";
  return line;
}

std::string FormatTotalText(const std::vector<AccountOutcome>& outcomes, double seconds) {
  size_t finished = 0;
  long long written = 0;
  for (const AccountOutcome& outcome : outcomes) {
    if (outcome.legacyStoreGone) ++finished;
    written += outcome.written;
  }
  return std::to_string(outcomes.size()) + " accounts, " + std::to_string(finished) +
         " finished, " + std::to_string(outcomes.size() - finished) + " to run again; " +
         std::to_string(written) + " messages written in " + Printed("%.2f", seconds) + " s";
}

std::string FormatProgress(const BatchProgress& progress) {
  const double rate = progress.seconds > 0 ? progress.messagesWritten / progress.seconds : 0;
  return std::to_string(progress.accountsDone) + "/" + std::to_string(progress.accountsTotal) +
         " accounts  " + std::to_string(progress.messagesWritten) + " messages  " +
         Printed("%.0f", rate) + " messages/s";
}
