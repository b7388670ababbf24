#ifndef MAILMIGRATE_PLATFORM_JET_TABLEDEFINITION_H
#define MAILMIGRATE_PLATFORM_JET_TABLEDEFINITION_H

// A table definition (TDEF): its columns and where its rows are.
#include <cstdint>
#include <vector>

#include "platform/jet/ByteOrder.h"
#include "platform/jet/JetDatabase.h"
#include "platform/jet/PageReader.h"
#include "platform/jet/TextCodec.h"

namespace jet {

struct ColumnLayout {
  uint8_t flags = 0;
  uint16_t variable_index = 0;  // slot in the row's variable area (variable columns)
  uint16_t fixed_offset = 0;    // place in the row's fixed area (fixed columns)
};

struct TableDefinition {
  uint32_t page = 0;                  // first TDEF page: the owner id of the table's pages
  std::vector<Column> columns;        // in column-number order
  std::vector<ColumnLayout> layouts;  // one per column, same order
  uint16_t variable_slots = 0;        // 0: rows have no variable area at all
  uint32_t stored_row_count = 0;      // the live rows the definition says the table holds
  RowPointer used_pages;              // the row holding the used-pages map
};

// Reads the definition that starts on `page`, following its page chain.
// Jet 3 names are decoded with `decode_ansi`.
Error ReadTableDefinition(PageReader& pages, uint32_t page, const AnsiDecoder& decode_ansi,
                          TableDefinition* definition);

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_TABLEDEFINITION_H
