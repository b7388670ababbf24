#include "platform/jet/UsageMap.h"

#include "platform/jet/DataPage.h"
#include "platform/jet/JetFormat.h"

namespace jet {
namespace {

// Appends the pages of a bitmap whose bit 0 stands for page `first`.
Error AppendBitmap(const uint8_t* bitmap, size_t length, uint64_t first, uint32_t page_count,
                   std::vector<uint32_t>* listed) {
  for (size_t i = 0; i < length; ++i) {
    if (bitmap[i] == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if ((bitmap[i] & (1u << bit)) == 0) continue;
      const uint64_t page = first + i * 8 + static_cast<uint64_t>(bit);
      if (page >= page_count) return Error::kDamaged;
      listed->push_back(static_cast<uint32_t>(page));
    }
  }
  return Error::kOk;
}

}  // namespace

Error ReadUsageMap(PageReader& pages, RowPointer map, std::vector<uint32_t>* listed) {
  listed->clear();
  PageRef page;
  if (Error e = pages.Get(map.page, &page); e != Error::kOk) return e;
  if (page[0] != kDataPage) return Error::kDamaged;
  RowSpan span;
  if (Error e = FindRow(page, pages.format(), map.row, &span); e != Error::kOk) {
    return Error::kDamaged;
  }
  const uint8_t* row = page.data() + span.start;
  const size_t length = span.end - span.start;
  if (length < 1) return Error::kDamaged;
  if (row[0] == 0) {
    if (length < 5) return Error::kDamaged;
    return AppendBitmap(row + 5, length - 5, Load32(row + 1), pages.page_count(), listed);
  }
  if (row[0] != 1) return Error::kDamaged;
  const uint64_t pages_per_bitmap = (uint64_t{pages.page_size()} - 4) * 8;
  const size_t slots = (length - 1) / 4;
  for (size_t m = 0; m < slots; ++m) {
    const uint32_t bitmap_page = Load32(row + 1 + 4 * m);
    if (bitmap_page == 0) continue;
    PageRef bitmap;
    if (Error e = pages.Get(bitmap_page, &bitmap); e != Error::kOk) return e;
    if (bitmap[0] != kUsageBitmapPage) return Error::kDamaged;
    if (Error e = AppendBitmap(bitmap.data() + 4, bitmap.size() - 4, m * pages_per_bitmap,
                               pages.page_count(), listed);
        e != Error::kOk) {
      return e;
    }
  }
  return Error::kOk;
}

}  // namespace jet
