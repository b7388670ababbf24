#include "migration/UidlList.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr size_t kMaxTextBytes = UINT32_MAX;
constexpr size_t kMaxUidls = UINT32_MAX;

}  // namespace

void CUidlList::Reserve(size_t count) {
  if (count > kMaxUidls) throw std::bad_alloc();
  m_ends.reserve(count);
}

void CUidlList::Append(std::string_view uidl) {
  const size_t textBytes = m_ends.empty() ? 0 : m_ends.back();
  if (m_ends.size() >= kMaxUidls || uidl.size() > kMaxTextBytes - textBytes) {
    throw std::bad_alloc();
  }
  // Everything that may throw comes before the list changes.
  if (m_ends.size() == m_ends.capacity()) {
    // Twice the room each time, so that appending n UIDLs moves O(n) ends.
    try {
      m_ends.reserve(std::min(std::max(m_ends.capacity() * 2, size_t{64}), kMaxUidls));
    } catch (const std::bad_alloc&) {
      // Memory for twice the room runs out sooner than for one more end.
      m_ends.reserve(m_ends.size() + 1);
    }
  }
  const bool fits =
      !m_blocks.empty() && m_blocks.back().capacity - m_blocks.back().used >= uidl.size();
  if (!fits && !uidl.empty()) {
    if (m_blocks.size() == m_blocks.capacity()) {
      m_blocks.reserve(std::max(m_blocks.capacity() * 2, size_t{8}));
      m_blockStarts.reserve(m_blocks.capacity());
    }
    const size_t capacity =
        std::max(uidl.size(), std::min(kBlockBytes, std::max(kFirstBlockBytes, textBytes)));
    Block block{std::unique_ptr<char[]>(new char[capacity]), capacity, 0};
    m_blockStarts.push_back(static_cast<uint32_t>(textBytes));
    m_blocks.push_back(std::move(block));
  }
  if (!uidl.empty()) {
    Block& block = m_blocks.back();
    std::memcpy(block.bytes.get() + block.used, uidl.data(), uidl.size());
    block.used += uidl.size();
  }
  m_ends.push_back(static_cast<uint32_t>(textBytes + uidl.size()));
}

std::string_view CUidlList::At(size_t index) const {
  const uint32_t begin = index == 0 ? 0 : m_ends[index - 1];
  const uint32_t end = m_ends[index];
  if (begin == end) return std::string_view();
  // The last block that begins at or before the UIDL holds it whole.
  const size_t block =
      static_cast<size_t>(std::upper_bound(m_blockStarts.begin(), m_blockStarts.end(), begin) -
                          m_blockStarts.begin()) -
      1;
  return std::string_view(m_blocks[block].bytes.get() + (begin - m_blockStarts[block]),
                          end - begin);
}

void CUidlList::Truncate(size_t count) {
  if (count >= m_ends.size()) return;
  m_ends.resize(count);
  const uint32_t textBytes = count == 0 ? 0 : m_ends.back();
  // The blocks that hold only UIDLs taken back go; the last one kept ends
  // where the text now does.
  while (!m_blocks.empty() && m_blockStarts.back() >= textBytes) {
    m_blocks.pop_back();
    m_blockStarts.pop_back();
  }
  if (!m_blocks.empty()) m_blocks.back().used = textBytes - m_blockStarts.back();
}

void CUidlList::Clear() {
  std::vector<Block>().swap(m_blocks);
  std::vector<uint32_t>().swap(m_blockStarts);
  std::vector<uint32_t>().swap(m_ends);
}
