#ifndef MAILMIGRATE_TOOLS_JETWRITER_ROWENCODER_H
#define MAILMIGRATE_TOOLS_JETWRITER_ROWENCODER_H

// The bytes of one Jet 4 row:
//   column count (2) | fixed area | variable data | end offset (2) |
//   slot offsets, last slot first (2 each) | slot count (2) | null mask
// A table without variable columns has no end offset, offsets or slot count.
#include <cstddef>
#include <string>
#include <vector>

#include "tools/jetwriter/CellEncoder.h"
#include "tools/jetwriter/TableDefinition.h"

namespace jetwriter {

// The length of a row whose variable columns hold `variable_bytes` in all.
size_t RowLength(const TableLayout& layout, size_t variable_bytes);

// `cells` hold the final bytes of every column: fixed columns exactly their
// length, variable columns what the row stores (long values: their field).
std::string EncodeRow(const TableLayout& layout, const std::vector<Cell>& cells);

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_ROWENCODER_H
