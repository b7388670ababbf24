/*
 * Turns stored text into UTF-16, either from a code page in one call or from the Jet 4 form in
 * pieces. The Jet 4 decoder holds back the first byte until the second tells which form the value
 * has, then takes runs of units at once and leaves split units and switch bytes to a byte-by-byte
 * step. Its state lasts across pieces, so Finish must come after the last one to catch a value cut
 * short.
 */
#include "platform/jet/TextCodec.h"

#include <cstring>

namespace jet {
namespace {

constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::u16string DecodeCp1252(const char* bytes, size_t length) {
  std::u16string text;
  text.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    // Only 0x80 to 0x9F need the table: 0x80 becomes U+20AC, while 0xE9 stays U+00E9.
    text.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
  }
  return text;
}

std::u16string DecodeAnsi(const AnsiDecoder& decoder, const char* bytes, size_t length) {
  if (decoder) return decoder(bytes, length);
  return DecodeCp1252(bytes, length);
}

Jet4TextDecoder::Jet4TextDecoder(std::u16string* text) : m_text(text) { m_text->clear(); }

void Jet4TextDecoder::Reserve(size_t length) {
  m_reserved = length;
  m_text->reserve(length / 2);
}

void Jet4TextDecoder::Append(const uint8_t* bytes, size_t length) {
  size_t i = 0;
  // The first two bytes may come in separate pieces, so the count is kept between calls; it stops
  // at 2.
  for (; m_seen < 2 && i < length; ++i) {
    ++m_seen;
    if (m_seen == 1) {
      m_first = bytes[i];
    } else if (m_first == 0xFF && bytes[i] == 0xFE) {
      m_compressed = true;
      if (m_reserved > 2) m_text->reserve(m_reserved - 2);  // at most one character a byte
    } else {
      // No marker, so both bytes are text and form the first unit.
      Unit(m_first);
      Unit(bytes[i]);
    }
  }
  if (m_compressed) {
    AppendCompressed(bytes + i, length - i);
    return;
  }
  // Plain UTF-16: whole units at once, a split unit carried to the next piece.
  if (i < length && m_haveLow) Unit(bytes[i++]);
  const size_t units = (length - i) / 2;
  const size_t old_size = m_text->size();
  m_text->resize(old_size + units);
  char16_t* out = &(*m_text)[old_size];
  for (size_t k = 0; k < units; ++k, i += 2) {
    out[k] = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  }
  // An odd last byte waits as the low half for the next piece.
  if (i < length) Unit(bytes[i]);
}

void Jet4TextDecoder::AppendCompressed(const uint8_t* bytes, size_t length) {
  // As Unit would take them byte by byte.
  size_t i = 0;
  while (i < length) {
    // The byte that completes a unit is taken first, since a 0x00 here is a high half and not a
    // switch.
    if (m_haveLow) {
      Unit(bytes[i++]);
    } else if (m_oneByteUnits) {
      // One-byte units up to the 0x00 that switches to two-byte units.
      const void* stop = std::memchr(bytes + i, 0, length - i);
      const size_t end =
          stop == nullptr ? length : static_cast<size_t>(static_cast<const uint8_t*>(stop) - bytes);
      const size_t old_size = m_text->size();
      m_text->resize(old_size + (end - i));
      char16_t* out = &(*m_text)[old_size];
      for (; i < end; ++i) *out++ = bytes[i];
      if (stop != nullptr) {
        m_oneByteUnits = false;
        ++i;
      }
    } else {
      // Two-byte units up to one that starts with the 0x00 that switches back.
      size_t end = i;
      while (end + 1 < length && bytes[end] != 0) end += 2;
      const size_t old_size = m_text->size();
      m_text->resize(old_size + (end - i) / 2);
      char16_t* out = &(*m_text)[old_size];
      for (; i < end; i += 2) *out++ = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
      // What stopped the run is either a switching 0x00 or a lone last byte; Unit tells them
      // apart.
      if (i < length) Unit(bytes[i++]);
    }
  }
}

// After the marker, 41 00 42 30 gives U+0041, a switch to two-byte units, then U+3042.
void Jet4TextDecoder::Unit(uint8_t byte) {
  if (m_compressed && !m_haveLow) {
    if (byte == 0) {
      m_oneByteUnits = !m_oneByteUnits;
      return;
    }
    if (m_oneByteUnits) {
      m_text->push_back(byte);
      return;
    }
  }
  if (!m_haveLow) {
    m_low = byte;
    m_haveLow = true;
    return;
  }
  m_text->push_back(static_cast<char16_t>(m_low | (byte << 8)));
  m_haveLow = false;
}

Error Jet4TextDecoder::Finish() {
  // A lone first byte never reached Unit, so the pending flag would not show it. An empty value is
  // kOk.
  if (m_seen == 1) return Error::kDamaged;  // a single byte
  return m_haveLow ? Error::kDamaged : Error::kOk;
}

Error DecodeJet4Text(const uint8_t* bytes, size_t length, std::u16string* text) {
  Jet4TextDecoder decoder(text);
  decoder.Reserve(length);
  decoder.Append(bytes, length);
  return decoder.Finish();
}

}  // namespace jet
