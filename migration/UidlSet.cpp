#include "migration/UidlSet.h"

#include <algorithm>
#include <functional>
#include <new>

namespace {

size_t HashOf(std::string_view uidl) { return std::hash<std::string_view>()(uidl); }

constexpr size_t kMaxUidls = size_t{1} << 31;
constexpr size_t kMaxTextBytes = UINT32_MAX;

}  // namespace

size_t CUidlSet::FindSlot(std::string_view uidl, size_t hash) const {
  const size_t mask = m_slots.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint32_t entry = m_slots[slot];
    if (entry == 0 || At(entry - 1) == uidl) return slot;
  }
}

bool CUidlSet::Contains(std::string_view uidl) const {
  if (m_slots.empty()) return false;
  return m_slots[FindSlot(uidl, HashOf(uidl))] != 0;
}

void CUidlSet::Grow() {
  std::vector<uint32_t> slots(m_slots.empty() ? 64 : m_slots.size() * 2, 0);
  const size_t mask = slots.size() - 1;
  // Placed again in the order they were inserted, which Truncate relies on.
  for (uint32_t index = 0; index < m_ends.size(); ++index) {
    size_t slot = HashOf(At(index)) & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = index + 1;
  }
  m_slots.swap(slots);
}

void CUidlSet::ReserveEnd() {
  if (m_ends.size() < m_ends.capacity()) return;
  // Twice the room each time, so that inserting n UIDLs moves O(n) ends in
  // all, not O(n^2): a reserve of one more each time reallocates the whole
  // vector at every insert.
  const size_t limit = std::min(kMaxUidls, m_ends.max_size());
  const size_t wanted = std::min(std::max(m_ends.capacity() * 2, size_t{64}), limit);
  try {
    m_ends.reserve(wanted);
  } catch (const std::bad_alloc&) {
    // Memory for twice the room runs out sooner than for one more end: the
    // set takes that one as it did, and throws only when even that fails.
    m_ends.reserve(m_ends.size() + 1);
  }
}

uint32_t CUidlSet::Insert(std::string_view uidl, bool* inserted) {
  const size_t hash = HashOf(uidl);
  if (!m_slots.empty()) {
    const uint32_t entry = m_slots[FindSlot(uidl, hash)];
    if (entry != 0) {
      if (inserted != nullptr) *inserted = false;
      return entry - 1;
    }
  }
  if (m_ends.size() >= kMaxUidls || uidl.size() > kMaxTextBytes - m_text.size()) {
    throw std::bad_alloc();
  }
  // Everything that may throw comes before the set changes.
  if ((m_ends.size() + 1) * 2 > m_slots.size()) Grow();
  ReserveEnd();
  m_text.append(uidl.data(), uidl.size());
  const auto index = static_cast<uint32_t>(m_ends.size());
  m_ends.push_back(static_cast<uint32_t>(m_text.size()));
  m_slots[FindSlot(uidl, hash)] = index + 1;
  if (inserted != nullptr) *inserted = true;
  return index;
}

void CUidlSet::Truncate(size_t count) {
  // Newest first: a UIDL took the first free slot on its way, past slots of
  // older UIDLs only, so emptying the newest one's slot leaves the way of
  // every older UIDL as it was.
  while (m_ends.size() > count) {
    const auto index = static_cast<uint32_t>(m_ends.size() - 1);
    const std::string_view uidl = At(index);
    m_slots[FindSlot(uidl, HashOf(uidl))] = 0;
    m_text.resize(Begin(index));
    m_ends.pop_back();
  }
}

void CUidlSet::Clear() {
  m_text.clear();
  m_ends.clear();
  m_slots.clear();
}
