#include "tools/jetwriter/UsageMap.h"

namespace jetwriter {

bool FitsInlineMap(const std::vector<uint32_t>& pages) {
  return pages.empty() || pages.back() - pages.front() < kInlineMapPages;
}

std::string InlineMapRow(const std::vector<uint32_t>& pages) {
  std::string row(5 + kInlineMapPages / 8, '\0');
  auto* out = reinterpret_cast<uint8_t*>(&row[0]);
  if (pages.empty()) return row;
  const uint32_t first = pages.front();
  Store32(out + 1, first);
  for (uint32_t page : pages) {
    const uint32_t bit = page - first;
    out[5 + bit / 8] = static_cast<uint8_t>(out[5 + bit / 8] | (1u << (bit % 8)));
  }
  return row;
}

std::vector<BitmapPage> ReferenceBitmapPages(const std::vector<uint32_t>& pages) {
  std::vector<BitmapPage> bitmaps;
  for (uint32_t page : pages) {
    const uint32_t slot = page / kPagesPerBitmapPage;
    if (bitmaps.empty() || bitmaps.back().slot != slot) {
      BitmapPage bitmap;
      bitmap.slot = slot;
      bitmap.bytes.assign(kPageSize, 0);
      bitmap.bytes[0] = 0x05;
      bitmap.bytes[1] = 0x01;
      bitmaps.push_back(std::move(bitmap));
    }
    const uint32_t bit = page % kPagesPerBitmapPage;
    uint8_t& byte = bitmaps.back().bytes[4 + bit / 8];
    byte = static_cast<uint8_t>(byte | (1u << (bit % 8)));
  }
  return bitmaps;
}

std::string ReferenceMapRow(const std::vector<BitmapPage>& bitmaps,
                            const std::vector<uint32_t>& page_numbers) {
  std::string row(1 + 4 * kReferenceMapSlots, '\0');
  auto* out = reinterpret_cast<uint8_t*>(&row[0]);
  out[0] = 0x01;
  for (size_t n = 0; n < bitmaps.size(); ++n)
    Store32(out + 1 + size_t{4} * bitmaps[n].slot, page_numbers[n]);
  return row;
}

}  // namespace jetwriter
