#include "migration/UidlList.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr size_t kMaxTextBytes = UINT32_MAX;
constexpr size_t kMaxUidls = UINT32_MAX;

}  // namespace

CUidlList::CUidlList(CUidlList&& other) noexcept
    : m_blocks(std::move(other.m_blocks)),
      m_blockStarts(std::move(other.m_blockStarts)),
      m_endPages(std::move(other.m_endPages)),
      m_size(std::exchange(other.m_size, 0)) {
  other.Release();
}

CUidlList& CUidlList::operator=(CUidlList&& other) noexcept {
  if (this != &other) {
    m_blocks = std::move(other.m_blocks);
    m_blockStarts = std::move(other.m_blockStarts);
    m_endPages = std::move(other.m_endPages);
    m_size = std::exchange(other.m_size, 0);
    other.Release();
  }
  return *this;
}

void CUidlList::Append(std::string_view uidl) {
  const size_t textBytes = m_size == 0 ? 0 : End(m_size - 1);
  if (m_size >= kMaxUidls || uidl.size() > kMaxTextBytes - textBytes) throw std::bad_alloc();
  // Everything that may throw comes before the list changes.
  if (m_size == m_endPages.size() * kEndsPerPage) {
    m_endPages.reserve(m_endPages.size() + 1);
    m_endPages.emplace_back(new uint32_t[kEndsPerPage]);
  }
  const size_t inUse = m_blockStarts.size();
  const bool fits =
      inUse > 0 && m_blocks[inUse - 1].capacity - m_blocks[inUse - 1].used >= uidl.size();
  if (!fits && !uidl.empty()) {
    m_blockStarts.reserve(inUse + 1);
    if (inUse == m_blocks.size() || m_blocks[inUse].capacity < uidl.size()) {
      // No waiting block takes it: a new one goes before those that wait.
      const size_t capacity =
          std::max(uidl.size(), std::min(kBlockBytes, std::max(kFirstBlockBytes, textBytes)));
      m_blocks.reserve(m_blocks.size() + 1);
      Block block{std::unique_ptr<char[]>(new char[capacity]), capacity, 0};
      m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(inUse), std::move(block));
    }
    m_blocks[inUse].used = 0;
    m_blockStarts.push_back(static_cast<uint32_t>(textBytes));
  }
  if (!uidl.empty()) {
    Block& block = m_blocks[m_blockStarts.size() - 1];
    std::memcpy(block.bytes.get() + block.used, uidl.data(), uidl.size());
    block.used += uidl.size();
  }
  m_endPages[m_size / kEndsPerPage][m_size % kEndsPerPage] =
      static_cast<uint32_t>(textBytes + uidl.size());
  ++m_size;
}

std::string_view CUidlList::At(size_t index) const {
  const uint32_t begin = index == 0 ? 0 : End(index - 1);
  const uint32_t end = End(index);
  if (begin == end) return std::string_view();
  // The last used block that begins at or before the UIDL holds it whole.
  const size_t block =
      static_cast<size_t>(std::upper_bound(m_blockStarts.begin(), m_blockStarts.end(), begin) -
                          m_blockStarts.begin()) -
      1;
  return std::string_view(m_blocks[block].bytes.get() + (begin - m_blockStarts[block]),
                          end - begin);
}

void CUidlList::Truncate(size_t count) {
  if (count >= m_size) return;
  m_size = count;
  const uint32_t textBytes = count == 0 ? 0 : End(count - 1);
  // The blocks that hold only UIDLs taken back wait for more; the last one
  // used ends where the text now does.
  while (!m_blockStarts.empty() && m_blockStarts.back() >= textBytes) m_blockStarts.pop_back();
  if (!m_blockStarts.empty())
    m_blocks[m_blockStarts.size() - 1].used = textBytes - m_blockStarts.back();
}

void CUidlList::Release() {
  std::vector<Block>().swap(m_blocks);
  std::vector<uint32_t>().swap(m_blockStarts);
  std::vector<std::unique_ptr<uint32_t[]>>().swap(m_endPages);
  m_size = 0;
}
