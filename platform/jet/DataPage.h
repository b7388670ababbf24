#ifndef MAILMIGRATE_PLATFORM_JET_DATAPAGE_H
#define MAILMIGRATE_PLATFORM_JET_DATAPAGE_H

// The row directory of a data page: rows are stored from the page end down,
// row i running from its start to the start of row i-1 (row 0 to the page end).
//
// Every function here that reads rows first checks that the page agrees with
// itself (CheckDataPage): a page that does not is damaged, never skipped.
#include <cstddef>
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

// The owner field of a long-value page: "LVAL".
inline constexpr uint32_t kLongValueOwner = 0x4C41564C;

// A data page (type 0x01) whose owner field is `owner`: a table's TDEF page.
bool IsDataPageOf(const PageRef& page, uint32_t owner);
// A data page holding long values (owner field "LVAL").
bool IsLongValuePage(const PageRef& page);

// kDamaged unless the `size` bytes at `page` are a data page whose header and
// row directory agree with themselves:
//  - bytes 0-1 are 01 01;
//  - at most 255 rows, and the directory (one word a row) ends inside the page;
//  - no offset word has bit 0x2000 set (never set in any real file);
//  - row starts never increase with the row number, none lies inside the
//    header or the directory, and row 0 starts inside the page: rows neither
//    overlap nor leave the page;
//  - a row of length 0 carries the deleted flag (only deleted rows are empty);
//  - the free-space field is the lowest row start (the page size on a page
//    without rows) minus the end of the directory;
//  - on a page of a table (owner a TDEF page, Jet 4), bytes 8-11 are zero.
Error CheckDataPage(const uint8_t* page, size_t size, const Format& format);

// The number of rows of a checked page; kDamaged when the page fails CheckDataPage.
Error RowCount(const PageRef& page, const Format& format, uint16_t* count);

// The bytes of row `row` of a checked page: kNoSuchRow past the last row,
// kDamaged when the page fails CheckDataPage.
Error FindRow(const PageRef& page, const Format& format, uint16_t row, RowSpan* span);

// The live rows of a checked page: those without the deleted flag (a lookup
// row counts as the row it names, which itself carries the deleted flag).
Error CountLiveRows(const uint8_t* page, size_t size, const Format& format, uint16_t* count);

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_DATAPAGE_H
