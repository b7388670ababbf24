// Tables, options and values the format cannot hold are refused with a
// message naming what is wrong, and a refused row leaves the writer usable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/jetwriter/ReadBack.h"
#include "tools/jetwriter/JetFormat.h"
#include "tools/jetwriter/JetWriter.h"

namespace jetwriter_test {
namespace {

using jetwriter::ColumnType;
using jetwriter::JetWriter;
using jetwriter::TableSpec;
using jetwriter::UsageMapKind;
using jetwriter::Value;
using jetwriter::WriterOptions;

// Repeats whole UTF-8 strings rather than bytes, so Repeat("Ж", 255) is 255 characters but 510
// bytes; zero times gives an empty string.
std::string Repeat(const std::string& unit, size_t times) {
  std::string out;
  for (size_t n = 0; n < times; ++n) out += unit;
  return out;
}

// One table or set of options that Create must turn down. Each case breaks a single rule and
// leaves the rest valid, so the expected message can only come from that rule.
struct CreateCase {
  // Becomes the suffix of the test's name, so it must be unique within the suite and use only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  TableSpec table;
  WriterOptions options;
  const char* message;  // part of the refusal
};

// Takes a std::string rather than a C string so that a password with a NUL inside keeps its full
// length on the way to the options.
WriterOptions Password(const std::string& password) {
  WriterOptions options;
  options.password = password;
  return options;
}

// Builds columns whose names alone are long enough to fill a definition page. The prefix has 26
// characters, so 80 columns make 10 names of 27 and 70 of 28: 2230 characters, or 4460 bytes as
// UTF-16.
TableSpec ManyColumns(size_t count) {
  TableSpec table{"Many", {}};
  for (size_t n = 0; n < count; ++n) {
    table.columns.push_back({"a_rather_long_column_name_" + std::to_string(n), ColumnType::kInt32});
  }
  return table;
}

class CreateRefusalTest : public ::testing::TestWithParam<CreateCase> {};

// A refusal has two halves, a null writer and a filled error. Only a fragment of the message is
// compared, so its wording may change around the part that names the rule.
TEST_P(CreateRefusalTest, IsRefusedWithAReason) {
  TempFolder dir;
  std::string error;
  EXPECT_EQ(JetWriter::Create(dir.File("t.mdb"), GetParam().table, GetParam().options, &error),
            nullptr);
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

// A table that is valid by itself, shared by the cases whose fault lies in the options.
const TableSpec kOneColumn{"T", {{"a", ColumnType::kInt32}}};

// The limits are tested one step past the edge: 65 characters for a table name, 0 and 256 for a
// text column, 21 for a password. "Name" with "NAME" and the lower-case "msysobjects" show that
// names are compared without regard to case. The NUL password passes its length, 3, because a
// plain literal would end at the NUL, and "\xC3" is a UTF-8 lead byte with nothing after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateRefusalTest,
    ::testing::Values(
        CreateCase{"empty_table_name", {"", {{"a", ColumnType::kInt32}}}, {}, "1 to 64 characters"},
        CreateCase{"long_table_name",
                   {Repeat("t", 65), {{"a", ColumnType::kInt32}}},
                   {},
                   "1 to 64 characters"},
        CreateCase{"no_columns", {"T", {}}, {}, "no columns"},
        CreateCase{"same_name_twice",
                   {"T", {{"Name", ColumnType::kInt32}, {"NAME", ColumnType::kMemo}}},
                   {},
                   "used twice"},
        CreateCase{"text_of_no_characters",
                   {"T", {{"a", ColumnType::kText, 0}}},
                   {},
                   "1 to 255 characters"},
        CreateCase{"text_of_256_characters",
                   {"T", {{"a", ColumnType::kText, 256}}},
                   {},
                   "1 to 255 characters"},
        CreateCase{"two_autonumbers",
                   {"T", {{"a", ColumnType::kAutoNumber}, {"b", ColumnType::kAutoNumber}}},
                   {},
                   "at most one autonumber"},
        CreateCase{"catalog_name", {"msysobjects", {{"a", ColumnType::kInt32}}}, {}, "MSysObjects"},
        CreateCase{"definition_past_a_page", ManyColumns(80), {}, "more than one page"},
        CreateCase{"password_of_21_characters", kOneColumn, Password(Repeat("p", 21)),
                   "at most 20"},
        CreateCase{"password_with_nul", kOneColumn, Password(std::string("a\0b", 3)), "NUL"},
        CreateCase{"password_not_utf8", kOneColumn, Password("\xC3"), "UTF-8"},
        CreateCase{"long_value_rows_too_long", kOneColumn,
                   [] {
                     // One byte over the largest row, 4077 against the 4076 that the message
                     // quotes.
                     WriterOptions o;
                     o.max_single_row_long_value = jetwriter::kMaxRowBytes + 1;
                     return o;
                   }(),
                   "at most 4076"},
        CreateCase{"negative_creation_date", kOneColumn,
                   [] {
                     WriterOptions o;
                     o.creation_date = -1;
                     return o;
                   }(),
                   "creation date"}),
    [](const ::testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

// One row for kTable with a single bad value. The column and the message are checked separately,
// so a refusal that gives the right reason for the wrong column still fails.
struct RowCase {
  const char* name;
  std::vector<Value> values;
  const char* column;   // named in the refusal
  const char* message;  // part of the refusal
};

// RowWith and the cases address these columns by position, 0 for "id" to 8 for "data", so a change
// of order or a new column must be carried through to both.
const TableSpec kTable{"T",
                       {{"id", ColumnType::kAutoNumber},
                        {"flag", ColumnType::kBoolean},
                        {"small", ColumnType::kInt16},
                        {"number", ColumnType::kInt32},
                        {"amount", ColumnType::kDouble},
                        {"code", ColumnType::kText, 5},
                        {"name", ColumnType::kText, 255},
                        {"notes", ColumnType::kMemo},
                        {"data", ColumnType::kOle}}};

// A valid row with one value replaced.
std::vector<Value> RowWith(size_t column, Value value) {
  // One value for each column of kTable, in its order and of a type that column accepts.
  std::vector<Value> row = {Value::Null(),    Value::Bool(true), Value::Int(1),
                            Value::Int(2),    Value::Real(3),    Value::Text("c"),
                            Value::Text("n"), Value::Text("m"),  Value::Bytes("d")};
  // The index is not checked; it must be below 9.
  row[column] = std::move(value);
  return row;
}

class RowRefusalTest : public ::testing::TestWithParam<RowCase> {};

// Puts the bad row between two good ones: the first makes the refused row number 2, and the last
// shows that the refusal left nothing behind that blocks later rows or Finish.
TEST_P(RowRefusalTest, NamesTheRowAndTheColumnAndKeepsTheWriterUsable) {
  TempFolder dir;
  std::string error;
  auto writer = JetWriter::Create(dir.File("t.mdb"), kTable, WriterOptions(), &error);
  ASSERT_TRUE(writer) << error;
  ASSERT_TRUE(writer->AppendRow(RowWith(0, Value::Null()), &error)) << error;

  EXPECT_FALSE(writer->AppendRow(GetParam().values, &error));
  // Row numbers in messages count from 1, and the column must follow the row number directly.
  EXPECT_NE(error.find(std::string("row 2, column ") + GetParam().column), std::string::npos)
      << error;
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;

  EXPECT_TRUE(writer->AppendRow(RowWith(0, Value::Null()), &error)) << error;
  EXPECT_TRUE(writer->Finish(&error)) << error;
  // The refused row is not counted: two accepted out of three offered.
  EXPECT_EQ(writer->row_count(), 2u);
}

// Numbers go one past their range, written as 64-bit constants where 32 bits cannot hold them.
// "\xE2\x82" is a three-byte character cut short. The long-value limit is 16777215 bytes: the OLE
// case adds one byte, while the memo has 16777215 / 2 + 1 = 8388608 characters, which at two bytes
// each make 16777216. That memo is refused by its UTF-16 size although its ASCII text is only half
// as long in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowRefusalTest,
    ::testing::Values(
        RowCase{"text_over_its_column", RowWith(5, Value::Text("abcdef")), "code", "6 characters"},
        RowCase{"text_over_255", RowWith(6, Value::Text(Repeat("x", 256))), "name",
                "256 characters"},
        // Characters past the BMP take two units each: 3 of them are 6 units.
        RowCase{"non_bmp_counts_two", RowWith(5, Value::Text("😀😀😀")), "code", "6 characters"},
        RowCase{"text_not_utf8", RowWith(6, Value::Text("bad \xE2\x82")), "name",
                "not valid UTF-8"},
        // A pair in two three-byte forms (CESU-8): a lone surrogate alone is WTF-8 and stored.
        RowCase{"text_with_a_pair_of_encoded_surrogates",
                RowWith(6, Value::Text("\xED\xA0\xBD\xED\xB8\x80")), "name", "not valid UTF-8"},
        RowCase{"int16_too_large", RowWith(2, Value::Int(32768)), "small", "out of the range"},
        RowCase{"int32_too_small", RowWith(3, Value::Int(INT64_C(-2147483649))), "number",
                "out of the range"},
        RowCase{"autonumber_too_large", RowWith(0, Value::Int(INT64_C(2147483648))), "id",
                "out of the range"},
        RowCase{"text_in_an_integer_column", RowWith(3, Value::Text("7")), "number",
                "a text does not go"},
        RowCase{"integer_in_a_boolean_column", RowWith(1, Value::Int(1)), "flag",
                "an integer does not go"},
        RowCase{"bytes_in_a_memo", RowWith(7, Value::Bytes("m")), "notes", "bytes does not go"},
        RowCase{"text_in_an_ole_column", RowWith(8, Value::Text("d")), "data",
                "a text does not go"},
        RowCase{"memo_past_the_long_value_limit",
                RowWith(7, Value::Text(std::string(jetwriter::kMaxLongValueBytes / 2 + 1, 'm'))),
                "notes", "8388608 characters"},
        RowCase{"ole_past_the_long_value_limit",
                RowWith(8, Value::Bytes(std::string(jetwriter::kMaxLongValueBytes + 1, 'd'))),
                "data", "16777216 bytes"}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// A wrong count belongs to no single column, so the message gives only the row, here 1 because
// nothing was accepted before it.
TEST(RowRefusal, WrongNumberOfValuesNamesTheRow) {
  TempFolder dir;
  std::string error;
  auto writer = JetWriter::Create(dir.File("t.mdb"), kTable, WriterOptions(), &error);
  ASSERT_TRUE(writer) << error;
  EXPECT_FALSE(writer->AppendRow({Value::Null()}, &error));
  EXPECT_NE(error.find("row 1: 1 values for 9 columns"), std::string::npos) << error;
}

// Every text is within its own column's limit; only their sum is too much. Seven take 3570 bytes
// and the eighth brings them to 4080, past the 4076 a row may have, so t7 is the column named.
TEST(RowRefusal, RowWiderThanAPageNamesTheColumnThatDoesNotFit) {
  // Eight texts of 255 characters outside Latin-1 take 510 bytes each.
  TableSpec wide{"Wide", {}};
  std::vector<Value> row;
  for (int n = 0; n < 8; ++n) {
    wide.columns.push_back({"t" + std::to_string(n), ColumnType::kText, 255});
    row.push_back(Value::Text(Repeat("Ж", 255)));
  }
  TempFolder dir;
  std::string error;
  auto writer = JetWriter::Create(dir.File("t.mdb"), wide, WriterOptions(), &error);
  ASSERT_TRUE(writer) << error;
  EXPECT_FALSE(writer->AppendRow(row, &error));
  EXPECT_NE(error.find("row 1, column t7: the row takes"), std::string::npos) << error;
  // 200 characters take 400 bytes, so the texts total 3970 and leave 106 bytes for the rest of the
  // row.
  row[7] = Value::Text(Repeat("Ж", 200));
  EXPECT_TRUE(writer->AppendRow(row, &error)) << error;
}

// Seven texts take 3570 bytes, so a second row never fits on the same page and the number of rows
// equals the number of data pages.
TEST(FinishRefusal, InlineMapPastItsReachIsRefused) {
  TableSpec wide{"Wide", {}};
  std::vector<Value> row;
  for (int n = 0; n < 7; ++n) {
    wide.columns.push_back({"t" + std::to_string(n), ColumnType::kText, 255});
    row.push_back(Value::Text(Repeat("Ж", 255)));  // one row to a page
  }
  WriterOptions options;
  // The kind is forced because the default options can write a table of more than 512 pages.
  options.usage_map = UsageMapKind::kInline;
  TempFolder dir;
  std::string error;
  auto writer = JetWriter::Create(dir.File("t.mdb"), wide, options, &error);
  ASSERT_TRUE(writer) << error;
  // 513 rows fill one page more than the map covers. Each append must still succeed, since the
  // refusal is expected from Finish.
  for (int n = 0; n < 513; ++n) ASSERT_TRUE(writer->AppendRow(row, &error)) << error;
  EXPECT_FALSE(writer->Finish(&error));
  EXPECT_NE(error.find("512 pages"), std::string::npos) << error;
}

TEST(FileLimit, RowsThatWouldPassTwoGigabytesAreRefused) {
  // Leave all but a few pages of the 2 GB unused; long values then run out
  // of room, and the row is refused before anything of it is written.
  TableSpec table{"T", {{"data", ColumnType::kOle}}};
  WriterOptions options;
  // Leaves about 40 pages for data, enough for the first value below but not for the second.
  options.unused_pages_before_data = jetwriter::kMaxPages - jetwriter::kFirstFreePage - 40;
  TempFolder dir;
  std::string error;
  auto writer = JetWriter::Create(dir.File("t.mdb"), table, options, &error);
  ASSERT_TRUE(writer) << error;
  // Stored as a chain of 4072-byte pieces, 10000 bytes need three.
  EXPECT_TRUE(writer->AppendRow({Value::Bytes(std::string(10000, 'x'))}, &error)) << error;
  // 200000 bytes need 50 pieces, more than the pages left.
  EXPECT_FALSE(writer->AppendRow({Value::Bytes(std::string(200000, 'x'))}, &error));
  EXPECT_NE(error.find("row 2: the file would grow past the 2 GB"), std::string::npos) << error;
  // The file can still be completed with the first row after the refusal.
  EXPECT_TRUE(writer->Finish(&error)) << error;
}

}  // namespace
}  // namespace jetwriter_test
