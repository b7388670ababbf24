#ifndef MAILMIGRATE_PLATFORM_JET_DATAPAGE_H
#define MAILMIGRATE_PLATFORM_JET_DATAPAGE_H

// The row directory of a data page: rows are stored from the page end down,
// row i running from its start to the start of row i-1 (row 0 to the page end).
#include <cstdint>

#include "platform/jet/JetDatabase.h"
#include "platform/jet/JetFormat.h"
#include "platform/jet/PageReader.h"

namespace jet {

struct RowSpan {
  uint32_t start = 0;  // offset in the page
  uint32_t end = 0;    // one past the last byte
  uint16_t flags = 0;  // kRowDeleted, kRowLookup
};

// A data page (type 0x01) whose owner field is `owner`: a table's TDEF page.
bool IsDataPageOf(const PageRef& page, uint32_t owner);
// A data page holding long values (owner field "LVAL").
bool IsLongValuePage(const PageRef& page);

// The number of rows; kDamaged when the directory does not fit the page.
Error RowCount(const PageRef& page, const Format& format, uint16_t* count);

// The bytes of row `row`: kNoSuchRow past the last row, kDamaged when the row
// does not lie between the directory and the page end.
Error FindRow(const PageRef& page, const Format& format, uint16_t row, RowSpan* span);

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_DATAPAGE_H
