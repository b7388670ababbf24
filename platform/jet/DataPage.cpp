/*
 * Turns the row directory of a data page into row positions and counts. CheckDataPage tests the
 * header and the whole directory, and the row functions run it on every call and remember no
 * result, so the offsets they load afterwards need no tests of their own. The two page predicates
 * look only at the type byte and the owner field, and a page that passes them may still fail the
 * check.
 */
#include "platform/jet/DataPage.h"

#include "platform/jet/ByteOrder.h"

namespace jet {
namespace {

// Row numbers are one byte in every row pointer.
constexpr uint16_t kMaxRowsPerPage = 255;
// The offset word bit between the start and the flags.
constexpr uint16_t kRowUnusedBit = 0x2000;
constexpr uint32_t kFreeSpaceField = 2;
constexpr uint32_t kOwnerField = 4;
// Jet 4 table pages: bytes 8-11 are zero (long-value pages keep a value there).
constexpr uint32_t kJet4ReservedField = 8;

}  // namespace

bool IsDataPageOf(const PageRef& page, uint32_t owner) {
  return page[0] == kDataPage && Load32(page.data() + kOwnerField) == owner;
}

bool IsLongValuePage(const PageRef& page) {
  return page[0] == kDataPage && Load32(page.data() + kOwnerField) == kLongValueOwner;
}

Error CheckDataPage(const uint8_t* page, size_t size, const Format& format) {
  // The size test comes first, since the loads below read header fields without testing again.
  if (size < format.data_row_offsets || page[0] != kDataPage || page[1] != 0x01) {
    return Error::kDamaged;
  }
  const uint16_t rows = Load16(page + format.data_row_count);
  const size_t directory_end = format.data_row_offsets + size_t{2} * rows;
  if (rows > kMaxRowsPerPage || directory_end > size) return Error::kDamaged;
  const uint8_t* directory = page + format.data_row_offsets;
  // In a page of 4096 bytes, rows of 100 and 50 bytes start at 3996 and 3946; a third row must
  // then start at 3946 or lower.
  size_t end = size;  // where the current row ends: the start of the one before
  for (uint16_t row = 0; row < rows; ++row) {
    const uint16_t word = Load16(directory + size_t{2} * row);
    const size_t start = word & kRowOffsetMask;
    if ((word & kRowUnusedBit) != 0 || start < directory_end || start > end) {
      return Error::kDamaged;
    }
    if (start == end && (word & kRowDeleted) == 0) return Error::kDamaged;
    end = start;
  }
  // After the loop, end is the lowest row start, or the page size when there are no rows.
  if (Load16(page + kFreeSpaceField) != end - directory_end) return Error::kDamaged;
  const uint32_t owner = Load32(page + kOwnerField);
  // Long-value pages and pages with owner 0 are exempt from the reserved-field test.
  if (format.version == 4 && owner != kLongValueOwner && owner != 0 &&
      Load32(page + kJet4ReservedField) != 0) {
    return Error::kDamaged;
  }
  return Error::kOk;
}

Error RowCount(const PageRef& page, const Format& format, uint16_t* count) {
  if (Error e = CheckDataPage(page.data(), page.size(), format); e != Error::kOk) return e;
  *count = Load16(page.data() + format.data_row_count);
  return Error::kOk;
}

// Deleted and lookup rows are found like others, with their flags in the span; what to do with
// them is left to the caller.
Error FindRow(const PageRef& page, const Format& format, uint16_t row, RowSpan* span) {
  uint16_t rows = 0;
  if (Error e = RowCount(page, format, &rows); e != Error::kOk) return e;
  if (row >= rows) return Error::kNoSuchRow;
  const uint8_t* directory = page.data() + format.data_row_offsets;
  const uint16_t word = Load16(directory + size_t{2} * row);
  span->flags = word & (kRowDeleted | kRowLookup);
  span->start = word & kRowOffsetMask;
  // A row ends where the one before it starts, so its length follows from two directory words; row
  // 0 has no predecessor and ends with the page.
  span->end =
      row == 0 ? static_cast<uint32_t>(page.size())
               : static_cast<uint32_t>(Load16(directory + size_t{2} * (row - 1u)) & kRowOffsetMask);
  return Error::kOk;
}

Error CountLiveRows(const uint8_t* page, size_t size, const Format& format, uint16_t* count) {
  if (Error e = CheckDataPage(page, size, format); e != Error::kOk) return e;
  const uint16_t rows = Load16(page + format.data_row_count);
  const uint8_t* directory = page + format.data_row_offsets;
  uint16_t live = 0;
  for (uint16_t row = 0; row < rows; ++row) {
    // Only the deleted flag is tested, so a lookup row without it is counted here.
    if ((Load16(directory + size_t{2} * row) & kRowDeleted) == 0) ++live;
  }
  *count = live;
  return Error::kOk;
}

}  // namespace jet
