#ifndef MAILMIGRATE_TOOLS_JETWRITER_CELLENCODER_H
#define MAILMIGRATE_TOOLS_JETWRITER_CELLENCODER_H

// Turns a row of Values into the bytes each column stores, checking every
// value against its column first.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/jetwriter/JetWriter.h"
#include "tools/jetwriter/TableDefinition.h"

namespace jetwriter {

struct Cell {
  bool present = false;  // not NULL; for a boolean, its value
  // Fixed columns: exactly the column's length. Text: the stored text.
  // Memo and OLE: the long value's data, to be placed by the caller.
  std::string bytes;
};

struct PreparedRow {
  std::vector<Cell> cells;
  int64_t autonumber = 0;  // the number in the autonumber column, when it has one
};

// `next_autonumber` fills a NULL autonumber cell. The message of a refusal
// names the row and the column.
bool PrepareRow(const TableLayout& layout, const std::vector<Value>& values,
                TextCompression compression, uint64_t row_number, int64_t next_autonumber,
                PreparedRow* row, std::string* error);

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_CELLENCODER_H
