#include "platform/jet/PageReader.h"

#include <algorithm>
#include <cstring>

#include "platform/jet/Rc4.h"

namespace jet {

PageReader::PageReader(std::unique_ptr<PageSource> source, const Format& format,
                       uint32_t encoding_key)
    : m_source(std::move(source)), m_format(format), m_encodingKey(encoding_key) {
  m_fileSize = m_source->Size();
  // Page numbers are 24-bit in every pointer of the format.
  m_pageCount =
      static_cast<uint32_t>(std::min<uint64_t>(m_fileSize / m_format.page_size, 1u << 24));
  m_slots.reserve(kSlots);
  m_runPages = std::max<uint32_t>(1, static_cast<uint32_t>(kRunBytes / m_format.page_size));
  m_runs.resize(kRuns);
}

bool PageReader::ReadPage(uint32_t page, uint8_t* out) {
  const size_t page_size = m_format.page_size;
  if (!m_readRuns) return m_source->Read(uint64_t{page} * page_size, out, page_size);
  Run* stream = nullptr;  // the run the page lies just past
  for (Run& run : m_runs) {
    if (run.count != 0 && page >= run.first) {
      const uint32_t into = page - run.first;
      if (into < run.count) {
        std::memcpy(out, run.bytes.data() + size_t{into} * page_size, page_size);
        ++run.served;
        run.last_use = m_clock;
        return true;
      }
      if (into - run.count < run.count) stream = &run;
    }
  }
  // The run the pass goes on with starts where the one it leaves ends, so no
  // page between them is left out, and that run stays: a pass that looks a
  // little way back (a row's long values just before its page) finds it there.
  // Whether the pass is dense is told by the run it leaves, or, since a pass
  // that looks back has not yet come back for that run's pages when it moves
  // on, by the run that one continued.
  uint32_t first = page;
  uint32_t length = 1;
  if (stream != nullptr) {
    const auto dense = [](const Run& run) { return uint64_t{run.served} * 2 >= run.count; };
    bool was_dense = dense(*stream);
    for (const Run& run : m_runs) {
      if (run.count != 0 && run.first + run.count == stream->first) was_dense |= dense(run);
    }
    first = stream->first + stream->count;
    length = was_dense ? stream->count * 2 : stream->count / 2;
    length = std::max(length, page - first + 1);
  }
  Run* victim = nullptr;
  for (Run& run : m_runs) {
    if (&run == stream) continue;
    if (victim == nullptr || run.last_use < victim->last_use) victim = &run;
  }
  if (victim == nullptr) victim = stream;
  // page - first < the stream's length <= m_runPages, and page < m_pageCount:
  // the run still holds the page.
  length = std::max<uint32_t>(1, std::min({length, m_runPages, m_pageCount - first}));
  const size_t bytes = size_t{length} * page_size;
  const uint64_t offset = uint64_t{first} * page_size;
  victim->count = 0;
  // A run's buffer only grows (to kRunBytes at most): no refill of zeros.
  if (victim->bytes.size() < bytes) victim->bytes.resize(bytes);
  if (!m_source->Read(offset, victim->bytes.data(), bytes)) {
    m_readRuns = false;
    for (Run& run : m_runs) {
      run.count = 0;
      std::vector<uint8_t>().swap(run.bytes);
    }
    return m_source->Read(uint64_t{page} * page_size, out, page_size);
  }
  victim->first = first;
  victim->count = length;
  victim->served = 1;
  victim->last_use = m_clock;
  std::memcpy(out, victim->bytes.data() + size_t{page - first} * page_size, page_size);
  return true;
}

Error PageReader::Get(uint32_t page, PageRef* out) {
  if (page >= m_pageCount) return Error::kDamaged;
  ++m_clock;
  Slot* victim = nullptr;
  for (Slot& slot : m_slots) {
    if (slot.page == page) {
      slot.last_use = m_clock;
      *out = PageRef(slot.bytes);
      return Error::kOk;
    }
    if (victim == nullptr || slot.last_use < victim->last_use) victim = &slot;
  }
  if (m_slots.size() < kSlots) {
    m_slots.emplace_back();
    victim = &m_slots.back();
  }
  // Reuse the victim's buffer unless a caller still holds it.
  if (victim->bytes == nullptr || victim->bytes.use_count() > 1) {
    victim->bytes = std::make_shared<std::vector<uint8_t>>(m_format.page_size);
  }
  victim->page = UINT32_MAX;
  victim->last_use = m_clock;
  std::vector<uint8_t>& bytes = *victim->bytes;
  if (!ReadPage(page, bytes.data())) {
    victim->last_use = 0;
    return Error::kIo;
  }
  victim->page = page;
  // Never-written pages stay all zero in encoded files; nothing points at them.
  if (m_encodingKey != 0 && page != 0 &&
      std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; })) {
    Rc4CodePage(m_encodingKey, page, bytes.data(), bytes.size());
  }
  *out = PageRef(victim->bytes);
  return Error::kOk;
}

Error PageReader::ReadStored(uint32_t first, uint32_t count, uint8_t* out) {
  if (first > m_pageCount || count > m_pageCount - first) return Error::kDamaged;
  if (!m_source->Read(static_cast<uint64_t>(first) * m_format.page_size, out,
                      static_cast<size_t>(count) * m_format.page_size)) {
    return Error::kIo;
  }
  return Error::kOk;
}

void PageReader::Decode(uint32_t page, uint8_t* bytes, size_t length) const {
  if (m_encodingKey != 0 && page != 0) Rc4CodePage(m_encodingKey, page, bytes, length);
}

}  // namespace jet
