#ifndef MAILMIGRATE_MIGRATION_UIDLSET_H
#define MAILMIGRATE_MIGRATION_UIDLSET_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "migration/UidlList.h"

// A set of UIDLs (byte strings, the empty one included) kept compactly: the
// texts in a CUidlList, whose text never moves as it grows, and a hash table
// of their indexes, some 12 to 20 bytes a UIDL beside its text instead of the
// hundred and more of a set of strings. Each UIDL
// has an index, in the order they were inserted; the newest can be taken
// back (Truncate). Up to 4 GiB of text and 2^26 - 1 UIDLs (as many would
// take 0.8 GiB and more beside their texts, past what a 32-bit host has);
// past that, and when memory runs out, Insert throws std::bad_alloc and the
// set is unchanged.
class CUidlSet {
 public:
  // Inserts `uidl` unless the set holds it; returns its index either way,
  // and tells through `inserted` (unless null) whether it is new.
  uint32_t Insert(std::string_view uidl, bool* inserted = nullptr);
  bool Contains(std::string_view uidl) const;
  // Calls found(n, Contains(uidlAt(n))) for each n < count for which ask(n)
  // holds, in order. One pass that hashes a few UIDLs ahead of the one it
  // looks up and has their slots fetched meanwhile, so that the waits for
  // memory of a large set overlap instead of coming one after another.
  template <typename Ask, typename UidlAt, typename Found>
  void ContainsEach(size_t count, Ask ask, UidlAt uidlAt, Found found) const;
  // The index of `uidl` in *index; false when the set does not hold it.
  bool Find(std::string_view uidl, uint32_t* index) const;

  // How many UIDLs the set holds; their indexes are 0 to Size() - 1.
  size_t Size() const { return m_list.Size(); }
  // The UIDL at `index` (< Size()), valid until the set next changes.
  std::string_view At(uint32_t index) const { return m_list.At(index); }

  // Forgets every UIDL but the first `count` inserted.
  void Truncate(size_t count);
  // Forgets every UIDL, keeping the memory for the next ones.
  void Clear();

 private:
  template <typename Value, typename Done>
  friend class CUidlInserter;

  // Insert, with the UIDL's HashOf.
  uint32_t InsertHashed(std::string_view uidl, size_t hash, bool* inserted);
  static size_t HashOf(std::string_view uidl);
  // The slot that holds `uidl`, or the empty slot where it would go.
  size_t FindSlot(std::string_view uidl, size_t hash) const;
  // Has the first slot `hash` looks at fetched, without waiting for it.
  void PrefetchSlot(size_t hash) const {
#if defined(__GNUC__)
    if (!m_slots.empty()) __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
#else
    (void)hash;
#endif
  }
  void Grow();

  CUidlList m_list;  // the UIDLs in the order they were inserted
  // Open addressing with linear probing: 0 is an empty slot, else index + 1
  // in the low 26 bits and, above them, bits of the UIDL's hash, so that most
  // slots of other UIDLs are passed over without their text being looked at.
  // A power of two in size, never more than half full.
  std::vector<uint32_t> m_slots;
};

// Inserts UIDLs into a set a few behind the one given last, so that the
// set's slots for those given since are fetched meanwhile and the waits for
// memory of a large set overlap. Each UIDL is copied as it is given, and
// done(index, inserted, value) is called with Insert's results for it, in
// the order they were given, by a later Add or by Flush. What Insert throws
// comes out of Add or Flush, the UIDLs given after the one it failed for
// then not inserted.
template <typename Value, typename Done>
class CUidlInserter {
 public:
  CUidlInserter(CUidlSet& set, Done done) : m_set(set), m_done(std::move(done)) {}
  CUidlInserter(const CUidlInserter&) = delete;
  CUidlInserter& operator=(const CUidlInserter&) = delete;

  void Add(std::string_view uidl, Value value) {
    if (m_waiting == kAhead) InsertFirst();
    Pending& pending = m_pending[(m_first + m_waiting) % kAhead];
    pending.uidl.assign(uidl.data(), uidl.size());
    pending.hash = CUidlSet::HashOf(uidl);
    pending.value = std::move(value);
    ++m_waiting;
    m_set.PrefetchSlot(pending.hash);
  }
  // Inserts every UIDL given.
  void Flush() {
    while (m_waiting > 0) InsertFirst();
  }

 private:
  static constexpr size_t kAhead = 8;
  struct Pending {
    std::string uidl;  // keeps its memory from one UIDL to the next
    size_t hash = 0;
    Value value{};
  };

  void InsertFirst() {
    Pending& pending = m_pending[m_first];
    bool inserted = false;
    const uint32_t index = m_set.InsertHashed(pending.uidl, pending.hash, &inserted);
    m_first = (m_first + 1) % kAhead;
    --m_waiting;
    m_done(index, inserted, pending.value);
  }

  CUidlSet& m_set;
  Done m_done;
  Pending m_pending[kAhead];
  size_t m_first = 0;
  size_t m_waiting = 0;
};

template <typename Ask, typename UidlAt, typename Found>
void CUidlSet::ContainsEach(size_t count, Ask ask, UidlAt uidlAt, Found found) const {
  // The UIDLs asked for that are hashed and fetched but not looked up yet.
  constexpr size_t kAhead = 8;
  struct Asked {
    size_t n;
    size_t hash;
  };
  Asked ahead[kAhead];
  size_t first = 0;
  size_t waiting = 0;
  const auto lookUp = [&](const Asked& asked) {
    found(asked.n, !m_slots.empty() && m_slots[FindSlot(uidlAt(asked.n), asked.hash)] != 0);
  };
  for (size_t n = 0; n < count; ++n) {
    if (!ask(n)) continue;
    const Asked asked{n, HashOf(uidlAt(n))};
    PrefetchSlot(asked.hash);
    if (waiting < kAhead) {
      ahead[(first + waiting++) % kAhead] = asked;
      continue;
    }
    lookUp(ahead[first]);
    ahead[first] = asked;
    first = (first + 1) % kAhead;
  }
  for (; waiting > 0; --waiting, first = (first + 1) % kAhead) lookUp(ahead[first]);
}

#endif  // MAILMIGRATE_MIGRATION_UIDLSET_H
