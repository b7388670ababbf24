// Values that the projects the sample files come from assert in their own
// tests (collected in the sample manifest).
#include <iconv.h>

#include <gtest/gtest.h>

#include "tests/platform/jet/JetTestSupport.h"

namespace jet_test {
namespace {

using jet::ColumnType;
using jet::Error;
using jet::Value;
using Kind = jet::Value::Kind;

// The database is declared before the table, so the table, destroyed in reverse order, goes before
// the database that opened it.
struct Opened {
  std::unique_ptr<jet::Database> database;
  std::unique_ptr<jet::Table> table;
  std::vector<std::vector<Value>> rows;
};

// Opens `file`, reads every row of `table`.
void OpenAndRead(const std::string& file, const std::string& table, Opened* out,
                 const jet::OpenOptions& options = jet::OpenOptions()) {
  // The order matters, as the table is opened through the database and the rows are read through
  // the table. A failed ASSERT ends this helper only; the calling test goes on with what `out`
  // holds by then.
  ASSERT_EQ(OpenSample(file, "", &out->database, options), Error::kOk) << file;
  ASSERT_EQ(out->database->OpenTable(Utf16(table), &out->table), Error::kOk) << table;
  ASSERT_EQ(ReadAllRows(*out->table, &out->rows), Error::kOk) << file;
}

// A value of another kind is recorded as a failure without ending the test, and its text is still
// returned, so the caller's comparison runs as well.
std::string Text(const Value& value) {
  EXPECT_EQ(value.kind, Kind::kText);
  return Utf8(value.text);
}

// Whole days since 1899-12-30 for a civil date (proleptic Gregorian).
double DaysFrom1899(int year, int month, int day) {
  // Years are counted from March here, which puts the leap day at the very end of a year; January
  // and February therefore belong to the year before.
  auto days_from_civil = [](int y, int m, int d) {
    y -= m <= 2;
    // Integer division rounds towards zero, so negative years are shifted first to round down; an
    // era is 400 years, after which the calendar repeats.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: April
    // is month 1 and gives 155 / 5 = 31, the length of March.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
  };
  // The day numbers have an arbitrary starting point, which cancels out in the difference.
  // 1900-01-01 gives 2, and 1974-09-21 gives 27293.
  return days_from_civil(year, month, day) - days_from_civil(1899, 12, 30);
}

// The parameter is the path of one sample file, so the same expectations are held against every
// listed format version.
class BasicTypesTest : public testing::TestWithParam<const char*> {};

TEST_P(BasicTypesTest, Table1RowsAndTable2Columns) {
  SKIP_WITHOUT_SAMPLES();
  Opened t;
  OpenAndRead(GetParam(), "Table1", &t);
  // The whole list is compared, so a missing table, an extra one or another order fails.
  const std::vector<std::u16string> tables = {u"Table1", u"Table2", u"Table3", u"Table4"};
  EXPECT_EQ(t.database->TableNames(), tables);

  const std::vector<std::pair<const char*, ColumnType>> columns = {
      {"A", ColumnType::kText},     {"B", ColumnType::kText},     {"C", ColumnType::kByte},
      {"D", ColumnType::kInt16},    {"E", ColumnType::kInt32},    {"F", ColumnType::kDouble},
      {"G", ColumnType::kDateTime}, {"H", ColumnType::kCurrency}, {"I", ColumnType::kBoolean}};
  ASSERT_EQ(t.table->columns().size(), columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    EXPECT_EQ(Utf8(t.table->columns()[i].name), columns[i].first);
    // The column keeps its type as a raw byte, hence the cast of the expected enum value.
    EXPECT_EQ(t.table->columns()[i].type, static_cast<uint8_t>(columns[i].second));
  }
  // The Jet 3 file stores the two rows the other way round.
  ASSERT_EQ(t.rows.size(), 2u);
  // The first text tells which order the file has, so r0 is the "abcdefg" row and r1 the "a" row
  // in either case.
  const bool swapped = t.rows[0][0].text == u"a";
  const auto& r0 = t.rows[swapped ? 1 : 0];
  EXPECT_EQ(Text(r0[0]), "abcdefg");
  EXPECT_EQ(Text(r0[1]), "hijklmnop");
  EXPECT_EQ(r0[2].kind, Kind::kByte);
  EXPECT_EQ(r0[2].integer, 2);
  EXPECT_EQ(r0[3].kind, Kind::kInt16);
  EXPECT_EQ(r0[3].integer, 222);
  EXPECT_EQ(r0[4].kind, Kind::kInt32);
  EXPECT_EQ(r0[4].integer, 333333333);
  EXPECT_EQ(r0[5].kind, Kind::kDouble);
  EXPECT_DOUBLE_EQ(r0[5].real, 444.555);
  EXPECT_EQ(r0[6].kind, Kind::kDateTime);
  // A date without a time of day is a whole number of days, here 27293.0.
  EXPECT_DOUBLE_EQ(r0[6].real, DaysFrom1899(1974, 9, 21));
  EXPECT_EQ(r0[7].kind, Kind::kCurrency);
  // Currency is a count of ten-thousandths held as an integer, so 35000 stands for 3.5.
  EXPECT_EQ(r0[7].integer, 35000);
  EXPECT_EQ(r0[8].kind, Kind::kBoolean);
  EXPECT_EQ(r0[8].integer, 1);
  const auto& r1 = t.rows[swapped ? 0 : 1];
  EXPECT_EQ(Text(r1[0]), "a");
  EXPECT_EQ(Text(r1[1]), "b");
  // These columns keep their value in `integer`; the double at 5 and the date at 6 keep theirs in
  // `real` and are checked apart.
  for (int i : {2, 3, 4, 7, 8}) EXPECT_EQ(r1[i].integer, 0) << i;
  EXPECT_EQ(r1[5].real, 0.0);
  EXPECT_DOUBLE_EQ(r1[6].real, DaysFrom1899(1981, 12, 12));

  std::unique_ptr<jet::Table> table2;
  ASSERT_EQ(t.database->OpenTable(u"Table2", &table2), Error::kOk);
  ASSERT_EQ(table2->columns().size(), 89u);
  for (size_t i = 0; i < 89; ++i) {
    // Names count from 1 and indexes from 0: index 0 is column1, index 88 is column89.
    EXPECT_EQ(Utf8(table2->columns()[i].name), "column" + std::to_string(i + 1));
    EXPECT_EQ(table2->columns()[i].type, static_cast<uint8_t>(ColumnType::kText));
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, BasicTypesTest,
                         testing::Values("jackcess/src/test/data/V1997/testV1997.mdb",
                                         "jackcess/src/test/data/V2000/testV2000.mdb",
                                         "jackcess/src/test/data/V2003/testV2003.mdb"));

class LongValuesTest : public testing::TestWithParam<const char*> {};

TEST_P(LongValuesTest, MemoAndOle) {
  SKIP_WITHOUT_SAMPLES();
  Opened t;
  OpenAndRead(GetParam(), "MSP_PROJECTS", &t);
  ASSERT_EQ(t.rows.size(), 1u);
  // Fields are found by column name, so the checks do not depend on the column order. The
  // reference points into t.rows and holds only while those rows are unchanged.
  auto value = [&](const char* column) -> const Value& {
    const int index = ColumnIndex(*t.table, column);
    EXPECT_GE(index, 0) << column;
    return t.rows[0][static_cast<size_t>(index)];
  };
  const std::string author = Text(value("PROJ_PROP_AUTHOR"));
  EXPECT_EQ(author.size(), 348u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test; the length above covers the rest of the text roughly.
  EXPECT_EQ(author.rfind("Jon Iles this is a a vawesrasoih", 0), 0u);
  EXPECT_EQ(Text(value("PROJ_PROP_COMPANY")), "T");
  EXPECT_EQ(Text(value("PROJ_INFO_CAL_NAME")), "Standard");
  EXPECT_EQ(Text(value("PROJ_PROP_TITLE")), "Project1");
  const Value& blob = value("RESERVED_BINARY_DATA");
  EXPECT_EQ(blob.kind, Kind::kBinary);
  EXPECT_EQ(blob.bytes.size(), 22970u);
  // The digest stands in for comparing all 22970 bytes; the size check before it tells a cut or
  // overlong value from one with altered content.
  EXPECT_EQ(Sha256Hex(blob.bytes),
            "4444aa8e05096187493aef56724710e8841de604196e58089d48ab801338ceb0");
}

INSTANTIATE_TEST_SUITE_P(Versions, LongValuesTest,
                         testing::Values("jackcess/src/test/data/V1997/test2V1997.mdb",
                                         "jackcess/src/test/data/V2000/test2V2000.mdb",
                                         "jackcess/src/test/data/V2003/test2V2003.mdb"));

TEST(CompressedTextTest, UnicodeColumnByRow) {
  SKIP_WITHOUT_SAMPLES();
  Opened t;
  OpenAndRead("jackcess/src/test/data/V2003/testUnicodeCompV2003.mdb", "Table", &t);
  std::u16string all_latin1;
  // Counting from 1 leaves out the NUL character, so the string holds 255 characters, U+0001 to
  // U+00FF.
  for (char16_t c = 1; c <= 0xFF; ++c) all_latin1 += c;
  const std::vector<std::u16string> expected = {
      u"only ascii chars",
      u"ääkkösiä",
      u"Мир",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line of verse, in two pieces
      u"\u03F0\u03B1\u1F76 \u03C4\u1F79\u03C4' \u1F10\u03B3\u1F7C "
      u"\u039A\u1F7B\u03F0\u03BB\u03C9\u03C0\u03B1",
      u"漢字仮名交じり文",
      u"3L9\u001D52\u0002_AB(¥\u0005!!V",
      u"ümlaut",
      all_latin1,
  };
  const int id = ColumnIndex(*t.table, "ID"), text = ColumnIndex(*t.table, "Unicode");
  // A negative index means the column was not found; it must be ruled out before the casts to
  // size_t below, which would turn it into a huge index.
  ASSERT_GE(id, 0);
  ASSERT_GE(text, 0);
  ASSERT_EQ(t.rows.size(), expected.size());
  for (const auto& row : t.rows) {
    // Rows are matched by their ID and not by their position: the row with ID 3 must hold
    // expected[2], whatever its place in the table.
    const int64_t n = row[static_cast<size_t>(id)].integer;
    // This has to end the test, since an ID outside 1 to 8 would index past either end of
    // `expected`.
    ASSERT_TRUE(n >= 1 && n <= 8) << n;
    EXPECT_EQ(row[static_cast<size_t>(text)].text, expected[static_cast<size_t>(n - 1)]) << n;
  }
}

// overflowTest's Table1 holds moved rows: they belong in 3rd and 5th place.
class MovedRowsTest : public testing::TestWithParam<const char*> {};

TEST_P(MovedRowsTest, StayInTheirPlace) {
  SKIP_WITHOUT_SAMPLES();
  Opened t;
  OpenAndRead(GetParam(), "Table1", &t);
  ASSERT_EQ(t.rows.size(), 7u);
  // Index 2 is the 3rd place and index 4 the 5th, so a moved row listed where its data now lies,
  // or listed twice, would upset these checks or the count.
  const auto& third = t.rows[2];
  ASSERT_EQ(third.size(), 9u);
  EXPECT_EQ(third[0].kind, Kind::kNull);
  EXPECT_EQ(Text(third[1]), "row3col3");
  EXPECT_EQ(Text(third[7]), "row3col9");
  EXPECT_EQ(third[8].kind, Kind::kNull);
  EXPECT_EQ(t.rows[4][0].kind, Kind::kNull);
  EXPECT_EQ(Text(t.rows[4][1]), "row5col2");
}

INSTANTIATE_TEST_SUITE_P(Versions, MovedRowsTest,
                         testing::Values("jackcess/src/test/data/V1997/overflowTestV1997.mdb",
                                         "jackcess/src/test/data/V2000/overflowTestV2000.mdb",
                                         "jackcess/src/test/data/V2003/overflowTestV2003.mdb"));

class DeletedRowsTest : public testing::TestWithParam<const char*> {};

TEST_P(DeletedRowsTest, AreSkipped) {
  SKIP_WITHOUT_SAMPLES();
  Opened t;
  OpenAndRead(GetParam(), "Table", &t);
  // A deleted row that was still listed would raise this count.
  EXPECT_EQ(t.rows.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Versions, DeletedRowsTest,
                         testing::Values("jackcess/src/test/data/V1997/delTestV1997.mdb",
                                         "jackcess/src/test/data/V2000/delTestV2000.mdb",
                                         "jackcess/src/test/data/V2003/delTestV2003.mdb"));

class FixedTextTest : public testing::TestWithParam<const char*> {};

TEST_P(FixedTextTest, FirstRowFlag) {
  SKIP_WITHOUT_SAMPLES();
  Opened t;
  OpenAndRead(GetParam(), "users", &t);
  const int flag = ColumnIndex(*t.table, "c_flag_");
  ASSERT_GE(flag, 0);
  EXPECT_TRUE(t.table->columns()[static_cast<size_t>(flag)].fixed);
  ASSERT_FALSE(t.rows.empty());
  // The comparison is exact, so any padding left on the fixed-width value would fail it.
  EXPECT_EQ(Text(t.rows[0][static_cast<size_t>(flag)]), "N");
}

INSTANTIATE_TEST_SUITE_P(Versions, FixedTextTest,
                         testing::Values("jackcess/src/test/data/V2000/fixedTextTestV2000.mdb",
                                         "jackcess/src/test/data/V2003/fixedTextTestV2003.mdb"));

// Page-encoded files, Jet 4 and Jet 3.
class EncodedFileTest : public testing::TestWithParam<const char*> {};

TEST_P(EncodedFileTest, DecodesRows) {
  SKIP_WITHOUT_SAMPLES();
  Opened t;
  OpenAndRead(GetParam(), "Table1", &t);
  ASSERT_EQ(t.rows.size(), 2u);
  // One tuple per row, in column order; both the row order and the values must match.
  const std::vector<std::tuple<int64_t, std::string, int64_t>> expected = {{1, "hello", 0},
                                                                           {2, "world", 42}};
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(t.rows[i].size(), 3u);
    EXPECT_EQ(t.rows[i][0].integer, std::get<0>(expected[i]));
    EXPECT_EQ(Text(t.rows[i][1]), std::get<1>(expected[i]));
    EXPECT_EQ(t.rows[i][2].integer, std::get<2>(expected[i]));
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, EncodedFileTest,
                         testing::Values("jackcessencrypt/src/test/data/db-enc.mdb",
                                         "jackcessencrypt/src/test/data/db97-enc.mdb"));

std::u16string DecodeGbk(const char* bytes, size_t length) {
  // Naming the byte order keeps iconv from putting a byte order mark in front of the text.
  iconv_t cd = iconv_open("UTF-16LE", "GBK");
  // iconv_open(3) reports failure as (iconv_t)-1.
  if (cd == reinterpret_cast<iconv_t>(-1)) return u"(no GBK)";  // NOLINT(performance-no-int-to-ptr)
  // Four bytes for each input byte are ample: an ASCII byte becomes two bytes, and a two-byte GBK
  // character needs at most four. The extra 4 keep the buffer from being empty when the input is.
  std::string out(length * 4 + 4, '\0');
  // iconv takes a pointer to non-const input, though it only reads the bytes.
  char* in = const_cast<char*>(bytes);
  char* to = &out[0];
  size_t in_left = length, out_left = out.size();
  // iconv moves the pointers and lowers the counts as it goes, so out.size() - out_left is the
  // number of bytes written.
  iconv(cd, &in, &in_left, &to, &out_left);
  iconv_close(cd);
  std::u16string text;
  for (size_t i = 0; i + 1 < out.size() - out_left; i += 2) {
    // The casts to uint8_t stop a byte of 0x80 or more from being sign-extended where char is
    // signed, which would set the upper bits. Bytes 16 7F become U+7F16.
    text += static_cast<char16_t>(static_cast<uint8_t>(out[i]) |
                                  (static_cast<uint8_t>(out[i + 1]) << 8));
  }
  return text;
}

// Jet 3 text is in the writer's code page, whatever the file says (1252).
TEST(Jet3TextTest, DecodedWithTheCallersCodePage) {
  SKIP_WITHOUT_SAMPLES();
  jet::OpenOptions options;
  // The decoder is part of the open options, so it must be set before the file is opened.
  options.decode_ansi = DecodeGbk;
  Opened t;
  OpenAndRead("ucanaccess/src/test/resources/testdbs/charsetGBK.mdb", "table1", &t, options);
  ASSERT_EQ(t.rows.size(), 1u);
  ASSERT_EQ(t.rows[0].size(), 2u);
  // The value mixes one-byte and two-byte characters; read as code page 1252, the last two
  // characters would come out as four Latin ones.
  EXPECT_EQ(Text(t.rows[0][1]), "GBK编码");
}

TEST(Jet3TextTest, ColumnSizeInBytes) {
  SKIP_WITHOUT_SAMPLES();
  Opened t;
  OpenAndRead("ucanaccess/src/test/resources/testdbs/size97.mdb", "table1", &t);
  const int field = ColumnIndex(*t.table, "field1");
  ASSERT_GE(field, 0);
  EXPECT_EQ(t.table->columns()[static_cast<size_t>(field)].length, 10);
}

TEST(ObjectNamesTest, NonAsciiColumnAndOddTableName) {
  SKIP_WITHOUT_SAMPLES();
  Opened t;
  OpenAndRead("ucanaccess/src/test/resources/testdbs/noRoman.mdb", "t_noroman", &t);
  EXPECT_GE(ColumnIndex(*t.table, "q3¹²³¼½¾ß€Ð×ÝÞðýþäüöß"), 0);

  Opened weird;
  OpenAndRead("ucanaccess/src/test/resources/testdbs/weirdObjectNames.mdb", "19 MB 01 BEZAHLT ???",
              &weird);
  // The odd name has to reach the lookup unchanged, spaces and question marks included; the one
  // row shows that its table was found and read.
  EXPECT_EQ(weird.rows.size(), 1u);
}

}  // namespace
}  // namespace jet_test
