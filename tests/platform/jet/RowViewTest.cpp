// Finding each column's bytes in a stored row: fixed and variable columns,
// NULLs, rows older than the definition, Jet 3 jump bytes, damaged trailers.
#include "platform/jet/RowView.h"

#include <gtest/gtest.h>

#include "tests/platform/jet/PageBuilder.h"

namespace jet_test {
namespace {

using jet::ColumnType;
using jet::Error;
using jet::Field;

// Column 0: fixed INT32 at fixed offset 0; column 1: BOOLEAN; columns 2 and
// 3: variable TEXT in slots 0 and 1.
jet::TableDefinition Definition() {
  jet::TableDefinition definition;
  auto add = [&](ColumnType type, uint16_t number, bool fixed, uint16_t slot) {
    jet::Column column;
    column.type = static_cast<uint8_t>(type);
    column.number = number;
    column.length = type == ColumnType::kInt32 ? 4 : 100;
    column.fixed = fixed;
    definition.columns.push_back(column);
    definition.layouts.push_back(
        jet::ColumnLayout{static_cast<uint8_t>(fixed ? jet::kColumnFixed : 0), slot, 0});
  };
  add(ColumnType::kInt32, 0, true, 0);
  add(ColumnType::kBoolean, 1, true, 0);
  add(ColumnType::kText, 2, false, 0);
  add(ColumnType::kText, 3, false, 1);
  definition.variable_slots = 2;
  return definition;
}

// A Jet 4 row: count, fixed area, variable data, eod, offsets (last slot
// first), slot count, null mask.
Bytes Jet4Row(uint16_t columns, const Bytes& fixed, const std::vector<Bytes>& slots, uint8_t mask) {
  Bytes row;
  Put16(&row, columns);
  row.insert(row.end(), fixed.begin(), fixed.end());
  std::vector<uint16_t> offsets;
  for (const Bytes& slot : slots) {
    offsets.push_back(static_cast<uint16_t>(row.size()));
    row.insert(row.end(), slot.begin(), slot.end());
  }
  Put16(&row, static_cast<uint16_t>(row.size()));  // eod
  for (size_t i = slots.size(); i-- > 0;) Put16(&row, offsets[i]);
  Put16(&row, static_cast<uint16_t>(slots.size()));
  row.push_back(mask);
  return row;
}

struct Expected {
  Field::Kind kind;
  size_t length;  // kBytes
  bool boolean;   // kBoolean
};

struct RowCase {
  const char* name;
  Bytes row;
  Error parse;
  std::vector<Expected> fields;  // columns 0..3 when parse is kOk
};

std::vector<RowCase> Cases() {
  const Bytes id = {7, 0, 0, 0};
  const auto kNull = Expected{Field::Kind::kNull, 0, false};
  const auto kTrue = Expected{Field::Kind::kBoolean, 0, true};
  const auto kFalse = Expected{Field::Kind::kBoolean, 0, false};
  auto bytes = [](size_t n) { return Expected{Field::Kind::kBytes, n, false}; };
  Bytes truncated = Jet4Row(4, id, {{'a', 0}, {'b', 0}}, 0x0F);
  truncated.erase(truncated.begin() + 2, truncated.begin() + 12);
  return {
      {"AllPresent",
       Jet4Row(4, id, {{'a', 0}, {'b', 0, 'c', 0}}, 0x0F),
       Error::kOk,
       {bytes(4), kTrue, bytes(2), bytes(4)}},
      {"NullsAndFalse",
       Jet4Row(4, id, {{}, {'b', 0}}, 0x09),
       Error::kOk,
       {bytes(4), kFalse, kNull, bytes(2)}},
      {"EmptyTextIsNotNull",
       Jet4Row(4, id, {{}, {}}, 0x0D),
       Error::kOk,
       {bytes(4), kFalse, bytes(0), bytes(0)}},
      // Written when the table had two columns and one variable slot.
      {"OlderRowHasFewerColumns",
       Jet4Row(3, id, {{'a', 0}}, 0x07),
       Error::kOk,
       {bytes(4), kTrue, bytes(2), kNull}},
      // Written when the table had one column: the Yes/No column added later
      // is No there, as Jet and mdbtools read it (the mask's bit 1 is no
      // column's yet), and the texts are NULL.
      {"BooleanAddedAfterTheRow",
       Jet4Row(1, id, {}, 0x03),
       Error::kOk,
       {bytes(4), kFalse, kNull, kNull}},
      {"SlotCountBeyondRow",
       [] {
         Bytes row = Jet4Row(4, {7, 0, 0, 0}, {{'a', 0}}, 0x0F);
         row[row.size() - 3] = 200;  // slot count
         return row;
       }(),
       Error::kDamaged,
       {}},
      {"TooShortForItsMask", {0x40, 0x00, 0x01}, Error::kDamaged, {}},
      {"TrailerCut", truncated, Error::kDamaged, {}},
  };
}

class RowViewTest : public testing::TestWithParam<RowCase> {};

TEST_P(RowViewTest, FindsFields) {
  const RowCase& c = GetParam();
  const jet::TableDefinition definition = Definition();
  jet::RowView view;
  ASSERT_EQ(view.Parse(jet::kJet4Format, definition, c.row.data(), c.row.size()), c.parse);
  for (size_t i = 0; i < c.fields.size(); ++i) {
    Field field;
    ASSERT_EQ(view.Get(definition, i, &field), Error::kOk) << "column " << i;
    EXPECT_EQ(field.kind, c.fields[i].kind) << "column " << i;
    if (field.kind == Field::Kind::kBytes) {
      EXPECT_EQ(field.length, c.fields[i].length) << i;
    }
    if (field.kind == Field::Kind::kBoolean) {
      EXPECT_EQ(field.boolean, c.fields[i].boolean) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, RowViewTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<RowCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(RowViewTest, OffsetsOutOfOrderAreDamage) {
  const jet::TableDefinition definition = Definition();
  Bytes row = Jet4Row(4, {7, 0, 0, 0}, {{'a', 0}, {'b', 0}}, 0x0F);
  // Swap the two slot offsets: slot 0 now ends before it starts.
  const size_t slot0 = row.size() - 5, slot1 = row.size() - 7;
  std::swap(row[slot0], row[slot1]);
  jet::RowView view;
  ASSERT_EQ(view.Parse(jet::kJet4Format, definition, row.data(), row.size()), Error::kOk);
  Field field;
  EXPECT_EQ(view.Get(definition, 2, &field), Error::kDamaged);
}

TEST(RowViewTest, FixedColumnOutsideRowIsDamage) {
  jet::TableDefinition definition = Definition();
  definition.layouts[0].fixed_offset = 60;
  const Bytes row = Jet4Row(4, {7, 0, 0, 0}, {{'a', 0}, {'b', 0}}, 0x0F);
  jet::RowView view;
  ASSERT_EQ(view.Parse(jet::kJet4Format, definition, row.data(), row.size()), Error::kOk);
  Field field;
  EXPECT_EQ(view.Get(definition, 0, &field), Error::kDamaged);
}

// A table without variable columns stores rows without any variable trailer.
TEST(RowViewTest, RowWithoutVariableArea) {
  jet::TableDefinition definition = Definition();
  definition.columns.resize(2);
  definition.layouts.resize(2);
  definition.variable_slots = 0;
  const Bytes row = {2, 0, 9, 0, 0, 0, 0x01};
  jet::RowView view;
  ASSERT_EQ(view.Parse(jet::kJet4Format, definition, row.data(), row.size()), Error::kOk);
  Field field;
  ASSERT_EQ(view.Get(definition, 0, &field), Error::kOk);
  EXPECT_EQ(field.kind, Field::Kind::kBytes);
  EXPECT_EQ(field.offset, 2u);
  ASSERT_EQ(view.Get(definition, 1, &field), Error::kOk);
  EXPECT_EQ(field.kind, Field::Kind::kBoolean);
  EXPECT_FALSE(field.boolean);
}

// Jet 3 offsets are single bytes; a jump byte marks the first entry past
// each 256-byte boundary. Here slot 1 starts at 305 and the data ends at 315.
TEST(RowViewTest, Jet3JumpByte) {
  const jet::TableDefinition definition = Definition();
  Bytes row = {4, 7, 0, 0, 0};  // column count, fixed INT32
  row.insert(row.end(), 300, 'a');
  row.insert(row.end(), 10, 'b');
  row.push_back(315 - 256);  // eod
  row.push_back(305 - 256);  // slot 1
  row.push_back(5);          // slot 0
  row.push_back(1);          // jump byte 0: entry 1 is the first at or past 256
  row.push_back(2);          // slot count
  row.push_back(0x0D);       // null mask
  ASSERT_EQ((row.size() - 1) / 256, 1u);
  jet::RowView view;
  ASSERT_EQ(view.Parse(jet::kJet3Format, definition, row.data(), row.size()), Error::kOk);
  Field field;
  ASSERT_EQ(view.Get(definition, 2, &field), Error::kOk);
  EXPECT_EQ(field.offset, 5u);
  EXPECT_EQ(field.length, 300u);
  ASSERT_EQ(view.Get(definition, 3, &field), Error::kOk);
  EXPECT_EQ(field.offset, 305u);
  EXPECT_EQ(field.length, 10u);
}

}  // namespace
}  // namespace jet_test
