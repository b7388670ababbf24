/*
 * Lays out a row as a column count, the fixed columns, the variable bytes and a trailer that is
 * found from the row's end. EncodeRow sizes the string with RowLength and then fills it in place,
 * so the two must agree on every byte. Cells are matched to layout.columns by index.
 */
#include "tools/jetwriter/RowEncoder.h"

#include <cstring>

#include "tools/jetwriter/JetFormat.h"

namespace jetwriter {

namespace {

size_t MaskBytes(const TableLayout& layout) { return (layout.columns.size() + 7) / 8; }

size_t TrailerBytes(const TableLayout& layout) {
  if (layout.var_columns == 0) return MaskBytes(layout);
  // End offset, slot offsets, slot count, mask: 3 variable columns among 10 take 2 + 6 + 2 + 2 =
  // 12 bytes.
  return 2 + 2 * layout.var_columns + 2 + MaskBytes(layout);
}

}  // namespace

size_t RowLength(const TableLayout& layout, size_t variable_bytes) {
  return 2 + layout.fixed_bytes + variable_bytes + TrailerBytes(layout);
}

std::string EncodeRow(const TableLayout& layout, const std::vector<Cell>& cells) {
  size_t variable_bytes = 0;
  for (size_t n = 0; n < cells.size(); ++n) {
    if (!layout.columns[n].fixed && cells[n].present) variable_bytes += cells[n].bytes.size();
  }
  std::string row(RowLength(layout, variable_bytes), '\0');
  auto* out = reinterpret_cast<uint8_t*>(&row[0]);
  const size_t count = layout.columns.size();
  Store16(out, static_cast<uint32_t>(count));
  uint8_t* mask = out + row.size() - MaskBytes(layout);

  // Offsets of the slots in slot order; slot s runs to offset s + 1.
  std::vector<size_t> slot_start(layout.var_columns + 1u, 0);
  // Each slot must belong to a column, because the copy loop below dereferences every entry.
  std::vector<const Cell*> by_slot(layout.var_columns, nullptr);
  for (size_t n = 0; n < count; ++n) {
    const ColumnLayout& column = layout.columns[n];
    const Cell& cell = cells[n];
    // For a boolean this bit is all the row stores.
    if (cell.present) mask[n / 8] = static_cast<uint8_t>(mask[n / 8] | (1u << (n % 8)));
    if (!column.fixed) {
      by_slot[column.var_slot] = &cell;
    } else if (cell.present && column.type != ColumnType::kBoolean) {
      // Copies the column's full length, so a present cell must hold at least that many bytes.
      std::memcpy(out + 2 + column.fixed_offset, cell.bytes.data(), column.length);
    }
  }
  if (layout.var_columns == 0) return row;

  size_t at = 2 + layout.fixed_bytes;
  for (size_t s = 0; s < layout.var_columns; ++s) {
    // An absent or empty cell adds nothing, so the next offset equals its own; only the mask tells
    // the two apart. With 4 fixed bytes and cells of 3 and 0 bytes, the offsets are 6, 9 and end
    // 9.
    slot_start[s] = at;
    const Cell* cell = by_slot[s];
    if (cell->present && !cell->bytes.empty()) {
      // Column bytes, not a C string: no terminator belongs in the row.
      std::memcpy(out + at, cell->bytes.data(),  // NOLINT(bugprone-not-null-terminated-result)
                  cell->bytes.size());
      at += cell->bytes.size();
    }
  }
  slot_start[layout.var_columns] = at;
  // Trailer, read from the end: mask, slot count, offset of slot 0, 1, ..., end offset.
  uint8_t* p = mask - 2;
  Store16(p, layout.var_columns);
  for (size_t s = 0; s <= layout.var_columns; ++s) {
    p -= 2;
    Store16(p, static_cast<uint32_t>(slot_start[s]));
  }
  return row;
}

}  // namespace jetwriter
