#include "tools/jetwriter/RowPage.h"

#include <cstring>

namespace jetwriter {

RowPage::RowPage(uint32_t owner) : m_owner(owner) { Reset(); }

void RowPage::Reset() {
  std::memset(m_page, 0, sizeof m_page);
  m_page[0] = 0x01;
  m_page[1] = 0x01;
  Store32(m_page + 4, m_owner);
  m_rows = 0;
  m_lowest = kPageSize;
  m_hasNumber = false;
  m_number = 0;
}

bool RowPage::Fits(size_t length) const {
  if (m_rows >= kMaxRowsPerPage) return false;
  const size_t used = kRowPageHeader + 2 * (m_rows + 1);
  return used + length <= m_lowest;
}

uint32_t RowPage::Add(const void* data, size_t length, uint16_t flags) {
  m_lowest -= length;
  if (length != 0) std::memcpy(m_page + m_lowest, data, length);
  Store16(m_page + kRowPageHeader + 2 * m_rows, static_cast<uint32_t>(m_lowest) | flags);
  ++m_rows;
  Store16(m_page + 12, static_cast<uint32_t>(m_rows));
  return static_cast<uint32_t>(m_rows - 1);
}

const uint8_t* RowPage::bytes() {
  Store16(m_page + 2, static_cast<uint32_t>(m_lowest - (kRowPageHeader + 2 * m_rows)));
  return m_page;
}

}  // namespace jetwriter
