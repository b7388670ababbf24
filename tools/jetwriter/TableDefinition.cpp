#include "tools/jetwriter/TableDefinition.h"

#include <cstring>
#include <set>

#include "platform/jet/NameCompare.h"
#include "tools/jetwriter/JetText.h"

namespace jetwriter {

namespace {

constexpr uint32_t kStructureTag = 1625;  // heads the definition and each column block
constexpr uint16_t kGeneralSortOrder = 0x0409;
constexpr size_t kColumnsStart = 63;
constexpr size_t kColumnBlock = 25;
constexpr size_t kMaxNameUnits = 64;

constexpr uint8_t kFlagFixed = 0x01;
constexpr uint8_t kFlagUpdatable = 0x02;
constexpr uint8_t kFlagAutoNumber = 0x04;
constexpr uint8_t kFlagSystem = 0x10;
constexpr uint8_t kExtFlagCompressible = 0x01;

struct TypeFacts {
  uint8_t jet_type;
  bool fixed;
  uint16_t length;
};

TypeFacts FactsOf(ColumnType type) {
  switch (type) {
    case ColumnType::kBoolean:
      return {kJetBoolean, true, 1};
    case ColumnType::kInt16:
      return {kJetInt16, true, 2};
    case ColumnType::kInt32:
      return {kJetInt32, true, 4};
    case ColumnType::kAutoNumber:
      return {kJetInt32, true, 4};
    case ColumnType::kDouble:
      return {kJetDouble, true, 8};
    case ColumnType::kDateTime:
      return {kJetDateTime, true, 8};
    case ColumnType::kText:
      return {kJetText, false, 0};
    case ColumnType::kMemo:
      return {kJetMemo, false, 0};
    case ColumnType::kOle:
      return {kJetOle, false, 0};
  }
  return {0, false, 0};
}

bool CheckName(const std::string& name, const char* what, std::u16string* utf16,
               std::string* error) {
  if (!Utf8ToUtf16(name, utf16)) {
    *error = std::string(what) + " name is not valid UTF-8";
    return false;
  }
  if (utf16->empty() || utf16->size() > kMaxNameUnits) {
    *error = std::string(what) + " name \"" + name + "\" must have 1 to 64 characters";
    return false;
  }
  return true;
}

// Column names are distinct as the reader compares them.
std::u16string FoldCase(std::u16string name) {
  for (char16_t& c : name) c = jet::FoldCase(c);
  return name;
}

}  // namespace

bool LayOutTable(const TableSpec& table, TableLayout* layout, std::string* error) {
  TableLayout out;
  std::u16string table_name;
  if (!CheckName(table.name, "table", &table_name, error)) return false;
  if (table.columns.empty()) {
    *error = "table \"" + table.name + "\" has no columns";
    return false;
  }
  std::set<std::u16string> seen;
  for (const ColumnSpec& declared : table.columns) {
    ColumnLayout column;
    if (!CheckName(declared.name, "column", &column.name, error)) return false;
    column.utf8_name = declared.name;
    if (!seen.insert(FoldCase(column.name)).second) {
      *error = "column name \"" + declared.name + "\" is used twice";
      return false;
    }
    const TypeFacts facts = FactsOf(declared.type);
    if (facts.jet_type == 0) {
      *error = "column \"" + declared.name + "\" has an unknown type";
      return false;
    }
    column.type = declared.type;
    column.jet_type = facts.jet_type;
    column.fixed = facts.fixed;
    column.length = facts.length;
    if (declared.type == ColumnType::kText) {
      if (declared.text_length < 1 || declared.text_length > 255) {
        *error = "column \"" + declared.name + "\": a text column holds 1 to 255 characters";
        return false;
      }
      column.length = static_cast<uint16_t>(2 * declared.text_length);
    }
    if (declared.type == ColumnType::kAutoNumber) {
      if (out.autonumber_column >= 0) {
        *error = "column \"" + declared.name + "\": a table has at most one autonumber column";
        return false;
      }
      out.autonumber_column = static_cast<int>(out.columns.size());
    }
    if (column.fixed) {
      column.fixed_offset = out.fixed_bytes;
      column.var_slot = out.var_columns;
      if (declared.type != ColumnType::kBoolean)
        out.fixed_bytes = static_cast<uint16_t>(out.fixed_bytes + column.length);
    } else {
      column.var_slot = out.var_columns++;
    }
    out.columns.push_back(std::move(column));
  }
  *layout = std::move(out);
  return true;
}

bool BuildTableDefinition(const TableLayout& layout, const TableDefinitionFields& fields,
                          uint8_t page[kPageSize], std::string* error) {
  const size_t count = layout.columns.size();
  size_t length = kColumnsStart + kColumnBlock * count + 2;  // + the 0xFFFF end mark
  for (const ColumnLayout& column : layout.columns) length += 2 + 2 * column.name.size();
  if (length > kPageSize - 8) {
    *error =
        "the table definition takes " + std::to_string(length) + " bytes, more than one page holds";
    return false;
  }
  std::memset(page, 0, kPageSize);
  page[0] = 0x02;
  page[1] = 0x01;
  Store16(page + 2, static_cast<uint32_t>(kPageSize - length - 8));
  Store32(page + 8, static_cast<uint32_t>(length));
  Store32(page + 12, kStructureTag);
  Store32(page + 16, fields.row_count);
  Store32(page + 20, fields.autonumber);
  page[24] = 0x01;
  page[40] = fields.system ? 0x53 : 0x4E;
  Store16(page + 41, static_cast<uint32_t>(count));  // highest column number + 1
  Store16(page + 43, layout.var_columns);
  Store16(page + 45, static_cast<uint32_t>(count));
  Store32(page + 55, fields.used_map);
  Store32(page + 59, fields.free_map);

  uint8_t* block = page + kColumnsStart;
  for (size_t n = 0; n < count; ++n, block += kColumnBlock) {
    const ColumnLayout& column = layout.columns[n];
    uint8_t flags = column.fixed ? (kFlagFixed | kFlagUpdatable) : kFlagUpdatable;
    if (column.type == ColumnType::kAutoNumber) flags |= kFlagAutoNumber;
    if (fields.system) flags |= kFlagSystem;
    block[0] = column.jet_type;
    Store32(block + 1, kStructureTag);
    Store16(block + 5, static_cast<uint32_t>(n));
    Store16(block + 7, column.var_slot);
    Store16(block + 9, static_cast<uint32_t>(n));
    Store16(block + 11, kGeneralSortOrder);
    block[15] = flags;
    block[16] = column.type == ColumnType::kText ? kExtFlagCompressible : 0;
    Store16(block + 21, column.fixed ? column.fixed_offset : 0);
    Store16(block + 23, column.length);
  }
  uint8_t* name = block;
  for (const ColumnLayout& column : layout.columns) {
    Store16(name, static_cast<uint32_t>(2 * column.name.size()));
    name += 2;
    for (char16_t unit : column.name) {
      Store16(name, unit);
      name += 2;
    }
  }
  Store16(name, 0xFFFF);
  return true;
}

}  // namespace jetwriter
