#ifndef MAILMIGRATE_MIGRATION_UIDLLIST_H
#define MAILMIGRATE_MIGRATION_UIDLLIST_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// A list of UIDLs (byte strings, the empty one and repeats included) in the
// order they were appended, kept compactly: the texts end to end in blocks
// and one 32-bit end per UIDL, some 4 bytes a UIDL beside its text. Neither
// the texts nor the ends ever move, so that growing the list never holds
// them twice, and no piece of it is larger than kBlockBytes or its longest
// UIDL. Each new block of text is as large as the text before it, from
// kFirstBlockBytes to kBlockBytes, so that a short list takes little and a
// long one few blocks. Clear and Truncate keep the memory for the UIDLs
// appended next; Release lets go of it. Up to 4 GiB of text and 2^32 - 1
// UIDLs; past that, and when memory runs out, Append throws std::bad_alloc
// and the list is unchanged.
class CUidlList {
 public:
  static constexpr size_t kFirstBlockBytes = 256;
  static constexpr size_t kBlockBytes = size_t{1} << 20;

  CUidlList() = default;
  CUidlList(CUidlList&& other) noexcept;
  CUidlList& operator=(CUidlList&& other) noexcept;
  CUidlList(const CUidlList&) = delete;
  CUidlList& operator=(const CUidlList&) = delete;
  ~CUidlList() = default;

  void Append(std::string_view uidl);

  size_t Size() const { return m_size; }
  // UIDL `index` (< Size()); valid until the list is next cleared or truncated.
  std::string_view At(size_t index) const;

  // Forgets every UIDL but the first `count` appended.
  void Truncate(size_t count);
  void Clear() { Truncate(0); }
  void Release();

 private:
  static constexpr size_t kEndsPerPage = size_t{1} << 14;

  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t capacity;
    size_t used;
  };
  uint32_t End(size_t index) const {
    return m_endPages[index / kEndsPerPage][index % kEndsPerPage];
  }

  // UIDL n is the text from End(n - 1) (0 for the first) to End(n) of the
  // used blocks' texts end to end; used block k's text begins at
  // m_blockStarts[k], and the blocks past m_blockStarts.size() wait, empty,
  // for more. No UIDL spans two blocks.
  std::vector<Block> m_blocks;
  std::vector<uint32_t> m_blockStarts;
  std::vector<std::unique_ptr<uint32_t[]>> m_endPages;  // kEndsPerPage ends each
  size_t m_size = 0;
};

#endif  // MAILMIGRATE_MIGRATION_UIDLLIST_H
