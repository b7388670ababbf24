/*
 * Turns an account's outcome into one line of JSON and puts it in the account folder.
 * FormatOutcomeRecord builds the line by passing a single string through the Append helpers, which
 * add to its end, so the order of the calls is the order of the members. WriteOutcomeRecordAs
 * formats first, writes the text to a temporary file and moves that over the target only once it
 * is written, flushed and closed.
 */
#include "migration/OutcomeRecord.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "migration/OutcomeRecordFile.h"
#include "platform/kernel.h"
#include "support/FileSystem.h"
#include "support/TextEncoding.h"

namespace {

// Appends text as a quoted JSON string. It goes byte by byte after decoding, which is enough
// because every byte of a multi-byte UTF-8 character is 0x80 or above and so never matches a
// quote, backslash or control character.
void AppendString(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : Utf8WithAnsiRunsDecoded(text)) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // escaped as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void AppendMember(std::string& out, const char* name) {
  // Size 1 means that only the opening brace is there, so the first member gets no comma. This
  // works for the outermost object only, which is why the row objects write their own punctuation.
  if (out.size() > 1) out += ',';
  out += '"';
  out += name;
  out += "\":";
}

void AppendNumber(std::string& out, const char* name, int64_t value) {
  AppendMember(out, name);
  out += std::to_string(value);
}

void AppendText(std::string& out, const char* name, const std::string& value) {
  AppendMember(out, name);
  AppendString(out, value);
}

void AppendBool(std::string& out, const char* name, bool value) {
  AppendMember(out, name);
  out += value ? "true" : "false";
}

// Unix seconds as "YYYY-MM-DDThh:mm:ssZ", by the proleptic Gregorian calendar.
std::string UtcTime(int64_t unixSeconds) {
  int64_t days = unixSeconds / 86400;
  int64_t second = unixSeconds % 86400;
  // Division truncates toward zero, so times before 1970 are moved to the day below: -1 becomes
  // day -1, second 86399, giving 1969-12-31T23:59:59Z.
  if (second < 0) {
    second += 86400;
    --days;
  }
  // Days since 1970-01-01 to a civil date (the era of 400 years counted from 0000-03-01).
  const int64_t shifted = days + 719468;
  // The subtraction makes the division round down for negative days. Day 0 gives shifted 719468,
  // era 4 and dayOfEra 135080, then yearOfEra 369 and dayOfYear 306.
  const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const int64_t dayOfEra = shifted - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March, so a leap day falls at the end of the year. Day 306 gives monthIndex
  // 10 and day 1, which is January 1; January and February belong to the next civil year, hence
  // 369 + 1600 + 1 = 1970.
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[64];
  std::snprintf(text, sizeof text,
                "%04" PRId64 "-%02" PRId64 "-%02" PRId64 "T%02" PRId64 ":%02" PRId64 ":%02" PRId64
                "Z",
                year, month, day, second / 3600, second / 60 % 60, second % 60);
  return text;
}

// Seconds with three decimals, whatever the C runtime's locale says of the
// decimal point.
std::string Seconds(double seconds) {
  // JSON has no form for NaN or infinity, so these are written as 0.000, as negative values are.
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  // Rounding before the split lets a carry reach the whole seconds: 1.9996 becomes 2000 and prints
  // as 2.000.
  const auto millis = static_cast<int64_t>(std::llround(seconds * 1000));
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ".%03" PRId64, millis / 1000, millis % 1000);
  return text;
}

// A name for this call's temporary file beside `target`: no other process or
// thread picks the same one while this call runs.
std::string TemporaryName(const std::string& target) {
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%lu-%lu.tmp",
                static_cast<unsigned long>(GetCurrentProcessId()),
                static_cast<unsigned long>(GetCurrentThreadId()));
  return target + suffix;
}

bool WriteWhole(const std::string& path, const std::string& text) {
  CPathFile file;
  if (!file.CreateToWrite(path)) return false;
  const bool written = file.WriteAll(text) && file.Flush();
  // Close is called even after a failed write, and its own failure also counts, so the caller
  // never moves a file whose closing failed.
  const bool closed = file.Close();
  return written && closed;
}

}  // namespace

const char* LegacyStoreName(AccountOutcome::LegacyStore store) {
  switch (store) {
    case AccountOutcome::LegacyStore::kAbsent:
      return "absent";
    case AccountOutcome::LegacyStore::kDeleted:
      return "deleted";
    case AccountOutcome::LegacyStore::kSetAside:
      return "set-aside";
    case AccountOutcome::LegacyStore::kKept:
      // Leaves the switch for the shared return, so a value outside the enumeration also reads as
      // kept.
      break;
  }
  return "kept";
}

std::string FormatOutcomeRecord(const AccountOutcome& outcome) {
  std::string out = "{";
  AppendNumber(out, "format", 1);
  AppendText(out, "library", outcome.libraryVersion);
  AppendText(out, "account", outcome.account);
  AppendText(out, "started", UtcTime(outcome.startedUnixSeconds));
  AppendMember(out, "seconds");
  // Appended without quotes, so that readers get a number.
  out += Seconds(outcome.seconds);
  AppendBool(out, "finished", outcome.finished);
  AppendText(out, "legacy_store", LegacyStoreName(outcome.legacyStore));
  if (!outcome.setAsideAs.empty()) AppendText(out, "set_aside_as", outcome.setAsideAs);
  AppendNumber(out, "listed", outcome.listed);
  AppendNumber(out, "counted", outcome.counted);
  AppendNumber(out, "distinct", outcome.distinct);
  AppendNumber(out, "held", outcome.held);
  AppendNumber(out, "written", outcome.written);
  AppendNumber(out, "unreadable", outcome.unreadable);
  AppendText(out, "reason", OutcomeReasonCode(outcome.problem.reason));
  AppendBool(out, "retryable", OutcomeReasonRetryable(outcome.problem.reason));
  AppendText(out, "detail", outcome.problem.detail);
  AppendNumber(out, "page", outcome.problem.page);
  AppendMember(out, "unreadable_rows");
  out += '[';
  for (size_t n = 0; n < outcome.unreadableRows.size(); ++n) {
    const UnreadableRow& row = outcome.unreadableRows[n];
    if (n > 0) out += ',';
    out += "{\"id\":";
    out += row.idKnown ? std::to_string(row.id) : "null";
    out += ",\"column\":";
    AppendString(out, row.column);
    out += ",\"why\":";
    AppendString(out, row.why);
    out += '}';
  }
  out += ']';
  // True when more rows failed than are listed: 12 unreadable with 10 rows held gives true, 10
  // with 10 gives false.
  AppendBool(out, "unreadable_rows_cut",
             outcome.unreadable > static_cast<int64_t>(outcome.unreadableRows.size()));
  out += '}';
  return out;
}

bool WriteOutcomeRecordAs(const std::string& folder, const std::string& name,
                          const AccountOutcome& outcome) {
  try {
    const std::string target = folder + name;
    const std::string temporary = TemporaryName(target);
    const std::string text = FormatOutcomeRecord(outcome) + "\n";
    if (WriteWhole(temporary, text) &&
        MovePathFile(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    // Reached when either the write or the move failed; the old record has not been replaced, and
    // only the temporary file is removed.
    DeletePathFile(temporary);
    return false;
  } catch (...) {
    return false;  // out of memory: nothing was made
  }
}

bool WriteOutcomeRecord(const std::string& folder, const AccountOutcome& outcome) {
  return WriteOutcomeRecordAs(folder, kOutcomeRecordName, outcome);
}
