#include "migration/UidlSet.h"

#include <algorithm>
#include <functional>
#include <new>

namespace {

constexpr unsigned kIndexBits = 26;
constexpr uint32_t kIndexMask = (uint32_t{1} << kIndexBits) - 1;
constexpr size_t kMaxUidls = kIndexMask;  // index + 1 fits in the index bits

// A slot's bits of the hash: its highest ones, which pick no slot below
// 2^26 slots.
uint32_t TagOf(size_t hash) {
  return static_cast<uint32_t>(hash >> (sizeof(size_t) * 8 - (32 - kIndexBits))) << kIndexBits;
}

uint32_t EntryOf(uint32_t index, size_t hash) { return TagOf(hash) | (index + 1); }

uint32_t IndexOf(uint32_t entry) { return (entry & kIndexMask) - 1; }

}  // namespace

size_t CUidlSet::HashOf(std::string_view uidl) { return std::hash<std::string_view>()(uidl); }

size_t CUidlSet::FindSlot(std::string_view uidl, size_t hash) const {
  const size_t mask = m_slots.size() - 1;
  const uint32_t tag = TagOf(hash);
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint32_t entry = m_slots[slot];
    if (entry == 0) return slot;
    if ((entry & ~kIndexMask) == tag && At(IndexOf(entry)) == uidl) return slot;
  }
}

bool CUidlSet::Contains(std::string_view uidl) const {
  uint32_t index = 0;
  return Find(uidl, &index);
}

bool CUidlSet::Find(std::string_view uidl, uint32_t* index) const {
  if (m_slots.empty()) return false;
  const uint32_t entry = m_slots[FindSlot(uidl, HashOf(uidl))];
  if (entry == 0) return false;
  *index = IndexOf(entry);
  return true;
}

void CUidlSet::Grow() {
  std::vector<uint32_t> slots(m_slots.empty() ? 64 : m_slots.size() * 2, 0);
  const size_t mask = slots.size() - 1;
  // Placed again in the order they were inserted, which Truncate relies on.
  for (uint32_t index = 0; index < m_list.Size(); ++index) {
    const size_t hash = HashOf(At(index));
    size_t slot = hash & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = EntryOf(index, hash);
  }
  m_slots.swap(slots);
}

uint32_t CUidlSet::Insert(std::string_view uidl, bool* inserted) {
  return InsertHashed(uidl, HashOf(uidl), inserted);
}

uint32_t CUidlSet::InsertHashed(std::string_view uidl, size_t hash, bool* inserted) {
  if (!m_slots.empty()) {
    const uint32_t entry = m_slots[FindSlot(uidl, hash)];
    if (entry != 0) {
      if (inserted != nullptr) *inserted = false;
      return IndexOf(entry);
    }
  }
  if (m_list.Size() >= kMaxUidls) throw std::bad_alloc();
  // Everything that may throw comes before the set changes: a grown table
  // holds the same UIDLs, and a failed Append leaves the list as it was.
  if ((m_list.Size() + 1) * 2 > m_slots.size()) Grow();
  m_list.Append(uidl);
  const auto index = static_cast<uint32_t>(m_list.Size() - 1);
  m_slots[FindSlot(uidl, hash)] = EntryOf(index, hash);
  if (inserted != nullptr) *inserted = true;
  return index;
}

void CUidlSet::Truncate(size_t count) {
  // Newest first: a UIDL took the first free slot on its way, past slots of
  // older UIDLs only, so emptying the newest one's slot leaves the way of
  // every older UIDL as it was.
  for (size_t index = m_list.Size(); index > count; --index) {
    const std::string_view uidl = At(static_cast<uint32_t>(index - 1));
    m_slots[FindSlot(uidl, HashOf(uidl))] = 0;
  }
  m_list.Truncate(count);
}

void CUidlSet::Clear() {
  // The memory stays for the UIDLs inserted next, as a reload of the same
  // UIDLs inserts them.
  m_list.Clear();
  std::fill(m_slots.begin(), m_slots.end(), 0);
}
