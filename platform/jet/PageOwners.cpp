#include "platform/jet/PageOwners.h"

#include <algorithm>
#include <cstring>

#include "platform/jet/ByteOrder.h"
#include "platform/jet/DataPage.h"
#include "platform/jet/UsageMap.h"

namespace jet {
namespace {

constexpr size_t kRunBytes = size_t{1} << 20;
constexpr size_t kPrefix = 8;  // page type, free space, owner

bool AllZero(const uint8_t* bytes, size_t length) {
  return std::all_of(bytes, bytes + length, [](uint8_t b) { return b == 0; });
}

// The owner a page's first bytes name, when they are those of a table's data page.
bool TableOwner(const uint8_t* prefix, uint32_t* owner) {
  if (prefix[0] != kDataPage) return false;
  *owner = Load32(prefix + 4);
  return *owner != 0 && *owner != kLongValueOwner;
}

Error Walk(PageReader& pages, std::vector<OwnedPage>* owned) {
  owned->clear();
  std::vector<bool> is_free;
  if (Error e = ReadFreePages(pages, &is_free); e != Error::kOk) return e;
  const uint32_t page_size = pages.page_size();
  const uint32_t run_pages = static_cast<uint32_t>(kRunBytes / page_size);
  std::vector<uint8_t> run(size_t{run_pages} * page_size);
  // Page 0 is the file header.
  for (uint32_t first = 1; first < pages.page_count(); first += run_pages) {
    const uint32_t count = std::min(run_pages, pages.page_count() - first);
    if (Error e = pages.ReadStored(first, count, run.data()); e != Error::kOk) return e;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t page = first + i;
      if (is_free[page]) continue;
      const uint8_t* stored = run.data() + size_t{i} * page_size;
      uint8_t prefix[kPrefix];
      std::memcpy(prefix, stored, kPrefix);
      pages.Decode(page, prefix, kPrefix);
      uint32_t owner = 0;
      if (!TableOwner(prefix, &owner)) continue;
      // Never-written pages of encoded files stay all zero and are not decoded.
      if (pages.encoded() && AllZero(stored, page_size)) continue;
      owned->push_back(OwnedPage{page, owner});
    }
  }
  return Error::kOk;
}

}  // namespace

Error FindOwnedPages(FileContext& file, const std::vector<OwnedPage>** owned) {
  if (!file.owned_pages_found) {
    file.owned_pages_error = Walk(file.pages, &file.owned_pages);
    file.owned_pages_found = true;
  }
  *owned = &file.owned_pages;
  return file.owned_pages_error;
}

}  // namespace jet
