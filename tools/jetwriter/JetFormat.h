#ifndef MAILMIGRATE_TOOLS_JETWRITER_JETFORMAT_H
#define MAILMIGRATE_TOOLS_JETWRITER_JETFORMAT_H

// Fixed quantities of the Jet 4 file format that more than one part of the
// writer relies on. The byte order, RC4 and row flags are the reader's
// (platform/jet), so that both sides share one definition of the format.
#include <cstddef>
#include <cstdint>

#include "platform/jet/ByteOrder.h"
#include "platform/jet/JetFormat.h"

namespace jetwriter {

constexpr size_t kPageSize = 4096;
// A Jet file holds at most 2 GiB: page numbers run below this.
constexpr uint32_t kMaxPages = 524288;

// Data and long-value pages: header, row count at 12, offset words from 14.
constexpr size_t kRowPageHeader = 14;
// Offset word flags: jet::kRowLookup (the row is a pointer to the real row),
// jet::kRowDeleted (skipped by a scan, also set on moved rows).
constexpr size_t kMaxRowsPerPage = 255;  // a row pointer has one byte for the row

// The longest row a page takes (Access leaves 4 bytes of a page free).
constexpr size_t kMaxRowBytes = 4076;
// A long value chain row holds a 4-byte pointer to the next row, then data.
constexpr size_t kChainPieceBytes = kMaxRowBytes - 4;
// Readers take the long-value length from 3 bytes of its length word.
constexpr size_t kMaxLongValueBytes = 0xFFFFFF;
// Compressed text covers values of at most this many characters.
constexpr size_t kMaxCompressedChars = 1024;

// The long-value field in a row: length word, pointer, 4 more bytes.
constexpr size_t kLongValueFieldBytes = 12;
constexpr uint32_t kLongValueInline = 0x80000000u;
constexpr uint32_t kLongValueSingleRow = 0x40000000u;

// Column type codes.
constexpr uint8_t kJetBoolean = 0x01;
constexpr uint8_t kJetInt16 = 0x03;
constexpr uint8_t kJetInt32 = 0x04;
constexpr uint8_t kJetDouble = 0x07;
constexpr uint8_t kJetDateTime = 0x08;
constexpr uint8_t kJetText = 0x0A;
constexpr uint8_t kJetOle = 0x0B;
constexpr uint8_t kJetMemo = 0x0C;

// The page layout this writer uses.
constexpr uint32_t kHeaderPage = 0;
constexpr uint32_t kMapPage = 1;          // every usage-map row
constexpr uint32_t kCatalogTdefPage = 2;  // MSysObjects' definition (readers look here)
constexpr uint32_t kCatalogDataPage = 3;
constexpr uint32_t kUserTdefPage = 4;
constexpr uint32_t kFirstFreePage = 5;

// A page/row pointer: the row in byte 0, the page in bytes 1-3.
inline uint32_t RowPointer(uint32_t page, uint32_t row) { return (page << 8) | row; }

using jet::Store16;
using jet::Store32;

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_JETFORMAT_H
