/*
 * Converts names between UTF-16 and UTF-8 strictly, refusing text that is not well-formed instead
 * of replacing the bad part. Utf8Name joins surrogate pairs into code points and AppendUtf8 writes
 * their bytes; WideName decodes the bytes and splits code points from 0x10000 up into pairs again.
 * Both conversions empty the caller's string first, build in a local one and swap it in at the
 * end, so a failure leaves the result empty.
 */
#include "platform/posix/kernel/WideNames.h"

#include <cstddef>
#include <cstdint>

namespace kernel_names {

namespace {

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf8(uint32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool Utf8Name(LPCWSTR name, std::string* utf8) {
  utf8->clear();
  if (name == nullptr) return false;
  std::string out;
  for (size_t i = 0; name[i] != u'\0'; ++i) {
    uint32_t c = name[i];
    if (IsHighSurrogate(c)) {
      // At worst name[i + 1] is the terminator, which is no low surrogate, so a name ending in a
      // high one is refused without reading past its end.
      if (!IsLowSurrogate(name[i + 1])) return false;
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(name[i + 1]) - 0xDC00);
      ++i;
    } else if (IsLowSurrogate(c)) {
      return false;
    }
    AppendUtf8(c, &out);
  }
  utf8->swap(out);
  return true;
}

bool WideName(const std::string& utf8, std::u16string* wide) {
  wide->clear();
  std::u16string out;
  const size_t size = utf8.size();
  for (size_t i = 0; i < size;) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    size_t length = 0;
    uint32_t c = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1Fu;
      least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0Fu;
      least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07u;
      least = 0x10000;
    } else {
      return false;
    }
    if (size - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3Fu);
    }
    // E0 80 AF decodes to 0x2F, below the 0x800 that three bytes must reach, and is refused as
    // overlong.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c >= 0x10000) {
      // 0x1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give D83D and its low ten, 0x200,
      // give DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
  wide->swap(out);
  return true;
}

}  // namespace kernel_names
