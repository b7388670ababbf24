#include "platform/jet/PageReader.h"

#include <algorithm>

#include "platform/jet/Rc4.h"

namespace jet {

PageReader::PageReader(std::unique_ptr<PageSource> source, const Format& format,
                       uint32_t encoding_key)
    : source_(std::move(source)), format_(format), encoding_key_(encoding_key) {
  file_size_ = source_->Size();
  // Page numbers are 24-bit in every pointer of the format.
  page_count_ = static_cast<uint32_t>(std::min<uint64_t>(file_size_ / format_.page_size, 1u << 24));
  slots_.reserve(kSlots);
}

Error PageReader::Get(uint32_t page, PageRef* out) {
  if (page >= page_count_) return Error::kDamaged;
  ++clock_;
  Slot* victim = nullptr;
  for (Slot& slot : slots_) {
    if (slot.page == page) {
      slot.last_use = clock_;
      *out = PageRef(slot.bytes);
      return Error::kOk;
    }
    if (victim == nullptr || slot.last_use < victim->last_use) victim = &slot;
  }
  if (slots_.size() < kSlots) {
    slots_.emplace_back();
    victim = &slots_.back();
  }
  // Reuse the victim's buffer unless a caller still holds it.
  if (victim->bytes == nullptr || victim->bytes.use_count() > 1) {
    victim->bytes = std::make_shared<std::vector<uint8_t>>(format_.page_size);
  }
  victim->page = UINT32_MAX;
  victim->last_use = clock_;
  std::vector<uint8_t>& bytes = *victim->bytes;
  if (!source_->Read(static_cast<uint64_t>(page) * format_.page_size, bytes.data(), bytes.size())) {
    victim->last_use = 0;
    return Error::kIo;
  }
  victim->page = page;
  // Never-written pages stay all zero in encoded files; nothing points at them.
  if (encoding_key_ != 0 && page != 0 &&
      std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; })) {
    Rc4CodePage(encoding_key_, page, bytes.data(), bytes.size());
  }
  *out = PageRef(victim->bytes);
  return Error::kOk;
}

}  // namespace jet
