// Every sample database read through jetdump against mdbtools, a reader of
// its own: the same tables, columns, rows and values. Where the two differ
// by one of mdbtools' faults (tests/common/MdbtoolsFaults.h), the difference
// is counted under its reason and accepted; any other difference fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/common/CsvRecords.h"
#include "tests/common/MdbtoolsFaults.h"
#include "tests/common/SampleFolder.h"
#include "tests/platform/jetprovider/ComTestSupport.h"
#include "tests/platform/jetprovider/JetdumpOutput.h"

namespace {

using provider_test::DumpedTable;
using provider_test::JetdumpRun;
using provider_test::JsonValue;

using Known = MdbtoolsFault;

// Two digits a byte, high half first, so the byte 0xAF becomes "AF". The result is compared as
// plain text with mdb-export's hex, so the case of the digits matters. The loop variable is
// unsigned because a negative char would give a negative index into the digits.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

// Collects six bits per character and emits a byte whenever eight are there. "QUI=" gives 16, 20,
// 8: after the second, 12 bits are held and the upper eight are 65 ('A'); after the third, ten are
// held and give 66 ('B'). The two bits left over are dropped, as is '=', which is not in the
// alphabet.
std::string FromBase64(const std::string& text) {
  std::string bytes;
  uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // strchr also finds the terminating zero, so a NUL character would otherwise count as digit
    // 64.
    const char* found = c == '\0' ? nullptr : std::strchr(alphabet, c);
    if (found == nullptr) continue;
    // The group is never cleared: older bits run off its top, and the mask below keeps them out of
    // the byte.
    group = (group << 6) | static_cast<uint32_t>(found - alphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((group >> bits) & 0xFF));
    }
  }
  return bytes;
}

bool ParseNumber(const std::string& text, double* value) {
  // strtod converts nothing in an empty text and leaves `end` at its start, which is also its end,
  // so the check below would accept it as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  // The whole text must be the number: "12abc" stops at 'a' and fails.
  return end == text.c_str() + text.size();
}

// Equal numbers. mdbtools prints Single values with 8 significant digits,
// so a number it prints with a point or an exponent is equal within a
// relative 1e-7.
bool SameNumber(double ours, double theirs, const std::string& theirText) {
  if (ours == theirs) return true;
  if (theirText.find_first_of(".eE") == std::string::npos) return false;
  return std::fabs(ours - theirs) <= 1e-7 * std::max(std::fabs(ours), std::fabs(theirs));
}

// True for a brace, groups of 8, 4, 4, 4 and 12 hex digits of either case joined by hyphens, and a
// brace. With the opening brace at index 0, the hyphens fall on 9, 14, 19 and 24.
bool IsGuidText(const std::string& text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
    if (hyphen ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// `ours` with '?' in place of each character of an unassigned Windows-1252
// byte (U+0081, U+008D, U+008F, U+0090, U+009D in UTF-8).
std::string WithUnassignedAsQuestionMarks(const std::string& ours) {
  std::string text;
  for (size_t i = 0; i < ours.size(); ++i) {
    const unsigned char lead = static_cast<unsigned char>(ours[i]);
    // U+0081 is the two bytes C2 81. In valid UTF-8 the byte C2 occurs only as the first of a
    // pair, so the search cannot hit the middle of another character.
    if (lead == 0xC2 && i + 1 < ours.size()) {
      const unsigned char next = static_cast<unsigned char>(ours[i + 1]);
      if (next == 0x81 || next == 0x8D || next == 0x8F || next == 0x90 || next == 0x9D) {
        text.push_back('?');
        // Skips the second byte too, so that one character gives one '?'.
        ++i;
        continue;
      }
    }
    text.push_back(ours[i]);
  }
  return text;
}

// Seconds since the epoch of "YYYY-MM-DDTHH:MM:SS[.mmm]"; false otherwise.
bool ParseIso(const std::string& text, double* seconds) {
  int year, month, day, hour, minute;
  double second;
  // The seconds are read as a double, which takes in the optional fraction. The 'T' must be there;
  // with a blank in its place only three fields are read and the text is refused.
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%lf", &year, &month, &day, &hour, &minute,
                  &second) != 6) {
    return false;
  }
  // Days from civil (proleptic Gregorian).
  const int y = year - (month <= 2 ? 1 : 0);
  // Years are counted from March, which puts the leap day last, and grouped in eras of 400 years
  // with 146097 days. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 *
  // 146097 + 135080 - 719468 is 0. The y - 399 makes the division round down for negative years,
  // so yoe stays within 0 to 399.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy =
      static_cast<unsigned>((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1);
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const double days = static_cast<double>(era) * 146097 + doe - 719468;
  *seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

// Compares one of our values with mdbtools' field; the known difference
// when they differ by one, or kNone with `equal` telling the rest.
Known CompareValue(const JsonValue& ours, const CsvField& theirs, bool* equal) {
  *equal = false;
  // CSV tells NULL from empty text by the quotes alone: a bare empty field is NULL, "" is an empty
  // text.
  const bool theirsNull = !theirs.quoted && theirs.text.empty();
  switch (ours.kind) {
    case JsonValue::Kind::kNull:
      *equal = theirsNull;
      return Known::kNone;
    case JsonValue::Kind::kBool:
      *equal = theirs.text == (ours.boolean ? "1" : "0");
      return Known::kNone;
    case JsonValue::Kind::kNumber: {
      double value = 0;
      *equal = ParseNumber(theirs.text, &value) && SameNumber(ours.number, value, theirs.text);
      return Known::kNone;
    }
    case JsonValue::Kind::kString:
      if (ours.text.empty() && theirsNull) {
        *equal = true;
        return Known::kEmptyTextAsNull;
      }
      if (theirs.text == ours.text) {
        *equal = true;
        return Known::kNone;
      }
      // mdbtools' text lacks the last hyphen, the character at index 24, so it is 37 characters
      // long where ours has 38.
      if (IsGuidText(ours.text) && theirs.text == ours.text.substr(0, 24) + ours.text.substr(25)) {
        *equal = true;
        return Known::kGuidText;
      }
      // The five bytes are the unassigned ones of code page 1252, so under another code page a '?'
      // in place of a character stays a mismatch.
      if (MAILMIGRATE_ANSI_CODEPAGE == 1252 &&
          theirs.text == WithUnassignedAsQuestionMarks(ours.text)) {
        *equal = true;
        return Known::kUnassignedAnsiByte;
      }
      return Known::kNone;
    case JsonValue::Kind::kObject:
      break;
    case JsonValue::Kind::kArray:
      return Known::kNone;
  }
  // Values JSON has no type for come as an object with a single member, whose name gives the type
  // and whose value the text. Another shape is left unequal.
  if (ours.members.size() != 1) return Known::kNone;
  const std::string& type = ours.members[0].first;
  const std::string& text = ours.members[0].second.text;
  // Compared as numbers, since the same amount may be written with a different count of decimals:
  // "1.5000" equals "1.5".
  if (type == "currency" || type == "decimal") {
    double a = 0;
    double b = 0;
    *equal = ParseNumber(text, &a) && ParseNumber(theirs.text, &b) && SameNumber(a, b, theirs.text);
  } else if (type == "binary") {
    *equal = theirs.text == Hex(FromBase64(text));
  } else if (type == "date" || type == "days") {
    // Looks only at the first ten characters, the date part, so the time printed after it does not
    // matter. This is the one way a "days" value can be accepted; the comparison below is for
    // "date" alone.
    if (theirs.text.rfind(kMdbtoolsUnconvertibleDate, 0, 10) == 0) {
      *equal = true;
      return Known::kUnconvertibleDate;
    }
    double a = 0;
    double b = 0;
    // mdbtools prints whole seconds.
    *equal =
        type == "date" && ParseIso(text, &a) && ParseIso(theirs.text, &b) && std::fabs(a - b) < 1.0;
  }
  return Known::kNone;
}

// Used in failure messages only. Long texts are cut at 60 bytes to keep a message readable.
std::string Describe(const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::kNull:
      return "null";
    case JsonValue::Kind::kBool:
      return value.boolean ? "true" : "false";
    case JsonValue::Kind::kNumber:
      return value.text;
    case JsonValue::Kind::kString:
      return "\"" + value.text.substr(0, 60) + "\"";
    case JsonValue::Kind::kObject:
      return value.members.empty()
                 ? "{}"
                 : value.members[0].first + ":" + value.members[0].second.text.substr(0, 60);
    case JsonValue::Kind::kArray:
      break;
  }
  return "[...]";
}

// Gathers the differences of all tables instead of stopping at the first, so one run reports every
// failure and the totals of the accepted faults. The test asks for both after the last file.
class Comparison {
 public:
  // Compares the dumped rows with mdbtools' records (without the header).
  void CompareRows(const std::string& where, const DumpedTable& ours,
                   const std::vector<CsvRecord>& theirs) {
    // Beyond this point rows and records are paired by index, which needs both lists to be of one
    // length.
    if (ours.rows.size() != theirs.size()) {
      Fail(where, "rows: jetdump " + std::to_string(ours.rows.size()) + ", mdbtools " +
                      std::to_string(theirs.size()));
      return;
    }
    // order[i] is the record to compare with our row i. It starts as the same position and changes
    // only for tables listed as having moved rows.
    std::vector<size_t> order(theirs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The list is looked up by `where`, so its entries must have the form the test builds: the
    // relative path, a blank and the table name.
    if (MdbtoolsMovedRowTables().count(where) != 0) {
      // Pair each of our rows with the first unused equal record.
      std::vector<bool> used(theirs.size(), false);
      for (size_t i = 0; i < ours.rows.size(); ++i) {
        for (size_t k = 0; k < theirs.size(); ++k) {
          // Passing no mismatch string makes this a trial, so faults seen while searching are not
          // counted. A row that finds no partner keeps its own index, and the loop below then
          // compares it there and may report it.
          if (!used[k] && RowEquals(ours, ours.rows[i], theirs[k], nullptr)) {
            used[k] = true;
            order[i] = k;
            break;
          }
        }
      }
      // Counted once for the table, not per row.
      ++known_[MdbtoolsFaultReason(Known::kMovedRowsLast)];
    }
    for (size_t i = 0; i < ours.rows.size(); ++i) {
      std::string mismatch;
      if (!RowEquals(ours, ours.rows[i], theirs[order[i]], &mismatch)) {
        Fail(where, "row " + std::to_string(i + 1) + ": " + mismatch);
      }
    }
  }

  void Fail(const std::string& where, const std::string& what) {
    failures_.push_back(where + ": " + what);
  }

  const std::vector<std::string>& failures() const { return failures_; }
  const std::map<std::string, int>& known() const { return known_; }

 private:
  // `mismatch` does double duty: it receives the reason for a failure, and its presence marks the
  // comparison that counts. With null the answer is the same but nothing is recorded.
  bool RowEquals(const DumpedTable& table, const JsonValue& row, const CsvRecord& record,
                 std::string* mismatch) {
    if (record.size() != table.columns.size()) {
      if (mismatch != nullptr)
        *mismatch = "mdbtools has " + std::to_string(record.size()) + " fields";
      return false;
    }
    // Held back until the whole row is equal, so a row that fails in a later column adds nothing
    // to the accepted faults.
    std::map<Known, int> seen;
    for (size_t c = 0; c < table.columns.size(); ++c) {
      const JsonValue* value = row.Find(table.columns[c]);
      bool equal = false;
      // A column missing from our row leaves `equal` false and is reported as "nothing"; a JSON
      // null is a value and can equal a NULL.
      const Known known = value == nullptr ? Known::kNone : CompareValue(*value, record[c], &equal);
      if (!equal) {
        if (mismatch != nullptr) {
          *mismatch = table.columns[c] + ": jetdump " +
                      (value == nullptr ? "nothing" : Describe(*value)) + ", mdbtools " +
                      (record[c].quoted ? "\"" : "") + record[c].text.substr(0, 60) +
                      (record[c].quoted ? "\"" : "");
        }
        return false;
      }
      if (known != Known::kNone) ++seen[known];
    }
    if (mismatch != nullptr) {
      for (const auto& entry : seen) known_[MdbtoolsFaultReason(entry.first)] += entry.second;
    }
    return true;
  }

  std::vector<std::string> failures_;
  std::map<std::string, int> known_;
};

// Goes by the look of the values, not by column types: a text column holding one GUID-shaped value
// counts too. The answer decides how mdb-export is to write binary values.
bool HasGuid(const DumpedTable& table) {
  for (const JsonValue& row : table.rows) {
    for (const auto& member : row.members) {
      if (member.second.kind == JsonValue::Kind::kString && IsGuidText(member.second.text))
        return true;
    }
  }
  return false;
}

ChildResult MdbTool(const char* tool, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {tool};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunChild(argv, 60);
}

// For each file, checks that jetdump can read it, then the table names, then for each table the
// column names and the rows. A failed step is recorded and skips only what depends on it, so the
// other tables and files are still compared.
TEST(MdbtoolsComparison, EverySampleReadsAsMdbtoolsReadsIt) {
  const std::string samples = SampleFolder();
  if (samples.empty()) GTEST_SKIP() << "no jet-samples folder";
  if (std::string(MDB_EXPORT_PATH).empty() || std::string(MDB_TABLES_PATH).empty()) {
    GTEST_SKIP() << "mdbtools (mdb-export, mdb-tables) not installed";
  }
  // mdbtools decodes Jet 3 text in the code page we read it in.
  // Set before the test starts any thread or child.
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  setenv("MDB_JET3_CHARSET", ("CP" + std::to_string(MAILMIGRATE_ANSI_CODEPAGE)).c_str(), 1);

  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(samples)) {
    const std::string extension = entry.path().extension().string();
    // The extension is matched with its case, so a file ending in ".MDB" is not taken.
    if (entry.is_regular_file() && (extension == ".mdb" || extension == ".accdb")) {
      // The path relative to the folder names the file in messages and is the key for its
      // password.
      files.push_back(std::filesystem::relative(entry.path(), samples).string());
    }
  }
  // Directory order is unspecified; sorting keeps the output the same from run to run.
  std::sort(files.begin(), files.end());
  // A folder without samples fails here rather than passing with nothing compared.
  ASSERT_FALSE(files.empty());

  Comparison comparison;
  size_t tablesCompared = 0;
  for (const std::string& file : files) {
    const std::string path = samples + "/" + file;
    const JetdumpRun run = provider_test::RunJetdump(path, provider_test::SamplePassword(file));
    if (std::filesystem::path(file).extension() == ".accdb") {
      // Not a Jet 3 or Jet 4 file: refused, as the Jet provider refuses it.
      if (run.child.exit_code != 1 || !run.child.out.empty())
        comparison.Fail(file, "an ACE file was read");
      continue;
    }
    if (run.child.exit_code != 0 || !run.problem.empty()) {
      comparison.Fail(file, "jetdump: exit " + std::to_string(run.child.exit_code) + " " +
                                run.problem + " " + run.child.err);
      continue;
    }
    const ChildResult tables = MdbTool(MDB_TABLES_PATH, {"-1", path});
    std::vector<std::string> theirTables = SplitLines(tables.out);
    for (std::string& name : theirTables) {
      while (!name.empty() && name.back() == ' ') name.pop_back();
    }
    // A sorted copy, because only the set of names is compared; the loop below still follows the
    // order of the dump.
    std::vector<std::string> ourTables = run.table_names;
    std::sort(theirTables.begin(), theirTables.end());
    std::sort(ourTables.begin(), ourTables.end());
    if (ourTables != theirTables) {
      comparison.Fail(file, "the tables differ from mdb-tables'");
      continue;
    }
    for (const std::string& name : run.table_names) {
      const std::string where = file + " " + name;
      const DumpedTable* ours = run.Find(name);
      if (ours == nullptr) {
        comparison.Fail(where, "not dumped");
        continue;
      }
      // Binary values are compared in hex; mdbtools' hex mode also writes
      // GUIDs in hex (and cuts them), so a table with GUIDs is exported as text.
      const bool hasGuids = HasGuid(*ours);
      // Both formats give the form ParseIso reads, so dates can be compared as points in time.
      std::vector<std::string> options = {
          "-D", "%Y-%m-%dT%H:%M:%S", "-T", "%Y-%m-%dT%H:%M:%S", path, name};
      // Options must stand before the path and the table name, hence the insertion at the front.
      if (!hasGuids) options.insert(options.begin(), {"-b", "hex"});
      const ChildResult exported = MdbTool(MDB_EXPORT_PATH, options);
      std::vector<CsvRecord> records;
      // An empty table still gives its header record, so no records at all means the export
      // failed.
      if (exported.exit_code != 0 || !ParseCsv(exported.out, &records) || records.empty()) {
        comparison.Fail(where, "mdb-export failed: " + exported.err);
        continue;
      }
      std::vector<std::string> theirColumns;
      for (const CsvField& field : records.front()) theirColumns.push_back(field.text);
      // Names and order must both match, since the rows are then compared column by column by
      // position.
      if (theirColumns != ours->columns) {
        comparison.Fail(where, "the columns differ from mdb-export's");
        continue;
      }
      records.erase(records.begin());
      comparison.CompareRows(where, *ours, records);
      // Counts the tables whose rows were compared, whether or not they agreed.
      ++tablesCompared;
    }
  }
  for (const auto& [reason, count] : comparison.known()) {
    std::printf("accepted (%d): %s\n", count, reason.c_str());
  }
  std::printf("%zu tables of %zu files compared\n", tablesCompared, files.size());
  // The text is built only when the expectation fails, with one failure per line.
  EXPECT_TRUE(comparison.failures().empty()) << [&] {
    std::string all;
    for (const std::string& failure : comparison.failures()) all += failure + "\n";
    return all;
  }();
}

}  // namespace
