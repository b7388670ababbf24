#ifndef MAILMIGRATE_PLATFORM_JET_PAGEREADER_H
#define MAILMIGRATE_PLATFORM_JET_PAGEREADER_H

// Reads whole pages of a Jet file through its PageSource, decodes encoded
// pages, and keeps the most recently used pages in a small cache.
//
// A page the cache lacks is read as part of a run of consecutive pages, kept
// as stored for the misses after it: a forward pass over every page costs one
// read per run, not one per page. A miss just past a run reads the run that
// follows it, from its end on: twice as long (up to kRunBytes) when the pages
// of the run before were half used or more, half as long when they were
// sparser, and never shorter than the miss needs. The run before stays, so a
// pass that looks a little way back finds its pages still there. Any other
// miss reads its page alone. A pass that skips pages thus reads little more
// than the pages it asks for (copying a page it skips costs about what a read
// of its own would). At most kRuns runs are kept: the memory is bounded
// whatever the file. Once a run cannot be read whole (the file shrank under
// the reader, or a read failed) no run is read again: the page asked for is
// then read alone, as every page is from then on, and fails as a read of that
// page fails.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/jet/JetDatabase.h"
#include "platform/jet/JetFormat.h"

namespace jet {

// One decoded page, shared with the cache: it stays valid while held.
class PageRef {
 public:
  PageRef() = default;
  explicit PageRef(std::shared_ptr<const std::vector<uint8_t>> bytes) : m_bytes(std::move(bytes)) {}
  const uint8_t* data() const { return m_bytes->data(); }
  size_t size() const { return m_bytes->size(); }
  uint8_t operator[](size_t i) const { return (*m_bytes)[i]; }
  explicit operator bool() const { return m_bytes != nullptr; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> m_bytes;
};

class PageReader {
 public:
  // `encoding_key` 0: pages are stored as they are; otherwise every page n >= 1
  // is RC4-encoded under the 4 little-endian bytes of (encoding_key XOR n).
  PageReader(std::unique_ptr<PageSource> source, const Format& format, uint32_t encoding_key);

  const Format& format() const { return m_format; }
  uint32_t page_size() const { return m_format.page_size; }
  // Whole pages in the file; a partial last page does not count.
  uint32_t page_count() const { return m_pageCount; }
  uint64_t file_size() const { return m_fileSize; }

  // kDamaged for a page beyond the file, kIo when the read fails.
  Error Get(uint32_t page, PageRef* out);

  // Reads `count` whole pages from `first` on as the file stores them (not
  // decoded, not cached) into `out`, which holds count * page_size() bytes:
  // for passes over the whole file. kDamaged past the last page, kIo when the
  // read fails.
  Error ReadStored(uint32_t first, uint32_t count, uint8_t* out);
  // Whether pages are stored encoded.
  bool encoded() const { return m_encodingKey != 0; }
  // Decodes the first `length` bytes of stored page `page` in place, as Get
  // does (a prefix decodes alone). The caller leaves out all-zero pages and
  // page 0, which are stored as they are.
  void Decode(uint32_t page, uint8_t* bytes, size_t length) const;

 private:
  struct Slot {
    uint32_t page = UINT32_MAX;  // none
    uint64_t last_use = 0;
    std::shared_ptr<std::vector<uint8_t>> bytes;
  };
  static constexpr size_t kSlots = 32;

  // Pages [first, first + count) as stored; count 0 holds none.
  struct Run {
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t served = 0;  // pages handed to the cache from it
    uint64_t last_use = 0;
    std::vector<uint8_t> bytes;
  };
  static constexpr size_t kRuns = 4;
  static constexpr size_t kRunBytes = size_t{256} << 10;

  // Reads stored page `page` (< page_count()) into `out`, page_size() bytes:
  // from a run, else through a new run, else alone. False when the read fails.
  bool ReadPage(uint32_t page, uint8_t* out);

  std::unique_ptr<PageSource> m_source;
  const Format& m_format;
  uint32_t m_encodingKey;
  uint64_t m_fileSize;
  uint32_t m_pageCount;
  uint64_t m_clock = 0;
  std::vector<Slot> m_slots;
  uint32_t m_runPages;      // the longest run
  bool m_readRuns = true;   // false once a run could not be read
  std::vector<Run> m_runs;  // kRuns of them
};

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_PAGEREADER_H
