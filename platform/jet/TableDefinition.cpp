/*
 * Joins the chain of pages that holds a table definition into one buffer, then parses that buffer
 * front to back. A single position moves past the index entries, the column blocks and the names,
 * so these must be read in that order. Columns and layouts are built in stored order and only then
 * put in number order together.
 */
#include "platform/jet/TableDefinition.h"

#include <algorithm>
#include <numeric>

#include "platform/jet/JetFormat.h"

namespace jet {
namespace {

// Far beyond any real definition (255 columns and 32 indexes fit in a few pages).
constexpr size_t kMaxDefinitionPages = 256;
constexpr size_t kContinuationHeader = 8;

// The first page whole, then bytes 8.. of each page the chain goes on to.
Error JoinDefinitionPages(PageReader& pages, uint32_t first, std::vector<uint8_t>* buffer) {
  std::vector<uint32_t> visited;
  uint32_t page_number = first;
  while (page_number != 0) {
    // A page seen before means the chain loops; a 257th page is refused as well.
    if (visited.size() == kMaxDefinitionPages ||
        std::find(visited.begin(), visited.end(), page_number) != visited.end()) {
      return Error::kDamaged;
    }
    visited.push_back(page_number);
    PageRef page;
    if (Error e = pages.Get(page_number, &page); e != Error::kOk) return e;
    if (page[0] != kTableDefinitionPage) return Error::kDamaged;
    // The first page keeps its header, so the format's offsets into that page also hold in the
    // buffer.
    const size_t skip = buffer->empty() ? 0 : kContinuationHeader;
    buffer->insert(buffer->end(), page.data() + skip, page.data() + page.size());
    page_number = Load32(page.data() + 4);
  }
  return Error::kOk;
}

}  // namespace

Error ReadTableDefinition(PageReader& pages, uint32_t page, const AnsiDecoder& decode_ansi,
                          TableDefinition* definition) {
  const Format& format = pages.format();
  std::vector<uint8_t> buffer;
  // Page number 0 ends a chain, so joining from it would succeed with an empty buffer.
  if (page == 0) return Error::kDamaged;
  if (Error e = JoinDefinitionPages(pages, page, &buffer); e != Error::kOk) return e;
  const uint8_t* b = buffer.data();
  const uint64_t size = buffer.size();
  if (size < format.tdef_real_indexes) return Error::kDamaged;

  const uint16_t column_count = Load16(b + format.tdef_column_count);
  const uint64_t real_indexes = Load32(b + format.tdef_real_index_count);
  // Computed in 64 bits, so a huge index count from the file cannot wrap round and pass the size
  // check below.
  uint64_t at = format.tdef_real_indexes + real_indexes * format.real_index_entry;
  const uint64_t blocks_end = at + uint64_t{column_count} * format.column_block;
  // One check covers all column blocks; the loop over them then reads without further checks.
  if (blocks_end > size) return Error::kDamaged;

  definition->page = page;
  definition->variable_slots = Load16(b + format.tdef_variable_slots);
  definition->stored_row_count = Load32(b + format.tdef_row_count);
  definition->used_pages = LoadRowPointer(b + format.tdef_used_pages);

  std::vector<Column> columns(column_count);
  std::vector<ColumnLayout> layouts(column_count);
  for (size_t i = 0; i < column_count; ++i, at += format.column_block) {
    const uint8_t* block = b + at;
    Column& column = columns[i];
    ColumnLayout& layout = layouts[i];
    column.type = block[format.col_type];
    column.number = Load16(block + format.col_number);
    column.length = Load16(block + format.col_length);
    layout.flags = block[format.col_flags];
    layout.variable_index = Load16(block + format.col_variable_index);
    layout.fixed_offset = Load16(block + format.col_fixed_offset);
    if (format.has_precision && column.type == static_cast<uint8_t>(ColumnType::kNumeric)) {
      column.precision = block[11];
      column.scale = block[12];
    }
    column.fixed = (layout.flags & kColumnFixed) != 0;
    // The GUID flag counts only on a GUID column; the long flag counts on a column of whatever
    // type.
    column.autonumber = (layout.flags & kColumnLongAutonumber) != 0 ||
                        ((layout.flags & kColumnGuidAutonumber) != 0 &&
                         column.type == static_cast<uint8_t>(ColumnType::kGuid));
  }
  // Names follow the last block, where the loop above left the position, in the same order as the
  // blocks; they must be matched up before the sort.
  for (Column& column : columns) {
    if (at + format.name_length_bytes > size) return Error::kDamaged;
    // The length counts bytes, not characters: in version 4 a length of 8 is a name of 4 UTF-16
    // units.
    const uint32_t length = format.name_length_bytes == 2 ? Load16(b + at) : b[at];
    at += format.name_length_bytes;
    if (at + length > size) return Error::kDamaged;
    if (format.version == 4) {
      if (length % 2 != 0) return Error::kDamaged;
      column.name.resize(length / 2);
      for (size_t k = 0; k < length / 2; ++k) {
        column.name[k] = static_cast<char16_t>(Load16(b + at + 2 * k));
      }
    } else {
      column.name = DecodeAnsi(decode_ansi, reinterpret_cast<const char*>(b + at), length);
    }
    at += length;
  }

  // Blocks are not always stored in number order (system tables keep name order).
  std::vector<size_t> order(column_count);
  std::iota(order.begin(), order.end(), 0);
  // Sorts indexes rather than columns so that both vectors can follow one order: stored numbers 2,
  // 0, 1 give the order 1, 2, 0. Columns with equal numbers keep their stored order.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t x, size_t y) { return columns[x].number < columns[y].number; });
  definition->columns.clear();
  definition->layouts.clear();
  definition->columns.reserve(column_count);
  definition->layouts.reserve(column_count);
  for (size_t i : order) {
    definition->columns.push_back(std::move(columns[i]));
    definition->layouts.push_back(layouts[i]);
  }
  return Error::kOk;
}

}  // namespace jet
