#include "platform/jet/UsageMap.h"

#include "platform/jet/DataPage.h"
#include "platform/jet/JetFormat.h"

namespace jet {
namespace {

constexpr RowPointer kGlobalMap = {1, 0};
constexpr uint32_t kGlobalMapOwner = 1;

// What to do with a bit for a page past the file's end.
enum class PastEnd { kDamaged, kIgnore };

// Collects the pages a map lists, ascending.
class ListedPages {
 public:
  ListedPages(uint32_t page_count, PastEnd past_end) : m_count(page_count), m_pastEnd(past_end) {}
  virtual ~ListedPages() = default;

  // Whether a bit for `page` can list anything.
  bool Reaches(uint64_t page) const { return page < m_count || m_pastEnd == PastEnd::kDamaged; }

  // Adds the pages of a bitmap whose bit 0 stands for page `first`.
  Error AddBitmap(const uint8_t* bitmap, size_t length, uint64_t first) {
    for (size_t i = 0; i < length; ++i) {
      if (bitmap[i] == 0) continue;
      for (int bit = 0; bit < 8; ++bit) {
        if ((bitmap[i] & (1u << bit)) == 0) continue;
        const uint64_t page = first + i * 8 + static_cast<uint64_t>(bit);
        if (page >= m_count) {
          if (m_pastEnd == PastEnd::kDamaged) return Error::kDamaged;
          continue;
        }
        Add(static_cast<uint32_t>(page));
      }
    }
    return Error::kOk;
  }

 protected:
  virtual void Add(uint32_t page) = 0;

 private:
  uint32_t m_count;
  PastEnd m_pastEnd;
};

class PageList : public ListedPages {
 public:
  PageList(uint32_t page_count, std::vector<uint32_t>* listed)
      : ListedPages(page_count, PastEnd::kDamaged), m_listed(listed) {}

 private:
  void Add(uint32_t page) override { m_listed->push_back(page); }
  std::vector<uint32_t>* m_listed;
};

class PageFlags : public ListedPages {
 public:
  PageFlags(uint32_t page_count, std::vector<bool>* flags)
      : ListedPages(page_count, PastEnd::kIgnore), m_flags(flags) {}

 private:
  void Add(uint32_t page) override { (*m_flags)[page] = true; }
  std::vector<bool>* m_flags;
};

Error ReadMap(PageReader& pages, RowPointer map, ListedPages* out) {
  PageRef page;
  if (Error e = pages.Get(map.page, &page); e != Error::kOk) return e;
  RowSpan span;
  if (Error e = FindRow(page, pages.format(), map.row, &span); e != Error::kOk) {
    return Error::kDamaged;
  }
  if (span.flags & kRowDeleted) return Error::kDamaged;
  const uint8_t* row = page.data() + span.start;
  const size_t length = span.end - span.start;
  if (length < 1) return Error::kDamaged;
  if (row[0] == 0) {
    if (length < 5) return Error::kDamaged;
    return out->AddBitmap(row + 5, length - 5, Load32(row + 1));
  }
  if (row[0] != 1) return Error::kDamaged;
  const uint64_t pages_per_bitmap = (uint64_t{pages.page_size()} - 4) * 8;
  const size_t slots = (length - 1) / 4;
  for (size_t m = 0; m < slots; ++m) {
    const uint32_t bitmap_page = Load32(row + 1 + 4 * m);
    if (bitmap_page == 0) continue;
    // testRefGlobalV2000.mdb (743 pages) has a reference global map whose
    // slot 24, covering pages from 785,664 on, holds 0xFFFFFF80: a slot
    // wholly past the file's end is not read where such bits are ignored.
    if (!out->Reaches(m * pages_per_bitmap)) continue;
    PageRef bitmap;
    if (Error e = pages.Get(bitmap_page, &bitmap); e != Error::kOk) return e;
    if (bitmap[0] != kUsageBitmapPage) return Error::kDamaged;
    if (Error e = out->AddBitmap(bitmap.data() + 4, bitmap.size() - 4, m * pages_per_bitmap);
        e != Error::kOk) {
      return e;
    }
  }
  return Error::kOk;
}

}  // namespace

Error ReadUsageMap(PageReader& pages, RowPointer map, std::vector<uint32_t>* listed) {
  listed->clear();
  PageList list(pages.page_count(), listed);
  return ReadMap(pages, map, &list);
}

Error ReadFreePages(PageReader& pages, std::vector<bool>* is_free) {
  is_free->assign(pages.page_count(), false);
  PageRef page;
  if (Error e = pages.Get(kGlobalMap.page, &page); e != Error::kOk) return e;
  if (!IsDataPageOf(page, kGlobalMapOwner)) return Error::kOk;
  PageFlags flags(pages.page_count(), is_free);
  return ReadMap(pages, kGlobalMap, &flags);
}

}  // namespace jet
