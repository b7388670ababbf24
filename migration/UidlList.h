#ifndef MAILMIGRATE_MIGRATION_UIDLLIST_H
#define MAILMIGRATE_MIGRATION_UIDLLIST_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// A list of UIDLs (byte strings, the empty one and repeats included) in the
// order they were appended, kept compactly: the texts end to end in blocks
// and one 32-bit end per UIDL, some 4 bytes a UIDL beside its text. The
// blocks never move, so that growing the list never holds the text twice.
// Each new block is as large as the text before it, from kFirstBlockBytes to
// kBlockBytes (a longer UIDL has a block of its own), so that a short list
// takes little and a long one few blocks. Up to 4 GiB of text and 2^32 - 1 UIDLs;
// past that, and when memory runs out, Append throws std::bad_alloc and the
// list is unchanged.
class CUidlList {
 public:
  static constexpr size_t kFirstBlockBytes = 256;
  static constexpr size_t kBlockBytes = size_t{1} << 20;

  // Room for `count` UIDLs in all, so that the ends are not moved as they grow.
  void Reserve(size_t count);
  void Append(std::string_view uidl);

  size_t Size() const { return m_ends.size(); }
  bool Empty() const { return m_ends.empty(); }
  // UIDL `index` (< Size()); valid while the list lives and is not cleared.
  std::string_view At(size_t index) const;

  // Forgets every UIDL but the first `count` appended.
  void Truncate(size_t count);
  void Clear();

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t capacity;
    size_t used;
  };
  // UIDL n is the text from m_ends[n - 1] (0 for the first) to m_ends[n] of
  // the blocks' texts end to end; block k's text begins at m_blockStarts[k].
  // No UIDL spans two blocks.
  std::vector<Block> m_blocks;
  std::vector<uint32_t> m_blockStarts;
  std::vector<uint32_t> m_ends;
};

#endif  // MAILMIGRATE_MIGRATION_UIDLLIST_H
