#ifndef MAILMIGRATE_MIGRATION_UIDLSET_H
#define MAILMIGRATE_MIGRATION_UIDLSET_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A set of UIDLs (byte strings, the empty one included) kept compactly: the
// texts end to end in one buffer and a hash table of their indexes, some 40
// bytes a UIDL instead of the hundred and more of a set of strings. Each UIDL
// has an index, in the order they were inserted; the newest can be taken
// back (Truncate). Up to 4 GiB of text and 2^31 UIDLs; past that, and when
// memory runs out, Insert throws std::bad_alloc and the set is unchanged.
class CUidlSet {
 public:
  // Inserts `uidl` unless the set holds it; returns its index either way,
  // and tells through `inserted` (unless null) whether it is new.
  uint32_t Insert(std::string_view uidl, bool* inserted = nullptr);
  bool Contains(std::string_view uidl) const;

  // How many UIDLs the set holds; their indexes are 0 to Size() - 1.
  size_t Size() const { return m_ends.size(); }
  // The UIDL at `index` (< Size()), valid until the set next changes.
  std::string_view At(uint32_t index) const {
    const size_t begin = Begin(index);
    return std::string_view(m_text).substr(begin, m_ends[index] - begin);
  }

  // Forgets every UIDL but the first `count` inserted.
  void Truncate(size_t count);
  void Clear();

 private:
  size_t Begin(uint32_t index) const { return index == 0 ? 0 : m_ends[index - 1]; }
  // The slot that holds `uidl`, or the empty slot where it would go.
  size_t FindSlot(std::string_view uidl, size_t hash) const;
  void Grow();
  // Room in m_ends for one more UIDL, grown geometrically; throws
  // std::bad_alloc, the set unchanged, when even one more does not fit.
  void ReserveEnd();

  std::string m_text;            // the UIDLs end to end
  std::vector<uint32_t> m_ends;  // UIDL n ends at m_ends[n]
  // Open addressing with linear probing: 0 is an empty slot, else index + 1.
  // A power of two in size, never more than half full.
  std::vector<uint32_t> m_slots;
};

#endif  // MAILMIGRATE_MIGRATION_UIDLSET_H
