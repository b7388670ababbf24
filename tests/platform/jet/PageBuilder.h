#ifndef MAILMIGRATE_TESTS_PLATFORM_JET_PAGEBUILDER_H
#define MAILMIGRATE_TESTS_PLATFORM_JET_PAGEBUILDER_H

// Builds small in-memory page images for tests of the reader's parts.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/jet/JetFormat.h"
#include "platform/jet/PageReader.h"

namespace jet_test {

using Bytes = std::vector<uint8_t>;

struct TestRow {
  Bytes bytes;
  uint16_t flags = 0;  // jet::kRowDeleted, jet::kRowLookup
};

// A data page: `owner` is a TDEF page number, or kLongValueOwner.
inline constexpr uint32_t kLongValueOwner = 0x4C41564C;  // "LVAL"
Bytes DataPage(const jet::Format& format, uint32_t owner, const std::vector<TestRow>& rows);

// A usage bitmap page (type 0x05) with bits `bits` set.
Bytes BitmapPage(const jet::Format& format, const std::vector<uint32_t>& bits);

// Little-endian byte helpers.
void Put16(Bytes* bytes, uint16_t value);
void Put32(Bytes* bytes, uint32_t value);
// A page/row pointer.
void PutPointer(Bytes* bytes, uint32_t page, uint8_t row);
Bytes Utf16Bytes(const std::u16string& text);

// A page reader over `pages` (page 0 first; its content is not looked at).
std::unique_ptr<jet::PageReader> ReaderOver(const jet::Format& format,
                                            const std::vector<Bytes>& pages);

}  // namespace jet_test

#endif  // MAILMIGRATE_TESTS_PLATFORM_JET_PAGEBUILDER_H
