#ifndef MAILMIGRATE_TOOLS_JETWRITER_TABLEDEFINITION_H
#define MAILMIGRATE_TOOLS_JETWRITER_TABLEDEFINITION_H

// A table's column layout (where each column's value lives in a row) and its
// definition page (TDEF, page type 0x02).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/jetwriter/JetFormat.h"
#include "tools/jetwriter/JetWriter.h"

namespace jetwriter {

struct ColumnLayout {
  ColumnType type = ColumnType::kInt32;
  uint8_t jet_type = 0;
  bool fixed = false;         // in the fixed area (booleans take no bytes there)
  uint16_t fixed_offset = 0;  // fixed columns: place in the fixed area
  uint16_t var_slot = 0;      // variable columns: slot; fixed ones: variable columns before it
  uint16_t length = 0;        // declared length in bytes (text: 2 per character)
  std::u16string name;
  std::string utf8_name;  // for messages
};

struct TableLayout {
  std::vector<ColumnLayout> columns;
  uint16_t fixed_bytes = 0;
  uint16_t var_columns = 0;
  int autonumber_column = -1;
};

// Checks names and lengths and lays the columns out in column order.
bool LayOutTable(const TableSpec& table, TableLayout* layout, std::string* error);

struct TableDefinitionFields {
  bool system = false;  // system table (MSysObjects): type 0x53, hidden columns
  uint32_t row_count = 0;
  uint32_t autonumber = 0;  // the last number issued
  uint32_t used_map = 0;    // row pointers to the usage-map rows
  uint32_t free_map = 0;
};

// The one-page definition; false when the definition does not fit a page.
bool BuildTableDefinition(const TableLayout& layout, const TableDefinitionFields& fields,
                          uint8_t page[kPageSize], std::string* error);

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_TABLEDEFINITION_H
