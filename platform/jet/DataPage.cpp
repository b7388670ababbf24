#include "platform/jet/DataPage.h"

#include "platform/jet/ByteOrder.h"

namespace jet {

bool IsDataPageOf(const PageRef& page, uint32_t owner) {
  return page[0] == kDataPage && Load32(page.data() + 4) == owner;
}

bool IsLongValuePage(const PageRef& page) {
  return page[0] == kDataPage && page[4] == 'L' && page[5] == 'V' && page[6] == 'A' &&
         page[7] == 'L';
}

Error RowCount(const PageRef& page, const Format& format, uint16_t* count) {
  const uint16_t rows = Load16(page.data() + format.data_row_count);
  if (format.data_row_offsets + 2u * rows > page.size()) return Error::kDamaged;
  *count = rows;
  return Error::kOk;
}

Error FindRow(const PageRef& page, const Format& format, uint16_t row, RowSpan* span) {
  uint16_t rows = 0;
  if (Error e = RowCount(page, format, &rows); e != Error::kOk) return e;
  if (row >= rows) return Error::kNoSuchRow;
  const uint8_t* directory = page.data() + format.data_row_offsets;
  const uint16_t word = Load16(directory + size_t{2} * row);
  span->flags = word & (kRowDeleted | kRowLookup);
  span->start = word & kRowOffsetMask;
  span->end =
      row == 0 ? static_cast<uint32_t>(page.size())
               : static_cast<uint32_t>(Load16(directory + size_t{2} * (row - 1u)) & kRowOffsetMask);
  if (span->start < format.data_row_offsets + 2u * rows || span->start > span->end ||
      span->end > page.size()) {
    return Error::kDamaged;
  }
  return Error::kOk;
}

}  // namespace jet
