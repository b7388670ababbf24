#include "platform/jet/PageOwners.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

#include "platform/jet/ByteOrder.h"
#include "platform/jet/DataPage.h"
#include "platform/jet/UsageMap.h"

namespace jet {
namespace {

constexpr size_t kRunBytes = size_t{1} << 20;
constexpr size_t kPrefix = 8;  // page type, free space, owner
// A file of this size or more is walked in kWalkers parts at once, each on a
// thread of its own: the copies of the pages out of the system's cache, not
// the disk, are then most of a walk's time.
constexpr uint64_t kWalkInPartsBytes = uint64_t{64} << 20;
constexpr uint32_t kWalkers = 4;

bool AllZero(const uint8_t* bytes, size_t length) {
  return std::all_of(bytes, bytes + length, [](uint8_t b) { return b == 0; });
}

// The owner a page's first bytes name, when they are those of a table's data page.
bool TableOwner(const uint8_t* prefix, uint32_t* owner) {
  if (prefix[0] != kDataPage) return false;
  *owner = Load32(prefix + 4);
  return *owner != 0 && *owner != kLongValueOwner;
}

// The data pages in use among pages [begin, end), ascending, into `owned`.
Error WalkPart(PageReader& pages, const std::vector<bool>& is_free, uint32_t begin, uint32_t end,
               std::vector<OwnedPage>* owned) {
  const uint32_t page_size = pages.page_size();
  const uint32_t run_pages = static_cast<uint32_t>(kRunBytes / page_size);
  std::vector<uint8_t> run(size_t{run_pages} * page_size);
  for (uint32_t first = begin; first < end; first += run_pages) {
    const uint32_t count = std::min(run_pages, end - first);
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

// One part of a walk: its pages, and what walking them came to.
struct WalkedPart {
  uint32_t begin = 0;
  uint32_t end = 0;
  std::vector<OwnedPage> owned;
  Error error = Error::kOk;
  std::exception_ptr thrown;  // out of memory
};

void WalkPartCatching(PageReader& pages, const std::vector<bool>& is_free, WalkedPart* part) {
  try {
    part->error = WalkPart(pages, is_free, part->begin, part->end, &part->owned);
  } catch (...) {
    part->thrown = std::current_exception();
  }
}

Error Walk(PageReader& pages, std::vector<OwnedPage>* owned) {
  owned->clear();
  std::vector<bool> is_free;
  if (Error e = ReadFreePages(pages, &is_free); e != Error::kOk) return e;
  // Page 0 is the file header.
  const uint32_t count = pages.page_count() > 0 ? pages.page_count() - 1 : 0;
  const uint32_t walkers = pages.file_size() >= kWalkInPartsBytes ? kWalkers : 1;
  std::vector<WalkedPart> parts(walkers);
  for (uint32_t k = 0; k < walkers; ++k) {
    parts[k].begin = 1 + static_cast<uint32_t>(uint64_t{count} * k / walkers);
    parts[k].end = 1 + static_cast<uint32_t>(uint64_t{count} * (k + 1) / walkers);
  }
  // The first part is walked here, and so is any part no thread could be made for.
  std::vector<std::thread> threads;
  uint32_t started = 1;
  try {
    for (; started < walkers; ++started) {
      threads.emplace_back(WalkPartCatching, std::ref(pages), std::cref(is_free), &parts[started]);
    }
  } catch (...) {
  }
  WalkPartCatching(pages, is_free, &parts[0]);
  for (uint32_t k = started; k < walkers; ++k) WalkPartCatching(pages, is_free, &parts[k]);
  for (std::thread& thread : threads) thread.join();
  size_t found = 0;
  for (const WalkedPart& part : parts) {
    if (part.thrown) std::rethrow_exception(part.thrown);
    if (part.error != Error::kOk) return part.error;
    found += part.owned.size();
  }
  owned->reserve(found);
  for (const WalkedPart& part : parts) {
    owned->insert(owned->end(), part.owned.begin(), part.owned.end());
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
