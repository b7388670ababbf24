/*
 * Assembles data pages, bitmap pages and little-endian fields in memory, and wraps finished pages
 * in a jet::PageReader. DataPage and BitmapPage each return one page of format.page_size bytes;
 * ReaderOver joins such pages into one image, where a page's index in the vector becomes its page
 * number. The Put helpers append to the buffer, so the order of the calls is the order of the
 * fields.
 */
#include "tests/platform/jet/PageBuilder.h"

#include <stdexcept>

namespace jet_test {

void Put16(Bytes* bytes, uint16_t value) {
  bytes->push_back(static_cast<uint8_t>(value));
  bytes->push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(Bytes* bytes, uint32_t value) {
  Put16(bytes, static_cast<uint16_t>(value));
  Put16(bytes, static_cast<uint16_t>(value >> 16));
}

// The row fills the low byte, so the page must fit the upper 24 bits: page 5, row 2 is stored as
// 02 05 00 00.
void PutPointer(Bytes* bytes, uint32_t page, uint8_t row) { Put32(bytes, (page << 8) | row); }

Bytes Utf16Bytes(const std::u16string& text) {
  Bytes bytes;
  for (char16_t c : text) Put16(&bytes, c);
  return bytes;
}

Bytes DataPage(const jet::Format& format, uint32_t owner, const std::vector<TestRow>& rows) {
  Bytes page(format.page_size, 0);
  page[0] = jet::kDataPage;
  page[1] = 1;
  for (int i = 0; i < 4; ++i) page[4 + i] = static_cast<uint8_t>(owner >> (8 * i));
  page[format.data_row_count] = static_cast<uint8_t>(rows.size());
  page[format.data_row_count + 1] = static_cast<uint8_t>(rows.size() >> 8);
  // Rows are packed downwards from the end of the page: on a 4096-byte page, rows of 10 and 20
  // bytes start at 4086 and 4066.
  size_t end = page.size();
  for (size_t i = 0; i < rows.size(); ++i) {
    const Bytes& row = rows[i].bytes;
    if (row.size() > end) throw std::length_error("rows do not fit the page");
    const size_t start = end - row.size();
    std::copy(row.begin(), row.end(), page.begin() + static_cast<std::ptrdiff_t>(start));
    // The flags share the word with the offset, so they must use bits that no offset reaches.
    const uint16_t word = static_cast<uint16_t>(start | rows[i].flags);
    page[format.data_row_offsets + 2 * i] = static_cast<uint8_t>(word);
    page[format.data_row_offsets + 2 * i + 1] = static_cast<uint8_t>(word >> 8);
    end = start;
  }
  // Free space: from the end of the row directory to the lowest row.
  const size_t free_space = end - (format.data_row_offsets + 2 * rows.size());
  page[2] = static_cast<uint8_t>(free_space);
  page[3] = static_cast<uint8_t>(free_space >> 8);
  return page;
}

Bytes BitmapPage(const jet::Format& format, const std::vector<uint32_t>& bits) {
  Bytes page(format.page_size, 0);
  page[0] = jet::kUsageBitmapPage;
  page[1] = 1;
  // The bits follow a 4-byte header: bit 10 is 0x04 in byte 5.
  for (uint32_t bit : bits) page[4 + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  return page;
}

std::unique_ptr<jet::PageReader> ReaderOver(const jet::Format& format,
                                            const std::vector<Bytes>& pages) {
  Bytes image;
  for (const Bytes& page : pages) {
    // Padding or cutting to the page size keeps the next page at a multiple of it.
    Bytes sized = page;
    sized.resize(format.page_size, 0);
    image.insert(image.end(), sized.begin(), sized.end());
  }
  return std::make_unique<jet::PageReader>(jet::MemorySource(std::move(image)), format, 0);
}

}  // namespace jet_test
