#include "tools/jetwriter/RowPage.h"

#include <cstring>

namespace jetwriter {

RowPage::RowPage(uint32_t owner) : owner_(owner) { Reset(); }

void RowPage::Reset() {
  std::memset(page_, 0, sizeof page_);
  page_[0] = 0x01;
  page_[1] = 0x01;
  Store32(page_ + 4, owner_);
  rows_ = 0;
  lowest_ = kPageSize;
  has_number_ = false;
  number_ = 0;
}

bool RowPage::Fits(size_t length) const {
  if (rows_ >= kMaxRowsPerPage) return false;
  const size_t used = kRowPageHeader + 2 * (rows_ + 1);
  return used + length <= lowest_;
}

uint32_t RowPage::Add(const void* data, size_t length, uint16_t flags) {
  lowest_ -= length;
  if (length != 0) std::memcpy(page_ + lowest_, data, length);
  Store16(page_ + kRowPageHeader + 2 * rows_, static_cast<uint32_t>(lowest_) | flags);
  ++rows_;
  Store16(page_ + 12, static_cast<uint32_t>(rows_));
  return static_cast<uint32_t>(rows_ - 1);
}

const uint8_t* RowPage::bytes() {
  Store16(page_ + 2, static_cast<uint32_t>(lowest_ - (kRowPageHeader + 2 * rows_)));
  return page_;
}

}  // namespace jetwriter
