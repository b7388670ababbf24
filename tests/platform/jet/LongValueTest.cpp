// Memo/OLE values: inline, one long-value row, and chains, including chains
// that loop, end early or run past their stated length.
#include "platform/jet/LongValue.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/platform/jet/PageBuilder.h"

namespace jet_test {
namespace {

using jet::Error;
using jet::kJet4Format;

// The 12-byte field a row holds for a long value.
Bytes LongField(uint8_t kind, uint32_t length, uint32_t page = 0, uint8_t row = 0,
                const Bytes& inline_data = {}) {
  // The length is passed separately from the inline data so that a case can make the two disagree.
  Bytes field;
  // The kind takes the top two bits and the length the 30 below: kind 0x80 with length 3 is
  // 0x80000003. A length of 2^30 or more would spill into the kind.
  Put32(&field, (static_cast<uint32_t>(kind) << 24) | length);
  PutPointer(&field, page, row);
  Put32(&field, 0);
  field.insert(field.end(), inline_data.begin(), inline_data.end());
  return field;
}

// A chain row: the pointer to the next row, then its part of the data.
TestRow ChainRow(uint32_t next_page, uint8_t next_row, const std::string& part) {
  // A next pointer of page 0, row 0 ends the chain. The pointer's bytes do not count towards the
  // value's length, only `part` does.
  TestRow row;
  PutPointer(&row.bytes, next_page, next_row);
  row.bytes.insert(row.bytes.end(), part.begin(), part.end());
  return row;
}

// A row without a chain pointer, as a single-row value needs: all its bytes are data.
TestRow PlainRow(const std::string& data) { return TestRow{Bytes(data.begin(), data.end())}; }

// One value and the pages it may point into. The stated length, the pointers and the rows are set
// independently, so each can contradict the others.
struct LongValueCase {
  const char* name;
  std::vector<TestRow> page1;  // an LVAL page
  std::vector<TestRow> page2;  // an LVAL page
  Bytes field;
  Error error;
  std::string value;  // when error is kOk
};

// Pointers count from page 0, which is empty: `page1` and `page2` are pages 1 and 2, page 3
// belongs to a table, and 99 does not exist. "Chain" goes from page 1 row 0 to page 2 row 0 and
// back to page 1 row 1, and its parts of 4, 4 and 5 bytes make the stated 13. The looping chains
// state 10000 and 12000 bytes, less than four 4096-byte pages, so the length alone does not give
// them away.
std::vector<LongValueCase> Cases() {
  const Bytes abc = {'a', 'b', 'c'};
  return {
      {"EmptyField", {}, {}, {}, Error::kOk, ""},
      {"Inline", {}, {}, LongField(0x80, 3, 0, 0, abc), Error::kOk, "abc"},
      {"InlineLengthDisagrees", {}, {}, LongField(0x80, 4, 0, 0, abc), Error::kDamaged, ""},
      {"FieldTooShort", {}, {}, Bytes{3, 0, 0, 0x80, 0}, Error::kDamaged, ""},
      {"SingleRow",
       {PlainRow("skip"), PlainRow("hello")},
       {},
       LongField(0x40, 5, 1, 1),
       Error::kOk,
       "hello"},
      {"SingleRowLengthDisagrees",
       {PlainRow("hello")},
       {},
       LongField(0x40, 4, 1, 0),
       Error::kDamaged,
       ""},
      {"SingleRowDeleted",
       {TestRow{Bytes{'h', 'e', 'l', 'l', 'o'}, jet::kRowDeleted}},
       {},
       LongField(0x40, 5, 1, 0),
       Error::kDamaged,
       ""},
      {"ChainRowIsALookupRow",
       {ChainRow(2, 0, "one "), TestRow{ChainRow(0, 0, "two").bytes, jet::kRowLookup}},
       {ChainRow(1, 1, "two ")},
       LongField(0x00, 11, 1, 0),
       Error::kDamaged,
       ""},
      {"SingleRowMissing", {PlainRow("hello")}, {}, LongField(0x40, 5, 1, 3), Error::kDamaged, ""},
      {"PointerToTablePage", {}, {}, LongField(0x40, 5, 3, 0), Error::kDamaged, ""},
      {"PointerBeyondFile", {}, {}, LongField(0x40, 5, 99, 0), Error::kDamaged, ""},
      {"Chain",
       {ChainRow(2, 0, "one "), ChainRow(0, 0, "three")},
       {ChainRow(1, 1, "two ")},
       LongField(0x00, 13, 1, 0),
       Error::kOk,
       "one two three"},
      {"ChainOfOneRow", {ChainRow(0, 0, "only")}, {}, LongField(0x00, 4, 1, 0), Error::kOk, "only"},
      {"ChainEndsEarly",
       {ChainRow(2, 0, "one ")},
       {ChainRow(0, 0, "two")},
       LongField(0x00, 20, 1, 0),
       Error::kDamaged,
       ""},
      {"ChainGoesOnPastLength",
       {ChainRow(2, 0, "one ")},
       {ChainRow(1, 0, "two")},
       LongField(0x00, 7, 1, 0),
       Error::kDamaged,
       ""},
      {"ChainPartPastLength",
       {ChainRow(0, 0, "one two")},
       {},
       LongField(0x00, 3, 1, 0),
       Error::kDamaged,
       ""},
      {"ChainLoopsOnItself",
       {ChainRow(1, 0, "x")},
       {},
       LongField(0x00, 10000, 1, 0),
       Error::kDamaged,
       ""},
      {"ChainLoopsBetweenRows",
       {ChainRow(2, 0, "ab"), ChainRow(1, 0, "cd")},
       {ChainRow(1, 1, "ef")},
       LongField(0x00, 12000, 1, 0),
       Error::kDamaged,
       ""},
      {"ChainRowWithoutData",
       {ChainRow(0, 0, "")},
       {},
       LongField(0x00, 4, 1, 0),
       Error::kDamaged,
       ""},
      {"LengthBeyondFile",
       {ChainRow(0, 0, "x")},
       {},
       LongField(0x00, 0x3FFFFFFF, 1, 0),
       Error::kDamaged,
       ""},
      {"UnknownKind", {PlainRow("hello")}, {}, LongField(0xC0, 5, 1, 0), Error::kDamaged, ""},
  };
}

class LongValueTest : public testing::TestWithParam<LongValueCase> {};

TEST_P(LongValueTest, ReadsOrRefuses) {
  const LongValueCase& c = GetParam();
  // A page's place in this list is its number, so reordering the list would break the pointers in
  // Cases(). Page 3 has owner 9 instead of kLongValueOwner, and PointerToTablePage depends on
  // that: its row holds the right 5 bytes and must still be refused.
  auto pages = ReaderOver(kJet4Format, {Bytes(), DataPage(kJet4Format, kLongValueOwner, c.page1),
                                        DataPage(kJet4Format, kLongValueOwner, c.page2),
                                        DataPage(kJet4Format, 9, {PlainRow("hello")})});
  Bytes value;
  jet::ByteSink sink(&value);
  EXPECT_EQ(jet::ReadLongValue(*pages, c.field.data(), c.field.size(), &sink), c.error);
  // After an error the sink's contents are left unchecked, so these cases promise nothing about
  // partial output.
  if (c.error == Error::kOk) {
    EXPECT_EQ(std::string(value.begin(), value.end()), c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LongValueTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<LongValueCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace jet_test

namespace jet_test {
namespace {

// The length is the low 30 bits of the first word: a value past 16 MiB
// (which a 24-bit length would misread) reads in full.
TEST(LongValueSizeTest, ChainPastSixteenMebibytes) {
  // Leaves room in a 4096-byte page for the page header, the row's directory entry and the chain
  // pointer, so each page carries one row.
  const size_t part = 4000;
  // 16777217, or 0x01000001: cut to 24 bits it would read as 1.
  const size_t total = (size_t{16} << 20) + 1;
  // Rounded up: 4194 full parts cover 16776000 bytes, and a 4195th row holds the last 1217.
  const size_t rows = (total + part - 1) / part;
  std::vector<Bytes> pages = {Bytes()};
  for (size_t i = 0; i < rows; ++i) {
    const size_t length = std::min(part, total - i * part);
    // Row i is on page i + 1 because page 0 is empty, so its successor is on page i + 2. The last
    // row gets 0, which ends the chain.
    const uint32_t next = i + 1 < rows ? static_cast<uint32_t>(i + 2) : 0;
    pages.push_back(
        DataPage(kJet4Format, kLongValueOwner,
                 {ChainRow(next, 0, std::string(length, static_cast<char>('a' + i % 26)))}));
  }
  auto reader = ReaderOver(kJet4Format, pages);
  const Bytes field = LongField(0x00, static_cast<uint32_t>(total), 1, 0);
  Bytes value;
  jet::ByteSink sink(&value);
  ASSERT_EQ(jet::ReadLongValue(*reader, field.data(), field.size(), &sink), Error::kOk);
  // Has to stop the test on failure, since the checks below index into `value`.
  ASSERT_EQ(value.size(), total);
  EXPECT_EQ(value.front(), 'a');
  // The first byte of the second part. A chain pointer left in the output would shift it.
  EXPECT_EQ(value[part], 'b');
  // Row 4194 is the last, and 4194 % 26 is 8, so the value ends in 'i'.
  EXPECT_EQ(value.back(), static_cast<uint8_t>('a' + (rows - 1) % 26));
}

}  // namespace
}  // namespace jet_test
