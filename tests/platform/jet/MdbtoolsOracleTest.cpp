// Every user table of every sample file, compared row for row with what
// mdbtools' mdb-export prints for it (CSV, binary as hex, dates as
// "%Y-%m-%d %H:%M:%S"). Rows are matched without regard to order; numbers
// and dates are compared as values. The differences accepted are mdbtools'
// faults of tests/common/MdbtoolsFaults.h: an empty text printed as NULL, moved
// rows listed last (hence the order-free match), unconvertible dates, values
// cut at the bind size, '?' for unassigned Windows-1252 bytes and, with
// "-b hex", binary in upper-case hex and a GUID as the hex of its text.
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "tests/common/ChildProcess.h"
#include "tests/common/CsvRecords.h"
#include "tests/common/MdbtoolsFaults.h"
#include "tests/platform/jet/JetTestSupport.h"

namespace jet_test {
namespace {

using jet::ColumnType;
using jet::Value;
using Kind = jet::Value::Kind;

constexpr char kDateFormat[] = "%Y-%m-%d %H:%M:%S";

// Runs `argv` and returns its standard output; false when it fails. The
// child's environment drops mdbtools' code-page overrides.
bool Run(const std::vector<std::string>& argv, std::string* out) {
  const ChildResult run = RunChild(argv, 600, {"MDB_JET3_CHARSET", "MDBICONV"});
  out->append(run.out);
  return run.exit_code == 0;
}

// mdb-export's CSV as rows of texts; empty when it is not CSV.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<CsvRecord> records;
  std::vector<std::vector<std::string>> rows;
  if (!::ParseCsv(text, &records)) return rows;
  for (const CsvRecord& record : records) {
    std::vector<std::string>& row = rows.emplace_back();
    for (const CsvField& field : record) row.push_back(field.text);
  }
  return rows;
}

// Days since 0000-03-01 of a proleptic Gregorian date.
double DaysFromEpoch(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int days_of_era = yoe * 365 + yoe / 4 - yoe / 100 + doy;  // whole leap days
  return era * 146097.0 + days_of_era;
}

// Days since 1899-12-30, the origin of Jet dates.
double DaysFromCivil(int y, int m, int d) {
  return DaysFromEpoch(y, m, d) - DaysFromEpoch(1899, 12, 30);
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// mdbtools' text form of a GUID.
std::string GuidText(const std::vector<uint8_t>& b) {
  char text[40];
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X%02X%02X}", b[3], b[2],
                b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return text;
}

double NumericValue(const std::vector<uint8_t>& b, int scale) {
  double magnitude = 0;
  for (int word = 0; word < 4; ++word) {
    const size_t at = 1 + 4 * static_cast<size_t>(word);
    const uint32_t w = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
    magnitude = magnitude * 4294967296.0 + w;
  }
  return (b[0] & 0x80 ? -magnitude : magnitude) / std::pow(10.0, scale);
}

// How one of the reader's values compares with mdbtools' text for it.
enum class Compare { kText, kNumber, kDate };

struct Cell {
  Compare compare = Compare::kText;
  std::string text;   // kText
  double number = 0;  // kNumber, kDate
};

Cell ReaderCell(const jet::Column& column, const Value& value) {
  Cell cell;
  switch (value.kind) {
    case Kind::kNull:
      break;
    case Kind::kText:
      cell.text = Utf8(value.text);
      break;
    case Kind::kBoolean:
    case Kind::kByte:
    case Kind::kInt16:
    case Kind::kInt32:
      cell.text = std::to_string(value.integer);
      break;
    case Kind::kCurrency: {
      const int64_t v = value.integer;
      const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      char text[40];
      std::snprintf(text, sizeof text, "%s%llu.%04llu", v < 0 ? "-" : "",
                    static_cast<unsigned long long>(magnitude / 10000),
                    static_cast<unsigned long long>(magnitude % 10000));
      cell.text = text;
      break;
    }
    case Kind::kFloat:
    case Kind::kDouble:
      cell.compare = Compare::kNumber;
      cell.number = value.real;
      break;
    case Kind::kDateTime:
      cell.compare = Compare::kDate;
      cell.number = value.real;
      break;
    case Kind::kBinary:
      cell.text = Hex(value.bytes);
      break;
    case Kind::kGuid:
      // mdb-export -b hex writes the hex of the GUID's text form.
      {
        const std::string text = GuidText(value.bytes);
        cell.text = Hex(std::vector<uint8_t>(text.begin(), text.end()));
        break;
      }
    case Kind::kNumeric:
      cell.compare = Compare::kNumber;
      cell.number = NumericValue(value.bytes, column.scale);
      break;
  }
  return cell;
}

bool DateMatches(double reader, const std::string& printed) {
  if (printed.empty()) return false;
  if (printed == kMdbtoolsUnconvertibleDate)
    return reader < 1.0 || reader >= DaysFromCivil(9999, 1, 1);
  int y, mo, d, h, mi, s;
  if (std::sscanf(printed.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
    return false;
  const double days = DaysFromCivil(y, mo, d) + (h * 3600 + mi * 60 + s) / 86400.0;
  return std::fabs(days - reader) <= 1.0 / 86400 + 1e-9;
}

// mdbtools prints "?" for the five bytes Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D), which the reader maps to the C1 controls
// of the same value, as Windows does.
bool SameTextButUndefined1252(const std::string& reader, const std::string& printed) {
  const std::u16string a = Utf16(reader), b = Utf16(printed);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const bool undefined =
        a[i] == 0x81 || a[i] == 0x8D || a[i] == 0x8F || a[i] == 0x90 || a[i] == 0x9D;
    if (a[i] != b[i] && !(undefined && b[i] == u'?')) return false;
  }
  return true;
}

bool CellMatches(const Cell& cell, const std::string& printed) {
  switch (cell.compare) {
    case Compare::kText:
      if (printed.size() >= kMdbtoolsBindSize && cell.text.size() > printed.size()) {
        return cell.text.compare(0, printed.size(), printed) == 0;
      }
      return cell.text == printed || SameTextButUndefined1252(cell.text, printed);
    case Compare::kNumber: {
      if (printed.empty()) return false;
      char* end = nullptr;
      const double v = std::strtod(printed.c_str(), &end);
      if (*end != '\0') return false;
      return std::fabs(v - cell.number) <= 1e-6 * std::max(1.0, std::fabs(cell.number));
    }
    case Compare::kDate:
      return DateMatches(cell.number, printed);
  }
  return false;
}

// The sample files, with the passwords of the protected ones.
std::vector<std::string> SampleFiles() {
  std::vector<std::string> files;
  std::vector<std::string> dirs = {""};
  while (!dirs.empty()) {
    const std::string dir = dirs.back();
    dirs.pop_back();
    DIR* d = ::opendir(SamplePath(dir).c_str());
    if (d == nullptr) continue;
    while (dirent* entry = ::readdir(d)) {  // NOLINT(concurrency-mt-unsafe): own stream
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string relative = dir.empty() ? name : dir + "/" + name;
      struct stat info;
      if (::stat(SamplePath(relative).c_str(), &info) != 0) continue;
      if (S_ISDIR(info.st_mode)) {
        dirs.push_back(relative);
      } else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mdb") == 0) {
        files.push_back(relative);
      }
    }
    ::closedir(d);
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string PasswordOf(const std::string& file) {
  static const std::map<std::string, std::string> kPasswords = {
      {"mdb-reader/test/password/data/V2000_with-password.mdb", "password"},
      {"mdb-reader/test/password/data/V2003_with-password.mdb", "password"},
      {"ucanaccess/src/test/resources/testdbs/password.mdb", "ucanaccess"},
      {"JetToObjects/src/JetToObjects.Tests/password-database.mdb", "abcd1234"},
  };
  const auto found = kPasswords.find(file);
  return found == kPasswords.end() ? std::string() : found->second;
}

// Compares one table; returns the number of rows compared.
size_t CompareTable(const std::string& mdb_export, const std::string& file, jet::Table& table) {
  const std::string name = Utf8(table.name());
  std::string csv;
  EXPECT_TRUE(
      Run({mdb_export, "-b", "hex", "-D", kDateFormat, "-T", kDateFormat, SamplePath(file), name},
          &csv))
      << file << " " << name;
  const auto printed = ParseCsv(csv);
  EXPECT_FALSE(printed.empty()) << file << " " << name;
  if (printed.empty()) return 0;

  // mdbtools' columns, by name, into the reader's.
  const std::vector<std::string>& header = printed[0];
  std::vector<size_t> column_of(header.size());
  for (size_t i = 0; i < header.size(); ++i) {
    const int index = ColumnIndex(table, header[i]);
    EXPECT_GE(index, 0) << file << " " << name << " has no column " << header[i];
    if (index < 0) return 0;
    column_of[i] = static_cast<size_t>(index);
  }
  EXPECT_EQ(header.size(), table.columns().size()) << file << " " << name;

  std::vector<std::vector<Value>> rows;
  EXPECT_EQ(ReadAllRows(table, &rows), jet::Error::kOk) << file << " " << name;
  EXPECT_EQ(rows.size(), printed.size() - 1) << file << " " << name;

  // Match each printed row to an unused reader row whose every cell agrees.
  std::vector<std::vector<Cell>> cells(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t i = 0; i < header.size(); ++i) {
      const size_t c = column_of[i];
      cells[r].push_back(ReaderCell(table.columns()[c], rows[r][c]));
    }
  }
  std::vector<bool> used(rows.size(), false);
  for (size_t p = 1; p < printed.size(); ++p) {
    const std::vector<std::string>& line = printed[p];
    EXPECT_EQ(line.size(), header.size()) << file << " " << name << " line " << p;
    if (line.size() != header.size()) continue;
    bool found = false;
    for (size_t r = 0; r < rows.size(); ++r) {
      if (used[r]) continue;
      bool all = true;
      for (size_t i = 0; i < header.size() && all; ++i) all = CellMatches(cells[r][i], line[i]);
      if (all) {
        used[r] = true;
        found = true;
        break;
      }
    }
    if (!found) {
      // Show the differences from the reader row that matches best.
      size_t best = rows.size(), best_matches = 0;
      for (size_t r = 0; r < rows.size(); ++r) {
        size_t matches = 0;
        for (size_t i = 0; i < header.size(); ++i) matches += CellMatches(cells[r][i], line[i]);
        if (best == rows.size() || matches > best_matches) best = r, best_matches = matches;
      }
      std::string shown;
      for (size_t i = 0; best < rows.size() && i < header.size(); ++i) {
        if (CellMatches(cells[best][i], line[i])) continue;
        const Cell& c = cells[best][i];
        shown += " " + header[i] + ": mdbtools [" + line[i].substr(0, 60) + "] reader [" +
                 (c.compare == Compare::kText ? c.text.substr(0, 60) : std::to_string(c.number)) +
                 "]";
      }
      ADD_FAILURE() << file << " " << name << ": mdbtools' row " << p << " unmatched;" << shown;
    }
  }
  return rows.size();
}

TEST(MdbtoolsOracleTest, EveryUserTableOfEverySample) {
  SKIP_WITHOUT_SAMPLES();
  const std::string mdb_export = FindProgram("mdb-export");
  if (mdb_export.empty()) GTEST_SKIP() << "mdb-export (mdbtools) is not installed";
  size_t files = 0, tables = 0, rows = 0;
  for (const std::string& file : SampleFiles()) {
    std::unique_ptr<jet::Database> database;
    ASSERT_EQ(OpenSample(file, PasswordOf(file), &database), jet::Error::kOk) << file;
    ++files;
    for (const std::u16string& name : database->TableNames()) {
      std::unique_ptr<jet::Table> table;
      ASSERT_EQ(database->OpenTable(name, &table), jet::Error::kOk) << file << " " << Utf8(name);
      rows += CompareTable(mdb_export, file, *table);
      ++tables;
    }
  }
  EXPECT_GT(files, 70u);
  RecordProperty("files", static_cast<int>(files));
  RecordProperty("tables", static_cast<int>(tables));
  RecordProperty("rows", static_cast<int>(rows));
}

}  // namespace
}  // namespace jet_test
