#include "platform/jet/RowView.h"

#include <algorithm>

#include "platform/jet/ByteOrder.h"

namespace jet {

size_t FixedColumnSize(const Column& column) {
  switch (static_cast<ColumnType>(column.type)) {
    case ColumnType::kBoolean:
      return 0;
    case ColumnType::kByte:
      return 1;
    case ColumnType::kInt16:
      return 2;
    case ColumnType::kInt32:
      return 4;
    case ColumnType::kFloat:
      return 4;
    case ColumnType::kCurrency:
    case ColumnType::kDouble:
    case ColumnType::kDateTime:
      return 8;
    case ColumnType::kGuid:
      return 16;
    case ColumnType::kNumeric:
      return 17;
    default:
      return column.length;
  }
}

Error RowView::Parse(const Format& format, const TableDefinition& definition, const uint8_t* row,
                     size_t length) {
  m_row = row;
  m_length = length;
  const size_t count_bytes = format.row_count_bytes;
  if (length < count_bytes) return Error::kDamaged;
  m_columnCount = count_bytes == 2 ? Load16(row) : row[0];
  m_fixedStart = count_bytes;
  const size_t mask_length = (m_columnCount + 7) / 8;
  if (length < count_bytes + mask_length) return Error::kDamaged;
  m_nullMask = row + length - mask_length;
  size_t trailer = length - mask_length;  // end of what precedes the mask
  m_offsets.clear();
  m_slotCount = 0;
  if (definition.variable_slots == 0) {
    m_dataEnd = trailer;
    return Error::kOk;
  }
  if (trailer < count_bytes + count_bytes) return Error::kDamaged;
  m_slotCount = count_bytes == 2 ? Load16(row + trailer - 2) : row[trailer - 1];
  trailer -= count_bytes;
  if (format.version == 4) {
    const size_t table_bytes = 2 * (m_slotCount + 1);
    if (trailer < count_bytes + table_bytes) return Error::kDamaged;
    m_offsets.resize(m_slotCount + 1);
    for (size_t i = 0; i <= m_slotCount; ++i) m_offsets[i] = Load16(row + trailer - 2 * (i + 1));
    m_dataEnd = trailer - table_bytes;
  } else {
    // Jet 3: one-byte offsets; jump byte k (k = 0 nearest the slot count) is
    // the first entry whose offset is at least 256 * (k + 1).
    const size_t jumps = (length - 1) / 256;
    if (trailer < count_bytes + jumps + m_slotCount + 1) return Error::kDamaged;
    const uint8_t* jump = row + trailer - 1;  // jump[-k] is jump byte k
    const size_t table_start = trailer - jumps - (m_slotCount + 1);
    // The count follows the row length; entries only reach the table itself,
    // so trailing jump bytes beyond it are dummies.
    const size_t used_jumps = std::min(jumps, table_start / 256);
    m_offsets.resize(m_slotCount + 1);
    const uint8_t* entry = row + trailer - jumps - 1;  // entry[-i] is entry i
    for (size_t i = 0; i <= m_slotCount; ++i) {
      size_t segment = 0;
      for (size_t k = 0; k < used_jumps; ++k) {
        if (*(jump - k) <= i) ++segment;
      }
      m_offsets[i] = static_cast<uint32_t>(*(entry - i) + 256 * segment);
    }
    m_dataEnd = table_start;
  }
  if (m_offsets[m_slotCount] > m_dataEnd) return Error::kDamaged;
  return Error::kOk;
}

Error RowView::Get(const TableDefinition& definition, size_t index, Field* field) const {
  const Column& column = definition.columns[index];
  const ColumnLayout& layout = definition.layouts[index];
  *field = Field();
  const bool boolean = column.type == static_cast<uint8_t>(ColumnType::kBoolean);
  // A row written before the column was added has no bit for it: the column
  // is NULL there, but a Yes/No column, which cannot hold NULL, is No.
  if (column.number >= m_columnCount) {
    if (boolean) field->kind = Field::Kind::kBoolean;
    return Error::kOk;
  }
  const bool bit = (m_nullMask[column.number / 8] >> (column.number % 8)) & 1;
  if (boolean) {
    field->kind = Field::Kind::kBoolean;
    field->boolean = bit;
    return Error::kOk;
  }
  if (!bit) return Error::kOk;
  size_t start, end;
  if (layout.flags & kColumnFixed) {
    start = m_fixedStart + layout.fixed_offset;
    end = start + FixedColumnSize(column);
    if (end > m_dataEnd) return Error::kDamaged;
  } else {
    const size_t slot = layout.variable_index;
    if (slot >= m_slotCount) return Error::kOk;
    start = m_offsets[slot];
    end = m_offsets[slot + 1];
    if (start < m_fixedStart || start > end || end > m_offsets[m_slotCount]) return Error::kDamaged;
  }
  field->kind = Field::Kind::kBytes;
  field->offset = start;
  field->length = end - start;
  return Error::kOk;
}

}  // namespace jet
