// Files written with each set of options read back exactly, value for value,
// through both independent readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/jetwriter/ReadBack.h"
#include "tools/jetwriter/JetFormat.h"
#include "tools/jetwriter/JetWriter.h"
#include "tools/jetwriter/UsageMap.h"

namespace jetwriter_test {
namespace {

using jetwriter::ColumnType;
using jetwriter::RowPlacement;
using jetwriter::TableSpec;
using jetwriter::TextCompression;
using jetwriter::UsageMapKind;
using jetwriter::Value;
using jetwriter::WriterOptions;
using Rows = std::vector<std::vector<Value>>;

std::string Repeat(const std::string& unit, size_t times) {
  std::string out;
  for (size_t n = 0; n < times; ++n) out += unit;
  return out;
}

// Bytes 0, 1, 2, ... (mod 251), so that misplaced pieces show.
std::string Pattern(size_t length) {
  std::string out(length, '\0');
  for (size_t n = 0; n < length; ++n) out[n] = static_cast<char>(n % 251);
  return out;
}

// A text of `chars` characters, none in Latin-1, so it is stored as plain
// UTF-16 of exactly 2 * chars bytes; it varies along its length.
std::string CyrillicText(size_t chars) {
  static const char* const kLetters[] = {"А", "Б", "В", "Г", "Д", "Е", "Ж",
                                         "З", "И", "К", "Л", "М", "Н"};
  std::string out;
  for (size_t n = 0; n < chars; ++n) out += kLetters[(n * 7 + n / 13) % 13];
  return out;
}

const TableSpec kValueTable{"Values",
                            {{"id", ColumnType::kAutoNumber},
                             {"flag", ColumnType::kBoolean},
                             {"small", ColumnType::kInt16},
                             {"number", ColumnType::kInt32},
                             {"amount", ColumnType::kDouble},
                             {"moment", ColumnType::kDateTime},
                             {"name", ColumnType::kText, 255},
                             {"code", ColumnType::kText, 10},
                             {"notes", ColumnType::kMemo},
                             {"data", ColumnType::kOle}}};

std::vector<Value> ValueRow(const Value& id, const Value& flag, const Value& small,
                            const Value& number, const Value& amount, const Value& moment,
                            const Value& name, const Value& code, const Value& notes,
                            const Value& data) {
  return {id, flag, small, number, amount, moment, name, code, notes, data};
}

std::vector<Value> LongValueRow(const Value& notes, const Value& data) {
  return ValueRow(Value::Null(), Value::Bool(true), Value::Null(), Value::Null(), Value::Null(),
                  Value::Null(), Value::Null(), Value::Null(), notes, data);
}

// One row per value case: each type, NULL, empty, non-ASCII, non-BMP, limits,
// and long values on both sides of every layout boundary (stored bytes:
// inline up to 64, one long-value row up to 4076, then chains of 4072-byte
// pieces).
Rows ValueCases() {
  const size_t kInline = 64, kSingle = jetwriter::kMaxRowBytes,
               kPiece = jetwriter::kChainPieceBytes;
  Rows rows = {
      ValueRow(Value::Null(), Value::Null(), Value::Null(), Value::Null(), Value::Null(),
               Value::Null(), Value::Null(), Value::Null(), Value::Null(), Value::Null()),
      ValueRow(Value::Null(), Value::Bool(true), Value::Int(12), Value::Int(123456),
               Value::Real(444.555), Value::Real(38718.75), Value::Text("plain ASCII"),
               Value::Text("abc"), Value::Text("short memo"), Value::Bytes("ole")),
      ValueRow(Value::Int(10), Value::Bool(false), Value::Int(0), Value::Int(0), Value::Real(0),
               Value::Real(0), Value::Text(""), Value::Text(""), Value::Text(""), Value::Bytes("")),
      ValueRow(Value::Null(), Value::Bool(true), Value::Int(-32768), Value::Int(-2147483647 - 1),
               Value::Real(-1.7976931348623157e308), Value::Real(2958465.9999884259),
               Value::Text("Grüße aus Zürich, café crème, ÿ"), Value::Text("ÄÖÜäöüß€"),
               Value::Text("Latin-1 memo: naïve façade"),
               Value::Bytes(std::string("\0\x01\xFF\0", 4))),
      ValueRow(Value::Null(), Value::Bool(false), Value::Int(32767), Value::Int(2147483647),
               Value::Real(4.9406564584124654e-324), Value::Real(1.5),
               Value::Text("Привет, мир! 漢字仮名交じり文 한국어 Ελλάδα"), Value::Text("Ж€ÿĀ"),
               Value::Text("Смешанный memo: abc Ж 漢字"), Value::Bytes("\xFF\xFE")),
      ValueRow(Value::Int(500), Value::Bool(true), Value::Int(-1), Value::Int(-1), Value::Real(0.1),
               Value::Real(36526.000011574074), Value::Text("emoji 😀🎉 and 𝄞 clef"),
               Value::Text("😀😀😀😀😀"), Value::Text("memo 😀 past the BMP 𝄞"), Value::Null()),
      // Texts at the column limit: compressed (one byte a character) and plain.
      ValueRow(Value::Null(), Value::Null(), Value::Null(), Value::Null(), Value::Real(-2.5e10),
               Value::Real(40000.5), Value::Text(Repeat("é", 255)), Value::Text("0123456789"),
               Value::Null(), Value::Null()),
      ValueRow(Value::Null(), Value::Null(), Value::Null(), Value::Null(), Value::Null(),
               Value::Null(), Value::Text(CyrillicText(255)), Value::Text(Repeat("Ж", 10)),
               Value::Null(), Value::Null()),
      // Text starting with U+FEFF, whose plain bytes look like the compression mark.
      ValueRow(Value::Null(), Value::Null(), Value::Null(), Value::Null(), Value::Null(),
               Value::Null(),
               Value::Text("\xEF\xBB\xBF"
                           "BOM first"),
               Value::Text("\xEF\xBB\xBF"
                           "x"),
               Value::Text("\xEF\xBB\xBF"
                           "memo"),
               Value::Null()),
      // Control characters, quotes and backslashes.
      ValueRow(Value::Null(), Value::Null(), Value::Null(), Value::Null(), Value::Null(),
               Value::Null(), Value::Text("tab\there \"quoted\" back\\slash\r\nline"),
               Value::Text("\x01\x02\x1F"), Value::Text("memo\r\n\twith \"quotes\""),
               Value::Null()),
      // Compressed memos: 62 ASCII characters are 64 bytes (inline), 63 are 65.
      LongValueRow(Value::Text(Repeat("m", 62)), Value::Null()),
      LongValueRow(Value::Text(Repeat("m", 63)), Value::Null()),
      // A compressed memo near the 1024-character limit, and just past it (plain).
      LongValueRow(Value::Text(Repeat("é", 1024)), Value::Null()),
      LongValueRow(Value::Text(Repeat("é", 1025)), Value::Null()),
  };
  // Plain memos and OLE values on both sides of each boundary.
  for (size_t bytes : {kInline, kInline + 2, kSingle, kSingle + 2, kSingle + kPiece, 2 * kPiece,
                       2 * kPiece + 2, 3 * kPiece + 100}) {
    rows.push_back(
        LongValueRow(Value::Text(CyrillicText(bytes / 2)), Value::Bytes(Pattern(bytes))));
  }
  for (size_t bytes : {kInline + 1, kSingle + 1, 2 * kPiece - 1, 2 * kPiece + 1}) {
    rows.push_back(LongValueRow(Value::Null(), Value::Bytes(Pattern(bytes))));
  }
  // Long memos: mdbtools gives only their start.
  rows.push_back(LongValueRow(Value::Text(CyrillicText(150000)), Value::Bytes(Pattern(600000))));
  return rows;
}

// The largest long value the format holds.
Rows LimitCases() {
  return {LongValueRow(Value::Null(), Value::Bytes(Pattern(jetwriter::kMaxLongValueBytes)))};
}

// Wide rows: two to a page.
TableSpec WideTable() {
  return TableSpec{"Wide",
                   {{"n", ColumnType::kInt32},
                    {"a", ColumnType::kText, 255},
                    {"b", ColumnType::kText, 255},
                    {"c", ColumnType::kText, 255},
                    {"d", ColumnType::kText, 255}}};
}

Rows WideRows(int count) {
  Rows rows;
  for (int n = 0; n < count; ++n) {
    const std::string text = CyrillicText(240) + std::to_string(n);
    rows.push_back({Value::Int(n), Value::Text(text), Value::Text(text), Value::Text(text),
                    Value::Text(text)});
  }
  return rows;
}

// Seven texts of 510 bytes, one of 440 and a memo of 64 bytes: with the memo
// inline the row would not fit a page, so it goes to a long-value row.
TableSpec CrowdedTable() {
  TableSpec table{"Crowded", {}};
  for (int n = 0; n < 8; ++n)
    table.columns.push_back({"t" + std::to_string(n), ColumnType::kText, 255});
  table.columns.push_back({"m", ColumnType::kMemo});
  return table;
}

Rows CrowdedRows() {
  std::vector<Value> row;
  row.reserve(9);
  for (int n = 0; n < 7; ++n) row.push_back(Value::Text(CyrillicText(255)));
  row.push_back(Value::Text(CyrillicText(220)));
  row.push_back(Value::Text(CyrillicText(32)));
  Rows rows = {row, row};
  rows[1][7] = Value::Null();  // with room, the memo stays inline
  return rows;
}

// Without variable columns a row has no offset table at all.
const TableSpec kFixedTable{"Fixed",
                            {{"id", ColumnType::kAutoNumber},
                             {"flag", ColumnType::kBoolean},
                             {"small", ColumnType::kInt16},
                             {"amount", ColumnType::kDouble},
                             {"other", ColumnType::kBoolean},
                             {"moment", ColumnType::kDateTime}}};

Rows FixedRows() {
  return {{Value::Null(), Value::Bool(true), Value::Int(-7), Value::Real(2.25), Value::Bool(false),
           Value::Real(39000.5)},
          {Value::Int(41), Value::Null(), Value::Null(), Value::Null(), Value::Bool(true),
           Value::Null()},
          {Value::Null(), Value::Bool(false), Value::Int(32767), Value::Real(-0.5), Value::Null(),
           Value::Real(1)}};
}

// The rows of a file, made only when its test runs.
Rows ValueRows() { return ValueCases(); }
Rows ValueAndLimitRows() {
  Rows rows = ValueCases();
  for (auto& row : LimitCases()) rows.push_back(row);
  return rows;
}
Rows ManyWideRows() { return WideRows(1100); }
Rows FewWideRows() { return WideRows(8); }
Rows MixedPlacementRows() {
  const Rows values = ValueCases();
  return {values[1], values[2], values[3], values[4], values[5], values[21]};
}

struct FileCase {
  const char* name;
  WriterOptions options;
  TableSpec table;
  Rows (*rows)();  // in written order
  std::vector<RowPlacement> placements;
  // Scan order: indexes into the live rows; empty: as written, deleted ones left out.
  std::vector<size_t> scan_order;
};

WriterOptions With(void (*change)(WriterOptions*)) {
  WriterOptions options;
  change(&options);
  return options;
}

const std::vector<FileCase>& FileCases() {
  static const std::vector<FileCase> cases = {
      {"no_password", WriterOptions(), kValueTable, ValueAndLimitRows, {}, {}},
      {"password",
       With([](WriterOptions* o) { o->password = "qb_storevaults_k71mw"; }),
       kValueTable,
       ValueRows,
       {},
       {}},
      {"non_ascii_password",
       With([](WriterOptions* o) { o->password = "pässwörd Ж 😀"; }),
       kValueTable,
       ValueRows,
       {},
       {}},
      {"encoded_pages",
       With([](WriterOptions* o) {
         o->page_encoding_key = 0x5A17C0DE;
         o->password = "secret";
       }),
       kValueTable,
       ValueRows,
       {},
       {}},
      {"text_with_toggles",
       With([](WriterOptions* o) { o->text_compression = TextCompression::kWithToggles; }),
       kValueTable,
       ValueRows,
       {},
       {}},
      {"text_never_compressed",
       With([](WriterOptions* o) { o->text_compression = TextCompression::kNever; }),
       kValueTable,
       ValueRows,
       {},
       {}},
      {"long_values_all_chains",
       With([](WriterOptions* o) {
         o->max_inline_long_value = 0;
         o->max_single_row_long_value = 0;
       }),
       kValueTable,
       ValueRows,
       {},
       {}},
      {"reference_map_small_table",
       With([](WriterOptions* o) { o->usage_map = UsageMapKind::kReference; }),
       kValueTable,
       ValueRows,
       {},
       {}},
      // About 550 data pages: past what an inline map covers.
      {"table_past_512_pages", WriterOptions(), WideTable(), ManyWideRows, {}, {}},
      // Data pages on both sides of the first bitmap page's reach (32,736 pages).
      {"pages_past_one_bitmap_page",
       With([](WriterOptions* o) {
         o->unused_pages_before_data =
             jetwriter::kPagesPerBitmapPage - jetwriter::kFirstFreePage - 1;
         o->usage_map = UsageMapKind::kReference;
       }),
       WideTable(),
       FewWideRows,
       {},
       {}},
      {"only_fixed_columns", WriterOptions(), kFixedTable, FixedRows, {}, {}},
      {"inline_values_moved_out_of_wide_rows",
       WriterOptions(),
       CrowdedTable(),
       CrowdedRows,
       {},
       {}},
      // Deleted rows are skipped; moved rows are read where they are stored
      // (the overflow page, after the page that points at them).
      {"deleted_and_moved_rows",
       WriterOptions(),
       kValueTable,
       MixedPlacementRows,
       {RowPlacement::kNormal, RowPlacement::kDeleted, RowPlacement::kMoved, RowPlacement::kNormal,
        RowPlacement::kMoved, RowPlacement::kDeleted},
       {0, 2, 1, 3}},
  };
  return cases;
}

class ReadBackTest : public ::testing::TestWithParam<std::tuple<size_t, Reader>> {};

TEST_P(ReadBackTest, EveryValueReadsBack) {
  const auto [index, reader] = GetParam();
  const std::string missing = ReaderMissing(reader);
  if (!missing.empty()) GTEST_SKIP() << missing;
  const FileCase& file_case = FileCases()[index];
  const Rows rows = file_case.rows();

  TempFolder dir;
  const std::string file = dir.File("table.mdb");
  WriteTable(file, file_case.table, file_case.options, rows, file_case.placements);
  if (HasFatalFailure()) return;

  const Rows readable = ReadableRows(file_case.table, rows);
  Rows live;
  for (size_t n = 0; n < readable.size(); ++n) {
    if (n >= file_case.placements.size() || file_case.placements[n] != RowPlacement::kDeleted) {
      live.push_back(readable[n]);
    }
  }
  Rows scanned;
  if (file_case.scan_order.empty()) {
    scanned = live;
  } else {
    for (size_t n : file_case.scan_order) scanned.push_back(live[n]);
  }
  const std::string expected = dir.File("expected.json");
  ASSERT_TRUE(
      WriteFile(expected, ExpectedTableJson(file_case.table, file_case.options.password, scanned)));
  std::string output;
  EXPECT_TRUE(RunNodeScript("check_table.mjs", {file, expected, ReaderName(reader)}, &output))
      << output;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadBackTest,
    ::testing::Combine(::testing::Range<size_t>(0, FileCases().size()),
                       ::testing::Values(Reader::kMdbReader, Reader::kMdbTools)),
    [](const ::testing::TestParamInfo<ReadBackTest::ParamType>& info) {
      std::string name = FileCases()[std::get<0>(info.param)].name;
      return name + (std::get<1>(info.param) == Reader::kMdbReader ? "_mdb_reader" : "_mdbtools");
    });

}  // namespace
}  // namespace jetwriter_test
