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
  row_ = row;
  length_ = length;
  const size_t count_bytes = format.row_count_bytes;
  if (length < count_bytes) return Error::kDamaged;
  column_count_ = count_bytes == 2 ? Load16(row) : row[0];
  fixed_start_ = count_bytes;
  const size_t mask_length = (column_count_ + 7) / 8;
  if (length < count_bytes + mask_length) return Error::kDamaged;
  null_mask_ = row + length - mask_length;
  size_t trailer = length - mask_length;  // end of what precedes the mask
  offsets_.clear();
  slot_count_ = 0;
  if (definition.variable_slots == 0) {
    data_end_ = trailer;
    return Error::kOk;
  }
  if (trailer < count_bytes + count_bytes) return Error::kDamaged;
  slot_count_ = count_bytes == 2 ? Load16(row + trailer - 2) : row[trailer - 1];
  trailer -= count_bytes;
  if (format.version == 4) {
    const size_t table_bytes = 2 * (slot_count_ + 1);
    if (trailer < count_bytes + table_bytes) return Error::kDamaged;
    offsets_.resize(slot_count_ + 1);
    for (size_t i = 0; i <= slot_count_; ++i) offsets_[i] = Load16(row + trailer - 2 * (i + 1));
    data_end_ = trailer - table_bytes;
  } else {
    // Jet 3: one-byte offsets; jump byte k (k = 0 nearest the slot count) is
    // the first entry whose offset is at least 256 * (k + 1).
    const size_t jumps = (length - 1) / 256;
    if (trailer < count_bytes + jumps + slot_count_ + 1) return Error::kDamaged;
    const uint8_t* jump = row + trailer - 1;  // jump[-k] is jump byte k
    const size_t table_start = trailer - jumps - (slot_count_ + 1);
    // The count follows the row length; entries only reach the table itself,
    // so trailing jump bytes beyond it are dummies.
    const size_t used_jumps = std::min(jumps, table_start / 256);
    offsets_.resize(slot_count_ + 1);
    const uint8_t* entry = row + trailer - jumps - 1;  // entry[-i] is entry i
    for (size_t i = 0; i <= slot_count_; ++i) {
      size_t segment = 0;
      for (size_t k = 0; k < used_jumps; ++k) {
        if (*(jump - k) <= i) ++segment;
      }
      offsets_[i] = static_cast<uint32_t>(*(entry - i) + 256 * segment);
    }
    data_end_ = table_start;
  }
  if (offsets_[slot_count_] > data_end_) return Error::kDamaged;
  return Error::kOk;
}

Error RowView::Get(const TableDefinition& definition, size_t index, Field* field) const {
  const Column& column = definition.columns[index];
  const ColumnLayout& layout = definition.layouts[index];
  *field = Field();
  if (column.number >= column_count_) return Error::kOk;
  const bool bit = (null_mask_[column.number / 8] >> (column.number % 8)) & 1;
  if (column.type == static_cast<uint8_t>(ColumnType::kBoolean)) {
    field->kind = Field::Kind::kBoolean;
    field->boolean = bit;
    return Error::kOk;
  }
  if (!bit) return Error::kOk;
  size_t start, end;
  if (layout.flags & kColumnFixed) {
    start = fixed_start_ + layout.fixed_offset;
    end = start + FixedColumnSize(column);
    if (end > data_end_) return Error::kDamaged;
  } else {
    const size_t slot = layout.variable_index;
    if (slot >= slot_count_) return Error::kOk;
    start = offsets_[slot];
    end = offsets_[slot + 1];
    if (start < fixed_start_ || start > end || end > offsets_[slot_count_]) return Error::kDamaged;
  }
  field->kind = Field::Kind::kBytes;
  field->offset = start;
  field->length = end - start;
  return Error::kOk;
}

}  // namespace jet
