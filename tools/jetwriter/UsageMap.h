#ifndef MAILMIGRATE_TOOLS_JETWRITER_USAGEMAP_H
#define MAILMIGRATE_TOOLS_JETWRITER_USAGEMAP_H

// Usage maps: the rows that list a table's pages.
//   inline (type 0):    0x00 | first page (4) | 64-byte bitmap, bit n = first page + n
//   reference (type 1): 0x01 | 17 page numbers of bitmap pages (type 0x05), 0 = none;
//                       bitmap page m, bit b = page m * 32736 + b
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/jetwriter/JetFormat.h"

namespace jetwriter {

constexpr size_t kInlineMapPages = 512;
constexpr uint32_t kPagesPerBitmapPage = (kPageSize - 4) * 8;
constexpr size_t kReferenceMapSlots = 17;

// True when `pages` (ascending) fit one inline map.
bool FitsInlineMap(const std::vector<uint32_t>& pages);
// The inline map row of `pages` (ascending, FitsInlineMap); none gives an empty map.
std::string InlineMapRow(const std::vector<uint32_t>& pages);

struct BitmapPage {
  uint32_t slot = 0;
  std::vector<uint8_t> bytes;  // one whole page of type 0x05
};
// The bitmap pages a reference map of `pages` (ascending) needs, by slot.
std::vector<BitmapPage> ReferenceBitmapPages(const std::vector<uint32_t>& pages);
// The reference map row naming `page_numbers[i]` for `bitmaps[i]`'s slot.
std::string ReferenceMapRow(const std::vector<BitmapPage>& bitmaps,
                            const std::vector<uint32_t>& page_numbers);

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_USAGEMAP_H
